#pragma once

// Every wait of the fast job (spacing between requests, backing off after an error) goes through a
// Clock, so that tests drive time by hand instead of sleeping.

#include <QtGlobal>
#include <functional>

class QObject;

namespace service {

class Clock
{
public:
    virtual ~Clock() = default;

    // Milliseconds on a monotonic clock; only differences mean anything.
    virtual qint64 now() const = 0;

    // Calls fn once, no sooner than `milliseconds` from now, on the event loop of the calling thread;
    // never from within callAfter(), and never once context has been destroyed.
    virtual void callAfter(qint64 milliseconds, QObject *context, std::function<void()> fn) = 0;
};

// The real clock: QElapsedTimer and precise single-shot QTimers.
class SteadyClock : public Clock
{
public:
    SteadyClock();
    qint64 now() const override;
    void callAfter(qint64 milliseconds, QObject *context, std::function<void()> fn) override;

private:
    qint64 m_origin;
};

// One steady clock shared by the program.
Clock &steadyClock();

} // namespace service
