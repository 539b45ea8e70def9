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

qint64 paceSchedule(int requests, const PaceOptions &options, qint64 roundTripMs, bool check)
{
    if (requests <= 0)
        return 0;
    TokenBucket bucket(options.qps, 1, options.latenessMs);
    const int perWindow = requestsPerWindow(options);
    const qint64 span = options.windowMs + options.windowMarginMs;
    std::deque<qint64> window; // the last perWindow requests' times
    std::deque<qint64> answers; // of the requests on their way, in the order they come
    qint64 at = 0;
    if (check) {
        // The check may reach the service any time before its answer: it counts from the answer.
        bucket.take(0);
        at = roundTripMs;
        bucket.holdUntil(at + static_cast<qint64>(std::ceil(1000 / options.qps)));
        window.push_back(at);
    }
    qint64 last = at;
    for (int i = 0; i < requests; ++i) {
        if (static_cast<int>(answers.size()) >= options.maxInFlight) {
            at = std::max(at, answers.front());
            answers.pop_front();
        }
        at = bucket.nextAt(std::max(at, windowOpensAt(window, perWindow, span)));
        bucket.take(at);
        window.push_back(at);
        if (static_cast<int>(window.size()) > perWindow)
            window.pop_front();
        answers.push_back(at + roundTripMs);
        last = at + roundTripMs;
    }
    return last;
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
    m_inner->translate(item->request, [this, alive, item](const TranslateResult &result) {
        if (!alive.expired())
            answered(item, result);
    });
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
    m_calmLimit = 0;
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
    m_limit = std::max(lowest, std::min(found, m_limit * m_options.limitShare));
    setPace(std::min(m_qps * m_options.backoff, m_limit));
    m_paceSetAt = resumeAt; // the stretch without a 54003 starts when requests go again
}

void PacedTranslator::recover(qint64 now)
{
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
