#include "ooxml/wordml/packagefile.h"

#include "ooxml/opc/package.h"

#include <QFile>
#include <QFileInfo>

namespace ooxml {

namespace {

    // An encrypted document is not a zip at all but an OLE compound file holding the encrypted package.
    const QByteArray kCompoundFileMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

    bool isEncryptedPackage(const QByteArray &bytes)
    {
        // The compound file's directory names its streams in UTF-16LE.
        static const QByteArray name = [] {
            QByteArray n;
            for (char c : QByteArrayLiteral("EncryptedPackage")) {
                n.append(c);
                n.append('\0');
            }
            return n;
        }();
        return bytes.contains(name);
    }

} // namespace

QByteArray readPackageFile(const QString &path, QString *canonicalPath, Error *error)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        *error = Error::Kind::FileMissing;
        return {};
    }
    if (info.isDir()) {
        *error = Error::Kind::IsFolder;
        return {};
    }
    // A device or a pipe could be read forever (/dev/zero) or block.
    if (!info.isFile()) {
        *error = Error::Kind::NotRegularFile;
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = Error::Kind::Unreadable;
        return {};
    }
    if (file.size() > static_cast<qint64>(kMaxEntrySize)) {
        *error = Error::Kind::FileTooLarge;
        return {};
    }

    *canonicalPath = info.canonicalFilePath();
    // The size as it was checked: a file that grows meanwhile is read as it was.
    const QByteArray bytes = file.read(file.size());
    if (file.error() != QFileDevice::NoError) {
        *error = Error::Kind::Unreadable;
        return {};
    }
    if (bytes.isEmpty()) {
        *error = Error::Kind::EmptyFile;
        return {};
    }
    if (bytes.startsWith(kCompoundFileMagic)) {
        *error = isEncryptedPackage(bytes) ? Error::Kind::Encrypted : Error::Kind::LegacyDoc;
        return {};
    }
    return bytes;
}

} // namespace ooxml
