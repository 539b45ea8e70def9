#pragma once

// The fast job of the headless front ends: every story of every document, read and planned ahead on
// worker threads, the texts of every document in flight in one queue, requests packed full across
// documents and sent through one Translator (paced by its decorator), each text sent once per run,
// the translation cache asked before packing and filled as replies arrive, and each document written
// back and saved on a worker thread as soon as its last text is answered.

#include "docx/document.h"
#include "engine/layouts.h"
#include "service/translator.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace service {
class TranslationCache;
}

namespace engine {

struct JobOptions
{
    QString from = QStringLiteral("auto");
    QString to = QStringLiteral("zh");
    // The layouts to save, each once, from the same translations (no request is sent for a second
    // layout); at least one. With several, each file's name shows its layout (layoutOutputName()).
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
    QString leftReason; // why, e.g. "page numbers"
    int spans = 0; // formatted spans sent as segments of their own
};

struct DocumentReport
{
    // Saved: translated and saved. Planned: a dry run read and planned it. OpenFailed, SaveFailed:
    // the document layer's message says why. Stopped: an error the account cannot get past stopped
    // the job here (see Job::stopError). Interrupted: stop() was called. Failed: a request failed
    // for good (the service kept failing, or its reply never matched the request).
    // NotStarted: a document the job had not yet read when it stopped.
    // A request may carry the texts of several documents: requests and charactersSent count each
    // request once, for the document of its first text, so that their sums are the run's.
    enum class Result { Saved, Planned, OpenFailed, SaveFailed, Stopped, Interrupted, Failed, NotStarted };
    QString input;
    QString output; // the saved file's absolute path, when saved (the first layout's, with several)
    // One entry per layout asked for, in the order asked: the file saved, or why it was not (a
    // document the side-by-side layout cannot be built for keeps its other layouts).
    struct LayoutOutput
    {
        Layout layout = Layout::Bilingual;
        QString path; // absolute; empty when not saved
        QString message; // why not
        QString kept; // an existing file at the layout's first name that was kept (see kept)
    };
    QList<LayoutOutput> outputs;
    // An existing output not replaced (edited since the tool wrote it, or not the tool's): output
    // is then a numbered name beside it.
    QString kept;
    Result result = Result::Saved;
    QString message; // why, when not saved or planned
    int paragraphs = 0; // paragraphs translated (or to translate, in a dry run)
    int segments = 0; // distinct texts after deduplication
    qint64 characters = 0; // source characters of those paragraphs
    qint64 charactersSent = 0; // characters sent (or to send) after cache look-up
    int requests = 0; // requests sent (or to send)
    int spans = 0; // formatted spans of the paragraphs written
    int spansPlaced = 0; // of those, found in their paragraph's translation
    int fieldsLive = 0; // fields of the paragraphs written whose result is their translation's, live
    int fieldsKept = 0; // fields that keep their source result
    int marks = 0; // note and comment marks, pictures, symbols of the paragraphs written
    int marksPlaced = 0; // of those, placed by the sentence rule
    int untranslated = 0; // paragraphs planned but left in their source text: no translation known
    double seconds = 0;
    QList<Coverage> coverage;
    QStringList skipped; // parts of the package that could not be read, one line each
};

struct Progress
{
    int documentsDone = 0;
    int documentsTotal = 0;
    qint64 charactersDone = 0;
    qint64 charactersTotal = 0;
};

class Job : public QObject
{
    Q_OBJECT

public:
    // translator and cache (may be null) must outlive the job. A dry run calls no translator, so it
    // may be null there too.
    Job(const JobOptions &options, service::Translator *translator, service::TranslationCache *cache,
        QObject *parent = nullptr);
    ~Job() override;

    // Starts on the calling thread's event loop; finished() follows once every document is done or
    // the job has stopped. documents are files; a window of them is in flight at once, and they
    // finish roughly in the order given. A job runs once.
    void start(const QStringList &documents);
    // Drops the requests not yet sent: the documents in flight are reported Interrupted and not saved
    // (those already being saved are saved), and the rest are not started. Requests already sent are
    // paid for, so their answers are awaited and stored in the cache; finished() follows on the event
    // loop once they are in.
    void stop();
    bool isRunning() const;

    // The documents finished so far (all of them after finished()), in the order given.
    QList<DocumentReport> reports() const;
    // After a dry run: seconds the planned requests take at JobOptions::qps, plus one round trip.
    double estimatedSeconds() const;
    // Set when an error the account cannot get past stopped the job.
    service::TranslateError stopError() const;

signals:
    // Characters count what is sent; charactersTotal grows as each document is planned, since a
    // document is read only when it enters the window. documentsDone counts documents as they
    // finish, whatever their order.
    void progress(const engine::Progress &progress);
    void documentFinished(const engine::DocumentReport &report);
    void finished();

private:
    class Private;
    friend class Private;
    Private *d;
};

} // namespace engine

Q_DECLARE_METATYPE(engine::Progress)
Q_DECLARE_METATYPE(engine::DocumentReport)
