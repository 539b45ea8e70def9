#pragma once

// The documents a list of paths stands for, as both front ends of the fast job read them.

#include <QString>
#include <QStringList>

namespace engine {

struct InputError
{
    enum class Kind {
        None,
        Missing, // path does not exist
        NoDocuments, // path is a folder without a document
        SameName, // path and other are two documents of one file name
    };
    Kind kind = Kind::None;
    QString path;
    QString other;

    bool ok() const { return kind == Kind::None; }
    // One line for the command line, in English.
    QString message() const;
    // The same in Chinese, for the batch window.
    QString label() const;
};

// A folder's documents in name order: its .docx files (not its subfolders'), without Word's "~$"
// lock files and earlier "translated-" outputs.
QStringList folderDocuments(const QString &folder);

// Documents that share a file name: their outputs, translated-<name>, would overwrite each other.
InputError findSameNames(const QStringList &documents);

// The documents named by paths: a file as given, a folder as folderDocuments(). Refuses a path that
// does not exist, a folder that holds no document, and two documents of one file name.
InputError expandInputs(const QStringList &paths, QStringList *documents);

} // namespace engine
