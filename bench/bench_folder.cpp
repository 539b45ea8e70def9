// The fast job over a generated folder against the fake service at each tier, with a 150 ms round
// trip: documents of 200 to 20,000 characters, many small and a few large, with recurring
// boilerplate. Each tier runs twice: at its rate, and at an unlimited rate with the same characters
// per request. Checks: requests <= 1.03 x ceil(characters / limit) + 1; time <= 1.2 x the larger of
// (requests x the pacer's spacing, 1 / rate) and the unlimited run; at most 3 answers 54003 (the pace starts
// at the rate); every document saved; a dry run plans requests and characters within 2 % of what was sent.
// Beside it, what packing each document alone (the job before the pipeline) would send. The peak memory of
// the job over 2,000 and 20,000 documents is measured in child processes (getrusage), with a translator that
// answers at once.
//
//   bench_folder                        every tier (the standard tier on a smaller folder)
//   BENCH_FOLDER_DOCUMENTS=N            the folder's size (default 2000)
//   BENCH_STANDARD_DOCUMENTS=N          the standard tier's folder (default 100: 1 request/s)
//   BENCH_WORK_DIR=DIR                  keep the folder and the copies there
//   BENCH_WINDOW=N                      documents in flight at most (default the job's)
//   bench_folder --benchmark_filter=Memory   the memory figures alone

#include "engine/report/report.h"
#include "engine/run/job.h"
#include "engine/run/packer.h"
#include "engine/run/pipeline.h"
#include "largedoc.h"
#include "peakmemory.h"
#include "runjob.h"
#include "service/clock.h"
#include "service/httptranslator.h"
#include "service/pacedtranslator.h"
#include "service/tiers.h"
#include "support/fakeservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const QString kAppid = QStringLiteral("20240101000123456");
const QString kSecret = QStringLiteral("bench-secret");
constexpr int kRoundTripMs = 150;
constexpr double kUnlimitedQps = 1000;
const char kMemoryRun[] = "--memory-run";

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// A temporary folder, or BENCH_WORK_DIR when set: kept, so that a second run reuses its documents.
QDir workDir()
{
    static QTemporaryDir temporary;
    const QString kept = qEnvironmentVariable("BENCH_WORK_DIR");
    return QDir(kept.isEmpty() ? temporary.path() : kept);
}

// Characters of document i: 200 x 100^(u^2) with u spread evenly over [0, 1) by a fixed hash, so
// that most documents are small (median some 2,000) and a few reach 20,000.
int documentCharacters(int i)
{
    const std::uint32_t h = static_cast<std::uint32_t>(i + 1) * 2654435761u;
    const double u = (h >> 8) / double(1u << 24);
    return int(200 * std::pow(100.0, u * u));
}

// The first n documents of the generated folder, written once.
QStringList folder(int n)
{
    static QStringList written;
    const QDir dir(workDir().filePath(QStringLiteral("folder")));
    QDir().mkpath(dir.path());
    while (written.size() < n) {
        const int i = written.size();
        const QString path = dir.filePath(QStringLiteral("doc%1.docx").arg(i, 5, 10, QLatin1Char('0')));
        if (!QFile::exists(path)
            && !bench::writeFolderDocument(path, static_cast<std::uint32_t>(i), documentCharacters(i)))
            return {};
        written.append(path);
    }
    return written.mid(0, n);
}

struct Row
{
    QString name;
    int documents = 0;
    int maxChars = 0;
    double qps = 0; // 0: unlimited
    double seconds = 0;
    qint64 characters = 0;
    int requests = 0;
    int limited = 0;
    int longest = 0;
    int saved = 0;
    int alone = 0; // requests when each document is packed alone
    int plannedRequests = 0; // by a dry run of the same folder
    qint64 plannedCharacters = 0;
    double unlimitedSeconds = 0;
};
std::vector<Row> g_rows;

struct MemoryRow
{
    int documents = 0;
    long peakKib = 0;
    double seconds = 0;
};
std::vector<MemoryRow> g_memory;

// What a dry run of the folder plans to send, as requests and characters.
void dryRun(const QStringList &paths, const service::Tier &tier, Row *row)
{
    engine::JobOptions options;
    options.qps = tier.qps;
    options.maxChars = tier.maxChars;
    options.dryRun = true;
    engine::Job job(options, nullptr, nullptr);
    bench::runJob(job, paths);
    // A dry run plans: what it would send is in the planned figures, the sent ones stay zero.
    const engine::RunTotals sum = engine::totals(job.reports());
    row->plannedRequests = sum.requestsPlanned;
    row->plannedCharacters = sum.charactersPlanned;
}

// What packing each document alone sends: its own pieces, none shared with another document.
int requestsAlone(const QStringList &paths, int maxChars)
{
    engine::JobOptions options;
    options.maxChars = maxChars;
    int requests = 0;
    for (const QString &path : paths) {
        const auto opened = engine::readDocument(path, options, nullptr);
        engine::PieceQueue queue;
        for (const QString &piece : opened->plan.pieces)
            queue.add(piece);
        while (!queue.isEmpty()) {
            queue.take(maxChars);
            ++requests;
        }
    }
    return requests;
}

Row runFolder(const service::Tier &tier, int documents, bool limited)
{
    Row row;
    row.documents = documents;
    row.maxChars = tier.maxChars;
    row.qps = limited ? tier.qps : 0;
    row.name = QLatin1String(tier.name) + (limited ? QString() : QStringLiteral(", unlimited rate"));
    const QStringList paths = folder(documents);
    FakeService fake(kAppid, kSecret);
    if (paths.isEmpty() || !fake.start())
        return row;
    fake.setLimits(limited ? tier.qps : 0, tier.maxChars);
    fake.setLatency(kRoundTripMs);

    service::HttpTranslator http(kAppid, kSecret);
    service::PaceOptions pace;
    pace.qps = limited ? tier.qps : kUnlimitedQps;
    service::PacedTranslator paced(&http, pace, service::steadyClock());
    engine::JobOptions options;
    options.qps = pace.qps;
    options.maxChars = tier.maxChars;
    options.outputDir = workDir().filePath(QStringLiteral("out-") + QLatin1String(tier.name));
    options.windowDocuments = envInt("BENCH_WINDOW", options.windowDocuments);
    QDir().mkpath(options.outputDir);
    engine::Job job(options, &paced, nullptr);
    row.seconds = bench::runJob(job, paths);

    for (const engine::DocumentReport &report : job.reports())
        row.saved += report.result == engine::DocumentReport::Result::Saved ? 1 : 0;
    const QList<FakeService::Request> requests = fake.requests();
    row.requests = requests.size();
    for (const FakeService::Request &request : requests) {
        const int length = request.q.toUcs4().size();
        row.characters += length;
        row.longest = qMax(row.longest, length);
    }
    row.limited = fake.limitedCount();
    return row;
}

void BM_Folder(benchmark::State &state)
{
    const service::Tier &tier = service::tiers().at(static_cast<size_t>(state.range(0)));
    const bool standard = state.range(0) == 0;
    const int documents
        = standard ? envInt("BENCH_STANDARD_DOCUMENTS", 100) : envInt("BENCH_FOLDER_DOCUMENTS", 2000);
    for (auto _ : state) {
        const Row unlimited = runFolder(tier, documents, false);
        Row row = runFolder(tier, documents, true);
        if (row.requests == 0) {
            state.SkipWithError("the folder or the fake service failed");
            return;
        }
        row.unlimitedSeconds = unlimited.seconds;
        row.alone = requestsAlone(folder(documents), tier.maxChars);
        dryRun(folder(documents), tier, &row);
        g_rows.push_back(unlimited);
        g_rows.push_back(row);
        state.SetIterationTime(row.seconds);
        state.counters["requests"] = row.requests;
        state.counters["characters"] = double(row.characters);
        state.counters["unlimited_s"] = unlimited.seconds;
        state.counters["answers_54003"] = row.limited;
    }
    state.SetLabel(tier.name);
}
BENCHMARK(BM_Folder)->DenseRange(0, 2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The job over the first n documents in a child process, which reports its peak resident memory.
void BM_Memory(benchmark::State &state)
{
    const int documents = static_cast<int>(state.range(0));
    if (folder(documents).size() != documents) {
        state.SkipWithError("cannot write the folder");
        return;
    }
    for (auto _ : state) {
        const bench::PeakRun run
            = bench::childPeak({ QLatin1String(kMemoryRun), workDir().filePath(QStringLiteral("folder")),
                QString::number(documents), workDir().filePath(QStringLiteral("out-memory")) });
        if (!run.ok) {
            state.SkipWithError("the child run failed");
            return;
        }
        MemoryRow row;
        row.documents = documents;
        row.peakKib = run.peakKib;
        row.seconds = run.seconds;
        g_memory.push_back(row);
        state.SetIterationTime(row.seconds);
        state.counters["peak_MiB"] = row.peakKib / 1024.0;
    }
}
BENCHMARK(BM_Memory)->Arg(2000)->Arg(20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The child of BM_Memory: the job over the first n documents of dir, at once answered.
int memoryRun(const QString &dir, int n, const QString &out)
{
    QStringList paths;
    for (const QString &name : QDir(dir).entryList({ QStringLiteral("*.docx") }, QDir::Files, QDir::Name)) {
        if (paths.size() == n)
            break;
        paths.append(QDir(dir).filePath(name));
    }
    return bench::instantRun(paths, out);
}

// The tables for the README, and the checks; false when one fails.
bool report()
{
    bool ok = true;
    std::printf("\n| tier | documents | characters sent | requests | floor ceil(chars/limit) | "
                "requests alone | dry run: requests, characters | 54003 | seconds | requests / rate (s) | "
                "unlimited rate (s) | saved | checks |\n"
                "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
    for (const Row &row : g_rows) {
        if (row.qps <= 0)
            continue;
        const qint64 floor = (row.characters + row.maxChars - 1) / row.maxChars;
        // The pacer spaces requests 1 / rate apart.
        const double paced = row.requests / row.qps;
        const bool requestsOk = row.requests <= 1.03 * floor + 1;
        const bool timeOk = row.seconds <= 1.2 * qMax(paced, row.unlimitedSeconds);
        const bool planOk = std::abs(row.plannedRequests - row.requests) <= 0.02 * row.requests
            && std::abs(row.plannedCharacters - row.characters) <= 0.02 * row.characters;
        const bool pass = requestsOk && timeOk && planOk && row.limited <= 3 && row.saved == row.documents
            && row.longest <= row.maxChars;
        ok = ok && pass;
        std::printf("| %s | %d | %lld | %d | %lld | %d | %d, %lld | %d | %.1f | %.1f | %.1f | %d | %s |\n",
            qPrintable(row.name), row.documents, static_cast<long long>(row.characters), row.requests,
            static_cast<long long>(floor), row.alone, row.plannedRequests,
            static_cast<long long>(row.plannedCharacters), row.limited, row.seconds, paced,
            row.unlimitedSeconds, row.saved,
            qPrintable(pass
                    ? QStringLiteral("pass")
                    : QStringLiteral("FAILED") + (requestsOk ? QString() : QStringLiteral(" requests"))
                        + (timeOk ? QString() : QStringLiteral(" time"))
                        + (planOk ? QString() : QStringLiteral(" dry run"))));
    }
    if (!g_memory.empty()) {
        std::printf("\n| documents | peak resident memory (MiB) | seconds (instant translator) |\n"
                    "|---:|---:|---:|\n");
        for (const MemoryRow &row : g_memory)
            std::printf("| %d | %.1f | %.1f |\n", row.documents, row.peakKib / 1024.0, row.seconds);
        if (g_memory.size() == 2) {
            const double ratio = double(g_memory.back().peakKib) / g_memory.front().peakKib;
            const bool pass = ratio <= 1.2;
            ok = ok && pass;
            std::printf("\npeak for %d documents / peak for %d: %.2f (%s)\n", g_memory.back().documents,
                g_memory.front().documents, ratio, pass ? "pass" : "FAILED");
        }
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], kMemoryRun) == 0)
        return memoryRun(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]).toInt(),
            QString::fromLocal8Bit(argv[4]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return report() ? 0 : 1;
}
