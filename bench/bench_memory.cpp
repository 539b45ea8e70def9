// The translation memory in and out, and rebuilding from it:
//  - TMX export and import of 100,000 units (segments of 20 to 200 characters, Latin and Chinese);
//  - the 2,000-document folder of bench_folder built from a full memory: a normal run (every text
//    found, nothing sent) against a --memory-only run (no translator at all).
// Checks: the import stores every unit; both builds save every document and send nothing; the
// memory-only build leaves no paragraph in its source text.
//
//   bench_memory                  every benchmark
//   BENCH_FOLDER_DOCUMENTS=N      the folder's size (default 2000)

#include "cli/words.h"
#include "echotranslator.h"
#include "engine/review/tmx.h"
#include "engine/run/job.h"
#include "largedoc.h"
#include "runjob.h"
#include "service/memory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Must be a multiple of 2,000, because fullMemory() fills in whole batches: 100,000 makes exactly
// 50. With 101,000 the loop would store 102,000 and the export count would no longer equal kUnits
// in report().
constexpr int kUnits = 100000;
const QString kFrom = QStringLiteral("en");
const QString kTo = QStringLiteral("zh");

// Created at the first call and deleted with its contents at program exit. The benchmarks share it
// to hand files on: the export leaves units.tmx here and the import reads it.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// On failure the reason goes to stderr and the result is null, so each caller has to test it
// before use.
std::unique_ptr<service::TranslationMemory> openMemory(const QString &path)
{
    service::TranslationMemory::Error error;
    QString message;
    auto memory = service::TranslationMemory::open(path, &error, &message);
    if (!memory)
        std::fprintf(stderr, "%s\n", qPrintable(message));
    return memory;
}

// A memory of kUnits machine entries, a tenth of them made human, written once.
QString fullMemory()
{
    // Set only after the last batch is stored, so a failure part way leaves it empty and a
    // half-filled memory is not handed out as complete.
    static QString path;
    if (!path.isEmpty())
        return path;
    const QString candidate = workDir().filePath(QStringLiteral("units.sqlite"));
    auto memory = openMemory(candidate);
    if (!memory)
        return QString();
    // The fixed seed gives the same random sequence in each run, which keeps the timings
    // comparable.
    QRandomGenerator random(23);
    for (int first = 0; first < kUnits; first += 2000) {
        QStringList texts;
        QStringList translations;
        for (int i = first; i < first + 2000; ++i) {
            texts << bench::segment(random, i);
            translations << QStringLiteral("译文 ") + texts.last();
        }
        if (!memory->store(kFrom, kTo, false, texts, translations))
            return QString();
        // The first 200 texts of each batch are stored a second time as human: 50 x 200 = 10,000.
        // report() still expects kUnits exported, so a text held both ways has to count as one
        // unit.
        if (!memory->storeHuman(kFrom, kTo, texts.mid(0, 200), translations.mid(0, 200)))
            return QString();
    }
    path = candidate;
    return path;
}

// Filled in by the benchmarks as they run and read by report() once they have finished. The zeros
// matter: a benchmark that did not run leaves them, and report() tests the seconds before dividing
// by them.
struct Figures
{
    double exportSeconds = 0;
    qint64 tmxBytes = 0;
    int exported = 0;
    double importSeconds = 0;
    int imported = 0;
    int documents = 0;
    double fullSeconds = 0;
    int fullSaved = 0;
    int fullRequests = 0;
    double onlySeconds = 0;
    int onlySaved = 0;
    int onlyRequests = 0;
    int onlyUntranslated = 0;
};
Figures g_figures;

void BM_TmxExport(benchmark::State &state)
{
    const QString path = fullMemory();
    // fullMemory() closes its own handle when it returns and gives only the path, so the file is
    // opened again here, before the timer starts.
    auto memory = path.isEmpty() ? nullptr : openMemory(path);
    if (!memory) {
        state.SkipWithError("cannot build the memory");
        return;
    }
    const QString tmx = workDir().filePath(QStringLiteral("units.tmx"));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const engine::TmxExport exported = engine::exportTmx(tmx, *memory, kFrom, kTo);
        g_figures.exportSeconds = timer.elapsed() / 1000.0;
        state.SetIterationTime(g_figures.exportSeconds);
        g_figures.exported = exported.units;
        if (exported.error != engine::TmxError::None)
            state.SkipWithError(qPrintable(cli::tmxExportWords(exported, tmx)));
    }
    // The size is read after the loop, outside the measured time.
    g_figures.tmxBytes = QFileInfo(tmx).size();
    state.counters["units"] = g_figures.exported;
    state.counters["MiB"] = g_figures.tmxBytes / 1048576.0;
}
BENCHMARK(BM_TmxExport)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Depends on the file BM_TmxExport wrote in the same process, since the folder is new for each
// run. It is registered second for that reason, and a filter that leaves the export out ends in
// the error below.
void BM_TmxImport(benchmark::State &state)
{
    const QString tmx = workDir().filePath(QStringLiteral("units.tmx"));
    if (!QFileInfo::exists(tmx)) {
        state.SkipWithError("run BM_TmxExport first");
        return;
    }
    for (auto _ : state) {
        const QString path = workDir().filePath(QStringLiteral("imported.sqlite"));
        // Each pass imports into a new file, so that units from an earlier pass cannot affect the
        // count of added ones. Removing and opening happen before the timer starts.
        QFile::remove(path);
        auto memory = openMemory(path);
        if (!memory) {
            state.SkipWithError("cannot open a new memory");
            return;
        }
        QElapsedTimer timer;
        timer.start();
        const engine::TmxImport imported = engine::importTmx(tmx, *memory);
        g_figures.importSeconds = timer.elapsed() / 1000.0;
        state.SetIterationTime(g_figures.importSeconds);
        g_figures.imported = imported.added;
        if (imported.error != engine::TmxError::None)
            state.SkipWithError(qPrintable(cli::tmxImportWords(imported, tmx)));
    }
    state.counters["units"] = g_figures.imported;
}
BENCHMARK(BM_TmxImport)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// bench_folder's folder: documents of 200 to 20,000 characters, most of them small.
QStringList folder(int n)
{
    const QDir dir(workDir().filePath(QStringLiteral("folder")));
    QDir().mkpath(dir.path());
    QStringList paths;
    for (int i = 0; i < n; ++i) {
        const QString path = dir.filePath(QStringLiteral("doc%1.docx").arg(i, 5, 10, QLatin1Char('0')));
        // The product wraps modulo 2^32, which scatters neighbouring indexes while depending on i
        // alone, so a document has the same size in every run. The top 24 bits then give u in [0,
        // 1).
        const std::uint32_t h = static_cast<std::uint32_t>(i + 1) * 2654435761u;
        const double u = (h >> 8) / double(1u << 24);
        // Squaring u pulls sizes towards the small end: u = 0.5 gives 200 x 100^0.25, about 632
        // characters, where an unsquared u would give 2,000. For i = 0, u is about 0.618 and the
        // size about 1,161. A single failed write returns an empty list, which the caller takes as
        // failure.
        if (!QFile::exists(path)
            && !bench::writeFolderDocument(
                path, static_cast<std::uint32_t>(i), int(200 * std::pow(100.0, u * u))))
            return {};
        paths.append(path);
    }
    return paths;
}

struct Build
{
    double seconds = 0;
    int saved = 0;
    int requests = 0;
    int untranslated = 0;
};

// Runs one job over the paths and adds up its reports. The output folder is emptied first, so no
// run meets files of the one before, and that work stays out of the seconds taken from runJob().
// The memory and translator are borrowed; the translator is null only in the memoryOnly call.
Build build(const QStringList &paths, service::TranslationMemory *memory, bool memoryOnly, const QString &out,
    service::Translator *translator)
{
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    engine::JobOptions options;
    options.maxChars = 6000;
    options.outputDir = out;
    options.memoryOnly = memoryOnly;
    engine::Job job(options, translator, memory);
    Build result;
    result.seconds = bench::runJob(job, paths);
    for (const engine::DocumentReport &report : job.reports()) {
        result.saved += report.result == engine::DocumentReport::Result::Saved ? 1 : 0;
        result.requests += report.requests;
        result.untranslated += report.untranslated;
    }
    return result;
}

void BM_RebuildFolder(benchmark::State &state)
{
    bool ok = false;
    // ok stays false when the variable is unset or not a number; then, and for zero or a negative
    // value, the folder has 2,000 documents.
    const int documents = qEnvironmentVariableIntValue("BENCH_FOLDER_DOCUMENTS", &ok);
    const QStringList paths = folder(ok && documents > 0 ? documents : 2000);
    auto memory = openMemory(workDir().filePath(QStringLiteral("folder.sqlite")));
    if (paths.isEmpty() || !memory) {
        state.SkipWithError("cannot write the folder or open its memory");
        return;
    }
    // Fills the memory, as a paid run would.
    bench::EchoTranslator translator;
    build(paths, memory.get(), false, workDir().filePath(QStringLiteral("out-fill")), &translator);
    for (auto _ : state) {
        // Each build twice, in turns, and the faster of each: the machine is shared.
        Build full;
        Build only;
        for (int round = 0; round < 2; ++round) {
            const Build a = build(
                paths, memory.get(), false, workDir().filePath(QStringLiteral("out-full")), &translator);
            const Build b
                = build(paths, memory.get(), true, workDir().filePath(QStringLiteral("out-only")), nullptr);
            // The first round is taken unconditionally, because full.seconds starts at 0 and no
            // time would be below it. The whole Build is copied, so the counts shown belong to the
            // same run as the seconds.
            if (round == 0 || a.seconds < full.seconds)
                full = a;
            if (round == 0 || b.seconds < only.seconds)
                only = b;
        }
        g_figures.documents = paths.size();
        g_figures.fullSeconds = full.seconds;
        g_figures.fullSaved = full.saved;
        g_figures.fullRequests = full.requests;
        g_figures.onlySeconds = only.seconds;
        g_figures.onlySaved = only.saved;
        g_figures.onlyRequests = only.requests;
        g_figures.onlyUntranslated = only.untranslated;
        // The benchmark's own time is the memory-only build; the normal run appears beside it as
        // the counter full_cache_s.
        state.SetIterationTime(only.seconds);
    }
    state.counters["full_cache_s"] = g_figures.fullSeconds;
}
BENCHMARK(BM_RebuildFolder)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

bool report()
{
    const Figures &f = g_figures;
    std::printf("\n| | units | seconds | units per second |\n|---|---:|---:|---:|\n");
    std::printf("| TMX export (%.1f MiB) | %d | %.2f | %.0f |\n", f.tmxBytes / 1048576.0, f.exported,
        f.exportSeconds, f.exportSeconds > 0 ? f.exported / f.exportSeconds : 0.0);
    std::printf("| TMX import into a new memory | %d | %.2f | %.0f |\n", f.imported, f.importSeconds,
        f.importSeconds > 0 ? f.imported / f.importSeconds : 0.0);
    std::printf("\n| build of %d documents | seconds | saved | requests | paragraphs left in source |\n"
                "|---|---:|---:|---:|---:|\n",
        f.documents);
    std::printf(
        "| a run from a full memory | %.1f | %d | %d | – |\n", f.fullSeconds, f.fullSaved, f.fullRequests);
    std::printf("| --memory-only | %.1f | %d | %d | %d |\n", f.onlySeconds, f.onlySaved, f.onlyRequests,
        f.onlyUntranslated);
    // Export and import are held to exactly kUnits, while the builds are held to the number of
    // documents in the folder. The result becomes the exit code in main().
    const bool ok = f.exported == kUnits && f.imported == kUnits && f.fullSaved == f.documents
        && f.onlySaved == f.documents && f.fullRequests == 0 && f.onlyRequests == 0
        && f.onlyUntranslated == 0;
    std::printf("\nchecks: %s\n", ok ? "pass" : "FAILED");
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // The application object comes before any benchmark, since Qt's event loop and plugin lookup
    // rely on it. report() runs last, when the figures are complete.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return report() ? 0 : 1;
}
