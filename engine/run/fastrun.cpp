#include "engine/run/fastrun.h"

#include "engine/outputs/outputclaim.h"
#include "engine/outputs/outputnames.h"
#include "service/client.h"
#include "service/clock.h"
#include "service/httptranslator.h"
#include "service/memory.h"
#include "service/pacedtranslator.h"
#include "service/tiers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <memory>

namespace engine {

namespace {

    // Passes requests on to the wire, counting them as the service receives them (a request sent
    // again with the same lines is a retry), and remembers the last answer's error, so that a
    // credential check that runs out of time can say what the service did meanwhile (a gateway's
    // 502, a dropped connection...).
    class Observed : public service::Translator
    {
    public:
        explicit Observed(service::Translator *inner)
            : m_inner(inner)
        {
        }
        void translate(const service::TranslateRequest &request, Done done) override
        {
            ++m_counts.requests;
            m_counts.characters += service::queryChars(request.texts);
            // A digest of what was sent, not its text: a long run would otherwise hold every request twice.
            const QByteArray key = QCryptographicHash::hash(
                (request.to + QLatin1Char('\n') + request.texts.join(QLatin1Char('\n'))).toUtf8(),
                QCryptographicHash::Sha1);
            if (m_sent.contains(key))
                ++m_counts.retries;
            else
                m_sent.insert(key);
            m_inner->translate(request, [this, done](const service::TranslateResult &result) {
                m_last = result.error;
                done(result);
            });
        }
        void cancelAll() override { m_inner->cancelAll(); }
        void cancelWaiting() override { m_inner->cancelWaiting(); }
        const service::TranslateError &last() const { return m_last; }
        const SentCounts &counts() const { return m_counts; }

    private:
        service::Translator *m_inner;
        service::TranslateError m_last;
        SentCounts m_counts;
        QSet<QByteArray> m_sent;
    };

    // The credential check's one word.
    QStringList checkTexts()
    {
        return { QStringLiteral("ok") };
    }

} // namespace

struct FastRun::Private
{
    FastRunOptions options;
    service::Clock &clock;
    std::unique_ptr<service::TranslationMemory> cache;
    std::unique_ptr<service::HttpTranslator> http;
    std::unique_ptr<Observed> observed;
    std::unique_ptr<service::PacedTranslator> paced;
    SentCounts check; // the credential check's share, once it is decided
    service::MemoryOpenError cacheError;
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

QString memoryPath(const FastRunOptions &options)
{
    return options.cachePath.isEmpty() ? service::TranslationMemory::defaultPath() : options.cachePath;
}

bool FastRun::openCache()
{
    d->cacheError = {};
    if (!d->options.useCache)
        return true;
    const QString path = memoryPath(d->options);
    // A missing cache holds nothing to look up, and a dry run writes nothing, not even an empty one.
    if (d->options.job.dryRun && !QFileInfo::exists(path))
        return true;
    d->cache = service::openMemory(path, &d->cacheError);
    return d->cache != nullptr;
}

service::MemoryOpenError FastRun::cacheError() const
{
    return d->cacheError;
}

bool FastRun::hasCache() const
{
    return d->cache != nullptr;
}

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
    QStringList outputs;
    const OutputOptions where { options.job.outputDir, options.job.layouts };
    for (const QString &path : documents) {
        for (Layout layout : where.layouts)
            outputs.append(outputPath(path, layout, where));
    }
    std::unique_ptr<service::TranslationMemory> memory;
    const QString path = memoryPath(options);
    if (options.useCache && QFileInfo::exists(path)) {
        service::TranslationMemory::Error error = service::TranslationMemory::Error::None;
        memory = service::TranslationMemory::open(path, &error);
    }
    OutputPolicy policy;
    policy.memory = memory.get();
    policy.language = options.job.to;
    return keptOutputs(outputs, policy);
}

void FastRun::checkCredentials(const QString &appid, const QString &secretKey)
{
    d->job.reset();
    d->paced.reset();
    d->observed.reset();
    d->http = std::make_unique<service::HttpTranslator>(appid, secretKey);
    d->observed = std::make_unique<Observed>(d->http.get());
    service::PaceOptions pace;
    pace.qps = d->options.job.qps;
    // One limiter for the whole run: the check and every document's requests share the account's rate.
    d->paced = std::make_unique<service::PacedTranslator>(d->observed.get(), pace, d->clock);

    d->checking = true;
    auto decide = [this](const CredentialCheck &check) {
        if (!d->checking)
            return;
        d->checking = false;
        // What the check cost, before the job adds to the pacer's counts.
        d->check.checkRequests = d->observed->counts().requests;
        d->check.checkCharacters = d->observed->counts().characters;
        // One answer with its translation is charged, however many tries it took.
        d->check.checkPaid
            = check.result == CredentialCheck::Result::Pass ? service::queryChars(checkTexts()) : 0;
        emit credentialsChecked(check);
    };
    d->clock.callAfter(
        qMin(service::probeTimeout(), service::requestTimeout()), &d->checkContext, [this, decide] {
            if (!d->checking)
                return;
            // Named by what the service did meanwhile, if anything.
            decide({ CredentialCheck::Result::Unreachable, d->observed->last() });
            // The check's request, and its retries, go; the pacer stays for the job.
            d->paced->cancelAll();
        });
    service::TranslateRequest request;
    request.texts = checkTexts();
    request.to = QStringLiteral("en");
    d->paced->translate(request, [decide](const service::TranslateResult &result) {
        using Kind = service::TranslateError::Kind;
        CredentialCheck check;
        check.error = result.error;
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

SentCounts FastRun::sent() const
{
    SentCounts sent = d->check;
    if (d->observed) {
        sent.requests = d->observed->counts().requests;
        sent.characters = d->observed->counts().characters;
        sent.retries = d->observed->counts().retries;
    }
    return sent;
}

qint64 FastRun::charactersUnkept() const
{
    return d->job ? d->job->charactersUnkept() : 0;
}

} // namespace engine
