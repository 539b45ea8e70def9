#pragma once

// Where the jobs save their translated copies.

#include <QString>

namespace engine {

// "translated-" followed by the input's file name.
QString outputName(const QString &inputPath);

// Whether a new file can be created in dir, found by creating and removing one: permission bits
// alone do not tell (root ignores them, a read-only mount or a pseudo file system refuses anyway).
bool canCreateFilesIn(const QString &dir);

} // namespace engine
