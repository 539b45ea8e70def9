#pragma once

// A format's benchmark beside Word documents of the same texts, the steps bench_deck and
// bench_workbook share: the job's own work on one file with a translator that answers at once
// (read, plan, write back, save), its wall time and the process's CPU time (which other loads on a
// shared machine disturb less); the peak memory of the job over the first n files of a folder, each
// run in a child process (peakmemory.h); and the tables and ratios the README shows.

#include "echotranslator.h"
#include "engine/run/job.h"
#include "peakmemory.h"
#include "runjob.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace bench {

// A temporary folder, or BENCH_WORK_DIR when set: kept, to run a memory child by hand.
inline QDir workDir()
{
    static QTemporaryDir temporary;
    const QString kept = qEnvironmentVariable("BENCH_WORK_DIR");
    return QDir(kept.isEmpty() ? temporary.path() : kept);
}

inline double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct OwnWork
{
    QString name;
    qint64 characters = 0;
    double seconds = 1e9; // the fastest of the runs
    double cpuSeconds = 0; // the process's CPU time of that run
};

// The benchmark's iterations over path (an empty path: the input could not be written), each the
// job over it into workDir()/out; the fastest run is appended to *timings under name.
inline void measureOwnWork(
    benchmark::State &state, const QString &path, const QString &name, std::vector<OwnWork> *timings)
{
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the input");
        return;
    }
    OwnWork timing;
    timing.name = name;
    for (auto _ : state) {
        EchoTranslator translator;
        engine::JobOptions options;
        options.maxChars = 6000;
        options.overwrite = true;
        options.outputDir = workDir().filePath(QStringLiteral("out"));
        QDir().mkpath(options.outputDir);
        engine::Job job(options, &translator, nullptr);
        const double cpuBefore = cpuSeconds();
        const double seconds = runJob(job, { path });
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
    timings->push_back(timing);
}

// Prints the table of word (the Word document) and other, and other's cost per character over
// word's, wall and CPU; true when either is at most bound.
inline bool reportOwnWork(const OwnWork &word, const OwnWork &other, const char *what, double bound, int runs)
{
    std::printf("\n| input | characters | seconds (fastest of %d) | µs per 1,000 characters | CPU seconds | "
                "CPU µs per 1,000 characters |\n"
                "|---|---:|---:|---:|---:|---:|\n",
        runs);
    for (const OwnWork *t : { &word, &other })
        std::printf("| %s | %lld | %.3f | %.1f | %.3f | %.1f |\n", qPrintable(t->name),
            static_cast<long long>(t->characters), t->seconds, t->seconds / double(t->characters) * 1e9,
            t->cpuSeconds, t->cpuSeconds / double(t->characters) * 1e9);
    const double wall = (other.seconds / other.characters) / (word.seconds / word.characters);
    const double cpu = (other.cpuSeconds / other.characters) / (word.cpuSeconds / word.characters);
    const bool pass = wall <= bound || cpu <= bound;
    std::printf("\n%s per character / Word document per character: %.2f wall, %.2f CPU (%s)\n", what, wall,
        cpu, pass ? "pass" : "FAILED");
    return pass;
}

// workDir()/folder holding count pairs, prefix0000.suffix ... and doc0000.docx ...: write(i, its
// path, the Word document's path) writes pair i. The folder's path, or an empty one when a pair could
// not be written.
inline QString writeFolder(int count, const QString &prefix, const QString &suffix,
    const std::function<bool(int, const QString &, const QString &)> &write)
{
    const QDir dir(workDir().filePath(QStringLiteral("folder")));
    QDir().mkpath(dir.path());
    for (int i = 0; i < count; ++i) {
        const QString number = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        if (!write(i, dir.filePath(prefix + number + suffix),
                dir.filePath(QStringLiteral("doc") + number + QStringLiteral(".docx"))))
            return QString();
    }
    return dir.path();
}

struct MemoryRow
{
    bool word = false; // Word documents, or the format's files
    int documents = 0;
    long peakKib = 0;
    double seconds = 0;
};

// One child run of the job over the first n files of folder that match pattern (a folder that could
// not be written: empty), started with memoryRunFlag, which the benchmark's main() hands to
// instantRunFolder(); appended to *rows.
inline void measureMemory(benchmark::State &state, const char *memoryRunFlag, const QString &folder,
    const QString &pattern, int documents, bool word, std::vector<MemoryRow> *rows)
{
    if (folder.isEmpty()) {
        state.SkipWithError("cannot write the folder");
        return;
    }
    // Each run into an empty folder, so that no run finds the copies of another and saves beside them.
    QDir out(workDir().filePath(QStringLiteral("out-memory")));
    for (auto _ : state) {
        out.removeRecursively();
        const PeakRun run = childPeak(
            { QLatin1String(memoryRunFlag), folder, pattern, QString::number(documents), out.path() });
        if (!run.ok) {
            state.SkipWithError("the child run failed");
            return;
        }
        state.SetIterationTime(run.seconds);
        state.counters["peak_MiB"] = run.peakKib / 1024.0;
        rows->push_back({ word, documents, run.peakKib, run.seconds });
    }
}

// Prints the table of rows, the format's (what: "decks") in growing numbers, then the Word
// documents', and the checks: the format's largest folder at most 1.1 times the peak of the one
// before it, and the format's files at most 1.5 times as many Word documents. False when one fails.
inline bool reportMemory(const std::vector<MemoryRow> &rows, const char *what, const QString &each)
{
    std::printf("\n| inputs (%s each) | peak resident memory (MiB) | seconds (instant translator) |\n"
                "|---|---:|---:|\n",
        qPrintable(each));
    std::vector<const MemoryRow *> format;
    const MemoryRow *word = nullptr;
    for (const MemoryRow &row : rows) {
        std::printf("| %d %s | %.1f | %.1f |\n", row.documents, row.word ? "Word documents" : what,
            row.peakKib / 1024.0, row.seconds);
        if (!row.word)
            format.push_back(&row);
        else if (!word)
            word = &row;
    }
    if (format.size() < 2 || !word)
        return false;
    const MemoryRow &most = *format.back();
    const MemoryRow &before = *format.at(format.size() - 2);
    const MemoryRow &least = *format.front();
    const auto same = std::find_if(format.begin(), format.end(),
        [word](const MemoryRow *row) { return row->documents == word->documents; });
    if (same == format.end())
        return false;
    const double flat = double(most.peakKib) / before.peakKib;
    const double beside = double((*same)->peakKib) / word->peakKib;
    const bool pass = flat <= 1.1 && beside <= 1.5;
    std::printf(
        "\npeak for %d %s / peak for %d: %.2f; for %d / for %d: %.2f; peak for %d %s / peak for as many "
        "Word documents: %.2f (%s)\n",
        most.documents, what, before.documents, flat, before.documents, least.documents,
        double(before.peakKib) / least.peakKib, word->documents, what, beside, pass ? "pass" : "FAILED");
    return pass;
}

// A format benchmark's main(): the memory child when called as one (memoryRunFlag DIR PATTERN N OUT),
// else the benchmarks and then report(), which prints the tables; 0 when its checks pass.
inline int formatMain(int argc, char **argv, const char *memoryRunFlag, const std::function<bool()> &report)
{
    QCoreApplication app(argc, argv);
    if (argc == 6 && qstrcmp(argv[1], memoryRunFlag) == 0)
        return instantRunFolder(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
            QString::fromLocal8Bit(argv[4]).toInt(), QString::fromLocal8Bit(argv[5]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return report() ? 0 : 1;
}

} // namespace bench
