#include "cli/context.h"

#include "cli/options.h"
#include "engine/review/review.h"

namespace cli {

QString prefix()
{
    return QStringLiteral("docx-translator-cli: ");
}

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
    QString message;
    std::unique_ptr<service::TranslationMemory> memory = engine::openReviewMemory(options.run, &message);
    if (!memory)
        output.err(prefix() + message);
    return memory;
}

} // namespace cli
