// The batch window with a folder of 1,000 documents dropped on it (offscreen): how long until every
// document is listed, how long until the estimate is in, and the longest time the window's own
// event loop went without turning meanwhile (what a user would see as a freeze).
// Run: build/bench/bench_batch

#include "batch/batchwindow.h"
#include "largedoc.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

constexpr int kDocuments = 1000;

QTemporaryDir &home()
{
    static QTemporaryDir dir;
    return dir;
}

// kDocuments copies of a small generated document (some 40 paragraphs and a table).
QString folder()
{
    const QString path = home().filePath(QStringLiteral("folder"));
    if (QDir(path).exists())
        return path;
    QDir().mkpath(path);
    const QString first = QDir(path).filePath(QStringLiteral("doc-0000.docx"));
    bench::writeLargeDocument(first, { 40, 1, 3, 3 });
    for (int i = 1; i < kDocuments; ++i)
        QFile::copy(
            first, QDir(path).filePath(QStringLiteral("doc-%1.docx").arg(i, 4, 10, QLatin1Char('0'))));
    return path;
}

void BM_DropFolder(benchmark::State &state)
{
    const QString documents = folder();
    double listedMs = 0, estimatedMs = 0, stallMs = 0;
    for (auto _ : state) {
        batch::BatchWindow window;
        window.show();
        QElapsedTimer sinceTick;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] { longest = qMax(longest, sinceTick.restart()); });
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        ticker.start();
        window.addPaths({ documents });
        while (window.documents().size() < kDocuments)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const qint64 listed = clock.elapsed();
        while (!window.estimateReady() || !window.estimate().ready)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        listedMs = double(listed);
        estimatedMs = double(clock.elapsed());
        stallMs = double(longest);
        state.SetIterationTime(clock.elapsed() / 1000.0);
    }
    state.counters["listed_ms"] = listedMs;
    state.counters["estimated_ms"] = estimatedMs;
    state.counters["longest_stall_ms"] = stallMs;
}
BENCHMARK(BM_DropFolder)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    // Settings and cache of this run alone.
    qputenv("XDG_CONFIG_HOME", home().filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", home().filePath(QStringLiteral("cache")).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
