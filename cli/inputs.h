#pragma once

#include <QString>
#include <QStringList>

namespace cli {

// The documents named by the command line's PATHs: a file as given, a folder as its .docx files in
// name order (not its subfolders), without Word's "~$" lock files and earlier "translated-" outputs.
// Returns false with *error set when a PATH does not exist, a folder holds no document, or two
// documents share a file name: their outputs, translated-<name>, would overwrite each other.
bool expandInputs(const QStringList &paths, QStringList *documents, QString *error);

} // namespace cli
