/*
 * Turns the paths of the command line into a flat list of documents in two passes. The first
 * checks and expands each path in the order given; the second looks for file names that occur
 * twice. The first problem ends the work, and the list may then be partly filled, so a caller uses
 * it only after true.
 */
#include "cli/inputs.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace cli {

bool expandInputs(const QStringList &paths, QStringList *documents, QString *error)
{
    documents->clear();
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.exists()) {
            *error = QStringLiteral("no such file or folder: ") + path;
            return false;
        }
        if (!info.isDir()) {
            // A file named directly is taken as it is, even with a name the folder search below
            // would leave out.
            documents->append(path);
            continue;
        }
        const QDir folder(path);
        const QStringList names = folder.entryList(
            { QStringLiteral("*.docx") }, QDir::Files | QDir::Readable | QDir::Hidden, QDir::Name);
        int found = 0;
        for (const QString &name : names) {
            if (name.startsWith(QLatin1String("~$")) || name.startsWith(QLatin1String("translated-")))
                continue;
            documents->append(folder.filePath(name));
            ++found;
        }
        // Counts the names kept, not those found: a folder with nothing but translated-* copies is
        // an error too.
        if (found == 0) {
            *error = QStringLiteral("no .docx document in folder: ") + path;
            return false;
        }
    }

    QHash<QString, QString> byName;
    for (const QString &document : qAsConst(*documents)) {
        const QString name = QFileInfo(document).fileName();
        const auto seen = byName.constFind(name);
        if (seen != byName.constEnd()) {
            *error = QStringLiteral("two documents are named ") + name + QStringLiteral(" (") + seen.value()
                + QStringLiteral(" and ") + document + QStringLiteral("): both would be saved as translated-")
                + name + QStringLiteral("; translate them in separate runs or with separate --output-dir");
            return false;
        }
        byName.insert(name, document);
    }
    return true;
}

} // namespace cli
