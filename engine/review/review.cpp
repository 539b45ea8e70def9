/*
 * Opens the translation memory at the path derived from the run's options, and names a document's
 * review files after it.
 */
#include "engine/review/review.h"

#include "service/memory.h"

#include <QFileInfo>

namespace engine {

std::unique_ptr<service::TranslationMemory> openReviewMemory(
    const FastRunOptions &options, service::MemoryOpenError *error)
{
    return service::openMemory(memoryPath(options), error);
}

QString xliffName(const QString &document)
{
    // Drops the directory and only the last suffix: dir/a.b.docx gives a.b.xlf.
    return QFileInfo(document).completeBaseName() + QStringLiteral(".xlf");
}

QString suggestionsName(const QString &document)
{
    return QFileInfo(document).completeBaseName() + QStringLiteral(".tmx");
}

} // namespace engine
