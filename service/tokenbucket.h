#pragma once

#include <QtGlobal>
#include <limits>

namespace service {

// When the next request may go, for a rate in requests per second and a burst of requests that may
// go back to back. Pure: every call takes the time, in milliseconds.
class TokenBucket
{
public:
    // A token taken up to `lateMs` after its time counts from its time: a timer that fires late does
    // not slow the rate down. Never more than that, so that tokens never come closer than
    // 1 / rate - lateMs.
    explicit TokenBucket(double rate, double burst = 1, qint64 lateMs = 1);

    double rate() const { return m_rate; }
    // The earliest time, not before now, at which take() succeeds.
    qint64 nextAt(qint64 now) const;
    // Takes one token if one is there at now; returns whether it did.
    bool take(qint64 now);
    // Tokens come at the new rate from the last one taken on.
    void setRate(double rate);
    // No token before `time`.
    void holdUntil(qint64 time);

    // The whole of its state: when the token after the last one taken is due, exactly (what
    // nextAt() rounds up), whether one was taken, and the hold. Two buckets whose states stand the
    // same distance from two times give the same tokens from those times on, shifted alike.
    double dueAt() const { return m_full; }
    bool used() const { return m_used; }
    qint64 heldUntil() const { return m_hold; }

private:
    double interval() const { return 1000.0 / m_rate; }

    double m_rate;
    double m_burst;
    qint64 m_lateMs;
    // The time at which the bucket would be full again, had no token been taken since (GCRA): a
    // request may go at t when t >= m_full - (burst - 1) * interval.
    double m_full = 0;
    bool m_used = false;
    qint64 m_hold = std::numeric_limits<qint64>::min(); // no token before this time
};

} // namespace service
