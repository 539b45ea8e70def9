#pragma once

// The benchmarks' way to run a fast job: to its end, in an event loop of its own.

#include "engine/run/job.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QStringList>

namespace bench {

// Runs the job over paths to its end; the seconds it took.
inline double runJob(engine::Job &job, const QStringList &paths)
{
    QEventLoop loop;
    QObject::connect(&job, &engine::Job::finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    job.start(paths);
    loop.exec();
    return timer.elapsed() / 1000.0;
}

} // namespace bench
