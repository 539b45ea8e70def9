// The fast job's planning on a large document, and its whole run with a translator that answers at
// once: what the job itself costs besides the network.
//
//   bench_plan    runs the benchmarks

#include "echotranslator.h"
#include "engine/run/job.h"
#include "engine/run/packer.h"
#include "engine/run/plan.h"
#include "largedoc.h"
#include "runjob.h"
#include "service/translator.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using bench::EchoTranslator;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString largeDocument()
{
    static const QString path = [] {
        const QString p = workDir().filePath(QStringLiteral("large.docx"));
        return bench::writeLargeDocument(p) ? p : QString();
    }();
    return path;
}

QList<engine::PlanInput> largeInputs()
{
    ooxml::Error error;
    const auto doc = ooxml::Document::open(largeDocument(), &error);
    QList<engine::PlanInput> inputs;
    if (!doc)
        return inputs;
    for (const ooxml::StoryParagraph &story : doc->storyParagraphs())
        inputs.append({ story.paragraph.text(), story.kind, story.paragraph.onlyFieldResults() });
    return inputs;
}

void BM_PlanDocument(benchmark::State &state)
{
    const QList<engine::PlanInput> inputs = largeInputs();
    if (inputs.isEmpty()) {
        state.SkipWithError("no document");
        return;
    }
    for (auto _ : state) {
        const engine::DocumentPlan plan = engine::planDocument(inputs, 6000);
        engine::PieceQueue queue;
        for (const QString &piece : plan.pieces)
            queue.add(piece);
        int requests = 0;
        while (!queue.isEmpty())
            requests += queue.take(6000).isEmpty() ? 0 : 1;
        benchmark::DoNotOptimize(requests);
    }
    state.counters["paragraphs"] = inputs.size();
    state.counters["per_paragraph"] = benchmark::Counter(
        inputs.size(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlanDocument)->Unit(benchmark::kMillisecond);

// One paragraph of a megabyte without a line break, cut to the limit.
void BM_SplitLongParagraph(benchmark::State &state)
{
    const QString sentence
        = QStringLiteral("这是一个用来测试切分的句子，其中包含一些 English words 和标点。");
    const QString line = sentence.repeated(1024 * 1024 / sentence.size());
    for (auto _ : state) {
        QList<engine::Join> joins;
        benchmark::DoNotOptimize(engine::splitLong(line, static_cast<int>(state.range(0)), &joins).size());
    }
}
BENCHMARK(BM_SplitLongParagraph)->Arg(1000)->Arg(6000)->Unit(benchmark::kMillisecond);

// The time left, as the job works it out at each progress signal, with N full requests still to send
// at the advanced tier: the pace's schedule is worked out from its cycle, so N does not weigh.
void BM_SecondsLeft(benchmark::State &state)
{
    engine::Progress progress;
    progress.charactersDone = 6000;
    progress.requestsDone = 1;
    const qint64 total = 6000 * (state.range(0) + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(engine::secondsLeft(progress, total, 10, 6000));
}
BENCHMARK(BM_SecondsLeft)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Open, plan, send to an instant translator, write back and save the large document.
void BM_JobLargeDocument(benchmark::State &state)
{
    if (largeDocument().isEmpty()) {
        state.SkipWithError("no document");
        return;
    }
    EchoTranslator translator;
    engine::JobOptions options;
    options.maxChars = 6000;
    options.outputDir = workDir().path();
    for (auto _ : state) {
        engine::Job job(options, &translator, nullptr);
        bench::runJob(job, { largeDocument() });
        if (job.reports().value(0).result != engine::DocumentReport::Result::Saved) {
            state.SkipWithError("not saved");
            return;
        }
        state.counters["requests"] = job.reports().first().requests;
    }
}
BENCHMARK(BM_JobLargeDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
