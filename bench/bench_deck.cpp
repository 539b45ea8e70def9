// Presentations in the fast job, with a translator that answers at once: the job's own work on a
// deck (read, plan, write back, save) per character, beside the same texts in a Word document; and
// the peak memory over a folder of decks, measured in child processes.
//
// The deck has 300 slides, each a title, a body of five paragraphs and speaker notes of two, in
// the mixed Chinese and English of the other benchmarks; the Word document holds the same 2,400
// texts as paragraphs (wall time and the process's CPU time, which other loads on a shared machine
// disturb less: either within the bound passes). The folder holds decks of 20 slides, and Word documents of
// the same texts beside them. The job keeps at most 256 documents read and not yet saved, so its memory grows
// up to that window and no further. Checks: the deck's seconds per character at most 1.5 x the document's;
// the peak for 600 decks at most 1.1 x the peak for 300; the peak for 300 decks at most 1.5 x the peak for
// the 300 Word documents of the same texts.
//
//   bench_deck                          runs both and prints the tables for the README
//   bench_deck --benchmark_filter=Memory   the memory figures alone
//   BENCH_WORK_DIR=DIR                  keep the decks and the copies there

#include "largedoc.h"
#include "peakmemory.h"
#include "runjob.h"
#include "support/deckfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

const char kMemoryRun[] = "--memory-run";
constexpr int kSlides = 300;
constexpr int kFolderDecks = 600;
constexpr int kFolderSlides = 20;

// A temporary folder, or BENCH_WORK_DIR when set: kept, to run the memory's child by hand.
QDir workDir()
{
    static QTemporaryDir temporary;
    const QString kept = qEnvironmentVariable("BENCH_WORK_DIR");
    return QDir(kept.isEmpty() ? temporary.path() : kept);
}

// The texts of a deck of n slides: per slide a title, five body paragraphs and two of notes.
QList<QStringList> slideTexts(quint32 seed, int slides)
{
    QRandomGenerator random(seed);
    QList<QStringList> texts;
    qint64 number = 0;
    for (int i = 0; i < slides; ++i) {
        QStringList slide;
        for (int j = 0; j < 8; ++j)
            slide.append(bench::segment(random, ++number + qint64(seed) * 1000000));
        texts.append(slide);
    }
    return texts;
}

bool writeDeck(const QString &path, const QList<QStringList> &texts)
{
    QList<fixture::SlideSpec> slides;
    for (const QStringList &slide : texts) {
        QList<QByteArray> body;
        for (int j = 1; j < 6; ++j)
            body.append(fixture::run(slide.at(j).toUtf8()));
        slides.append({ fixture::shape({ fixture::run(slide.at(0).toUtf8()) }) + fixture::shape(body),
            fixture::shape({ fixture::run(slide.at(6).toUtf8()), fixture::run(slide.at(7).toUtf8()) }), {},
            {} });
    }
    return !fixture::writeDeck(path, slides).isEmpty();
}

double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Timing
{
    QString name;
    qint64 characters = 0;
    double seconds = 0; // the fastest of the runs
    double cpuSeconds = 0; // the process's CPU time of that run, which other loads disturb less
};
std::vector<Timing> g_timings;

struct MemoryRow
{
    bool decks = true;
    int documents = 0;
    long peakKib = 0;
    double seconds = 0;
};
std::vector<MemoryRow> g_memory;

// The deck and the Word document of the same texts, written once.
QString input(bool deck)
{
    static const QStringList paths = [] {
        const QList<QStringList> texts = slideTexts(1, kSlides);
        QStringList all;
        for (const QStringList &slide : texts)
            all += slide;
        const QString deckPath = workDir().filePath(QStringLiteral("large.pptx"));
        const QString wordPath = workDir().filePath(QStringLiteral("large.docx"));
        const bool ok = writeDeck(deckPath, texts) && fixture::writeBody(wordPath, fixture::paragraphs(all));
        return ok ? QStringList { deckPath, wordPath } : QStringList { QString(), QString() };
    }();
    return paths.at(deck ? 0 : 1);
}

// Open, plan, answer at once, write back and save: arg 1 the deck, 0 the Word document.
void BM_OwnWork(benchmark::State &state)
{
    const bool deck = state.range(0) == 1;
    const QString path = input(deck);
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the input");
        return;
    }
    Timing timing;
    timing.name = deck ? QStringLiteral("deck, %1 slides").arg(kSlides) : QStringLiteral("Word document");
    timing.seconds = 1e9;
    for (auto _ : state) {
        bench::EchoTranslator translator;
        engine::JobOptions options;
        options.maxChars = 6000;
        options.overwrite = true;
        options.outputDir = workDir().filePath(QStringLiteral("out"));
        QDir().mkpath(options.outputDir);
        engine::Job job(options, &translator, nullptr);
        const double cpuBefore = cpuSeconds();
        const double seconds = bench::runJob(job, { path });
        const double cpu = cpuSeconds() - cpuBefore;
        const engine::DocumentReport report = job.reports().value(0);
        if (report.result != engine::DocumentReport::Result::Saved) {
            state.SkipWithError("not saved");
            return;
        }
        state.SetIterationTime(seconds);
        if (seconds < timing.seconds)
            timing.cpuSeconds = cpu;
        timing.seconds = std::min(timing.seconds, seconds);
        timing.characters = report.characters;
    }
    state.counters["characters"] = double(timing.characters);
    state.counters["us_per_1000_chars"] = timing.seconds / double(timing.characters) * 1e9;
    g_timings.push_back(timing);
}
BENCHMARK(BM_OwnWork)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The folder: deck0000.pptx ... and doc0000.docx ... of the same texts.
QString folder()
{
    static const QString path = [] {
        const QString dir = workDir().filePath(QStringLiteral("folder"));
        QDir().mkpath(dir);
        for (int i = 0; i < kFolderDecks; ++i) {
            const QList<QStringList> texts = slideTexts(quint32(100 + i), kFolderSlides);
            QStringList all;
            for (const QStringList &slide : texts)
                all += slide;
            const QString number = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
            if (!writeDeck(
                    QDir(dir).filePath(QStringLiteral("deck") + number + QStringLiteral(".pptx")), texts)
                || !fixture::writeBody(
                    QDir(dir).filePath(QStringLiteral("doc") + number + QStringLiteral(".docx")),
                    fixture::paragraphs(all)))
                return QString();
        }
        return dir;
    }();
    return path;
}

// The job over the first n decks of the folder (arg 1; its Word documents: arg 0) in a child process.
void BM_Memory(benchmark::State &state)
{
    const bool decks = state.range(0) == 1;
    const int documents = static_cast<int>(state.range(1));
    if (folder().isEmpty()) {
        state.SkipWithError("cannot write the folder");
        return;
    }
    for (auto _ : state) {
        const bench::PeakRun run = bench::childPeak({ QLatin1String(kMemoryRun), folder(),
            decks ? QStringLiteral("*.pptx") : QStringLiteral("*.docx"), QString::number(documents),
            workDir().filePath(QStringLiteral("out-memory")) });
        if (!run.ok) {
            state.SkipWithError("the child run failed");
            return;
        }
        state.SetIterationTime(run.seconds);
        state.counters["peak_MiB"] = run.peakKib / 1024.0;
        g_memory.push_back({ decks, documents, run.peakKib, run.seconds });
    }
}
BENCHMARK(BM_Memory)
    ->Args({ 1, 30 })
    ->Args({ 1, 300 })
    ->Args({ 1, kFolderDecks })
    ->Args({ 0, 300 })
    ->Args({ 0, kFolderDecks })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

int memoryRun(const QString &dir, const QString &pattern, int n, const QString &out)
{
    QStringList paths;
    for (const QString &name : QDir(dir).entryList({ pattern }, QDir::Files, QDir::Name))
        paths.append(QDir(dir).filePath(name));
    return bench::instantRun(paths.mid(0, n), out);
}

// The tables for the README, and the checks; false when one fails.
bool report()
{
    bool ok = true;
    if (g_timings.size() == 2) {
        std::printf(
            "\n| input | characters | seconds (fastest of 5) | µs per 1,000 characters | CPU seconds | "
            "CPU µs per 1,000 characters |\n"
            "|---|---:|---:|---:|---:|---:|\n");
        for (const Timing &t : g_timings)
            std::printf("| %s | %lld | %.3f | %.1f | %.3f | %.1f |\n", qPrintable(t.name),
                static_cast<long long>(t.characters), t.seconds, t.seconds / double(t.characters) * 1e9,
                t.cpuSeconds, t.cpuSeconds / double(t.characters) * 1e9);
        const Timing &word = g_timings.at(0);
        const Timing &deck = g_timings.at(1);
        const double wall = (deck.seconds / deck.characters) / (word.seconds / word.characters);
        const double cpu = (deck.cpuSeconds / deck.characters) / (word.cpuSeconds / word.characters);
        const bool pass = wall <= 1.5 || cpu <= 1.5;
        ok = ok && pass;
        std::printf("\ndeck per character / Word document per character: %.2f wall, %.2f CPU (%s)\n", wall,
            cpu, pass ? "pass" : "FAILED");
    }
    if (g_memory.size() == 5) {
        std::printf("\n| inputs (%d slides' texts each) | peak resident memory (MiB) | seconds (instant "
                    "translator) |\n"
                    "|---|---:|---:|\n",
            kFolderSlides);
        for (const MemoryRow &row : g_memory)
            std::printf("| %d %s | %.1f | %.1f |\n", row.documents, row.decks ? "decks" : "Word documents",
                row.peakKib / 1024.0, row.seconds);
        const double flat = double(g_memory.at(2).peakKib) / g_memory.at(1).peakKib;
        const double word = double(g_memory.at(1).peakKib) / g_memory.at(3).peakKib;
        const bool pass = flat <= 1.1 && word <= 1.5;
        ok = ok && pass;
        std::printf("\npeak for %d decks / peak for %d: %.2f; peak for %d decks / peak for as many Word "
                    "documents: %.2f (%s)\n",
            g_memory.at(2).documents, g_memory.at(1).documents, flat, g_memory.at(1).documents, word,
            pass ? "pass" : "FAILED");
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 6 && qstrcmp(argv[1], kMemoryRun) == 0)
        return memoryRun(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
            QString::fromLocal8Bit(argv[4]).toInt(), QString::fromLocal8Bit(argv[5]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return report() ? 0 : 1;
}
