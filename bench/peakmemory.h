#pragma once

// The peak resident memory of a fast job, measured in a child process of the benchmark itself so
// that nothing the parent holds counts: the child runs the job over its paths with a translator
// that answers at once and prints "peak-KiB seconds".

#include "echotranslator.h"
#include "engine/run/job.h"
#include "runjob.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <sys/resource.h>

namespace bench {

struct PeakRun
{
    bool ok = false;
    long peakKib = 0;
    double seconds = 0;
};

// Starts this executable again with arguments (which its main() hands to instantRun()) and reads
// what it printed.
inline PeakRun childPeak(const QStringList &arguments)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    PeakRun run;
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return run;
    const QStringList fields = QString::fromLatin1(child.readAllStandardOutput()).split(QLatin1Char(' '));
    run.peakKib = fields.value(0).toLong();
    run.seconds = fields.value(1).toDouble();
    run.ok = run.peakKib > 0;
    return run;
}

// The peak resident memory of this process image, in KiB: VmHWM, which starts again at exec.
// getrusage()'s ru_maxrss does not: a child keeps the high-water mark its parent had when it forked,
// so after a large run in the parent every child would show the parent's peak. getrusage() only where
// /proc is not mounted.
inline long peakKib()
{
    if (std::FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long kib = 0;
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
                break;
        }
        std::fclose(status);
        if (kib > 0)
            return kib;
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The child's side: the job over paths into out, answered at once; prints the peak and the
// seconds. 0 when every document was saved.
inline int instantRun(const QStringList &paths, const QString &out)
{
    QDir().mkpath(out);
    EchoTranslator translator;
    engine::JobOptions options;
    options.maxChars = 6000;
    options.outputDir = out;
    engine::Job job(options, &translator, nullptr);
    const double seconds = runJob(job, paths);
    int saved = 0;
    for (const engine::DocumentReport &report : job.reports())
        saved += report.result == engine::DocumentReport::Result::Saved ? 1 : 0;
    std::printf("%ld %.2f\n", peakKib(), seconds);
    return saved == paths.size() ? 0 : 1;
}

// instantRun() over the first n files of dir that match pattern, by name.
inline int instantRunFolder(const QString &dir, const QString &pattern, int n, const QString &out)
{
    QStringList paths;
    for (const QString &name : QDir(dir).entryList({ pattern }, QDir::Files, QDir::Name))
        paths.append(QDir(dir).filePath(name));
    return instantRun(paths.mid(0, n), out);
}

} // namespace bench
