#pragma once

// A run of the fast job as the batch window starts it: the runner on a thread of its own, the key
// check, each document's progress into the list, Stop, and the run's outcome (the rows it never
// reached, the summary). The window lays out what it says; the controller says it.

#include "batch/estimatecontroller.h"
#include "batch/startcheck.h"
#include "engine/run/fastrun.h"
#include "engine/run/job.h"
#include "service/translator.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QThread;

namespace service {
class Clock;
}

namespace batch {

class DocumentList;
class Runner;

class RunController : public QObject
{
    Q_OBJECT

public:
    // clock paces the requests and must outlive the controller; list is where each document's state
    // goes; estimated gives the latest estimate: the progress is shown against its characters while
    // the run has not counted more, and the time left is reckoned in its packing until answers tell
    // the run's.
    RunController(service::Clock &clock, DocumentList *list,
        std::function<EstimateController::Estimate()> estimated, QObject *parent = nullptr);
    // Stops the run going, if any, without waiting for its answers.
    ~RunController() override;

    // What stands in the way of a run of toRun (see checkStart()), before the window asks anything.
    static StartCheck check(const QStringList &listed, const QStringList &toRun,
        const engine::FastRunOptions &options, const QString &appid, const QString &secretKey,
        const QString &folder);
    // Sends the documents under options (each row starts again) with the account's APPID and key.
    void start(const QStringList &documents, const engine::FastRunOptions &options, const QString &appid,
        const QString &secretKey);
    // Asks the run to stop: the answers on their way are still stored.
    void stop();
    bool isStopping() const { return m_stopping; }
    // The APPID the service refused last, never kept.
    QString refusedAppid() const { return m_refusedAppid; }

signals:
    // The line under the run's buttons, and its bar (0 to 1000).
    void statusChanged(const QString &text);
    void progressChanged(int permille);
    // A line for the summary.
    void summaryLine(const QString &line);
    // The key check failed: nothing was translated.
    void refused(const engine::CredentialCheck &check);
    // The run ended: every row says where it stands and the summary is written. stopError is set when
    // an error of the account stopped it; stopped when the user did.
    void finished(const service::TranslateError &stopError, bool stopped);

private:
    void checked(const engine::CredentialCheck &check);
    void progressed(const engine::Progress &progress);
    void documentProgressed(const engine::DocumentProgress &progress);
    void documentFinished(const engine::DocumentReport &report);
    void ended(const QList<engine::DocumentReport> &reports, const service::TranslateError &stopError);

    DocumentList *m_list;
    std::function<EstimateController::Estimate()> m_estimated;
    double m_qps = 0; // of the run going or last gone
    int m_maxChars = 0;
    QThread *m_thread;
    Runner *m_runner;
    QStringList m_documents; // of the run going or last gone
    QString m_key; // Settings::key() of the run going on
    QString m_appid;
    QString m_secretKey;
    QString m_refusedAppid;
    bool m_stopping = false;
    QElapsedTimer m_clock;
    engine::SentCounts m_sent; // of the last run, as the runner counted it at its end
    qint64 m_unkept = 0;
};

} // namespace batch
