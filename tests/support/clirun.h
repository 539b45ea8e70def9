#pragma once

// The command line run in-process with the fake service's credentials, its lines collected: for
// the tests that link the cli library.

#include "cli/cli.h"
#include "support/jobharness.h"
#include "support/scaledclock.h"

#include <QStringList>

struct CliRun
{
    int status = -1;
    QStringList out;
    QStringList err;
    QString all() const { return (out + err).join(QLatin1Char('\n')); }
};

// Runs docx-translator-cli with arguments (the program's name is added), on a clock sped up fifty
// times.
inline CliRun runCli(const QStringList &arguments)
{
    qputenv("DOCX_TRANSLATOR_APPID", JobHarness::appid().toUtf8());
    qputenv("DOCX_TRANSLATOR_SECRET_KEY", JobHarness::secretKey().toUtf8());
    CliRun result;
    const cli::Output output { [&result](const QString &line) { result.out.append(line); },
        [&result](const QString &line) { result.err.append(line); }, -1 };
    ScaledClock fast(50);
    result.status = cli::run(QStringList { QStringLiteral("docx-translator-cli") } + arguments, output, fast);
    return result;
}
