// The fast job on a generated document against the fake service at each tier's limits, with a
// 150 ms round trip, beside the window's job on the same document. Checks that the fast job comes
// within 1.3 times the floor (characters / (rate x characters per request) + one round trip), draws
// at most 3 answers 54003 (the pace starts at the rate) and sends no request over the tier's characters per
// request. Run: build/bench/bench_job (the window's job takes minutes: it keeps its real pauses);
// build/bench/bench_job --benchmark_filter=Fast for the fast job alone.

#include "engine/classic/workthread.h"
#include "engine/run/job.h"
#include "largedoc.h"
#include "runjob.h"
#include "service/clock.h"
#include "service/diagnostics.h"
#include "service/httptranslator.h"
#include "service/pacedtranslator.h"
#include "service/tiers.h"
#include "support/fakeservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

const QString kAppid = QStringLiteral("20240101000123456");
const QString kSecret = QStringLiteral("bench-secret");
constexpr int kRoundTripMs = 150;
constexpr double kAllowed = 1.3;

// About 20,000 characters of body and table text: some twenty seconds at the standard tier.
const bench::LargeDocumentShape kShape { 190, 4, 4, 4 };

struct Row
{
    QString name;
    double seconds = 0;
    double floor = 0;
    qint64 characters = 0;
    int requests = 0;
    int limited = 0;
    int longest = 0;
    int maxChars = 0;
    bool saved = false;
};
std::vector<Row> g_rows;

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString document()
{
    const QString path = folder().filePath(QStringLiteral("large.docx"));
    if (!QFile::exists(path) && !bench::writeLargeDocument(path, kShape))
        return QString();
    return path;
}

void BM_FastJob(benchmark::State &state)
{
    const service::Tier &tier = service::tiers().at(static_cast<size_t>(state.range(0)));
    const QString input = document();
    if (input.isEmpty()) {
        state.SkipWithError("cannot write the document");
        return;
    }
    for (auto _ : state) {
        FakeService fake(kAppid, kSecret);
        if (!fake.start()) {
            state.SkipWithError("the fake service did not start");
            return;
        }
        fake.setLimits(tier.qps, tier.maxChars);
        fake.setLatency(kRoundTripMs);

        // The command line's stack: sender, pacing, the job (no cache: every character is sent).
        service::HttpTranslator http(kAppid, kSecret);
        service::PaceOptions pace;
        pace.qps = tier.qps;
        service::PacedTranslator paced(&http, pace, service::steadyClock());
        engine::JobOptions options;
        options.qps = tier.qps;
        options.maxChars = tier.maxChars;
        options.outputDir = folder().filePath(QLatin1String(tier.name));
        QDir().mkpath(options.outputDir);
        engine::Job job(options, &paced, nullptr);
        const double seconds = bench::runJob(job, { input });
        state.SetIterationTime(seconds);

        const engine::DocumentReport report = job.reports().value(0);
        Row row;
        row.name = QStringLiteral("fast job, ") + QLatin1String(tier.name);
        row.seconds = seconds;
        row.characters = report.charactersSent;
        row.requests = report.requests;
        row.floor = double(report.charactersSent) / (tier.qps * tier.maxChars) + kRoundTripMs / 1000.0;
        row.limited = fake.limitedCount();
        row.maxChars = tier.maxChars;
        row.saved = report.result == engine::DocumentReport::Result::Saved;
        for (const FakeService::Request &request : fake.requests())
            row.longest = qMax(row.longest, int(request.q.toUcs4().size()));
        g_rows.push_back(row);

        state.counters["characters"] = double(row.characters);
        state.counters["requests"] = row.requests;
        state.counters["floor_s"] = row.floor;
        state.counters["ratio"] = seconds / row.floor;
        state.counters["answers_54003"] = row.limited;
        state.counters["longest_query"] = row.longest;
    }
    state.SetLabel(tier.name);
}
BENCHMARK(BM_FastJob)->DenseRange(0, 2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The window's job on the same document, with its own pauses, against the standard tier's limits.
void BM_WindowJob(benchmark::State &state)
{
    const QString input = document();
    if (input.isEmpty()) {
        state.SkipWithError("cannot write the document");
        return;
    }
    for (auto _ : state) {
        FakeService fake(kAppid, kSecret);
        if (!fake.start()) {
            state.SkipWithError("the fake service did not start");
            return;
        }
        const service::Tier &standard = service::tiers().front();
        fake.setLimits(standard.qps, standard.maxChars);
        fake.setLatency(kRoundTripMs);
        const QString previous = QDir::currentPath();
        const QString work = folder().filePath(QStringLiteral("window"));
        QDir().mkpath(work);
        QDir::setCurrent(work);
        WorkThread worker;
        worker.appid = kAppid;
        worker.secretkey = kSecret;
        worker.fpath = input;
        QElapsedTimer timer;
        timer.start();
        const bool saved = worker.translate_docx();
        const double seconds = timer.elapsed() / 1000.0;
        QDir::setCurrent(previous);
        state.SetIterationTime(seconds);

        Row row;
        row.name = QStringLiteral("window's job (--classic)");
        row.seconds = seconds;
        row.requests = fake.requests().size();
        for (const FakeService::Request &request : fake.requests()) {
            row.characters += request.q.toUcs4().size();
            row.longest = qMax(row.longest, int(request.q.toUcs4().size()));
        }
        row.limited = fake.limitedCount();
        row.saved = saved;
        g_rows.push_back(row);
        state.counters["requests"] = row.requests;
        state.counters["answers_54003"] = row.limited;
    }
}
BENCHMARK(BM_WindowJob)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The table for the README, and the checks; false when one fails.
bool report()
{
    std::printf(
        "\n| job | characters sent | requests | seconds | floor (s) | ratio | 54003 answers | longest "
        "query / limit | saved |\n|---|---:|---:|---:|---:|---:|---:|---:|---|\n");
    bool ok = true;
    for (const Row &row : g_rows) {
        const bool fast = row.maxChars > 0;
        const double ratio = fast ? row.seconds / row.floor : 0;
        const bool pass
            = row.saved && (!fast || (ratio <= kAllowed && row.limited <= 3 && row.longest <= row.maxChars));
        ok = ok && pass;
        std::printf("| %s | %lld | %d | %.2f | %s | %s | %d | %s | %s |\n", qPrintable(row.name),
            static_cast<long long>(row.characters), row.requests, row.seconds,
            fast ? qPrintable(QString::number(row.floor, 'f', 2)) : "",
            fast ? qPrintable(QString::number(ratio, 'f', 2)) : "", row.limited,
            qPrintable(fast ? QStringLiteral("%1 / %2").arg(row.longest).arg(row.maxChars)
                            : QString::number(row.longest)),
            row.saved ? (fast ? (pass ? "yes, checks pass" : "yes, CHECK FAILED") : "yes") : "NO");
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The window's job prints every request and reply; the figures are what matters here.
    service::setDiagnosticSink([](const QString &) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return report() ? 0 : 1;
}
