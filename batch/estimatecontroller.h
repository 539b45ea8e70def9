#pragma once

// The estimate of the batch window's list as its settings stand: a dry run of the fast job on the
// documents Start would send, on the workers' thread, its figures into the list's characters column
// and its sentence for the window. Only the latest estimate asked for is shown.

#include "engine/run/fastrun.h"
#include "engine/run/job.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QThread;

namespace batch {

class DocumentList;
class Estimator;

class EstimateController : public QObject
{
    Q_OBJECT

public:
    // Estimate figures for the list as it stands, once the latest estimate is in.
    struct Estimate
    {
        bool ready = false;
        qint64 characters = 0; // to send, after the cache
        int requests = 0;
        double seconds = 0;
        double price = 0; // CNY
    };

    // The estimator works on thread; running says whether a run is going (a run's own word on a
    // document stays).
    EstimateController(
        DocumentList *list, QThread *thread, std::function<bool()> running, QObject *parent = nullptr);

    // Asks for the estimate of the list under options; the one on its way is dropped.
    void request(const engine::FastRunOptions &options);
    // Whether the latest estimate asked for is in.
    bool ready() const { return m_estimatedGeneration == m_generation; }
    Estimate estimate() const { return m_estimate; }

signals:
    // What the estimate says, for the line under the list.
    void textChanged(const QString &text);
    // The latest estimate is in.
    void updated();

private:
    void documentEstimated(int generation, const engine::DocumentReport &report);
    void estimated(int generation, const QList<engine::DocumentReport> &reports);

    DocumentList *m_list;
    std::function<bool()> m_running;
    Estimator *m_estimator;
    engine::FastRunOptions m_options; // of the latest estimate asked for
    int m_generation = 0; // of the latest estimate asked for
    int m_estimatedGeneration = -1; // of the latest estimate received
    Estimate m_estimate;
    int m_skipped = 0; // rows the latest estimate left out as saved
};

} // namespace batch
