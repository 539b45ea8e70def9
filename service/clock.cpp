#include "service/clock.h"

#include <QElapsedTimer>
#include <QTimer>
#include <limits>

namespace service {

namespace {

    qint64 monotonicMs()
    {
        static QElapsedTimer timer = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return timer.elapsed();
    }

} // namespace

SteadyClock::SteadyClock()
    : m_origin(monotonicMs())
{
}

qint64 SteadyClock::now() const
{
    return monotonicMs() - m_origin;
}

void SteadyClock::callAfter(qint64 milliseconds, QObject *context, std::function<void()> fn)
{
    // A coarse timer may fire up to 5 % early, and spacing requests is the whole point here.
    const int ms = static_cast<int>(qBound<qint64>(0, milliseconds, std::numeric_limits<int>::max()));
    QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(fn));
}

Clock &steadyClock()
{
    static SteadyClock clock;
    return clock;
}

} // namespace service
