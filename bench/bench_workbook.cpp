// Workbooks in the fast job, with a translator that answers at once: the job's own work on a
// workbook of 100,000 rows (read, plan, write back, save) per character, beside the same texts in a
// Word document; and the peak memory over a folder of workbooks, measured in child processes.
//
// Each row of the workbook is a price list's: a text in a shared string, a number, a formula that
// computes from it, and on every tenth row a note as an inline string, the texts in the mixed
// Chinese and English of the other benchmarks; the Word document holds the same texts as
// paragraphs. The folder holds workbooks of 160 rows, and Word documents of the same texts beside
// them. Checks: the workbook's seconds per character at most 1.5 x the document's (wall or CPU
// time); the peak for 600 workbooks at most 1.1 x the peak for 300; the peak for 300 workbooks at
// most 1.5 x the peak for the 300 Word documents of the same texts.
//
//   bench_workbook                              runs both and prints the tables for the README
//   bench_workbook --benchmark_filter=Memory    the memory figures alone
//   BENCH_WORK_DIR=DIR                          keep the workbooks and the copies there

#include "formatbench.h"
#include "largedoc.h"
#include "support/workbookfixture.h"

#include <QDir>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

const char kMemoryRun[] = "--memory-run";
constexpr int kRows = 100000;
constexpr int kRuns = 3;
constexpr int kFolderBooks = 600;
constexpr int kFolderRows = 160;

// Writes a workbook of rows rows and the Word document of the same texts.
bool writePair(const QString &bookPath, const QString &wordPath, quint32 seed, int rows)
{
    QRandomGenerator random(seed);
    qint64 number = qint64(seed) * 1000000;
    fixture::WorkbookSpec spec;
    QByteArray data;
    QStringList texts;
    for (int r = 1; r <= rows; ++r) {
        const QString text = bench::segment(random, ++number);
        texts.append(text);
        spec.strings.append("<t>" + text.toUtf8() + "</t>");
        const QByteArray n = QByteArray::number(r);
        QByteArray cells = fixture::stringCell("A" + n, r - 1) + fixture::numberCell("B" + n, n + ".5")
            + fixture::formulaCell("C" + n, "B" + n + "*2", QByteArray::number(2 * r + 1), {});
        if (r % 10 == 0) {
            const QString note = bench::segment(random, ++number);
            texts.append(note);
            cells += fixture::inlineCell("D" + n, note.toUtf8());
        }
        data += fixture::row(r, cells);
    }
    spec.sheets.append({ data, {}, {}, {}, {} });
    return !fixture::writeWorkbook(bookPath, spec).isEmpty()
        && fixture::writeBody(wordPath, fixture::paragraphs(texts));
}

std::vector<bench::OwnWork> g_timings;
std::vector<bench::MemoryRow> g_memory;

// The workbook and the Word document of the same texts, written once.
QString input(bool book)
{
    static const QStringList paths = [] {
        const QString bookPath = bench::workDir().filePath(QStringLiteral("large.xlsx"));
        const QString wordPath = bench::workDir().filePath(QStringLiteral("large.docx"));
        return writePair(bookPath, wordPath, 1, kRows) ? QStringList { bookPath, wordPath }
                                                       : QStringList { QString(), QString() };
    }();
    return paths.at(book ? 0 : 1);
}

// Open, plan, answer at once, write back and save: arg 1 the workbook, 0 the Word document.
void BM_OwnWork(benchmark::State &state)
{
    const bool book = state.range(0) == 1;
    bench::measureOwnWork(state, input(book),
        book ? QStringLiteral("workbook, %1 rows").arg(kRows) : QStringLiteral("Word document"), &g_timings);
}
BENCHMARK(BM_OwnWork)->Arg(0)->Arg(1)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

// The folder: book0000.xlsx ... and doc0000.docx ... of the same texts.
QString folder()
{
    static const QString path = bench::writeFolder(kFolderBooks, QStringLiteral("book"),
        QStringLiteral(".xlsx"), [](int i, const QString &book, const QString &word) {
            return writePair(book, word, quint32(100 + i), kFolderRows);
        });
    return path;
}

// The job over the first n workbooks of the folder (arg 1; its Word documents: arg 0) in a child
// process.
void BM_Memory(benchmark::State &state)
{
    const bool books = state.range(0) == 1;
    bench::measureMemory(state, kMemoryRun, folder(),
        books ? QStringLiteral("*.xlsx") : QStringLiteral("*.docx"), static_cast<int>(state.range(1)), !books,
        &g_memory);
}
BENCHMARK(BM_Memory)
    ->Args({ 1, 3 })
    ->Args({ 1, 30 })
    ->Args({ 1, 300 })
    ->Args({ 1, kFolderBooks })
    ->Args({ 0, 300 })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The tables for the README, and the checks; false when one fails.
bool report()
{
    bool ok = true;
    if (g_timings.size() == 2)
        ok = bench::reportOwnWork(g_timings.at(0), g_timings.at(1), "workbook", 1.5, kRuns);
    if (!g_memory.empty())
        ok = bench::reportMemory(g_memory, "workbooks", QStringLiteral("%1 rows' texts").arg(kFolderRows))
            && ok;
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    return bench::formatMain(argc, argv, kMemoryRun, report);
}
