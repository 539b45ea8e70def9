#pragma once

// The master side of a pseudo-terminal, as the tests of the progress bar read it.

#include <QByteArray>
#include <poll.h>
#include <unistd.h>

// Everything the master side has to read now, without waiting.
inline QByteArray drainTerminal(int master)
{
    QByteArray bytes;
    pollfd fd { master, POLLIN, 0 };
    char buffer[4096];
    while (::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, int(n));
    }
    return bytes;
}
