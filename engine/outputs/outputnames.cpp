/*
 * Builds the names and full paths of translated copies and checks that their folder accepts new
 * files. outputPath() joins the folder with the name from layoutOutputName(), which extends
 * outputName(); an empty folder means the working directory both there and in
 * prepareOutputFolder().
 */
#include "engine/outputs/outputnames.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace engine {

QString outputPrefix()
{
    return QStringLiteral("translated-");
}

QString outputName(const QString &inputPath)
{
    return outputPrefix() + QFileInfo(inputPath).fileName();
}

bool isOutputName(const QString &fileName)
{
    return fileName.startsWith(outputPrefix());
}

bool canCreateFilesIn(const QString &dir)
{
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".docx-translator-probe-XXXXXX")));
    // The probe file is removed when the QTemporaryFile goes out of scope.
    return probe.open();
}

OutputFolderError prepareOutputFolder(const QString &folder)
{
    const QString path = folder.isEmpty() ? QDir::currentPath() : folder;
    // mkpath() also succeeds when the folder already exists, so writing is tested separately.
    if (!QDir().mkpath(path))
        return { OutputFolderError::Kind::CannotCreate, path };
    if (!canCreateFilesIn(path))
        return { OutputFolderError::Kind::NotWritable, path };
    return {};
}

QString layoutOutputName(const QString &inputPath, Layout layout, bool several)
{
    const QString name = outputName(inputPath);
    if (!several)
        return name;
    const QString suffix = QFileInfo(name).suffix();
    // Cuts the suffix and its dot: "translated-report.docx" has 22 characters, and 22 - 4 - 1
    // leaves "translated-report".
    const QString base = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    return base + QLatin1Char('.') + layoutName(layout)
        + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

QString outputPath(const QString &inputPath, Layout layout, const OutputOptions &options)
{
    const QDir dir(options.folder.isEmpty() ? QDir::currentPath() : options.folder);
    return QDir::cleanPath(
        dir.absoluteFilePath(layoutOutputName(inputPath, layout, options.layouts.size() > 1)));
}

} // namespace engine
