#pragma once

// Sends requests through an inner Translator no faster than the account's tier allows, retries what
// is worth retrying, and finds the account's real limit: it starts at the tier's published rate,
// backs off when the service says the rate is too high (54003), and creeps back after a stretch
// without one.

#include "service/translator.h"

#include <QObject>
#include <deque>
#include <memory>
#include <vector>

namespace service {

class Clock;
class TokenBucket;

struct PaceOptions
{
    double qps = 1; // the tier's published requests per second: where the pace starts, never above
    double minQps = 0.25; // backing off never goes below this
    // After a 54003 the service's limit is taken to be the requests it let through in the second
    // before the refused one, times limitShare, and at least limitShare lower than it was taken to
    // be before: requests spaced exactly at the limit arrive, after the network's jitter, sometimes
    // closer than that. The pace drops to backoff times itself, never above that limit.
    double limitShare = 0.98;
    double backoff = 0.8;
    double deepestCut = 0.5; // one 54003 never takes the limit found below this share of the pace
    int windowMs = 1000; // the service's window
    // However its requests are spaced, the pace never sends more than the published rate's
    // requests a window (at least one) within a window and this much: the network's jitter, a late
    // timer or a late read never bring the first and the last of a window's worth into one of the
    // service's windows. It costs windowMarginMs / windowMs of the rate (2 %).
    int windowMarginMs = 20;
    // A request sent up to this late (a busy machine's timers) keeps its successor's time, so that
    // lateness does not add up into a slower pace; within the 2 % of limitShare.
    int latenessMs = 10;
    // Recovery: every recoverMs without a 54003 the pace rises by recoverStep × qps, up to the limit
    // found; every probeAfter answers without one the limit found rises by probeStep × qps, up to
    // qps, in case the 54003 came from another program on the same account.
    int recoverMs = 1000;
    double recoverStep = 0.1;
    int probeAfter = 500;
    double probeStep = 0.01;
    int maxInFlight = 24; // requests sent and not yet answered
    int maxRetries = 5; // for a dropped connection, a garbled reply, 52001 and 52002
    int backoffMs = 1000; // before the first of those retries; doubled for each next one
    int maxBackoffMs = 30000;
    int maxLimitRetries = 30; // for 54003 and 54005
    int limitHoldMs = 1000; // no request at all for this long after a 54003
    int longQueryWaitMs = 3000; // before retrying after 54005
};

// What to do with one answer to a request.
struct RetryDecision
{
    enum class Action {
        Deliver, // hand the answer to the caller: a success, a permanent error, or the last attempt
        Backoff, // retry after delayMs
        SlowDown, // halve the rate, hold every request for delayMs, then retry
        Wait, // retry after delayMs, without slowing down
    };
    Action action = Action::Deliver;
    int delayMs = 0;
};

// How many times one request has been retried, by cause.
struct RetryCount
{
    int backoffs = 0; // after Network, BadReply, 52001, 52002
    int limits = 0; // after 54003 and 54005
};

RetryDecision decideRetry(const TranslateError &error, const RetryCount &count, const PaceOptions &options);

// How many requests the pace lets go within windowMs + windowMarginMs: the published rate's share
// of a window, at least one.
int requestsPerWindow(const PaceOptions &options);

// The earliest time a request may go so that no `perWindow` + 1 requests go within spanMs: `sentAt`
// holds the times of those sent before it, oldest first.
qint64 windowOpensAt(const std::deque<qint64> &sentAt, int perWindow, qint64 spanMs);

// The pace's own schedule for `requests` requests handed over at once, each answered `roundTripMs`
// after it went and none refused: when the last answer comes, in milliseconds from the start. With
// `check`, a request goes alone first (a run's credential check) and the rest a pace after its
// answer, as PacedTranslator sends them. What a run's time is estimated from. The schedule is
// played only until it repeats itself (a window's worth, or the requests on their way, every so many
// milliseconds): the rest is worked out, so its cost does not grow with `requests`.
qint64 paceSchedule(int requests, const PaceOptions &options, qint64 roundTripMs, bool check);

struct PaceCounters
{
    qint64 requests = 0; // sent to the inner translator, retries included
    qint64 rateLimited = 0; // 54003 answers seen
    qint64 characters = 0; // of every request sent (code points of the query, line feeds included)
    qint64 retries = 0;
};

class PacedTranslator : public Translator
{
public:
    // inner and clock must outlive this object. Use it on one thread, the inner one's.
    PacedTranslator(Translator *inner, const PaceOptions &options, Clock &clock);
    ~PacedTranslator() override;

    void translate(const TranslateRequest &request, Done done) override;
    // Answers every waiting and every sent request Interrupted before it returns.
    void cancelAll() override;
    // Answers every waiting request Interrupted before it returns; sent ones get their own answer.
    void cancelWaiting() override;

    const PaceCounters &counters() const { return m_counters; }
    // The rate it paces at now: qps, or less after 54003 answers.
    double currentQps() const { return m_qps; }
    // The account's limit as found so far: qps until a 54003 says otherwise.
    double limitFound() const { return m_limit; }

private:
    struct Item;
    using ItemPtr = std::shared_ptr<Item>;

    void pump();
    void wakeAt(qint64 time);
    void send(const ItemPtr &item);
    void departed(const ItemPtr &item);
    void answered(const ItemPtr &item, const TranslateResult &result);
    void slowDown(const ItemPtr &item, qint64 resumeAt);
    void recover(qint64 now);
    void setPace(double qps);

    Translator *m_inner;
    PaceOptions m_options;
    Clock &m_clock;
    std::unique_ptr<TokenBucket> m_bucket;
    double m_qps;
    double m_limit; // the account's limit as found; the pace recovers up to it
    qint64 m_paceSetAt = 0; // when the pace last changed
    int m_calmLimit = 0; // answers without a 54003 since the limit found last changed
    int m_calm; // answers without a 54003 since the last one (a run starts as after a long calm)
    std::deque<qint64> m_sentAt; // when the requests of the last window went, in order
    int m_generation = 0; // bumped by every slow-down, so that one burst of 54003 backs off once
    std::deque<ItemPtr> m_waiting;
    std::vector<ItemPtr> m_sent;
    qint64 m_wakeAt = -1;
    bool m_pumping = false;
    PaceCounters m_counters;
    QObject m_timers; // the clock's calls die with it
    std::shared_ptr<int> m_alive; // answers that come after destruction are dropped
};

} // namespace service
