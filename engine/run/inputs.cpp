/*
 * Turns the paths a user names into the list of documents to translate. Listing comes first and
 * refuses nothing: it sorts each path into documents, missing paths or empty folders, and
 * remembers the first error. Expansion then builds on that listing, returns its error if there is
 * one, drops repeated files by canonical path, and last looks for clashing file names. Nothing is
 * kept between calls, and the file system is read afresh each time.
 */
#include "engine/run/inputs.h"

#include "engine/outputs/outputnames.h"
#include "ooxml/presentationml/deck.h"
#include "ooxml/spreadsheetml/workbook.h"
#include "ooxml/utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <dirent.h>
#endif

namespace engine {

namespace {

    // The file names that a folder stands for.
    QStringList documentPatterns()
    {
        return QStringList { QStringLiteral("*.docx") } + ooxml::pml::presentationPatterns()
            + ooxml::sml::workbookPatterns();
    }

} // namespace

QString escapedName(const QByteArray &bytes)
{
    // Read as unsigned, since a plain char may be signed and a byte such as 0xE9 would then not
    // print as two hex digits.
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto size = static_cast<std::size_t>(bytes.size());
    QString name;
    std::size_t i = 0;
    while (i < size) {
        const std::size_t length = ooxml::utf8SequenceLength(data + i, size - i);
        // A backslash is escaped too, so that "\xE9" in a name cannot pass for an escaped byte.
        if (length == 0 || data[i] == '\\') {
            // Padded to two digits: byte 0xE9 gives \xE9, a backslash gives \x5C.
            name += QStringLiteral("\\x")
                + QString::number(data[i], 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++i;
            continue;
        }
        name += QString::fromUtf8(bytes.constData() + i, static_cast<int>(length));
        i += length;
    }
    return name;
}

QStringList undecodableDocuments(const QString &folder)
{
    QStringList found;
#ifdef Q_OS_UNIX
    // The folder is read through the system's own calls because QDir hands out names already
    // decoded, and the original bytes are what is tested here.
    const QByteArray folderBytes = QFile::encodeName(folder);
    DIR *dir = opendir(folderBytes.constData());
    if (!dir)
        return found;
    QList<QByteArray> names;
    while (const dirent *entry = readdir(dir)) {
        // Latin-1 maps every byte to one character, so this conversion cannot fail on a malformed
        // name.
        const QByteArray name(entry->d_name);
        // The suffix is ASCII, so a name's last bytes tell it whatever comes before.
        if (!QDir::match(documentPatterns(), QString::fromLatin1(name))
            || ooxml::isValidUtf8(name.constData(), static_cast<std::size_t>(name.size())))
            continue;
        names.append(name);
    }
    closedir(dir);
    // readdir() promises no order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QByteArray &name : qAsConst(names))
        found.append(prefix + escapedName(name));
#else
    Q_UNUSED(folder)
#endif
    return found;
}

QStringList folderDocuments(const QString &folder)
{
    const QDir dir(folder);
    // An unreadable file is left out, so a folder holding nothing else counts as having no
    // documents.
    const QStringList names
        = dir.entryList(documentPatterns(), QDir::Files | QDir::Readable | QDir::Hidden, QDir::Name);
    QStringList documents;
    for (const QString &name : names) {
        if (!name.startsWith(QLatin1String("~$")) && !isOutputName(name))
            documents.append(dir.filePath(name));
    }
    return documents;
}

// Stops at the first clash: for a/x.docx then b/x.docx, path is b/x.docx and other is a/x.docx.
InputError findSameNames(const QStringList &documents)
{
    QHash<QString, QString> byName;
    for (const QString &document : documents) {
        const QString name = QFileInfo(document).fileName();
        const auto seen = byName.constFind(name);
        if (seen != byName.constEnd())
            return { InputError::Kind::SameName, document, seen.value() };
        byName.insert(name, document);
    }
    return {};
}

QStringList otherWordFiles(const QString &folder)
{
    const QDir dir(folder);
    QStringList files;
    for (const QString &name :
        dir.entryList({ QStringLiteral("*.docm"), QStringLiteral("*.dotx"), QStringLiteral("*.dotm"),
                          QStringLiteral("*.pptm"), QStringLiteral("*.xlsm") },
            QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!name.startsWith(QLatin1String("~$")))
            files.append(dir.filePath(name));
    }
    return files;
}

InputListing listInputs(const QStringList &paths)
{
    InputListing listing;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.exists()) {
            listing.missing.append(path);
            if (listing.error.ok())
                listing.error = { InputError::Kind::Missing, path, {} };
        } else if (!info.isDir()) {
            // A file named outright is taken whatever its suffix or name; the filters apply to
            // folders alone.
            listing.documents.append(path);
        } else {
            const QStringList found = folderDocuments(path);
            listing.undecodable += undecodableDocuments(path);
            listing.otherWordFiles += otherWordFiles(path);
            // Undecodable names and unread Office files do not count, so a folder with only those
            // is still an error.
            if (found.isEmpty()) {
                listing.emptyFolders.append(path);
                if (listing.error.ok())
                    listing.error = { InputError::Kind::NoDocuments, path, {} };
            }
            listing.documents += found;
        }
    }
    return listing;
}

InputError expandInputs(const QStringList &paths, QStringList *documents)
{
    return expandInputs(paths, documents, nullptr);
}

InputError expandInputs(const QStringList &paths, QStringList *documents, InputNotes *notes)
{
    const InputListing listing = listInputs(paths);
    // Cleared after the listing is made and before any error return, so a missing path or empty
    // folder leaves the caller an empty list.
    documents->clear();
    if (notes) {
        // Filled in before the error return, so the notes can help explain a refusal.
        notes->undecodable = listing.undecodable;
        notes->otherWordFiles = listing.otherWordFiles;
    }
    if (!listing.error.ok())
        return listing.error;
    QSet<QString> seen; // canonical paths
    for (const QString &document : listing.documents) {
        // The canonical path resolves links and "..", so a.docx and ./a.docx are one file; the
        // first spelling is the one kept.
        const QString canonical = QFileInfo(document).canonicalFilePath();
        if (seen.contains(canonical)) {
            if (notes && !notes->duplicates.contains(document))
                notes->duplicates.append(document);
            continue;
        }
        seen.insert(canonical);
        documents->append(document);
    }
    // Checked after repeats are dropped, or a file named twice would clash with itself. On a clash
    // the list stays filled.
    return findSameNames(*documents);
}

} // namespace engine
