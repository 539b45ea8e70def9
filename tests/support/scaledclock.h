#pragma once

#include "service/clock.h"

#include <QElapsedTimer>
#include <QTimer>

// The real clock sped up: every millisecond of real time counts as `factor` of the clock's, so that
// a run's waits (pacing, back-off, a time limit) pass in their order without the test sleeping
// through them, while the fake service still answers in real time.
class ScaledClock : public service::Clock
{
public:
    explicit ScaledClock(int factor)
        : m_factor(factor)
    {
        m_timer.start();
    }

    qint64 now() const override { return m_timer.elapsed() * m_factor; }

    void callAfter(qint64 milliseconds, QObject *context, std::function<void()> fn) override
    {
        const qint64 real = (qMax<qint64>(0, milliseconds) + m_factor - 1) / m_factor;
        QTimer::singleShot(int(real), Qt::PreciseTimer, context, std::move(fn));
    }

private:
    int m_factor;
    QElapsedTimer m_timer;
};
