#pragma once

// Reading a package file whole, with the checks every reader of a package makes first. Internal to
// ooxml/.

#include "ooxml/errors.h"

#include <QByteArray>
#include <QString>

namespace ooxml {

// The bytes of the file at path, and its canonical path into *canonicalPath. Null with *error set
// when it is missing, a folder, not a regular file, unreadable, larger than an entry may be, empty,
// or an encrypted or legacy compound file instead of a package.
QByteArray readPackageFile(const QString &path, QString *canonicalPath, Error *error);

} // namespace ooxml
