#pragma once

// What the fast job reports of each document once it is done with it: its result, its outputs, what
// it sent and what it covered. Apart from the job itself, so that the steps it runs on worker threads
// (engine/run/pipeline.h) and the front ends can use it without the job.

#include "engine/placement/layouts.h"
#include "engine/placement/placementcounts.h"
#include "engine/run/plan.h"
#include "ooxml/errors.h"
#include "ooxml/storykinds.h"
#include "service/translator.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace engine {

// What the job did with one kind of story in one document.
struct Coverage
{
    ooxml::StoryKind kind = ooxml::StoryKind::Body;
    int paragraphs = 0; // translated
    qint64 characters = 0; // of source text translated
    int left = 0; // paragraphs with text that were not sent
    QList<Leave> leaves; // why, as codes, each once, in the order of the codes
    int spans = 0; // formatted spans sent as segments of their own
};

struct DocumentReport
{
    // Saved: translated and saved. Planned: a dry run read and planned it. OpenFailed, SaveFailed:
    // documentError (or the outputs) say why. Stopped: an error the account cannot get past stopped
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
        ooxml::Error error; // why not, when the document layer said so
        bool overwritesInput = false; // not saved: its name is one of the inputs
        QString overwritten; // then: that input, the name the copy would have taken
        // Not saved: the copy parsed anew for this layout did not give the paragraphs read first.
        bool notReread = false;
        // An existing output not replaced (edited since the tool wrote it, or not the tool's): path
        // is then a numbered name beside it.
        QString kept;
    };
    QList<LayoutOutput> outputs;
    // The first layout's kept file, when any (see LayoutOutput::kept).
    QString kept;
    Result result = Result::Saved;
    // OpenFailed, SaveFailed: the document layer's cause, when it gave one (for SaveFailed, the first
    // layout's).
    ooxml::Error documentError;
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
    // Reading and planning it, and writing and saving its copies, each on its worker thread: what the
    // time estimate counts besides the service (a dry run reads, and saves nothing).
    double readSeconds = 0;
    double saveSeconds = 0;
    QList<Coverage> coverage;
    QList<ooxml::SkippedPart> skipped; // parts of the package that could not be read, and why
    // A presentation's hidden slides (once read) and what may not fit its slides (once saved: the
    // first layout's copy); see ooxml::SlideFacts.
    ooxml::SlideFacts slides;
    QList<ooxml::KeptText> keptCells; // a workbook's text left as it is, since the workbook needs it so
    // Why a request of the document failed, when result is Stopped or Failed.
    service::TranslateError error;
};

} // namespace engine

Q_DECLARE_METATYPE(engine::DocumentReport)
