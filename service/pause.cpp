#include "service/pause.h"

#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>

namespace service {

namespace {

    PauseHandler &handler()
    {
        static PauseHandler h;
        return h;
    }

    // Short slices, so that a window closing during a pause does not wait for the whole pause.
    constexpr int kSliceMs = 50;

} // namespace

void pause(int milliseconds)
{
    if (const PauseHandler &h = handler()) {
        h(milliseconds);
        return;
    }
    QThread *self = QThread::currentThread();
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired() && !self->isInterruptionRequested()) {
        const qint64 left = deadline.remainingTime();
        QThread::msleep(static_cast<unsigned long>(std::clamp<qint64>(left, 0, kSliceMs)));
    }
}

void setPauseHandler(PauseHandler handler_)
{
    handler() = std::move(handler_);
}

} // namespace service
