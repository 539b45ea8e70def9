#pragma once

// Review of what the machine wrote: a document's units go out as an XLIFF 1.2 file, with the
// memory's translations as targets, and corrected targets come back into the memory, from an
// XLIFF file or from an edited side-by-side document (whose translation cells carry their units'
// tags), so that the next run writes them.
//
// The memory keys translations by piece (one trimmed line of a paragraph, cut further when it is
// longer than a request may carry), and a formatted span is a segment of its own. So a corrected
// target is stored as the translations of its paragraph's pieces (split at the source's tabs and
// line breaks, and a long line where its sentences meet), and the text inside each <g> pair the
// reviewer changed as the translation of that span's text; the next run places the span's
// translation in the paragraph's as it places any span.

#include "engine/run/fastrun.h"
#include "engine/run/job.h"
#include "engine/run/plan.h"
#include "ooxml/errors.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace service {
class TranslationMemory;
}

namespace engine {

// Why a unit of a review file was not imported.
enum class Refusal {
    UnknownId, // no paragraph of the document has this id
    EmptyTarget, // emptied where the export gave a translation
    LanguagePair, // the unit's languages are not the file's
    Codes, // a code id the source does not have, a code given twice, a <g> for an <x> ...
    Conflict, // another unit of the file gives the same text another translation, or the unit twice
    Oversized, // longer than its source allows (see reviewbounds.h)
    WouldNotStand, // stored, the next run would not write its words, or its <g> pairs' looks, as given
};

struct RefusedUnit
{
    // What exactly was wrong, beyond the reason, for the front ends to word with the values below.
    enum class Why {
        None, // the reason says it all
        Languages, // LanguagePair: the unit's languages are `text` (source) and `other` (target)
        NestedTooDeep, // Codes: codes nested deeper than the file may nest them
        NotACode, // Codes: an element (`text`: its name) that is neither <g> nor <x>
        NoNumericId, // Codes: a code without a numeric id
        PointWithContent, // Codes: an <x> that holds something
        NotInSource, // Codes: code id `code` is not in the source
        PairInSource, // Codes: code id `code` is a <g> pair in the source, an <x> in the target
        PointInSource, // Codes: code id `code` is an <x> in the source, a <g> pair in the target
        CodeTwice, // Codes: code id `code` stands twice
        NoSourceParagraph, // UnknownId: a side-by-side cell whose source paragraph is not in the document
        TwiceInFile, // Conflict: the unit stands twice in the file
        TwiceInDocument, // Conflict: the unit stands twice in the side-by-side document
        OtherUnit, // Conflict: another unit of the file translates `text` otherwise
        OtherCell, // Conflict: another cell translates `text` otherwise
        TooLong, // Oversized: `size` characters for a source of `sourceSize`
        OtherWords, // WouldNotStand: the next run would write `text`, not the target's words
        OtherFormatting, // WouldNotStand: code id `code`'s formatting would not stand on `text`
    };
    QString unit;
    Refusal reason = Refusal::UnknownId;
    Why why = Why::None;
    int code = 0;
    QString text;
    QString other;
    qint64 size = 0;
    qint64 sourceSize = 0;
};

// Something an import noticed of a unit it imported or skipped, for the front ends to word.
struct ImportWarning
{
    enum class Kind {
        SourceAsTarget, // the target is the source itself: skipped
        PairDeleted, // the <g> pair of code id `code` was deleted: its text is kept, formatted again
        CodeDeleted, // the `what` of code id `code` was deleted: placed by the sentence rule
        LinesSplit, // the target's tabs and line breaks are not the source's: split by the sentence rule
    };
    enum class Code { Field, Mark, Tab, LineBreak };
    QString unit;
    Kind kind = Kind::SourceAsTarget;
    int code = 0;
    Code what = Code::Tab;
};

// A unit whose target differs from a person's translation the memory holds already, or from what
// another file of the same import gives it: the memory keeps its translation.
struct ConflictUnit
{
    QString unit;
    QString held; // the translation the memory holds, or the other file's target
    QString given; // this file's target, as text
    QString otherFile; // the other file of the import, when the conflict is with it
};

struct ReviewImport
{
    enum class Error {
        None,
        CannotRead, // the file cannot be opened or read
        Empty,
        TooLarge,
        Malformed,
        NotUtf8, // see line
        Dtd,
        NotReviewFile, // neither XLIFF 1.2 nor a side-by-side document with tagged translation cells
        UnknownLanguages, // the file's language pair is not one of the service's
        DocumentMissing, // the document an XLIFF file was made from is not found
        AnotherDocument, // none of the file's units is a unit of that document
        NoMemory, // no translation memory to import into
        StoreFailed, // the memory refused the transaction: nothing of the file was stored
    };
    QString file;
    Error error = Error::None;
    bool sideBySide = false; // the file is a document (a side-by-side layout's), not an XLIFF file
    // What the system, the parser or the memory said (CannotRead, Malformed, StoreFailed); the
    // document's name as the file gives it (DocumentMissing, when not found).
    QString detail;
    qint64 offset = 0; // Malformed: the character where the parser stopped
    int files = -1; // NotReviewFile of an XLIFF 1.2 document: its <file> elements; -1: not XLIFF 1.2
    QString from; // UnknownLanguages: the pair the file gives
    QString to;
    // DocumentMissing, NotReviewFile: why the document layer could not read the document (or the
    // side-by-side file), when that is why.
    ooxml::Error documentError;
    QString document; // the document the file was made from, when known
    int line = 0; // NotUtf8: the line of the first sequence that is not UTF-8
    int units = 0; // units in the file
    int imported = 0; // units whose corrections went into the memory
    int unchanged = 0; // the memory's translation, or the machine's draft a person corrected since
    // Units without a translation: no target, one left empty as the export left it, or the source
    // itself (a tool's untranslated unit).
    int skipped = 0;
    int overridden = 0; // of imported: units that replaced a person's translation (preferImport)
    QList<RefusedUnit> refused;
    QList<ConflictUnit> conflicts; // kept as the memory has them
    QList<ImportWarning> warnings;
};

// How an XLIFF export gives the memory's translations.
enum class XliffForm {
    Review, // each unit's target is the memory's translation (none when it has none)
    // Each unit's target is its source, for tools that translate a present target in place of the
    // source (and do not show a unit without one); the translations go to NAME.tmx beside the file,
    // for such a tool's memory folder, with codes written as that tool names them (<g0>, <x1/>).
    SourceAsTarget,
};

struct ReviewExport
{
    QString document;
    QString file; // the XLIFF file written
    QString memoryFile; // XliffForm::SourceAsTarget: the TMX of the translations written beside it
    bool ok = false;
    // When not ok and the document was read: the file that could not be written, and what the
    // system said.
    QString failedFile;
    QString detail;
    ooxml::Error documentError; // when the document could not be read: why
    int units = 0;
    int translated = 0; // units with a translation (a target, or a pair of the TMX beside it)
};

// The translation memory a fast run under options uses (its cache file, or the default one), for the
// review steps of both front ends; null with *error set when it cannot be opened.
std::unique_ptr<service::TranslationMemory> openReviewMemory(
    const FastRunOptions &options, service::MemoryOpenError *error);

// The XLIFF file name of a document: NAME.xlf for NAME.docx.
QString xliffName(const QString &document);

// Writes dir/NAME.xlf for the document: one unit per paragraph sent under options (its kinds, its
// inline formatting, its request size), with the memory's translation as target when the memory
// (may be null) holds every piece of it. Sends nothing; the file names the document without its
// path, and the memory records where the document stands, for the import.
// In XliffForm::SourceAsTarget, every target is the source and dir/NAME.tmx holds the translations.
ReviewExport exportXliff(const QString &document, const QString &dir, const JobOptions &options,
    service::TranslationMemory *memory, XliffForm form = XliffForm::Review);

// NAME.tmx for NAME.docx.
QString suggestionsName(const QString &document);

// Imports review files into the memory, each as one transaction: an XLIFF file (its languages and
// settings are its own; options gives the request size the next run cuts long lines at) or an
// edited side-by-side .docx. A file that cannot be used changes nothing. A person's translation is
// never replaced unless preferImport: a target that differs from one is a conflict, kept as the
// memory has it; so is a unit two files of the import translate differently, whatever preferImport.
// A target equal to the machine's translation of the unit is unchanged, even after a correction.
QList<ReviewImport> importReviews(const QStringList &files, const JobOptions &options,
    service::TranslationMemory *memory, bool preferImport = false);
ReviewImport importReview(const QString &file, const JobOptions &options, service::TranslationMemory *memory);

// The translations of a segment's pieces (see Cut) from a corrected translation of the whole
// segment, such that joinCut() gives it back: the corrected text is split at its tabs and line
// breaks where the source's pieces are, and a line that the source cut into several pieces where
// the previous translations (one per piece, or none) met, moved by the correction's edit, else at
// the sentence end (or blank) nearest to where the source was cut. *byRule is false when the
// corrected text does not have the source's tabs and line breaks between pieces, so that all of
// it was split by that rule.
QStringList splitCorrection(
    const Cut &cut, const QString &corrected, const QStringList &previous, bool spacedTarget, bool *byRule);

} // namespace engine
