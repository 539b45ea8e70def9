#include "engine/review/review.h"

#include "service/memory.h"

#include <QFileInfo>

namespace engine {

std::unique_ptr<service::TranslationMemory> openReviewMemory(const FastRunOptions &options, QString *message)
{
    const QString path
        = options.cachePath.isEmpty() ? service::TranslationMemory::defaultPath() : options.cachePath;
    service::TranslationMemory::Error error = service::TranslationMemory::Error::None;
    return service::TranslationMemory::open(path, &error, message);
}

QString xliffName(const QString &document)
{
    return QFileInfo(document).completeBaseName() + QStringLiteral(".xlf");
}

QString suggestionsName(const QString &document)
{
    return QFileInfo(document).completeBaseName() + QStringLiteral(".tmx");
}

} // namespace engine
