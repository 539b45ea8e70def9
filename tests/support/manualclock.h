#pragma once

#include "service/clock.h"

#include <QObject>
#include <QPointer>
#include <algorithm>
#include <vector>

// A clock that stands still until the test advances it. Calls fall due in time order, those of the
// same time in the order they were asked for; a call made by a call is run too if it falls due
// within the same advance().
class ManualClock : public service::Clock
{
public:
    qint64 now() const override { return m_now; }

    void callAfter(qint64 milliseconds, QObject *context, std::function<void()> fn) override
    {
        m_calls.push_back(
            { m_now + std::max<qint64>(0, milliseconds), m_sequence++, context, std::move(fn) });
    }

    // Moves time forward by `milliseconds`, running every call that falls due on the way.
    void advance(qint64 milliseconds)
    {
        const qint64 end = m_now + milliseconds;
        for (;;) {
            const auto next
                = std::min_element(m_calls.begin(), m_calls.end(), [](const Call &a, const Call &b) {
                      return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
                  });
            if (next == m_calls.end() || next->due > end)
                break;
            Call call = std::move(*next);
            m_calls.erase(next);
            m_now = std::max(m_now, call.due);
            if (call.context)
                call.fn();
        }
        m_now = end;
    }

    // Advances to the next call that is due, if any; returns whether there was one.
    bool advanceToNext()
    {
        if (m_calls.empty())
            return false;
        qint64 due = m_calls.front().due;
        for (const Call &c : m_calls)
            due = std::min(due, c.due);
        advance(due - m_now);
        return true;
    }

    int pending() const { return static_cast<int>(m_calls.size()); }

private:
    struct Call
    {
        qint64 due;
        quint64 sequence;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    qint64 m_now = 1000000;
    quint64 m_sequence = 0;
    std::vector<Call> m_calls;
};
