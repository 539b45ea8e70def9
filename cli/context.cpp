/*
 * Gives the commands the shared start of a message, the usage failure that points to the help, and
 * the translation memory opened from the run options; a refusal is already printed, so the caller
 * only tests for null.
 */
#include "cli/context.h"

#include "cli/options.h"
#include "cli/words.h"
#include "engine/review/review.h"

#include <QDir>

namespace cli {

QString prefix()
{
    return QStringLiteral("docx-translator-cli: ");
}

// Returning the status lets a caller print the message and leave in a single return statement.
int usageError(const Output &output, const QString &message)
{
    output.err(prefix() + message);
    output.err(QStringLiteral("Try 'docx-translator-cli --help'."));
    return UsageError;
}

std::unique_ptr<service::TranslationMemory> openMemory(const Context &context)
{
    const Options &options = context.options;
    const Output &output = context.output;
    service::MemoryOpenError error;
    std::unique_ptr<service::TranslationMemory> memory = engine::openReviewMemory(options.run, &error);
    if (!memory)
        output.err(prefix()
            + QStringLiteral("cannot use the translation memory %1 (%2)")
                  .arg(QDir::toNativeSeparators(error.path), cacheErrorWords(error)));
    return memory;
}

} // namespace cli
