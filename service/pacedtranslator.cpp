#include "service/pacedtranslator.h"

#include "service/clock.h"
#include "service/tokenbucket.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace service {

RetryDecision decideRetry(const TranslateError &error, const RetryCount &count, const PaceOptions &options)
{
    using A = RetryDecision::Action;
    const CodeKind kind = error.codeKind();
    if (kind == CodeKind::RateLimited || kind == CodeKind::LongQueryLimited) {
        if (count.limits >= options.maxLimitRetries)
            return {};
        if (kind == CodeKind::RateLimited)
            return { A::SlowDown, options.limitHoldMs };
        return { A::Wait, options.longQueryWaitMs };
    }
    if (!error.temporary() || count.backoffs >= options.maxRetries)
        return {};
    const qint64 delay = static_cast<qint64>(options.backoffMs) << std::min(count.backoffs, 20);
    return { A::Backoff, static_cast<int>(std::min<qint64>(delay, options.maxBackoffMs)) };
}

int requestsPerWindow(const PaceOptions &options)
{
    // A whole rate that floating point put a hair under (2.9999999999999996) still counts whole.
    return std::max(1, static_cast<int>(std::floor(options.qps * options.windowMs / 1000.0 + 1e-9)));
}

qint64 windowOpensAt(const std::deque<qint64> &sentAt, int perWindow, qint64 spanMs)
{
    if (perWindow <= 0 || static_cast<int>(sentAt.size()) < perWindow)
        return std::numeric_limits<qint64>::min();
    return sentAt[sentAt.size() - static_cast<size_t>(perWindow)] + spanMs;
}

namespace {

    // The pace's schedule played one request at a time, as PacedTranslator sends them when every
    // answer comes a round trip after its request and none is refused.
    class SchedulePlay
    {
    public:
        SchedulePlay(const PaceOptions &options, qint64 roundTripMs, bool check)
            : m_bucket(options.qps, 1, options.latenessMs)
            , m_perWindow(requestsPerWindow(options))
            , m_span(options.windowMs + options.windowMarginMs)
            , m_maxInFlight(options.maxInFlight)
            , m_roundTripMs(roundTripMs)
        {
            if (!check)
                return;
            // The check may reach the service any time before its answer: it counts from the answer.
            m_bucket.take(0);
            m_at = roundTripMs;
            m_bucket.holdUntil(m_at + static_cast<qint64>(std::ceil(1000 / options.qps)));
            m_window.push_back(m_at);
        }

        void next()
        {
            if (static_cast<int>(m_answers.size()) >= m_maxInFlight) {
                m_at = std::max(m_at, m_answers.front());
                m_answers.pop_front();
            }
            m_at = m_bucket.nextAt(std::max(m_at, windowOpensAt(m_window, m_perWindow, m_span)));
            m_bucket.take(m_at);
            m_window.push_back(m_at);
            if (static_cast<int>(m_window.size()) > m_perWindow)
                m_window.pop_front();
            m_answers.push_back(m_at + m_roundTripMs);
            ++m_sent;
        }

        int sent() const { return m_sent; }
        // When the last request went (before the first, when the play starts).
        qint64 at() const { return m_at; }

        // Whether the rest of this play is that of `other`, shifted by the difference of their at():
        // every time each keeps stands the same distance from it. The bucket's own time is a
        // fraction that adds up a pace at a time: within the millionth of a millisecond that its
        // rounding ignores.
        bool sameCourse(const SchedulePlay &other) const
        {
            const auto after = [](qint64 time, qint64 at) { return time > at ? time - at : 0; };
            return m_bucket.used() == other.m_bucket.used()
                && std::abs((m_bucket.dueAt() - m_at) - (other.m_bucket.dueAt() - other.m_at)) < 1e-6
                && after(m_bucket.heldUntil(), m_at) == after(other.m_bucket.heldUntil(), other.m_at)
                && sameDistances(m_window, other.m_window, other.m_at - m_at)
                && sameDistances(m_answers, other.m_answers, other.m_at - m_at);
        }

    private:
        static bool sameDistances(const std::deque<qint64> &a, const std::deque<qint64> &b, qint64 shift)
        {
            return a.size() == b.size()
                && std::equal(
                    a.begin(), a.end(), b.begin(), [shift](qint64 x, qint64 y) { return x + shift == y; });
        }

        TokenBucket m_bucket;
        int m_perWindow;
        qint64 m_span;
        int m_maxInFlight;
        qint64 m_roundTripMs;
        std::deque<qint64> m_window; // the last perWindow requests' times
        std::deque<qint64> m_answers; // of the requests on their way, in the order they come
        qint64 m_at = 0;
        int m_sent = 0;
    };

} // namespace

qint64 paceSchedule(int requests, const PaceOptions &options, qint64 roundTripMs, bool check)
{
    if (requests <= 0)
        return 0;
    // The schedule settles into a cycle: once the window (or the requests on their way) holds it,
    // every `period` requests go `shift` milliseconds after the period before. Played until it
    // repeats itself (Brent's cycle finding), the rest is arithmetic, so that a run of 100,000
    // requests costs what its first few windows do.
    const SchedulePlay start(options, roundTripMs, check);
    SchedulePlay tortoise = start;
    SchedulePlay hare = start;
    hare.next();
    int power = 1;
    int period = 1;
    while (!hare.sameCourse(tortoise)) {
        if (hare.sent() == requests)
            return hare.at() + roundTripMs;
        if (power == period) {
            tortoise = hare;
            power *= 2;
            period = 0;
        }
        hare.next();
        ++period;
    }
    // The first request of the cycle: where a play and one `period` ahead of it first run alike.
    tortoise = start;
    hare = start;
    for (int i = 0; i < period; ++i)
        hare.next();
    while (!hare.sameCourse(tortoise)) {
        if (hare.sent() == requests)
            return hare.at() + roundTripMs;
        tortoise.next();
        hare.next();
    }
    const qint64 shift = hare.at() - tortoise.at();
    const int first = tortoise.sent(); // requests before the cycle
    if (requests <= first + period) {
        while (tortoise.sent() < requests)
            tortoise.next();
        return tortoise.at() + roundTripMs;
    }
    // Request r (from 0) of the cycle goes as request first + r % period does, r / period shifts later.
    const int rest = requests - 1 - first;
    for (int i = 0; i <= rest % period; ++i)
        tortoise.next();
    return tortoise.at() + static_cast<qint64>(rest / period) * shift + roundTripMs;
}

struct PacedTranslator::Item
{
    TranslateRequest request;
    Done done;
    qint64 characters = 0;
    RetryCount retries;
    qint64 notBefore = 0;
    qint64 sentAt = 0;
    int generation = 0; // the rate's generation when it was last sent
    bool finished = false; // answered to the caller
    bool lastTry = false; // its answer is delivered whatever it is: the caller is stopping
};

PacedTranslator::PacedTranslator(Translator *inner, const PaceOptions &options, Clock &clock)
    : m_inner(inner)
    , m_options(options)
    , m_clock(clock)
    , m_bucket(std::make_unique<TokenBucket>(options.qps, 1, options.latenessMs))
    , m_qps(options.qps)
    , m_limit(options.qps)
    , m_calm(options.probeAfter)
    , m_alive(std::make_shared<int>(0))
{
}

PacedTranslator::~PacedTranslator() = default;

void PacedTranslator::translate(const TranslateRequest &request, Done done)
{
    auto item = std::make_shared<Item>();
    item->request = request;
    item->done = std::move(done);
    item->characters = queryChars(request.texts);
    item->notBefore = m_clock.now();
    m_waiting.push_back(item);
    pump();
}

void PacedTranslator::cancelAll()
{
    std::vector<ItemPtr> dropped(m_waiting.begin(), m_waiting.end());
    dropped.insert(dropped.end(), m_sent.begin(), m_sent.end());
    m_waiting.clear();
    m_sent.clear();
    for (const ItemPtr &item : dropped)
        item->finished = true;
    // Answers the inner translator gives now find their items finished and are dropped.
    m_inner->cancelAll();
    TranslateResult interrupted;
    interrupted.error.kind = TranslateError::Kind::Interrupted;
    for (const ItemPtr &item : dropped)
        item->done(interrupted);
}

void PacedTranslator::cancelWaiting()
{
    std::vector<ItemPtr> dropped(m_waiting.begin(), m_waiting.end());
    m_waiting.clear();
    for (const ItemPtr &item : m_sent)
        item->lastTry = true;
    TranslateResult interrupted;
    interrupted.error.kind = TranslateError::Kind::Interrupted;
    for (const ItemPtr &item : dropped) {
        item->finished = true;
        item->done(interrupted);
    }
}

void PacedTranslator::pump()
{
    if (m_pumping)
        return;
    m_pumping = true;
    while (static_cast<int>(m_sent.size()) < m_options.maxInFlight && !m_waiting.empty()) {
        const qint64 now = m_clock.now();
        // Retries wait at the front of the queue, each until its own time; new requests behind them
        // may go first meanwhile.
        const auto ready = std::find_if(m_waiting.begin(), m_waiting.end(),
            [now](const ItemPtr &item) { return item->notBefore <= now; });
        if (ready == m_waiting.end()) {
            const auto first = std::min_element(m_waiting.begin(), m_waiting.end(),
                [](const ItemPtr &a, const ItemPtr &b) { return a->notBefore < b->notBefore; });
            wakeAt(std::max((*first)->notBefore, m_bucket->nextAt(now)));
            break;
        }
        const qint64 opens = windowOpensAt(
            m_sentAt, requestsPerWindow(m_options), m_options.windowMs + m_options.windowMarginMs);
        if (opens > now) {
            wakeAt(std::max(opens, m_bucket->nextAt(now)));
            break;
        }
        if (!m_bucket->take(now)) {
            wakeAt(m_bucket->nextAt(now));
            break;
        }
        const ItemPtr item = *ready;
        m_waiting.erase(ready);
        send(item);
    }
    m_pumping = false;
}

void PacedTranslator::wakeAt(qint64 time)
{
    if (m_wakeAt >= 0 && m_wakeAt <= time)
        return;
    m_wakeAt = time;
    m_clock.callAfter(time - m_clock.now(), &m_timers, [this, time] {
        if (m_wakeAt == time)
            m_wakeAt = -1;
        pump();
    });
}

void PacedTranslator::send(const ItemPtr &item)
{
    item->generation = m_generation;
    item->sentAt = m_clock.now();
    // Enough sends to count a window's worth before any request still on its way.
    const double perWindow = std::ceil(m_options.qps * m_options.windowMs / 1000.0) + 1;
    m_sentAt.push_back(item->sentAt);
    while (m_sentAt.size() > static_cast<size_t>(perWindow) + static_cast<size_t>(m_options.maxInFlight) + 1)
        m_sentAt.pop_front();
    m_sent.push_back(item);
    ++m_counters.requests;
    m_counters.characters += item->characters;
    const std::weak_ptr<int> alive = m_alive;
    TranslateRequest request = item->request;
    request.departed = [this, alive, item] {
        if (!alive.expired())
            departed(item);
    };
    m_inner->translate(request, [this, alive, item](const TranslateResult &result) {
        if (!alive.expired())
            answered(item, result);
    });
}

void PacedTranslator::departed(const ItemPtr &item)
{
    const qint64 now = m_clock.now();
    if (now <= item->sentAt)
        return;
    // A request that left later than it was sent (a busy machine's network thread, a connection
    // slow to open) reaches the service later: counted from then, it keeps the requests after it
    // from coming within the service's window of it.
    const auto entry = std::find(m_sentAt.rbegin(), m_sentAt.rend(), item->sentAt);
    if (entry == m_sentAt.rend())
        return;
    *entry = now;
    std::sort(m_sentAt.begin(), m_sentAt.end());
    item->sentAt = now;
}

void PacedTranslator::answered(const ItemPtr &item, const TranslateResult &result)
{
    m_sent.erase(std::remove(m_sent.begin(), m_sent.end(), item), m_sent.end());
    if (item->finished) {
        pump();
        return;
    }
    const TranslateError &error = result.error;
    const qint64 now = m_clock.now();
    if (error.codeKind() == CodeKind::RateLimited)
        ++m_counters.rateLimited;
    else if (result.ok())
        recover(now);
    // A request that went alone (a run's credential check, on a connection of its own) may have
    // reached the service any time before its answer: the next one counts its second from the answer.
    // It counts in the window from its answer too.
    if (m_counters.requests == 1) {
        m_bucket->holdUntil(now + static_cast<qint64>(std::ceil(1000 / m_qps)));
        m_sentAt.assign(1, now);
    }

    const RetryDecision decision
        = item->lastTry ? RetryDecision {} : decideRetry(error, item->retries, m_options);
    using A = RetryDecision::Action;
    switch (decision.action) {
    case A::Deliver:
        item->finished = true;
        item->done(result);
        break;
    case A::SlowDown:
        ++item->retries.limits;
        // The only request sent so far (a run's credential check) tells only that another run used
        // the account's second: hold, but keep the rate.
        if (m_counters.requests == 1) {
            m_bucket->holdUntil(now + decision.delayMs);
            break;
        }
        // Answers to requests sent before the last slow-down tell nothing about the new rate.
        if (item->generation == m_generation) {
            slowDown(item, now + decision.delayMs);
            // The service counts refused requests too: its window must empty before anything goes.
            m_bucket->holdUntil(now + decision.delayMs);
        }
        break;
    case A::Wait:
        ++item->retries.limits;
        break;
    case A::Backoff:
        ++item->retries.backoffs;
        break;
    }
    if (decision.action != A::Deliver) {
        ++m_counters.retries;
        item->notBefore = now + decision.delayMs;
        m_waiting.push_front(item);
    }
    pump();
}

void PacedTranslator::slowDown(const ItemPtr &item, qint64 resumeAt)
{
    ++m_generation;
    // What the service let through in its window before the refused request is its limit; with
    // nothing there, all that is known is that the pace was too high. Half a pace's spacing more
    // takes in a request that went a little before the window and arrived in it.
    const double from = item->sentAt - m_options.windowMs - 500.0 / m_qps;
    const auto allowed = std::count_if(
        m_sentAt.begin(), m_sentAt.end(), [&](qint64 t) { return t > from && t < item->sentAt; });
    const double found = allowed > 0 ? allowed * 1000.0 / m_options.windowMs * m_options.limitShare
                                     : m_qps * m_options.backoff;
    // Another program's requests on the same account can fill the window too: one answer does not
    // say the limit is a small part of what went through before it.
    const double lowest = std::max(m_options.minQps, m_qps * m_options.deepestCut);
    // A window that held the limit found, no fewer and no more, says that the requests' timing (the
    // network bringing two closer than they went) or another program's requests made one too many,
    // not that the limit is lower: once in a stretch of probeAfter answers the pace backs off and
    // recovers, and the limit found stays.
    const double perWindow = m_limit * m_options.windowMs / 1000.0;
    const bool timing = allowed > 0 && allowed >= std::floor(perWindow + 1e-9)
        && allowed <= std::ceil(perWindow - 1e-9) && m_calm >= m_options.probeAfter;
    m_calm = 0;
    if (!timing) {
        m_calmLimit = 0;
        m_limit = std::max(lowest, std::min(found, m_limit * m_options.limitShare));
    }
    setPace(std::min(m_qps * m_options.backoff, m_limit));
    m_paceSetAt = resumeAt; // the stretch without a 54003 starts when requests go again
}

void PacedTranslator::recover(qint64 now)
{
    m_calm = std::min(m_calm + 1, m_options.probeAfter);
    if (++m_calmLimit >= m_options.probeAfter) {
        m_calmLimit = 0;
        m_limit = std::min(m_options.qps, m_limit + m_options.probeStep * m_options.qps);
    }
    if (m_qps < m_limit && now - m_paceSetAt >= m_options.recoverMs) {
        setPace(std::min(m_limit, m_qps + m_options.recoverStep * m_options.qps));
        m_paceSetAt = now;
    }
}

void PacedTranslator::setPace(double qps)
{
    m_qps = std::max(m_options.minQps, std::min(m_options.qps, qps));
    m_bucket->setRate(m_qps);
}

} // namespace service
