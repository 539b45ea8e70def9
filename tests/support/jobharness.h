#pragma once

// Runs translation jobs against the fake service and records what they send, say and wait for.
// Pauses are recorded through the pause seam instead of slept, diagnostic lines through the sink.

#include "engine/classic/workthread.h"
#include "service/diagnostics.h"
#include "service/pause.h"
#include "support/fakeservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <mutex>

class JobHarness
{
public:
    static QString appid() { return QStringLiteral("20240101000000001"); }
    static QString secretKey() { return QStringLiteral("s3cr3t-key"); }

    FakeService fake { appid(), secretKey() };
    QTemporaryDir inputs; // where the test's documents come from
    QTemporaryDir work; // the working directory while the harness lives, where the copies land

    // Starts the fake service, routes pauses and diagnostic lines here, and enters work.
    bool start()
    {
        if (!inputs.isValid() || !work.isValid())
            return false;
        m_previousCwd = QDir::currentPath();
        if (!QDir::setCurrent(work.path()))
            return false;
        service::setPauseHandler([this](int ms) {
            std::function<void()> hook;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_pauses.append(ms);
                hook = m_onPause;
            }
            if (hook)
                hook();
        });
        service::setDiagnosticSink([this](const QString &line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.append(line);
        });
        return fake.start();
    }

    ~JobHarness()
    {
        if (!m_previousCwd.isEmpty())
            QDir::setCurrent(m_previousCwd);
        service::setPauseHandler({});
        service::setDiagnosticSink({});
    }

    void reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pauses.clear();
        m_lines.clear();
        m_triggers.clear();
        m_onPause = {};
        fake.clearRequests();
    }

    // Called on the job's thread at every pause, after it has been recorded.
    void setOnPause(std::function<void()> hook)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_onPause = std::move(hook);
    }

    static void configure(WorkThread &worker, const QString &path, int modelindex = 1, int dstindex = 0)
    {
        worker.appid = appid();
        worker.secretkey = secretKey();
        worker.dstindex = dstindex;
        worker.modelindex = modelindex;
        worker.fpath = path;
    }

    // The job on the calling thread.
    bool translate(WorkThread &worker)
    {
        QObject context;
        recordTriggers(worker, context, Qt::DirectConnection);
        return worker.translate_docx();
    }

    // The job as the window runs it: start() and wait for the thread to end. The trigger strings
    // arrive queued on this thread, as they reach the window.
    bool runThreaded(WorkThread &worker)
    {
        QObject context;
        recordTriggers(worker, context, Qt::QueuedConnection);
        worker.start();
        const bool ended = QTest::qWaitFor([&worker]() { return worker.isFinished(); }, 120000);
        QCoreApplication::sendPostedEvents(&context);
        return ended;
    }

    QList<int> pauses() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pauses;
    }
    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    // Diagnostic lines without the service client's own "内容：" and "返回:" lines.
    QStringList engineLines() const
    {
        QStringList own;
        for (const QString &line : lines()) {
            if (!line.startsWith(QStringLiteral("内容：")) && !line.startsWith(QStringLiteral("返回:")))
                own.append(line);
        }
        return own;
    }
    QStringList triggers() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_triggers;
    }

private:
    // Records the worker's trigger strings for as long as context lives.
    void recordTriggers(WorkThread &worker, QObject &context, Qt::ConnectionType type)
    {
        QObject::connect(
            &worker, &WorkThread::trigger, &context,
            [this](const QString &line) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_triggers.append(line);
            },
            type);
    }

    QString m_previousCwd;
    mutable std::mutex m_mutex;
    QList<int> m_pauses;
    QStringList m_lines;
    QStringList m_triggers;
    std::function<void()> m_onPause;
};
