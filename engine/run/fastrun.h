#pragma once

// The fast job as both of its front ends (the command line and the batch window) run it: the
// translator chain (HTTP sender, pacer, cache), the credential check as the chain's first request,
// and the cache policy. The front ends keep their options, their display and their words.

#include "engine/run/job.h"
#include "service/memory.h"
#include "service/translator.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace service {
class Clock;
}

namespace engine {

struct FastRunOptions
{
    JobOptions job;
    bool useCache = true;
    QString cachePath; // empty: service::TranslationMemory::defaultPath()
};

// The memory file the options name: cachePath, or the default one.
QString memoryPath(const FastRunOptions &options);

// Sets job's pace (requests a second, characters per request) to the limits of the account tier of
// that name; false, job unchanged, for a name the table of tiers does not know.
bool applyTier(const QString &tier, JobOptions *job);

// How the credential check ended.
struct CredentialCheck
{
    enum class Result {
        Pass,
        Rejected, // the service answered an error: error says which (wrong key, balance spent, ...)
        Unreachable, // no usable answer within service::probeTimeout()
    };
    Result result = Result::Unreachable;
    service::TranslateError error; // why, when not Pass
};

// The existing outputs of documents that a run with options would keep (edited since the tool
// wrote them, or not the tool's), saving its copies beside them under numbered names; none when
// options.job.overwrite. Reads the memory, if there is one, and never creates it.
QStringList keptOutputs(const FastRunOptions &options, const QStringList &documents);

// What the service received in a run, whatever it was for: the credential check, every request of
// the job, every retry and every half of a request sent again. Zero for a dry run and a run from the
// memory alone, which send nothing.
struct SentCounts
{
    qint64 requests = 0;
    qint64 characters = 0; // code points of each query, line feeds included, as the service counts
    qint64 checkRequests = 0; // the credential check's, its retries included
    qint64 checkCharacters = 0;
    qint64 checkPaid = 0; // characters of the check the service translated (it charges for them)
    qint64 retries = 0; // requests sent again after a dropped connection, a garbled reply or a limit
};

class FastRun : public QObject
{
    Q_OBJECT

public:
    // clock paces the requests and times the credential check; it must outlive the run.
    explicit FastRun(const FastRunOptions &options, QObject *parent = nullptr);
    FastRun(const FastRunOptions &options, service::Clock &clock, QObject *parent = nullptr);
    ~FastRun() override;

    // The cache policy, after the check so that a run that cannot send opens nothing: the cache file
    // is opened unless useCache is off; a dry run opens only a file
    // that exists, so that it writes nothing. False when the file cannot be used (cacheError() says
    // why, for the front ends to word): the run goes on without a cache.
    bool openCache();
    bool hasCache() const;
    // Why openCache() refused the file (ok() when it did not).
    service::MemoryOpenError cacheError() const;

    // Builds the chain with the credentials and sends the check (one word into English) as its
    // first request, so that it counts against the account's rate like every other; it is retried
    // like every other too. credentialsChecked() follows on the event loop within
    // service::probeTimeout() on the clock.
    void checkCredentials(const QString &appid, const QString &secretKey);

    // Starts the job: after a passed check, or at once for a dry run. finished() follows.
    void start(const QStringList &documents);
    // Stops the check or the job; the job's document in progress is not saved.
    void stop();
    bool isRunning() const;

    QList<DocumentReport> reports() const;
    service::TranslateError stopError() const;
    SentCounts sent() const;
    // Characters paid for and not kept by the memory (see Job::charactersUnkept()).
    qint64 charactersUnkept() const;

signals:
    void credentialsChecked(const engine::CredentialCheck &check);
    void progress(const engine::Progress &progress);
    void documentFinished(const engine::DocumentReport &report);
    void documentProgress(const engine::DocumentProgress &progress);
    void finished();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace engine

Q_DECLARE_METATYPE(engine::CredentialCheck)
