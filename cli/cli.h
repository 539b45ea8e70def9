#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace service {
class Clock;
}

namespace cli {

enum ExitCode {
    Translated = 0,
    DocumentFailed = 1,
    UsageError = 2,
    CredentialsRejected = 3,
    ServiceUnreachable = 4,
    AccountStopped = 5, // a permanent error of the service stopped the job
    MemoryFailed = 6, // the translation memory could not store a paid answer, which stopped the job
    Interrupted = 130, // Ctrl-C or SIGTERM stopped the job, as shells report a SIGINT
};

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

// The whole command line, from the arguments (program name first) to the exit status. Credentials
// come from DOCX_TRANSLATOR_APPID and DOCX_TRANSLATOR_SECRET_KEY. The fast job's pacing and its
// credential check's time limit go by clock. Needs a QCoreApplication.
int run(const QStringList &arguments, const Output &output, service::Clock &clock);
int run(const QStringList &arguments, const Output &output);

// The arguments (argv[1] on) whose bytes are not well-formed UTF-8 are refused, each with a line that
// shows it with its bytes escaped: no file of such a name could be opened or written by its name.
// Returns UsageError when one is, else Translated; run() is to be called only then.
int refuseUndecodableArguments(int argc, const char *const argv[], const Output &output);

} // namespace cli
