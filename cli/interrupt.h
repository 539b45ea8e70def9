#pragma once

// Ctrl-C (SIGINT) and SIGTERM during a run, delivered on the event loop instead of killing the
// process, so that the job stops cleanly: no half-written copy, every reply already received kept in
// the cache. A second signal has its default effect.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace cli {

class InterruptWatch : public QObject
{
public:
    // onInterrupt runs on the event loop of the thread that created the watch.
    explicit InterruptWatch(std::function<void()> onInterrupt);
    ~InterruptWatch() override;

    bool interrupted() const { return m_interrupted; }

private:
    std::function<void()> m_onInterrupt;
    QSocketNotifier *m_notifier = nullptr;
    bool m_interrupted = false;
};

} // namespace cli
