#pragma once

// What the commands of the command line share: the parsed options, the output streams and the
// clock, and the few steps every command takes alike.

#include "cli/exitcode.h"
#include "cli/output.h"
#include "service/memory.h"

#include <QString>
#include <memory>

namespace service {
class Clock;
}

namespace cli {

struct Options;

// One run of the command line as each command sees it.
struct Context
{
    const Options &options;
    const Output &output;
    service::Clock &clock; // paces the fast job's requests and times its credential check
};

// What every message of the command line starts with.
QString prefix();

// Prints message, then where to find the help; returns UsageError.
int usageError(const Output &output, const QString &message);

// The translation memory the options name, for TMX and review files in and out; null (with the reason
// printed) when it cannot be opened.
std::unique_ptr<service::TranslationMemory> openMemory(const Context &context);

} // namespace cli
