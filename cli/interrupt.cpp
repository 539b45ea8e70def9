/*
 * Turns SIGINT and SIGTERM into a callback on the Qt event loop. The signal handler writes a byte
 * to a pipe, a socket notifier sees the other end become readable, and its slot runs the callback
 * outside the handler. The pipe is global, so a second watch made while one is active does
 * nothing.
 */
#include "cli/interrupt.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

    // The handler may only write to a pipe; the event loop reads the other end.
    int g_pipe[2] = { -1, -1 };
    struct sigaction g_previousInt;
    struct sigaction g_previousTerm;

    void onSignal(int signal)
    {
        const char byte = static_cast<char>(signal);
        [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
        // The next one stops the process as it would without us.
        std::signal(signal, SIG_DFL);
    }

} // namespace

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt)
    : m_onInterrupt(std::move(onInterrupt))
{
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte;
        // Empties the pipe; as it does not block, read fails once nothing is left and the loop
        // ends.
        while (::read(g_pipe[0], &byte, 1) > 0) { }
        // SIGINT followed by SIGTERM reaches the handler twice, but the callback runs once.
        if (m_interrupted)
            return;
        m_interrupted = true;
        m_onInterrupt();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &g_previousInt);
    sigaction(SIGTERM, &action, &g_previousTerm);
}

InterruptWatch::~InterruptWatch()
{
    if (!m_notifier)
        return;
    // The old handlers come back before the pipe is closed, so that onSignal cannot write to a
    // closed descriptor.
    sigaction(SIGINT, &g_previousInt, nullptr);
    sigaction(SIGTERM, &g_previousTerm, nullptr);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

} // namespace cli
