#pragma once

// The values the fast job takes and gives: its options, and what it reports per document and as it
// goes. Apart from the job itself, so that the steps it runs on worker threads (engine/run/pipeline.h)
// and the front ends can use them without the job.

#include "engine/placement/layouts.h"
#include "engine/placement/placementcounts.h"
#include "engine/run/plan.h"
#include "ooxml/errors.h"
#include "ooxml/wordml/storykinds.h"
#include "service/translator.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace engine {

struct JobOptions
{
    QString from = QStringLiteral("auto");
    QString to = QStringLiteral("zh");
    // The layouts to save, each once, from the same translations (no request is sent for a second
    // layout); at least one. With several, each file's name shows its layout (outputPath()).
    QList<Layout> layouts = { Layout::Bilingual };
    QList<docx::StoryKind> parts; // the kinds to translate; empty means every kind
    int maxChars = 1000; // characters per request, as the service counts them (at least 1)
    double qps = 1.0; // requests per second, for the estimate
    QString outputDir; // where the copies are saved; empty: the working directory
    bool termBase = false;
    bool dryRun = false; // plan and estimate only: no request, no output
    // Documents in flight (read or being read, not yet saved) at most: so many, and so many bytes of
    // them in memory as estimated from their files. A document larger than that goes alone.
    int windowDocuments = 256;
    qint64 windowBytes = qint64(256) * 1024 * 1024;
    bool inlineFormatting = true; // bold, italics, links ... sent and placed as spans of their own
    // Replace an existing output even when it is not what the tool wrote there (a person edited
    // it); otherwise the copy takes a numbered name beside it.
    bool overwrite = false;
    // Build the outputs from the translation memory alone: nothing is sent, and a paragraph whose
    // text the memory lacks keeps its source text (counted in DocumentReport::untranslated).
    bool memoryOnly = false;
};

// What the job did with one kind of story in one document.
struct Coverage
{
    docx::StoryKind kind = docx::StoryKind::Body;
    int paragraphs = 0; // translated
    qint64 characters = 0; // of source text translated
    int left = 0; // paragraphs with text that were not sent
    QList<Leave> leaves; // why, as codes, each once, in the order of the codes
    int spans = 0; // formatted spans sent as segments of their own
};

struct DocumentReport
{
    // Saved: translated and saved. Planned: a dry run read and planned it. OpenFailed, SaveFailed:
    // the document layer's message says why. Stopped: an error the account cannot get past stopped
    // the job here (see Job::stopError). Interrupted: stop() was called. Failed: a request failed
    // for good (the service kept failing, or its reply never matched the request).
    // NotStarted: a document the job had not yet read when it stopped.
    enum class Result { Saved, Planned, OpenFailed, SaveFailed, Stopped, Interrupted, Failed, NotStarted };
    QString input;
    QString output; // the saved file's absolute path, when saved (the first layout's, with several)
    // One entry per layout asked for, in the order asked: the file saved, or why it was not (a
    // document the side-by-side layout cannot be built for keeps its other layouts).
    struct LayoutOutput
    {
        Layout layout = Layout::Bilingual;
        QString path; // absolute; empty when not saved
        QString message; // why not, in Chinese
        docx::Error error; // why not, when the document layer said so
        bool overwritesInput = false; // not saved: its name is one of the inputs
        // An existing output not replaced (edited since the tool wrote it, or not the tool's): path
        // is then a numbered name beside it.
        QString kept;
    };
    QList<LayoutOutput> outputs;
    // The first layout's kept file, when any (see LayoutOutput::kept).
    QString kept;
    Result result = Result::Saved;
    QString message; // why, when not saved or planned, in Chinese
    // OpenFailed, SaveFailed: the document layer's cause, when it gave one (for SaveFailed, the first
    // layout's).
    docx::Error documentError;
    bool overwritesInput = false; // SaveFailed: the copy's name is one of the inputs'
    int paragraphs = 0; // paragraphs translated (or to translate, in a dry run)
    int segments = 0; // distinct texts after deduplication
    qint64 characters = 0; // source characters of those paragraphs
    // What the document asked of the service. A request may carry the texts of several documents:
    // each text counts for the first document that asked for it (with the line feed after it, as the
    // service counts), and each request for every document in it by its share of the request's
    // characters, so that the sums over the documents are the run's.
    // Planned: to send after the cache look-up (what a dry run prices). Sent: reached the service
    // (zero in a dry run). Paid: of those, answered with a translation, which the service charges.
    qint64 charactersSent = 0;
    int requests = 0; // requestsSent, rounded
    qint64 charactersPlanned = 0;
    double requestsPlanned = 0;
    double requestsSent = 0;
    qint64 charactersPaid = 0;
    // Of those paid, a reply that did not answer its lines one by one (sent again in halves): the
    // service translated and charged for it, but none of it was used.
    qint64 charactersPaidAmiss = 0;
    PlacementCounts placement; // of the paragraphs written
    int untranslated = 0; // paragraphs planned but left in their source text: no translation known
    double seconds = 0;
    QList<Coverage> coverage;
    QList<docx::SkippedPart> skipped; // parts of the package that could not be read, and why
    QList<docx::KeptText> keptCells; // a workbook's text left as it is, since the workbook needs it so
    // Why a request of the document failed, when result is Stopped or Failed.
    service::TranslateError error;
};

// Where one document stands in a run.
enum class DocumentState { Waiting, Reading, Translating, Saving, Saved, Planned, Failed, Stopped };

// The state a finished document's result stands for.
DocumentState finalState(DocumentReport::Result result);

struct DocumentProgress
{
    int index = -1; // its position among the documents given to Job::start()
    QString input;
    DocumentState state = DocumentState::Waiting;
    qint64 charactersAnswered = 0; // of the characters it awaits from the service
    qint64 charactersAwaited = 0; // its texts not in the cache when it was planned
    // 0 to 100: the share of its awaited characters answered; 100 once nothing is awaited.
    int percent() const;
};

struct Progress
{
    int documentsDone = 0;
    int documentsTotal = 0;
    qint64 charactersDone = 0;
    qint64 charactersTotal = 0;
};

} // namespace engine

Q_DECLARE_METATYPE(engine::Progress)
Q_DECLARE_METATYPE(engine::DocumentReport)
Q_DECLARE_METATYPE(engine::DocumentProgress)
