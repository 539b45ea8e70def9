#pragma once

// The fast job of the headless front ends: every story of every document, read and planned ahead on
// worker threads, the texts of every document in flight in one queue, requests packed full across
// documents and sent through one Translator (paced by its decorator), each text sent once per run,
// the translation cache asked before packing and filled as replies arrive, and each document written
// back and saved on a worker thread as soon as its last text is answered.

#include "engine/placement/layouts.h"
#include "engine/run/documentreport.h"
#include "engine/run/joboptions.h"
#include "engine/run/jobprogress.h"
#include "ooxml/wordml/document.h"
#include "service/translator.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace service {
class TranslationMemory;
}

namespace engine {

class Job : public QObject
{
    Q_OBJECT

public:
    // translator and cache (may be null) must outlive the job. A dry run calls no translator, so it
    // may be null there too.
    Job(const JobOptions &options, service::Translator *translator, service::TranslationMemory *cache,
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
    // Set when an error the account cannot get past stopped the job, or the translation memory
    // could not store a paid answer (kind Memory, with the memory's own words).
    service::TranslateError stopError() const;
    // Characters the service translated (and charged for) that the memory could not keep, after a
    // last try to store them as the job finished; zero when every paid answer is stored.
    qint64 charactersUnkept() const;

signals:
    // Characters count what is sent; charactersTotal grows as each document is planned, since a
    // document is read only when it enters the window. documentsDone counts documents as they
    // finish, whatever their order.
    void progress(const engine::Progress &progress);
    void documentFinished(const engine::DocumentReport &report);
    // A document's state changed, or more of its characters were answered.
    void documentProgress(const engine::DocumentProgress &progress);
    void finished();

private:
    // Runs the next step Private::later() handed over, on the job's thread.
    Q_INVOKABLE void runLater();

    class Private;
    friend class Private;
    Private *d;
};

} // namespace engine
