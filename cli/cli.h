#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace cli {

enum ExitCode {
    Translated = 0,
    DocumentFailed = 1,
    UsageError = 2,
    CredentialsRejected = 3,
    ServiceUnreachable = 4,
};

// Where the command line's own lines go: help on out, messages and progress lines on err.
// Diagnostic lines of the job go through service::printLine as everywhere else.
struct Output
{
    std::function<void(const QString &line)> out;
    std::function<void(const QString &line)> err;
};

// The whole command line, from the arguments (program name first) to the exit status. Credentials
// come from DOCX_TRANSLATOR_APPID and DOCX_TRANSLATOR_SECRET_KEY. Needs a QCoreApplication.
int run(const QStringList &arguments, const Output &output);

} // namespace cli
