/*
 * Checks an account and then runs one translation job with it, owning the cache, HTTP translator,
 * pacing decorator and job that this takes. checkCredentials() builds the translators and sends a
 * one-word probe; start() hands the same pacer, and the cache if openCache() opened one, to a new
 * job and relays its signals. A run that sends therefore needs checkCredentials() before start(),
 * while a dry or memory-only run does not. stop() ends whichever phase is under way, the check or
 * the job.
 */
#include "engine/fastrun.h"

#include "engine/output.h"
#include "engine/outputclaim.h"
#include "service/cache.h"
#include "service/client.h"
#include "service/clock.h"
#include "service/httptranslator.h"
#include "service/pacedtranslator.h"
#include "service/tiers.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace engine {

QString CredentialCheck::message() const
{
    switch (result) {
    case Result::Pass:
        return QString();
    case Result::Rejected:
        return error.message();
    case Result::Unreachable:
        // The bracketed detail is added only for an error that explains something: the time limit
        // reports an empty error and stop() an Interrupted one, and neither adds to the plain
        // sentence.
        return QStringLiteral("无法连接翻译服务：检查网络连接后重试")
            + (error.ok() || error.kind == service::TranslateError::Kind::Interrupted
                    ? QString()
                    : QStringLiteral("（") + error.message() + QStringLiteral("）"));
    }
    return QString();
}

struct FastRun::Private
{
    FastRunOptions options;
    service::Clock &clock;
    // Members are destroyed in reverse order, so each user goes before what it points to: job,
    // then paced, then http and cache.
    std::unique_ptr<service::TranslationCache> cache;
    std::unique_ptr<service::HttpTranslator> http;
    std::unique_ptr<service::PacedTranslator> paced;
    std::unique_ptr<Job> job;
    bool checking = false;
    QObject checkContext; // the check's time limit dies with the run

    Private(const FastRunOptions &options, service::Clock &clock)
        : options(options)
        , clock(clock)
    {
    }
};

FastRun::FastRun(const FastRunOptions &options, QObject *parent)
    : FastRun(options, service::steadyClock(), parent)
{
}

FastRun::FastRun(const FastRunOptions &options, service::Clock &clock, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(options, clock))
{
    qRegisterMetaType<engine::CredentialCheck>();
}

FastRun::~FastRun()
{
    // The job and the chain answer their requests Interrupted before they go.
    d->job.reset();
    if (d->paced)
        d->paced->cancelAll();
}

// Returns the error text when opening fails; the cache then stays null and a job can still run
// without it. An empty return also covers a cache switched off or passed over by a dry run, so ask
// hasCache() whether one is open.
QString FastRun::openCache()
{
    if (!d->options.useCache)
        return QString();
    const QString path
        = d->options.cachePath.isEmpty() ? service::TranslationCache::defaultPath() : d->options.cachePath;
    // A missing cache holds nothing to look up, and a dry run writes nothing, not even an empty one.
    if (d->options.job.dryRun && !QFileInfo::exists(path))
        return QString();
    service::TranslationCache::Error error = service::TranslationCache::Error::None;
    QString message;
    d->cache = service::TranslationCache::open(path, &error, &message);
    return d->cache ? QString() : message;
}

bool FastRun::hasCache() const
{
    return d->cache != nullptr;
}

// An unknown tier returns false and leaves job untouched. FastRun copies its options, so the tier
// has to be applied before the run is constructed.
bool applyTier(const QString &tier, JobOptions *job)
{
    const service::Tier *limits = service::tierByName(tier);
    if (!limits)
        return false;
    job->qps = limits->qps;
    job->maxChars = limits->maxChars;
    return true;
}

QStringList keptOutputs(const FastRunOptions &options, const QStringList &documents)
{
    if (options.job.overwrite)
        return {};
    const QDir dir(options.job.outputDir.isEmpty() ? QDir::currentPath() : options.job.outputDir);
    // One path per document and layout, grouped by document: two documents in two layouts give
    // four paths.
    QStringList outputs;
    const QList<Layout> &layouts = options.job.layouts;
    for (const QString &path : documents) {
        for (Layout layout : layouts)
            outputs.append(
                QDir::cleanPath(dir.absoluteFilePath(layoutOutputName(path, layout, layouts.size() > 1))));
    }
    std::unique_ptr<service::TranslationCache> memory;
    const QString path
        = options.cachePath.isEmpty() ? service::TranslationCache::defaultPath() : options.cachePath;
    if (options.useCache && QFileInfo::exists(path)) {
        service::TranslationCache::Error error = service::TranslationCache::Error::None;
        QString message;
        memory = service::TranslationCache::open(path, &error, &message);
    }
    OutputPolicy policy;
    policy.memory = memory.get();
    policy.language = options.job.to;
    return keptOutputs(outputs, policy);
}

void FastRun::checkCredentials(const QString &appid, const QString &secretKey)
{
    // Taken down from the user's end: the job points to the pacer, and the pacer to the HTTP
    // translator replaced next.
    d->job.reset();
    d->paced.reset();
    d->http = std::make_unique<service::HttpTranslator>(appid, secretKey);
    service::PaceOptions pace;
    pace.qps = d->options.job.qps;
    // One limiter for the whole run: the check and every document's requests share the account's rate.
    d->paced = std::make_unique<service::PacedTranslator>(d->http.get(), pace, d->clock);

    // Set before the request goes out, so that an answer given from within translate() still
    // counts.
    d->checking = true;
    // The reply and the time limit both end here. Whichever comes first clears the flag, so the
    // later one reports nothing.
    auto decide = [this](const CredentialCheck &check) {
        if (!d->checking)
            return;
        d->checking = false;
        emit credentialsChecked(check);
    };
    d->clock.callAfter(
        qMin(service::probeTimeout(), service::requestTimeout()), &d->checkContext, [this, decide] {
            if (!d->checking)
                return;
            // Decided before cancelAll(), so the Interrupted answer that cancelling brings finds
            // checking false and is ignored.
            decide({ CredentialCheck::Result::Unreachable, {} });
            // The check's request, and its retries, go; the pacer stays for the job.
            d->paced->cancelAll();
        });
    service::TranslateRequest request;
    request.texts = QStringList { QStringLiteral("ok") };
    request.to = QStringLiteral("en");
    d->paced->translate(request, [decide](const service::TranslateResult &result) {
        using Kind = service::TranslateError::Kind;
        CredentialCheck check;
        check.error = result.error;
        // Only a Service error blames the account; any other failure, such as a reply of the wrong
        // length, counts as unreachable.
        if (result.ok())
            check.result = CredentialCheck::Result::Pass;
        else if (result.error.kind == Kind::Service)
            check.result = CredentialCheck::Result::Rejected;
        else
            check.result = CredentialCheck::Result::Unreachable;
        decide(check);
    });
}

void FastRun::start(const QStringList &documents)
{
    // A run from the memory alone has no translator: nothing can be sent.
    service::Translator *translator
        = !d->options.job.dryRun && !d->options.job.memoryOnly ? d->paced.get() : nullptr;
    // The job alone asks the cache: before packing, and storing each reply as it arrives.
    d->job = std::make_unique<Job>(d->options.job, translator, d->cache.get());
    connect(d->job.get(), &Job::progress, this, &FastRun::progress);
    connect(d->job.get(), &Job::documentFinished, this, &FastRun::documentFinished);
    connect(d->job.get(), &Job::documentProgress, this, &FastRun::documentProgress);
    connect(d->job.get(), &Job::finished, this, &FastRun::finished);
    d->job->start(documents);
}

void FastRun::stop()
{
    if (d->checking) {
        // Cleared before cancelAll(), whose answers would otherwise emit credentialsChecked() a
        // second time.
        d->checking = false;
        if (d->paced)
            d->paced->cancelAll();
        CredentialCheck check;
        check.error.kind = service::TranslateError::Kind::Interrupted;
        emit credentialsChecked(check);
        return;
    }
    if (d->job)
        d->job->stop();
}

bool FastRun::isRunning() const
{
    // False between a finished check and start(), since neither phase is then under way.
    return d->checking || (d->job && d->job->isRunning());
}

QList<DocumentReport> FastRun::reports() const
{
    return d->job ? d->job->reports() : QList<DocumentReport> {};
}

service::TranslateError FastRun::stopError() const
{
    return d->job ? d->job->stopError() : service::TranslateError {};
}

} // namespace engine
