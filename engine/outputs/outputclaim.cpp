/*
 * Decides which path a translated copy may be saved at, and keeps the record on which that
 * decision rests. chooseOutput() tests names in order: the wanted one, one carrying the language,
 * then numbered ones. isReplaceable() settles each test by comparing a file's present hash with
 * those in its record. recordOutput() writes that record, so a copy recorded now can be recognised
 * and replaced by a later run. keptOutputs() makes the same choice without saving, to tell
 * beforehand which files would stay.
 */
#include "engine/outputs/outputclaim.h"

#include "service/memory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace engine {

namespace {
    constexpr int kSha256Size = 32;
}

QString numberedName(const QString &path, int number)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // Without a suffix the whole file name is the base, so a trailing dot survives: "a." becomes
    // "a. (2)".
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    const QString name = base + QStringLiteral(" (%1)").arg(number)
        + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    return info.dir().filePath(name);
}

// The memory's blob for a path: each hash's 32 bytes, then the language in ASCII (shorter than a hash).
QByteArray OutputRecord::encoded() const
{
    QByteArray bytes;
    for (const QByteArray &hash : hashes)
        bytes += hash;
    // The language is cut to 31 bytes so that it can never be counted as one more hash by
    // decoded().
    return bytes + language.toLatin1().left(kSha256Size - 1);
}

OutputRecord OutputRecord::decoded(const QByteArray &bytes)
{
    OutputRecord record;
    // Two hashes and "en" make 66 bytes: 66 / 32 gives 2 hashes, and the rest from byte 64 is the
    // language.
    const int count = bytes.size() / kSha256Size;
    for (int i = 0; i < count; ++i)
        record.hashes.append(bytes.mid(i * kSha256Size, kSha256Size));
    record.language = QString::fromLatin1(bytes.mid(count * kSha256Size));
    return record;
}

OutputRecord outputRecord(const QString &path, const service::TranslationMemory *memory)
{
    // A null memory gives an empty record, so callers need no check of their own.
    return memory ? OutputRecord::decoded(memory->outputHash(path)) : OutputRecord();
}

QString languageName(const QString &path, const QString &language)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    return info.dir().filePath(
        base + QLatin1Char('.') + language + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
}

bool isNumberedName(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    // " (N)" at the end of the name before its suffix, N being digits.
    const int open = base.lastIndexOf(QLatin1String(" ("));
    // Four characters are the least that hold a digit: " (2)" passes, " ()" has only three.
    if (open < 0 || !base.endsWith(QLatin1Char(')')) || base.size() - open < 4)
        return false;
    for (int i = open + 2; i < base.size() - 1; ++i) {
        if (base.at(i) < QLatin1Char('0') || base.at(i) > QLatin1Char('9'))
            return false;
    }
    return true;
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

bool isReplaceable(const QString &path, const service::TranslationMemory *memory)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so isSymLink() is asked too;
    // otherwise such a link would count as a free name.
    if (!info.exists() && !info.isSymLink())
        return true;
    // Only a plain file can be what the tool wrote: a link or a folder is somebody else's.
    if (!memory || info.isSymLink() || !info.isFile())
        return false;
    const QList<QByteArray> hashes = outputRecord(path, memory).hashes;
    // A file that cannot be read hashes to an empty array, which equals none of the 32-byte
    // hashes, so it is kept.
    return !hashes.isEmpty() && hashes.contains(fileSha256(path));
}

OutputChoice chooseOutput(const QString &wanted, const OutputPolicy &policy)
{
    OutputChoice choice;
    QString path = wanted;
    if (QFileInfo(path).isSymLink()) {
        choice.path = path;
        return choice;
    }
    // The tool's copy in another language stays; this language's goes beside it, under its own name.
    if (!policy.language.isEmpty() && QFileInfo::exists(path)) {
        const QString standing = outputRecord(path, policy.memory).language;
        if (!standing.isEmpty() && standing != policy.language)
            path = languageName(path, policy.language);
    }
    // Another document of the run is saved under that name: this copy is numbered beside it.
    const bool taken = path != wanted && (policy.inputs.contains(path) || policy.planned.contains(path));
    if (!taken && (policy.overwrite || isReplaceable(path, policy.memory) || QFileInfo(path).isSymLink())) {
        choice.path = path;
        return choice;
    }
    // When the name belongs to another document of the run, no file is reported as kept.
    choice.kept = taken ? QString() : path;
    // Ends at the first name that is free or holds an unchanged copy of the tool's: if " (2)" is
    // such a copy, it is replaced and no " (3)" appears.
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

bool recordOutput(const QString &path, const QByteArray &sha256, const OutputPolicy &policy)
{
    // decoded() splits the blob by hash size, so a hash of another length would shift everything
    // after it.
    if (!policy.memory || sha256.size() != kSha256Size)
        return false;
    OutputRecord record;
    record.hashes.append(sha256);
    // Read before the new record replaces it. Only the latest earlier hash is carried over: after
    // A and B the record holds B, A; after C it holds C, B.
    const QList<QByteArray> earlier = outputRecord(path, policy.memory).hashes;
    if (!earlier.isEmpty() && earlier.first() != sha256)
        record.hashes.append(earlier.first());
    record.language = policy.language;
    return policy.memory->recordOutput(path, record.encoded());
}

QStringList keptOutputs(const QStringList &outputs, const OutputPolicy &policy)
{
    QStringList kept;
    // chooseOutput() never sets kept under overwrite, so the files need not be looked at.
    if (policy.overwrite)
        return kept;
    for (const QString &path : outputs) {
        const OutputChoice choice = chooseOutput(path, policy);
        if (!choice.kept.isEmpty())
            kept.append(choice.kept);
    }
    return kept;
}

} // namespace engine
