/*
 * Turns the error kinds, reasons and counts of the engine, the service and the document reader
 * into English text. Nothing is printed here: the functions return words, and mostly an empty
 * string when there is nothing to say, which callers test before adding a colon or brackets. The
 * basic wordings (documentErrorWords, reasonWords, errorWords) are joined by others such as
 * resultWords into "reason: cause". The switches list their enumerators without a default, so that
 * a compiler which warns about unhandled values points here when one is added.
 */
#include "cli/words.h"

#include "engine/review/reviewbounds.h"
#include "engine/review/xliff.h"
#include "ooxml/errors.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace cli {

// Gives a cause without a final period, so that it can stand after a colon as well as alone.
// Kind::None gives an empty string, and layoutFailureWords and resultWords rely on that to leave
// out the colon.
QString documentErrorWords(const ooxml::Error &error)
{
    // The words read after "cannot open: ", "cannot save: " and a part's name.
    using Kind = ooxml::Error::Kind;
    switch (error.kind) {
    case Kind::None:
        break;
    case Kind::FileMissing:
        return QStringLiteral("the file does not exist");
    case Kind::IsFolder:
        return QStringLiteral("it is a folder");
    case Kind::NotRegularFile:
        return QStringLiteral("not a regular file");
    case Kind::Unreadable:
        return QStringLiteral("the file cannot be read");
    case Kind::EmptyFile:
        return QStringLiteral("the file is empty");
    case Kind::FileTooLarge:
        return QStringLiteral("the file is too large");
    case Kind::NotZip:
        return QStringLiteral("not a .docx package");
    case Kind::Damaged:
        return QStringLiteral("the file is damaged or incomplete");
    case Kind::Encrypted:
        return QStringLiteral("the document is protected by a password");
    case Kind::LegacyDoc:
        return QStringLiteral("an old Word (.doc) file: save it as .docx first");
    case Kind::MissingMainPart:
        return QStringLiteral("the package holds no word/document.xml");
    case Kind::EntryTooLarge:
        return QStringLiteral("an entry of the package is too large");
    case Kind::UnsupportedCompression:
        return QStringLiteral("an entry is compressed in a way that is not supported");
    // The kinds that concern one entry, part or cell take its name from error.detail, so whoever
    // creates the error has to fill it: an empty detail would leave a gap in the sentence.
    case Kind::DuplicateEntry:
        return QStringLiteral("duplicate entry: two entries of the package are named %1").arg(error.detail);
    case Kind::BadXml:
        return QStringLiteral("not well-formed XML");
    case Kind::DoctypeDeclared:
        return QStringLiteral("it declares a DTD (DOCTYPE), which Word refuses");
    case Kind::StrictOoxml:
        return QStringLiteral("Strict OOXML documents are not supported");
    case Kind::NotWordDocument:
        return QStringLiteral("not a Word document");
    case Kind::NotPresentation:
        return QStringLiteral("not a PowerPoint presentation");
    case Kind::NotWorkbook:
        return QStringLiteral("not an Excel workbook");
    case Kind::InvalidText:
        return QStringLiteral("the part %1 holds text that is not valid UTF-8").arg(error.detail);
    case Kind::PartMissing:
        return QStringLiteral("not in the package");
    case Kind::UnexpectedPart:
        return QStringLiteral("not the kind of part expected");
    case Kind::RelationshipCycle:
        return QStringLiteral("its relationship points back at the main part");
    // This wording and that of StringOutOfRange also say what becomes of the content concerned,
    // since they speak of a piece of the document and not of the whole file.
    case Kind::NestedTooDeep:
        return QStringLiteral("tables or text boxes nested too deep: the content deeper down is left out");
    case Kind::StringOutOfRange:
        return QStringLiteral("the cell %1 names a shared string the workbook lacks: it stays as it is")
            .arg(error.detail);
    case Kind::OutOfMemory:
        return QStringLiteral("not enough memory");
    case Kind::NoBody:
        return QStringLiteral("the document has no body to lay out side by side");
    case Kind::UnplaceableContent:
        return QStringLiteral("the body holds content that cannot stand in a table cell (%1)")
            .arg(error.detail);
    case Kind::OverwritesInput:
        return QStringLiteral("the copy would replace the input");
    case Kind::PackFailed:
        return QStringLiteral("the package could not be built");
    case Kind::FolderMissing:
        return QStringLiteral("the folder does not exist");
    case Kind::TargetIsFolder:
        return QStringLiteral("a folder of that name is in the way");
    case Kind::TargetIsLink:
        return QStringLiteral("it is a symbolic link; nothing is written through it");
    case Kind::NoPermission:
        return QStringLiteral("no permission to write there");
    case Kind::CannotCreate:
        return QStringLiteral("the file cannot be created (%1)").arg(error.detail);
    case Kind::WriteFailed:
        return QStringLiteral("writing failed; the disk may be full");
    }
    return QString();
}

// With a name and a cause the result reads "word/footer1.xml: not well-formed XML". An error that
// belongs to no named part gives the cause alone, so that no line begins with a colon.
QString skippedPartWords(const ooxml::SkippedPart &part)
{
    const QString cause = documentErrorWords(part.error);
    return part.name.isEmpty() ? cause : part.name + QStringLiteral(": ") + cause;
}

// Builds the count first and the reason after it: 14 cells with FormulaCompared give "14 cells
// kept: formulas compare them". The workbook's name is not part of the result; the caller has to
// put it in front.
QString keptWords(const ooxml::KeptText &kept)
{
    // The singular is written out; other counts pass through engine::number, which words them like
    // the rest of the output.
    const QString cells = kept.count == 1 ? QStringLiteral("1 cell kept: ")
                                          : QStringLiteral("%1 cells kept: ").arg(engine::number(kept.count));
    switch (kept.reason) {
    case ooxml::KeptText::Reason::FormulaCompared:
        return cells + QStringLiteral("formulas compare them");
    case ooxml::KeptText::Reason::TableHeader:
        return cells + QStringLiteral("table headers whose column names cannot safely follow a translation");
    }
    return cells;
}

// One string per output line: a heading, then entries indented by two spaces to stand under it.
// The entry on compared cells says "counted above", so the lines made with keptWords have to be
// printed before this list.
QStringList workbookNeverTranslatedWords()
{
    return {
        QStringLiteral("never translated in workbooks, and why:"),
        QStringLiteral(
            "  formulas and the cached results of formula cells, numbers, dates, booleans, errors: Excel "
            "computes them"),
        QStringLiteral("  sheet names and defined names: formulas, charts and links name them"),
        QStringLiteral("  data validation lists: the cells must hold one of their values"),
        QStringLiteral("  conditional formats: rules the cells are checked against, not text a reader sees"),
        QStringLiteral(
            "  cells a formula compares or looks up: translating one side would break the formula (counted "
            "above when a workbook has any)"),
        QStringLiteral("  pivot caches: the pivot table shows its source's new texts when it is refreshed"),
    };
}

// Overwriting an input is asked first because it is a reason of its own, complete without a cause.
// Other failures read "cannot save", followed by the document error when there is one, e.g.
// "cannot save: the folder does not exist".
QString layoutFailureWords(const engine::DocumentReport::LayoutOutput &output)
{
    if (output.overwritesInput)
        return reasonWords(engine::Reason::WouldOverwriteInput);
    const QString cause = documentErrorWords(output.error);
    return cause.isEmpty() ? reasonWords(engine::Reason::CannotSave)
                           : reasonWords(engine::Reason::CannotSave) + QStringLiteral(": ") + cause;
}

// For an export that has failed: there is no wording for success, and a result without a document
// error is taken as a file that could not be written. A document error comes first, as it concerns
// the source and not the files written from it.
QString reviewExportWords(const engine::ReviewExport &exported)
{
    if (!exported.documentError.ok())
        return documentErrorWords(exported.documentError);
    return QStringLiteral("cannot write ") + exported.failedFile + QStringLiteral(": ") + exported.detail;
}

// Words a failed import, whether it came from an XLIFF file or from a side-by-side document;
// imported.sideBySide tells the two apart where the sentence differs. A result without an error
// gives an empty string.
QString reviewImportWords(const engine::ReviewImport &imported)
{
    using E = engine::ReviewImport::Error;
    // Worked out ahead of the switch because two cases use it. It is empty when the document had
    // no error, so both cases test documentError before adding it.
    const QString cause = documentErrorWords(imported.documentError);
    switch (imported.error) {
    case E::None:
        break;
    case E::CannotRead:
        return QStringLiteral("cannot read the file: ") + imported.detail;
    case E::Empty:
        return QStringLiteral("the file is empty");
    case E::TooLarge:
        // The limit is kept in bytes and shown in MiB: 10485760 bytes would read as 10.
        return QStringLiteral("the file is larger than %1 MiB").arg(engine::xliff::kMaxBytes / (1024 * 1024));
    case E::Malformed:
        return QStringLiteral("the file is not well-formed XML (%1 at byte %2)")
            .arg(imported.detail)
            .arg(imported.offset);
    case E::NotUtf8:
        return QStringLiteral("the file is not valid UTF-8 (line %1)").arg(imported.line);
    case E::Dtd:
        return QStringLiteral("the file declares a document type (DOCTYPE), which is refused");
    case E::NotReviewFile:
        if (!imported.documentError.ok())
            return reasonWords(engine::Reason::CannotOpen) + QStringLiteral(": ") + cause;
        if (imported.sideBySide)
            return QStringLiteral("the document has no translation cells of a side-by-side layout");
        if (imported.files == 0)
            return QStringLiteral("the XLIFF document holds no <file>");
        if (imported.files > 1)
            return QStringLiteral(
                "the XLIFF document holds %1 <file> elements; a review file holds one document")
                .arg(imported.files);
        return QStringLiteral("the file is not an XLIFF 1.2 document");
    // The possessive follows the kind of input: "the document's languages" for a side-by-side
    // document, "the file's languages" for XLIFF.
    case E::UnknownLanguages:
        return QStringLiteral("the %1 languages (%2 to %3) are not a pair of the service's")
            .arg(imported.sideBySide ? QStringLiteral("document's") : QStringLiteral("file's"), imported.from,
                imported.to);
    // Two situations share this error: with a document error, the document was found but could not
    // be read; without one, it was not found, and detail holds the name to show.
    case E::DocumentMissing:
        if (!imported.documentError.ok())
            return QStringLiteral("the document this file was made from cannot be read: ") + cause;
        return QStringLiteral("the document this file was made from (%1) is not found where it was exported "
                              "from, beside the file, in the folder above it or in the current folder")
            .arg(imported.detail);
    // Only the file name is shown, not the path: "reports/plan.docx" reads as "plan.docx".
    case E::AnotherDocument:
        return QStringLiteral("none of the file's units is a paragraph of %1: the file was made from another "
                              "document, or another version of it")
            .arg(QFileInfo(imported.document).fileName());
    case E::NoMemory:
        return QStringLiteral("there is no translation memory to import into");
    case E::StoreFailed:
        return QStringLiteral("the translation memory refused the corrections, none was stored: ")
            + imported.detail;
    }
    return QString();
}

// The first three counts are printed even when they are zero, so the line keeps its shape; the
// others join only when they have something to tell. Five imported, two unchanged, none refused
// and one conflict read "5 imported, 2 unchanged, 0 refused, 1 conflict(s) kept".
QString reviewImportSummary(const engine::ReviewImport &imported)
{
    QString text = QStringLiteral("%1 imported, %2 unchanged, %3 refused")
                       .arg(imported.imported)
                       .arg(imported.unchanged)
                       .arg(imported.refused.size());
    if (imported.skipped > 0)
        text += QStringLiteral(", %1 without a translation skipped").arg(imported.skipped);
    if (!imported.conflicts.isEmpty())
        text += QStringLiteral(", %1 conflict(s) kept").arg(imported.conflicts.size());
    if (imported.overridden > 0)
        text += QStringLiteral(" (%1 replaced a person's translation: --prefer-import)")
                    .arg(imported.overridden);
    return text;
}

// A conflict has two possible opponents. When otherFile is set, another imported file gave the
// text that is held; when it is empty, the held text is a person's translation from the memory. In
// both sentences the held text stays and the given one does not. The texts go into a single arg
// call, so a "%1" within a translation is left as it is.
QString reviewConflictWords(const engine::ConflictUnit &conflict)
{
    if (!conflict.otherFile.isEmpty())
        return QStringLiteral("%1: %2 gives \"%3\", kept; this file gives \"%4\"")
            .arg(conflict.unit, conflict.otherFile, conflict.held, conflict.given);
    return QStringLiteral("%1: the memory keeps a person's \"%2\"; the file gives \"%3\"")
        .arg(conflict.unit, conflict.held, conflict.given);
}

// The short form of a reason, without its cause. layoutFailureWords, reviewImportWords and
// resultWords put ": " and a cause behind it, so a change of words here shows in their lines as
// well, and an ending such as a period would break them.
QString reasonWords(engine::Reason reason)
{
    using Reason = engine::Reason;
    switch (reason) {
    case Reason::None:
        break;
    case Reason::CannotOpen:
        return QStringLiteral("cannot open");
    case Reason::CannotSave:
        return QStringLiteral("cannot save");
    case Reason::WouldOverwriteInput:
        return QStringLiteral("not saved: the copy would replace an input");
    case Reason::AccountStopped:
        return QStringLiteral("stopped by the account");
    case Reason::RequestFailed:
        return QStringLiteral("failed");
    case Reason::LinesMismatch:
        return QStringLiteral("failed: the reply never matched the request");
    case Reason::MemoryFailed:
        return QStringLiteral("stopped: the cache could not store the translations");
    case Reason::Interrupted:
        return QStringLiteral("interrupted");
    case Reason::NotStarted:
        return QStringLiteral("not started");
    }
    return QString();
}

// Names why a text was left in place. Sent and Blank give an empty string: they are no reasons to
// show, so a caller listing what was left has to pass over empty words.
QString leaveWords(engine::Leave leave)
{
    switch (leave) {
    case engine::Leave::PageNumbers:
        return QStringLiteral("page numbers");
    case engine::Leave::Fields:
        return QStringLiteral("fields");
    case engine::Leave::NoLetters:
        return QStringLiteral("no letters");
    case engine::Leave::Sent:
    case engine::Leave::Blank:
        break;
    }
    return QString();
}

namespace {

    // What the system or the service said: Qt's network error, "HTTP 502: <html>...", SQLite's
    // message. Only the service's own wording in Chinese is left out.
    QString saidWords(const QString &detail)
    {
        // Static, so the pattern is compiled at the first call and reused afterwards. It matches
        // characters of the Han script; a detail without one is returned whole.
        static const QRegularExpression han(QStringLiteral("\\p{Han}"));
        if (!detail.contains(han))
            return detail;
        // With Chinese in an HTTP detail, only what stands before the first colon is kept: the
        // status survives, as "HTTP 502", and the body goes. Any other detail with Chinese is
        // dropped entirely, and seen() then adds no brackets.
        return detail.startsWith(QLatin1String("HTTP ")) ? detail.section(QLatin1Char(':'), 0, 0) : QString();
    }

    // What was seen: the program's own finding, or what the system or the service said.
    QString causeWords(const service::TranslateError &error)
    {
        using Cause = service::TranslateError::Cause;
        // Cause::None means that the program found nothing itself, so the detail is someone else's
        // text and goes through saidWords. The other causes are worded here, from the numbers in
        // the error or with its detail.
        switch (error.cause) {
        case Cause::None:
            return saidWords(error.detail);
        // Dividing by 1000.0 and not by 1000 keeps the fraction: 2500 ms reads "2.5 s", where
        // whole numbers would give 2.
        case Cause::TimedOut:
            return QStringLiteral("no answer within %1 s").arg(error.timeoutMs / 1000.0);
        case Cause::BadAddress:
            return QStringLiteral("not a valid address: ") + error.detail;
        // The detail, when there is one, leads: "HTTP 200: an empty reply". Without it the words
        // stand alone, with no colon before them.
        case Cause::EmptyReply:
            return (error.detail.isEmpty() ? QString() : error.detail + QStringLiteral(": "))
                + QStringLiteral("an empty reply");
        // Shows both counts, e.g. "12 lines sent, 11 entries received", because it is their
        // difference that makes the reply unusable.
        case Cause::LineCount:
            return QStringLiteral("%1 lines sent, %2 entries received").arg(error.sent).arg(error.received);
        case Cause::OtherLine:
            return QStringLiteral("the entry of line %1 answers another line").arg(error.line);
        case Cause::EmptyLine:
            return QStringLiteral("the entry of line %1 is empty").arg(error.line);
        }
        return QString();
    }

    // Wraps the cause as " (...)", with the space in front, so that errorWords can append it
    // directly to a sentence. An empty cause gives an empty string, and the sentence stands
    // unchanged.
    QString seen(const service::TranslateError &error)
    {
        const QString detail = causeWords(error);
        return detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')');
    }

} // namespace

// Network, BadReply and Mismatch start with what went wrong and add through seen() what was
// observed: a time-out of 30000 ms reads "the service did not answer (no answer within 30 s)". A
// refusal by the service is worded with its code alone; its detail is not shown.
QString errorWords(const service::TranslateError &error)
{
    using Kind = service::TranslateError::Kind;
    switch (error.kind) {
    case Kind::None:
        break;
    case Kind::Network:
        return QStringLiteral("the service did not answer") + seen(error);
    case Kind::BadReply:
        return QStringLiteral("the service's reply could not be read") + seen(error);
    case Kind::Mismatch:
        return QStringLiteral("the reply's entries did not answer the lines sent, one by one") + seen(error);
    case Kind::Interrupted:
        return QStringLiteral("interrupted");
    case Kind::Memory:
        return error.detail.isEmpty() ? QString() : QStringLiteral("SQLite: ") + error.detail;
    case Kind::Service:
        return QStringLiteral("the service refused the request (error %1)").arg(error.serviceCode);
    }
    return QString();
}

// TmxError is shared with the import, so the kinds that tell of reading a file are listed here
// only to complete the switch. They fall through to the general sentence at the end, which still
// shows the path and the detail.
QString tmxExportWords(const engine::TmxExport &exported, const QString &path)
{
    using engine::TmxError;
    switch (exported.error) {
    case TmxError::None:
        return QString();
    case TmxError::CannotWrite:
        return QStringLiteral("cannot write %1: %2").arg(path, exported.detail);
    case TmxError::MemoryFailed:
        return QStringLiteral("cannot read the translation memory: %1").arg(exported.detail);
    case TmxError::CannotRead:
    case TmxError::Malformed:
    case TmxError::Doctype:
    case TmxError::NotTmx:
    case TmxError::NotUtf8:
    case TmxError::SameText:
    case TmxError::SourceLanguage:
        break;
    }
    return QStringLiteral("cannot export to %1: %2").arg(path, exported.detail);
}

// Each failure sets a sentence, and all of them get the same ending, that the memory is unchanged.
// That promise rests on engine::importTmx storing nothing when it reports an error; a change there
// has to keep to it. None returns at once, because the ending would be wrong after a successful
// import.
QString tmxImportWords(const engine::TmxImport &imported, const QString &path)
{
    using engine::TmxError;
    QString sentence;
    switch (imported.error) {
    case TmxError::None:
        return QString();
    case TmxError::CannotRead:
        sentence = QStringLiteral("cannot read %1: %2").arg(path, imported.detail);
        break;
    // An empty detail stands for a file without a root element, where there is no parser message
    // to show. Otherwise the message comes with its position, as "... at byte 120".
    case TmxError::Malformed:
        sentence = QStringLiteral("%1 is not well-formed XML (%2)")
                       .arg(path,
                           imported.detail.isEmpty()
                               ? QStringLiteral("no root element")
                               : QStringLiteral("%1 at byte %2").arg(imported.detail).arg(imported.offset));
        break;
    case TmxError::Doctype:
        sentence = QStringLiteral("%1 declares a DTD of its own; such files are refused").arg(path);
        break;
    // Here detail is the name of the root element found. When it is empty the root was not the
    // trouble, and the sentence says that <body> is missing.
    case TmxError::NotTmx:
        sentence = QStringLiteral("%1 is not a TMX file (%2)")
                       .arg(path,
                           imported.detail.isEmpty()
                               ? QStringLiteral("it has no <body>")
                               : QStringLiteral("its root element is <%1>").arg(imported.detail));
        break;
    case TmxError::MemoryFailed:
        sentence
            = QStringLiteral("the translation memory could not store %1 (%2)").arg(path, imported.detail);
        break;
    // The detail is the whole sentence in this case; the path is not added.
    case TmxError::CannotWrite:
        sentence = imported.detail;
        break;
    // For this kind, detail carries the line number as text, unlike the review import, which has a
    // field for it.
    case TmxError::NotUtf8:
        sentence = QStringLiteral("%1 is not valid UTF-8 (line %2)").arg(path, imported.detail);
        break;
    // Names both languages: detail is the one the file declares, asked the one given with --from.
    case TmxError::SourceLanguage:
        sentence = QStringLiteral("%1 is not a memory of that source language: %2")
                       .arg(path,
                           QStringLiteral("its source language is %1, not %2 (the --from asked for)")
                               .arg(imported.detail, imported.asked));
        break;
    // The share of equal pairs is shown, e.g. "90 of 100 pairs", so that the user can judge
    // whether the file was built with its source on both sides.
    case TmxError::SameText:
        sentence = QStringLiteral("%1 pairs texts with themselves (%2): it is not a memory of translations, "
                                  "perhaps a tool's memory of a file whose targets stood where its sources "
                                  "should")
                       .arg(path,
                           QStringLiteral("%1 of %2 pairs").arg(imported.samePairs).arg(imported.pairsRead));
        break;
    }
    return sentence + QStringLiteral("; the translation memory is unchanged");
}

// Says why the cache could not be opened. Three of the wordings add that the file is left as it
// is, so the code that opens it must not repair or replace it in those cases. None returns before
// the detail is looked at.
QString cacheErrorWords(const service::MemoryOpenError &error)
{
    using Error = service::TranslationMemory::Error;
    QString words;
    switch (error.kind) {
    case Error::None:
        return QString();
    case Error::CannotOpen:
        words = QStringLiteral("the file or its folder cannot be created, read or written");
        break;
    case Error::NotADatabase:
        words = QStringLiteral("not an SQLite database, or a damaged one; it is left as it is");
        break;
    case Error::Foreign:
        words = QStringLiteral("another program's database; it is left as it is");
        break;
    case Error::TooNew:
        words = QStringLiteral("written by a newer version of this tool; it is left as it is");
        break;
    case Error::Locked:
        words = QStringLiteral("another process holds it locked");
        break;
    }
    // A newer schema's detail is only its version number.
    if (!error.detail.isEmpty() && error.kind != Error::TooNew)
        words += QStringLiteral(": ") + error.detail;
    return words;
}

QString resultWords(const engine::DocumentReport &report)
{
    using Reason = engine::Reason;
    const Reason reason = engine::reasonOf(report);
    switch (reason) {
    case Reason::None:
        return report.result == engine::DocumentReport::Result::Planned ? QStringLiteral("planned")
                                                                        : QStringLiteral("saved");
    // Opening and saving fail with a document error, so the cause comes from there: CannotOpen
    // with FileMissing reads "cannot open: the file does not exist".
    case Reason::CannotOpen:
    case Reason::CannotSave: {
        const QString cause = documentErrorWords(report.documentError);
        return cause.isEmpty() ? reasonWords(reason) : reasonWords(reason) + QStringLiteral(": ") + cause;
    }
    // These three stem from the service or the memory, so the cause is in report.error. When that
    // holds no error, the reason stands alone.
    case Reason::AccountStopped:
    case Reason::RequestFailed:
    case Reason::MemoryFailed:
        return report.error.ok() ? reasonWords(reason)
                                 : reasonWords(reason) + QStringLiteral(": ") + errorWords(report.error);
    // Complete in themselves: no cause is added, even if the report holds an error.
    case Reason::WouldOverwriteInput:
    case Reason::LinesMismatch:
    case Reason::Interrupted:
    case Reason::NotStarted:
        break;
    }
    return reasonWords(reason);
}

// Joins the general reason with the particular finding: Codes with CodeTwice for code 3 reads
// "codes not the source's: code id 3 stands twice". The two come from separate fields, reason and
// why, so either can be worded without touching the other.
QString refusedUnitWords(const engine::RefusedUnit &refused)
{
    QString words;
    switch (refused.reason) {
    case engine::Refusal::UnknownId:
        words = QStringLiteral("unknown id");
        break;
    case engine::Refusal::EmptyTarget:
        words = QStringLiteral("empty target");
        break;
    case engine::Refusal::LanguagePair:
        words = QStringLiteral("language pair not the file's");
        break;
    case engine::Refusal::Codes:
        words = QStringLiteral("codes not the source's");
        break;
    case engine::Refusal::Conflict:
        words = QStringLiteral("conflict");
        break;
    case engine::Refusal::Oversized:
        words = QStringLiteral("target too long");
        break;
    case engine::Refusal::WouldNotStand:
        words = QStringLiteral("would not stand as written");
        break;
    }
    const QString detail = refusedDetailWords(refused);
    return detail.isEmpty() ? words : words + QStringLiteral(": ") + detail;
}

// The particular finding alone, for callers that show the reason elsewhere. The field why decides
// which of text, other, code, size and sourceSize are read, so a refusal must be created with the
// fields its case uses. Why::None gives an empty string, and refusedUnitWords then leaves out its
// colon.
QString refusedDetailWords(const engine::RefusedUnit &refused)
{
    using Why = engine::RefusedUnit::Why;
    switch (refused.why) {
    case Why::None:
        break;
    case Why::Languages:
        return refused.text + QStringLiteral(" to ") + refused.other;
    case Why::NestedTooDeep:
        return QStringLiteral("codes nested too deep");
    case Why::NotACode:
        return QStringLiteral("<%1> is not a code of this file (only <g> and <x>)").arg(refused.text);
    case Why::NoNumericId:
        return QStringLiteral("a code without a numeric id");
    case Why::PointWithContent:
        return QStringLiteral("<x> with content");
    case Why::NotInSource:
        return QStringLiteral("code id %1 is not in the source").arg(refused.code);
    case Why::PairInSource:
        return QStringLiteral("code id %1 is a <g> pair in the source").arg(refused.code);
    case Why::PointInSource:
        return QStringLiteral("code id %1 is an <x> in the source").arg(refused.code);
    case Why::CodeTwice:
        return QStringLiteral("code id %1 stands twice").arg(refused.code);
    case Why::NoSourceParagraph:
        return QStringLiteral("its source paragraph is not in the document");
    case Why::TwiceInFile:
        return QStringLiteral("the unit stands twice in the file");
    case Why::TwiceInDocument:
        return QStringLiteral("the unit stands twice in the document");
    case Why::OtherUnit:
        return QStringLiteral("another unit of the file translates \"%1\" otherwise").arg(refused.text);
    case Why::OtherCell:
        return QStringLiteral("another cell translates \"%1\" otherwise").arg(refused.text);
    // Shows the size and both terms of the limit. Were the factor 3 and the allowance 200, a
    // source of 10 characters would allow 3 * 10 + 200 = 230.
    case Why::TooLong:
        return QStringLiteral("%1 characters for a source of %2; at most %3 times the source and %4 more")
            .arg(refused.size)
            .arg(refused.sourceSize)
            .arg(engine::kTargetFactor)
            .arg(engine::kTargetAllowance);
    case Why::OtherWords:
        return QStringLiteral("the next run would write \"%1\", not the target's words").arg(refused.text);
    // The quoted text goes in with the last arg call, so that a marker such as "%1" inside it is
    // not replaced by a later one.
    case Why::OtherFormatting:
        return QStringLiteral(
            "the formatting of code id %1 would not stand on \"%2\" where the target puts it")
            .arg(refused.code)
            .arg(refused.text);
    }
    return QString();
}

// A warning is one line that starts with its unit, so that it can be found in the file: "7: the
// target is the source itself; skipped" for a unit named 7.
QString importWarningWords(const engine::ImportWarning &warning)
{
    using Kind = engine::ImportWarning::Kind;
    using Code = engine::ImportWarning::Code;
    QString words;
    switch (warning.kind) {
    case Kind::SourceAsTarget:
        words = QStringLiteral("the target is the source itself; skipped");
        break;
    case Kind::PairDeleted:
        words = QStringLiteral("the <g> pair of code id %1 was deleted; its text is kept, and the next run "
                               "formats it again where it finds the translation of that span")
                    .arg(warning.code);
        break;
    case Kind::LinesSplit:
        words = QStringLiteral("the target's tabs and line breaks are not the source's; its lines were split "
                               "by the sentence rule");
        break;
    // The inner switch supplies only the noun, and the sentence is the same for all four: a
    // deleted tab with code id 4 reads "the tab of code id 4 was deleted; ...". A new Code value
    // needs its noun here, or the sentence has a gap.
    case Kind::CodeDeleted: {
        QString what;
        switch (warning.what) {
        case Code::Field:
            what = QStringLiteral("field");
            break;
        case Code::Mark:
            what = QStringLiteral("mark");
            break;
        case Code::Tab:
            what = QStringLiteral("tab");
            break;
        case Code::LineBreak:
            what = QStringLiteral("line break");
            break;
        }
        words = QStringLiteral("the %1 of code id %2 was deleted; it is placed by the sentence rule")
                    .arg(what)
                    .arg(warning.code);
        break;
    }
    }
    return warning.unit + QStringLiteral(": ") + words;
}

// Words why the given inputs cannot be run. The path is appended and not passed through arg, so
// percent signs in a name do no harm.
QString inputErrorWords(const engine::InputError &error)
{
    using Kind = engine::InputError::Kind;
    switch (error.kind) {
    case Kind::None:
        break;
    case Kind::Missing:
        return QStringLiteral("no such file or folder: ") + error.path;
    case Kind::NoDocuments:
        return QStringLiteral("no .docx document, .pptx presentation or .xlsx workbook in folder: ")
            + error.path;
    // Outputs are named after the file and not its folder, so "a/plan.docx" and "b/plan.docx"
    // would claim the same name in one output folder. The message shows both paths and the name
    // they would share, and offers two ways out.
    case Kind::SameName:
        return QStringLiteral("two documents are named ") + QFileInfo(error.path).fileName()
            + QStringLiteral(" (") + error.other + QStringLiteral(" and ") + error.path
            + QStringLiteral("): both would be saved as ") + engine::outputName(error.path)
            + QStringLiteral("; translate them in separate runs or with separate --output-dir");
    }
    return QString();
}

// Keeps apart a folder that could not be made from one that refuses writing, since the user has to
// act differently on each; both sentences end with the folder.
QString folderErrorWords(const engine::OutputFolderError &error)
{
    using Kind = engine::OutputFolderError::Kind;
    switch (error.kind) {
    case Kind::None:
        break;
    case Kind::CannotCreate:
        return QStringLiteral("cannot create the output folder: ") + error.folder;
    case Kind::NotWritable:
        return QStringLiteral("cannot write to the output folder: ") + error.folder;
    }
    return QString();
}

} // namespace cli
