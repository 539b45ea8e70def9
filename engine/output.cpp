/*
 * Names a translated copy after its input and tests a folder by creating a temporary file that
 * removes itself.
 */
#include "engine/output.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace engine {

QString outputName(const QString &inputPath)
{
    return QStringLiteral("translated-") + QFileInfo(inputPath).fileName();
}

bool canCreateFilesIn(const QString &dir)
{
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".docx-translator-probe-XXXXXX")));
    return probe.open();
}

} // namespace engine
