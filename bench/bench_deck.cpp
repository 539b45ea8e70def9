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

#include "formatbench.h"
#include "largedoc.h"
#include "support/deckfixture.h"

#include <QDir>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

const char kMemoryRun[] = "--memory-run";
constexpr int kSlides = 300;
constexpr int kFolderDecks = 600;
constexpr int kFolderSlides = 20;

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

std::vector<bench::OwnWork> g_timings;
std::vector<bench::MemoryRow> g_memory;

// The deck and the Word document of the same texts, written once.
QString input(bool deck)
{
    static const QStringList paths = [] {
        const QList<QStringList> texts = slideTexts(1, kSlides);
        QStringList all;
        for (const QStringList &slide : texts)
            all += slide;
        const QString deckPath = bench::workDir().filePath(QStringLiteral("large.pptx"));
        const QString wordPath = bench::workDir().filePath(QStringLiteral("large.docx"));
        const bool ok = writeDeck(deckPath, texts) && fixture::writeBody(wordPath, fixture::paragraphs(all));
        return ok ? QStringList { deckPath, wordPath } : QStringList { QString(), QString() };
    }();
    return paths.at(deck ? 0 : 1);
}

// Open, plan, answer at once, write back and save: arg 1 the deck, 0 the Word document.
void BM_OwnWork(benchmark::State &state)
{
    const bool deck = state.range(0) == 1;
    bench::measureOwnWork(state, input(deck),
        deck ? QStringLiteral("deck, %1 slides").arg(kSlides) : QStringLiteral("Word document"), &g_timings);
}
BENCHMARK(BM_OwnWork)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The folder: deck0000.pptx ... and doc0000.docx ... of the same texts.
QString folder()
{
    static const QString path = bench::writeFolder(kFolderDecks, QStringLiteral("deck"),
        QStringLiteral(".pptx"), [](int i, const QString &deck, const QString &word) {
            const QList<QStringList> texts = slideTexts(quint32(100 + i), kFolderSlides);
            QStringList all;
            for (const QStringList &slide : texts)
                all += slide;
            return writeDeck(deck, texts) && fixture::writeBody(word, fixture::paragraphs(all));
        });
    return path;
}

// The job over the first n decks of the folder (arg 1; its Word documents: arg 0) in a child process.
void BM_Memory(benchmark::State &state)
{
    const bool decks = state.range(0) == 1;
    bench::measureMemory(state, kMemoryRun, folder(),
        decks ? QStringLiteral("*.pptx") : QStringLiteral("*.docx"), static_cast<int>(state.range(1)), !decks,
        &g_memory);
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

// The tables for the README, and the checks; false when one fails.
bool report()
{
    bool ok = true;
    if (g_timings.size() == 2)
        ok = bench::reportOwnWork(g_timings.at(0), g_timings.at(1), "deck", 1.5, 5);
    if (!g_memory.empty())
        ok = bench::reportMemory(g_memory, "decks", QStringLiteral("%1 slides' texts").arg(kFolderSlides))
            && ok;
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    return bench::formatMain(argc, argv, kMemoryRun, report);
}
