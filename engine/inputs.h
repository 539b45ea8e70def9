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

// What expanding the paths passed over, for the front ends to name.
struct InputNotes
{
    QStringList duplicates; // documents named more than once (by any spelling): taken once
    QStringList otherWordFiles; // a folder's Word files that are not .docx (.docm, .dotx, .dotm)
};

// The documents named by paths: a file as given, a folder as folderDocuments(); a document named
// twice is taken once. Refuses a path that does not exist, a folder that holds no document, and two
// documents of one file name. notes (may be null) gets what was passed over.
InputError expandInputs(const QStringList &paths, QStringList *documents);
InputError expandInputs(const QStringList &paths, QStringList *documents, InputNotes *notes);

} // namespace engine
