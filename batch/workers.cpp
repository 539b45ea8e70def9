/*
 * Wraps the engine's listing, dry runs and real runs in objects that answer by signals. Lister
 * answers within the call. Estimator keeps one run and at most one waiting request, and Runner
 * goes from the credential check to the cache and then to the documents. Both replace their
 * FastRun for each run.
 */
#include "batch/workers.h"

#include "batch/words.h"
#include "engine/run/inputs.h"

#include <QFileInfo>

namespace batch {

Listing listPaths(const QStringList &paths)
{
    const engine::InputListing found = engine::listInputs(paths);
    Listing listing;
    // Rows are keyed by absolute paths.
    for (const QString &path : found.documents)
        listing.documents.append(QFileInfo(path).absoluteFilePath());
    listing.emptyFolders = found.emptyFolders;
    listing.missing = found.missing;
    // Only folders are searched for other Word files; the results of several folders add up.
    for (const QString &path : paths) {
        if (QFileInfo(path).isDir())
            listing.otherWordFiles += engine::otherWordFiles(path);
    }
    return listing;
}

void Lister::list(const QStringList &paths)
{
    emit listed(listPaths(paths));
}

Estimator::~Estimator()
{
    // Ends the run while the other members still exist, since its handlers reach m_next through
    // this.
    m_run.reset();
}

void Estimator::estimate(int generation, const QStringList &documents, const engine::FastRunOptions &options)
{
    // Overwrites a request still waiting. If 2 and 3 arrive while 1 runs, 2 is never started and 3
    // follows when 1 has finished.
    m_next = std::make_unique<Request>(Request { generation, documents, options });
    // The one in progress ends at its next step and starts the latest request.
    if (m_run && m_run->isRunning())
        m_run->stop();
    else
        startNext();
}

void Estimator::startNext()
{
    if (!m_next)
        return;
    // Moving leaves m_next null, so later a set m_next means that a newer request has come.
    const std::unique_ptr<Request> request = std::move(m_next);
    if (m_run)
        m_run.release()->deleteLater(); // it may be emitting finished() right now
    engine::FastRunOptions options = request->options;
    // Set on a copy, whatever the caller's options say.
    options.job.dryRun = true;
    m_run = std::make_unique<engine::FastRun>(options);
    m_run->openCache();
    const int generation = request->generation;
    engine::FastRun *run = m_run.get();
    connect(run, &engine::FastRun::documentFinished, this,
        [this, generation](
            const engine::DocumentReport &report) { emit documentEstimated(generation, report); });
    connect(run, &engine::FastRun::finished, this, [this, generation, run] {
        // An overtaken run reports no total, though its documentEstimated signals may already have
        // gone out with the old generation.
        if (!m_next)
            emit estimated(generation, run->reports());
        startNext();
    });
    run->start(request->documents);
}

Runner::Runner(service::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

Runner::~Runner() = default;

void Runner::run(const QStringList &documents, const engine::FastRunOptions &options, const QString &appid,
    const QString &secretKey)
{
    if (m_run)
        m_run.release()->deleteLater();
    m_run = std::make_unique<engine::FastRun>(options, m_clock);
    engine::FastRun *run = m_run.get();
    connect(run, &engine::FastRun::progress, this, &Runner::progress);
    connect(run, &engine::FastRun::documentProgress, this, &Runner::documentProgress);
    connect(run, &engine::FastRun::documentFinished, this, &Runner::documentFinished);
    connect(run, &engine::FastRun::finished, this, [this, run] {
        // The counts go out before finished, here and after a failed check, so a listener has them
        // when it sums up.
        emit counted(run->sent(), run->charactersUnkept());
        emit finished(run->reports(), run->stopError());
    });
    connect(run, &engine::FastRun::credentialsChecked, this,
        [this, run, documents](const engine::CredentialCheck &check) {
            emit checked(check);
            // A failed check still ends with finished, with no reports, so the listener sees every
            // run end.
            if (check.result != engine::CredentialCheck::Result::Pass) {
                emit counted(run->sent(), 0);
                emit finished({}, {});
                return;
            }
            // A refused cache is reported but does not stop the run.
            if (!run->openCache())
                emit cacheRefused(memoryErrorWords(run->cacheError()));
            run->start(documents);
        });
    run->checkCredentials(appid, secretKey);
}

void Runner::stop()
{
    if (m_run)
        m_run->stop();
}

} // namespace batch
