#include "service/tokenbucket.h"

#include <algorithm>
#include <cmath>

namespace service {

TokenBucket::TokenBucket(double rate, double burst, qint64 lateMs)
    : m_rate(rate > 0 ? rate : 1)
    , m_burst(std::max(1.0, burst))
    , m_lateMs(std::max<qint64>(1, lateMs))
{
}

qint64 TokenBucket::nextAt(qint64 now) const
{
    qint64 at = now;
    if (m_used) {
        const double earliest = m_full - (m_burst - 1) * interval();
        // The tolerance keeps 1000 / (100 / 1.1) = 11.000000000000002 from becoming 12.
        at = std::max(at, static_cast<qint64>(std::ceil(earliest - 1e-6)));
    }
    return std::max(at, m_hold);
}

bool TokenBucket::take(qint64 now)
{
    if (nextAt(now) > now)
        return false;
    // A token taken shortly after its exact time (at the whole millisecond after it, or when a timer
    // fired late) counts from that exact time, so that neither adds up into a slower rate.
    const double from = m_used && now < m_full + m_lateMs ? m_full : static_cast<double>(now);
    m_full = from + interval();
    m_used = true;
    return true;
}

void TokenBucket::setRate(double rate)
{
    if (rate <= 0)
        return;
    // The last token's successor keeps its distance at the new rate.
    const double before = interval();
    m_rate = rate;
    if (m_used)
        m_full += interval() - before;
}

void TokenBucket::holdUntil(qint64 time)
{
    m_hold = std::max(m_hold, time);
}

} // namespace service
