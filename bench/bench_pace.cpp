// The pace against the fake service's strict window, and the time estimate against the measured
// time of whole runs.
//
// Pace: N requests (one line each) through the pacer at a tier's published rate, the fake service
// counting its second strictly (a request exactly a second after another counts it), with a 150 ms
// round trip; and again with the account's limit lowered under the tier's. Checks: at the tier's own
// limit, at least 0.95 of its rate and at most 3 answers 54003; with a lowered limit, the pace of the
// run's second half within 10 % of the real limit and no 54003 in that half.
//
// Estimate: the dry run's estimate (engine::estimateSeconds over the requests it plans, the figure
// the command line's dry run and the batch window show) beside the time of the same run through
// engine::FastRun, credential check included, against the fake service at the tier's limits
// answering after the round trip the estimate assumes: one document, a folder, and the folder with
// its first half already in the memory. Check: within 5 %.
//
//   bench_pace [--pace] [--estimate] [--tier NAME] [--requests N] [--standard-requests N]
//     --tier NAME             the pace's runs at that tier only (standard, advanced or premium)
//     --requests N            the advanced and premium tiers' runs (default 1000)
//     --standard-requests N   the standard tier's (default 1000: some 17 minutes)
//   BENCH_WORK_DIR=DIR        keep the documents there

#include "engine/report/report.h"
#include "engine/run/fastrun.h"
#include "engine/run/jobprogress.h"
#include "engine/run/plan.h"
#include "largedoc.h"
#include "service/clock.h"
#include "service/httptranslator.h"
#include "service/pacedtranslator.h"
#include "service/tiers.h"
#include "support/fakeservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

const QString kAppid = QStringLiteral("20240101000123456");
const QString kSecret = QStringLiteral("bench-secret");
constexpr int kPaceRoundTripMs = 150;

QDir workDir()
{
    static QTemporaryDir temporary;
    const QString kept = qEnvironmentVariable("BENCH_WORK_DIR");
    return QDir(kept.isEmpty() ? temporary.path() : kept);
}

struct PaceRow
{
    QString name;
    double published = 0;
    double limit = 0; // the account's real one
    int requests = 0;
    double seconds = 0;
    int limited = 0;
    int limitedLate = 0; // in the second half of the answers
    double lateQps = 0; // answers of the second half over their time
    double found = 0;
};

PaceRow runPace(const service::Tier &tier, double lowered, int requests)
{
    PaceRow row;
    row.name = QLatin1String(tier.name)
        + (lowered > 0 ? QStringLiteral(", lowered to %1/s").arg(lowered)
                       : QStringLiteral(", strict window"));
    row.published = tier.qps;
    row.limit = lowered > 0 ? lowered : tier.qps;
    row.requests = requests;
    FakeService fake(kAppid, kSecret);
    if (!fake.start())
        return row;
    fake.setLimits(tier.qps, tier.maxChars);
    fake.setWindow(FakeService::Window::Strict);
    fake.setLoweredQps(lowered);
    fake.setLatency(kPaceRoundTripMs);

    service::HttpTranslator http(kAppid, kSecret);
    service::PaceOptions options;
    options.qps = tier.qps;
    service::PacedTranslator paced(&http, options, service::steadyClock());
    QEventLoop loop;
    QElapsedTimer elapsed;
    elapsed.start();
    int answered = 0;
    int limitedAtHalf = 0;
    qint64 halfMs = 0;
    for (int i = 0; i < requests; ++i) {
        service::TranslateRequest request;
        request.texts = QStringList { QStringLiteral("paragraph ") + QString::number(i) };
        paced.translate(request, [&](const service::TranslateResult &) {
            if (++answered == requests / 2) {
                halfMs = elapsed.elapsed();
                limitedAtHalf = fake.limitedCount();
            }
            if (answered == requests)
                loop.quit();
        });
    }
    if (answered < requests)
        loop.exec();
    const qint64 endMs = elapsed.elapsed();
    row.seconds = endMs / 1000.0;
    row.limited = fake.limitedCount();
    row.limitedLate = row.limited - limitedAtHalf;
    row.lateQps = (requests - requests / 2) * 1000.0 / qMax<qint64>(1, endMs - halfMs);
    row.found = paced.limitFound();
    return row;
}

void paceHeader()
{
    std::printf(
        "\n| run | requests | seconds | requests / s | share of the real limit | 54003 | 54003 in the "
        "second half | pace of the second half | limit found | checks |\n"
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
}

// Prints the row as soon as it is measured (the standard tier's takes some 17 minutes); whether it passed.
bool reportPace(const PaceRow &row)
{
    const double rate = row.requests / row.seconds;
    const bool lowered = row.limit < row.published;
    const bool pass = lowered ? std::abs(row.lateQps - row.limit) <= 0.1 * row.limit && row.limitedLate == 0
                              : rate >= 0.95 * row.published && row.limited <= 3;
    std::printf("| %s | %d | %.1f | %.2f | %.3f | %d | %d | %.2f | %.2f | %s |\n", qPrintable(row.name),
        row.requests, row.seconds, rate, rate / row.limit, row.limited, row.limitedLate, row.lateQps,
        row.found, pass ? "pass" : "FAILED");
    std::fflush(stdout);
    return pass;
}

struct EstimateRow
{
    QString name;
    QString tier;
    int documents = 0;
    int requestsPlanned = 0;
    double paceEstimate = 0; // the requests alone, at the pace's schedule
    double estimate = 0; // and the reading and saving
    double dryRead = 0; // seconds on the workers, over the documents
    double read = 0;
    double save = 0;
    double seconds = 0;
    int requestsSent = 0; // by the fake service's log, the credential check included
    int limited = 0;
    int saved = 0;
};

// Documents of `characters` characters each, written once under `name`.
QStringList documents(const QString &name, int count, int characters, std::uint32_t seed)
{
    const QDir dir(workDir().filePath(name));
    QDir().mkpath(dir.path());
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("doc%1.docx").arg(i, 4, 10, QLatin1Char('0')));
        if (!QFile::exists(path)
            && !bench::writeFolderDocument(path, seed + static_cast<std::uint32_t>(i), characters))
            return {};
        paths.append(path);
    }
    return paths;
}

engine::FastRunOptions runOptions(const QString &tier, const QString &cache, const QString &output)
{
    engine::FastRunOptions options;
    engine::applyTier(tier, &options.job);
    options.job.to = QStringLiteral("en");
    options.job.overwrite = true;
    options.job.outputDir = output;
    options.cachePath = cache;
    QDir().mkpath(output);
    return options;
}

// A run as the front ends make it: the check, then the job. Its seconds, from the check to the end.
double run(
    const engine::FastRunOptions &options, const QStringList &paths, QList<engine::DocumentReport> *reports)
{
    engine::FastRun job(options, service::steadyClock());
    QEventLoop loop;
    QElapsedTimer elapsed;
    QObject::connect(
        &job, &engine::FastRun::credentialsChecked, &loop, [&](const engine::CredentialCheck &check) {
            if (check.result != engine::CredentialCheck::Result::Pass) {
                loop.quit();
                return;
            }
            job.openCache();
            job.start(paths);
        });
    QObject::connect(&job, &engine::FastRun::finished, &loop, &QEventLoop::quit);
    elapsed.start();
    job.checkCredentials(kAppid, kSecret);
    loop.exec();
    *reports = job.reports();
    return elapsed.elapsed() / 1000.0;
}

// The dry run's reports, from which the command line's dry run and the batch window estimate.
QList<engine::DocumentReport> planned(engine::FastRunOptions options, const QStringList &paths)
{
    options.job.dryRun = true;
    engine::FastRun job(options, service::steadyClock());
    QEventLoop loop;
    QObject::connect(&job, &engine::FastRun::finished, &loop, &QEventLoop::quit);
    job.openCache();
    job.start(paths);
    loop.exec();
    return job.reports();
}

double readSeconds(const QList<engine::DocumentReport> &reports)
{
    double seconds = 0;
    for (const engine::DocumentReport &report : reports)
        seconds += report.readSeconds;
    return seconds;
}

EstimateRow runEstimate(
    const QString &name, const service::Tier &tier, const QStringList &paths, int cachedHalf)
{
    EstimateRow row;
    row.name = name;
    row.tier = QLatin1String(tier.name);
    row.documents = paths.size();
    FakeService fake(kAppid, kSecret);
    if (paths.isEmpty() || !fake.start())
        return row;
    fake.setLimits(tier.qps, tier.maxChars);
    fake.setLatency(static_cast<int>(engine::kRoundTripSeconds * 1000));
    static int runs = 0;
    const QString stem = workDir().filePath(QStringLiteral("run%1").arg(++runs));
    const engine::FastRunOptions options = runOptions(row.tier, stem + QStringLiteral(".sqlite"), stem);
    QList<engine::DocumentReport> reports;
    if (cachedHalf > 0) {
        run(options, paths.mid(0, cachedHalf), &reports);
        fake.clearRequests();
    }
    const int limitedBefore = fake.limitedCount();
    const QList<engine::DocumentReport> plan = planned(options, paths);
    row.requestsPlanned = engine::totals(plan).requestsPlanned;
    row.paceEstimate = engine::estimateSeconds(row.requestsPlanned, tier.qps);
    row.estimate = engine::estimateSeconds(plan, tier.qps, tier.maxChars, 1);
    row.dryRead = readSeconds(plan);
    row.seconds = run(options, paths, &reports);
    row.saved = engine::totals(reports).saved;
    row.read = readSeconds(reports);
    for (const engine::DocumentReport &report : reports)
        row.save += report.saveSeconds;
    row.requestsSent = fake.requests().size();
    row.limited = fake.limitedCount() - limitedBefore;
    return row;
}

bool reportEstimate(const std::vector<EstimateRow> &rows)
{
    bool ok = true;
    std::printf(
        "\n| case | tier | documents | requests planned | requests sent (check included) | requests alone "
        "(s) | "
        "estimate (s) | measured (s) | measured / estimate | read, dry run (s) | read (s) | save (s) | "
        "save / read | 54003 | saved | checks |\n"
        "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
    double read = 0;
    double save = 0;
    for (const EstimateRow &row : rows) {
        const double ratio = row.seconds / row.estimate;
        const bool pass = std::abs(ratio - 1) <= 0.05 && row.saved == row.documents
            && row.requestsSent == row.requestsPlanned + 1 + row.limited;
        ok = ok && pass;
        read += row.read;
        save += row.save;
        std::printf("| %s | %s | %d | %d | %d | %.1f | %.1f | %.1f | %.3f | %.2f | %.2f | %.2f | %.2f | %d | "
                    "%d | %s |\n",
            qPrintable(row.name), qPrintable(row.tier), row.documents, row.requestsPlanned, row.requestsSent,
            row.paceEstimate, row.estimate, row.seconds, ratio, row.dryRead, row.read, row.save,
            row.save / row.read, row.limited, row.saved, pass ? "pass" : "FAILED");
    }
    // The source of engine::kSaveSeconds and kSaveToRead.
    std::printf("\nsave / read over every run: %.2f (engine::kSaveSeconds %.3f, kSaveToRead %.2f)\n",
        save / read, engine::kSaveSeconds, engine::kSaveToRead);
    return ok;
}

int argument(const QStringList &args, const QString &name, int fallback)
{
    const int at = args.indexOf(name);
    bool ok = false;
    const int value = at >= 0 ? args.value(at + 1).toInt(&ok) : 0;
    return ok && value > 0 ? value : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool all = !args.contains(QStringLiteral("--pace")) && !args.contains(QStringLiteral("--estimate"));
    const int requests = argument(args, QStringLiteral("--requests"), 1000);
    const int standardRequests = argument(args, QStringLiteral("--standard-requests"), 1000);
    const service::Tier &standard = *service::tierByName(QStringLiteral("standard"));
    const service::Tier &advanced = *service::tierByName(QStringLiteral("advanced"));
    const service::Tier &premium = *service::tierByName(QStringLiteral("premium"));
    bool ok = true;

    if (all || args.contains(QStringLiteral("--pace"))) {
        const QString only = args.value(args.indexOf(QStringLiteral("--tier")) + 1);
        const auto pace = [&](const service::Tier &tier, double lowered, int count) {
            if (!args.contains(QStringLiteral("--tier")) || only == QLatin1String(tier.name))
                ok = reportPace(runPace(tier, lowered, count)) && ok;
        };
        paceHeader();
        pace(advanced, 0, requests);
        pace(premium, 0, requests);
        pace(advanced, 7, requests);
        pace(premium, 60, requests);
        pace(standard, 0, standardRequests);
    }
    if (all || args.contains(QStringLiteral("--estimate"))) {
        // Sizes that make runs of some 20 to 60 seconds at the standard tier and 5 to 15 at the
        // advanced one: the round trips at either end are then a small part of them.
        const QStringList small = documents(QStringLiteral("small"), 40, 1000, 100);
        const QStringList large = documents(QStringLiteral("large"), 80, 6000, 1000);
        const QStringList one = documents(QStringLiteral("one-standard"), 1, 20000, 5000);
        const QStringList big = documents(QStringLiteral("one-advanced"), 1, 400000, 6000);
        std::vector<EstimateRow> rows;
        rows.push_back(runEstimate(QStringLiteral("one document"), standard, one, 0));
        rows.push_back(runEstimate(QStringLiteral("a folder"), standard, small, 0));
        rows.push_back(runEstimate(QStringLiteral("a folder, half in the memory"), standard, small, 20));
        rows.push_back(runEstimate(QStringLiteral("one document"), advanced, big, 0));
        rows.push_back(runEstimate(QStringLiteral("a folder"), advanced, large, 0));
        rows.push_back(runEstimate(QStringLiteral("a folder, half in the memory"), advanced, large, 40));
        ok = reportEstimate(rows) && ok;
    }
    std::printf("\n%s\n", ok ? "all checks pass" : "SOME CHECKS FAILED");
    return ok ? 0 : 1;
}
