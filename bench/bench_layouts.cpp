// The save step of the fast job on the 20,000-paragraph benchmark document: its translations placed
// and written in one layout, and in all three from one run (the side-by-side body rebuilt as a table
// of 20,000 rows). Every piece's translation is "TR " and the piece, so no service is involved; the
// document is read and planned outside the timing, as the job does it before the answers come.
//
//   bench_layouts                      runs the benchmarks and prints the ratios
//   bench_layouts --write OUT MODES    saves the document's copies in MODES (a --mode list) to OUT/

#include "engine/placement/layouts.h"
#include "engine/run/job.h"
#include "engine/run/pipeline.h"
#include "largedoc.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

using engine::Layout;

struct Workload
{
    Workload()
    {
        input = dir.filePath(QStringLiteral("large.docx"));
        if (!dir.isValid() || !bench::writeLargeDocument(input)) {
            std::fprintf(stderr, "cannot write the benchmark document\n");
            std::exit(1);
        }
    }
    QTemporaryDir dir;
    QString input;
};

const Workload &workload()
{
    static const Workload load;
    return load;
}

// Reads, plans and answers every piece, then saves in layouts; seconds of the save step alone.
double saveOnce(const QString &input, const QString &outputDir, const QList<Layout> &layouts, bool *ok)
{
    engine::JobOptions options;
    options.to = QStringLiteral("en");
    options.maxChars = 6000;
    options.outputDir = outputDir;
    options.layouts = layouts;
    std::unique_ptr<engine::OpenedDocument> opened = engine::readDocument(input, options, nullptr);
    QHash<QString, QString> answers;
    for (const QString &piece : opened->plan.pieces)
        answers.insert(piece, QStringLiteral("TR ") + piece);
    QElapsedTimer clock;
    clock.start();
    engine::saveDocument(*opened, answers, options, engine::OutputPolicy { nullptr, true, {}, {} });
    const double seconds = clock.nsecsElapsed() / 1e9;
    *ok = opened->report.result == engine::DocumentReport::Result::Saved;
    for (const engine::DocumentReport::LayoutOutput &output : opened->report.outputs)
        *ok = *ok && !output.path.isEmpty();
    return seconds;
}

std::map<std::string, double> &best()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

void BM_Save(benchmark::State &state, QList<Layout> layouts, const char *name)
{
    QTemporaryDir out;
    double fastest = 1e9;
    for (auto _ : state) {
        bool ok = false;
        const double seconds = saveOnce(workload().input, out.path(), layouts, &ok);
        if (!ok) {
            state.SkipWithError("a layout was not saved");
            return;
        }
        state.SetIterationTime(seconds);
        fastest = std::min(fastest, seconds);
    }
    best()[name] = fastest;
}

BENCHMARK_CAPTURE(BM_Save, bilingual, QList<Layout> { Layout::Bilingual }, "bilingual")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Save, single, QList<Layout> { Layout::Single }, "single")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Save, side_by_side, QList<Layout> { Layout::SideBySide }, "side-by-side")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(
    BM_Save, all_three, QList<Layout> { Layout::Bilingual, Layout::Single, Layout::SideBySide }, "all three")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "--write") {
        QList<Layout> layouts;
        QString unknown;
        if (!engine::parseLayouts(QString::fromLocal8Bit(argv[3]), &layouts, &unknown))
            return 2;
        bool ok = false;
        const double seconds = saveOnce(workload().input, QString::fromLocal8Bit(argv[2]), layouts, &ok);
        std::printf("saved in %.3f s\n", seconds);
        return ok ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double bilingual = best()["bilingual"];
    if (bilingual > 0) {
        std::printf("\nfastest save, against bilingual alone (%.0f ms):\n", bilingual * 1000);
        for (const char *name : { "single", "side-by-side", "all three" })
            std::printf("  %-13s %7.0f ms  %.2fx\n", name, best()[name] * 1000, best()[name] / bilingual);
    }
    return 0;
}
