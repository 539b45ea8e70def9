#pragma once

#include "cli/exitcode.h"
#include "cli/output.h"

#include <QString>
#include <QStringList>

namespace service {
class Clock;
}

namespace cli {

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
