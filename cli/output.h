#pragma once

#include <QString>
#include <functional>

namespace cli {

// Where the command line's own lines go: help, the summary and the plan on out; messages and
// progress on err. Diagnostic lines of the window's job go through service::printLine as everywhere
// else.
struct Output
{
    std::function<void(const QString &line)> out;
    std::function<void(const QString &line)> err;
    // The descriptor behind err. When it is a terminal, the fast job draws its progress bar there in
    // place; otherwise progress goes through err as plain lines.
    int errFd = -1;
};

} // namespace cli
