#pragma once

// A format's own work in the fast job beside a Word document's of the same texts: the job run over
// one file with a translator that answers at once (read, plan, write back, save), its wall time and
// the process's CPU time (which other loads on a shared machine disturb less), and the table and
// per-character ratio the README shows.

#include "echotranslator.h"
#include "engine/run/job.h"
#include "runjob.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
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

// One run of the job over path into workDir()/out; keeps the fastest in *timing. False when the
// file was not saved.
inline bool runOwnWork(const QString &path, OwnWork *timing, double *seconds)
{
    EchoTranslator translator;
    engine::JobOptions options;
    options.maxChars = 6000;
    options.overwrite = true;
    options.outputDir = workDir().filePath(QStringLiteral("out"));
    QDir().mkpath(options.outputDir);
    engine::Job job(options, &translator, nullptr);
    const double cpuBefore = cpuSeconds();
    *seconds = runJob(job, { path });
    const double cpu = cpuSeconds() - cpuBefore;
    const engine::DocumentReport report = job.reports().value(0);
    if (report.result != engine::DocumentReport::Result::Saved)
        return false;
    if (*seconds < timing->seconds)
        timing->cpuSeconds = cpu;
    timing->seconds = std::min(timing->seconds, *seconds);
    timing->characters = report.characters;
    return true;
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

} // namespace bench
