#pragma once

// key1.txt in the working directory: the APPID both windows start from, kept by the desktop window.

#include <QString>
#include <QStringList>
#include <optional>

namespace secrets {

// "key1.txt", relative to the working directory.
const QString &keyFileName();

// The file's lines without terminators (LF, CR LF or CR; one at the very end starts no further
// line); nothing when there is no such file, it cannot be read whole, or it is not text in the
// locale's encoding.
std::optional<QStringList> readKeyFile();

} // namespace secrets
