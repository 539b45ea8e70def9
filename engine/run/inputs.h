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
};

// A name as the system holds it, in bytes: what is well-formed UTF-8 as it reads, each other byte
// as \xHH, so that a name that cannot be decoded can still be shown and told apart.
QString escapedName(const QByteArray &bytes);

// The entries of folder that end in .docx but whose names are not well-formed UTF-8: the program
// names files in Unicode and cannot open them. Their paths as escapedName() shows them, in byte order.
QStringList undecodableDocuments(const QString &folder);

// A folder's documents in name order: its .docx files, presentations (.pptx, .ppsx, .potx) and
// workbooks (.xlsx, .xltx; not its
// subfolders'), without Word's "~$" lock files and earlier "translated-" outputs.
QStringList folderDocuments(const QString &folder);

// A folder's Office files that are not read (.docm, .dotx, .dotm, .pptm, .xlsm), in name order, without lock
// files: what folderDocuments() passes over and the front ends name.
QStringList otherWordFiles(const QString &folder);

// Documents that share a file name: their outputs, translated-<name>, would overwrite each other.
InputError findSameNames(const QStringList &documents);

// What expanding the paths passed over, for the front ends to name.
struct InputNotes
{
    QStringList duplicates; // documents named more than once (by any spelling): taken once
    QStringList otherWordFiles; // a folder's Office files not read (.docm, .dotx, .dotm, .pptm, .xlsm)
    QStringList undecodable; // a folder's .docx files whose names are not UTF-8 (undecodableDocuments())
};

// What a list of paths stands for, with nothing refused: files as given, folders as folderDocuments().
// The one place a list of paths is read, for both front ends.
struct InputListing
{
    QStringList documents;
    QStringList emptyFolders; // folders without a document
    QStringList missing; // paths that do not exist
    QStringList undecodable; // the folders' undecodableDocuments(), left out of documents
    QStringList otherWordFiles; // the folders' Word files that are not .docx (.docm, .dotx, .dotm)
    InputError error; // the first missing path or empty folder, in the order given
};
InputListing listInputs(const QStringList &paths);

// The documents named by paths: a file as given, a folder as folderDocuments(). Refuses a path that
// does not exist, a folder that holds no document, and two documents of one file name.
// The second form takes a document named twice once and gives notes (may be null) what was
// passed over.
InputError expandInputs(const QStringList &paths, QStringList *documents);
InputError expandInputs(const QStringList &paths, QStringList *documents, InputNotes *notes);

} // namespace engine
