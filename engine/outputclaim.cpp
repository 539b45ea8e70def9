/*
 * Keeps a translated copy from replacing a file that somebody else made or edited. recordOutput()
 * stores the hash of a saved file in the memory, and isReplaceable() later compares it with the
 * file on disk, so any edit in between protects the file. chooseOutput() then turns to a numbered
 * name. Record a file only once it is completely written.
 */
#include "engine/outputclaim.h"

#include "service/cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace engine {

// Only the last suffix is split off: a.b.docx with 2 gives "a.b (2).docx", and README gives
// "README (2)".
QString numberedName(const QString &path, int number)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    const QString name = base + QStringLiteral(" (%1)").arg(number)
        + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    return info.dir().filePath(name);
}

QByteArray fileSha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QByteArray();
    return hash.result();
}

bool isReplaceable(const QString &path, const service::TranslationCache *memory)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, hence the second test.
    if (!info.exists() && !info.isSymLink())
        return true;
    // Only a plain file can be what the tool wrote: a link or a folder is somebody else's.
    if (!memory || info.isSymLink() || !info.isFile())
        return false;
    const QByteArray recorded = memory->outputHash(path);
    // An empty hash means no record, and must not match the empty result of an unreadable file.
    return !recorded.isEmpty() && recorded == fileSha256(path);
}

OutputChoice chooseOutput(const QString &path, const OutputPolicy &policy)
{
    OutputChoice choice;
    if (policy.overwrite || isReplaceable(path, policy.memory)) {
        choice.path = path;
        return choice;
    }
    choice.kept = path;
    for (int number = 2;; ++number) {
        const QString candidate = numberedName(path, number);
        if (policy.inputs.contains(candidate) || policy.planned.contains(candidate))
            continue;
        if (isReplaceable(candidate, policy.memory)) {
            choice.path = candidate;
            return choice;
        }
    }
}

bool recordOutput(const QString &path, service::TranslationCache *memory)
{
    if (!memory)
        return false;
    const QByteArray hash = fileSha256(path);
    return !hash.isEmpty() && memory->recordOutput(path, hash);
}

QStringList keptOutputs(const QStringList &outputs, const service::TranslationCache *memory)
{
    QStringList kept;
    for (const QString &path : outputs) {
        if (!isReplaceable(path, memory))
            kept.append(path);
    }
    return kept;
}

} // namespace engine
