#pragma once

// Where the jobs save their translated copies: the one owner of the copies' file names and of the
// check that the output folder can take them.

#include "engine/placement/layouts.h"

#include <QList>
#include <QString>

namespace engine {

// What every translated copy's file name starts with: "translated-".
QString outputPrefix();

// outputPrefix() followed by the input's file name.
QString outputName(const QString &inputPath);

// Whether a file name is one of the translated copies (so that a folder's listing leaves it out).
bool isOutputName(const QString &fileName);

// The file name of the copy of inputPath in layout: outputName() when the run writes one layout
// (several false), else with the layout's name before the extension, so that the copies of one run
// stand side by side: "translated-report.side-by-side.docx".
QString layoutOutputName(const QString &inputPath, Layout layout, bool several);

// Where a run's copies go: the folder (empty: the working directory) and the layouts it saves.
struct OutputOptions
{
    QString folder;
    QList<Layout> layouts;
};

// The full path of the copy of inputPath in layout, cleaned: layoutOutputName() in options.folder,
// with the layout's name in it when options holds more than one layout. The one place a copy's path
// is built; a numbered copy beside it is numberedName()'s (engine/outputs/outputclaim.h).
QString outputPath(const QString &inputPath, Layout layout, const OutputOptions &options);

// Whether a new file can be created in dir, found by creating and removing one: permission bits
// alone do not tell (root ignores them, a read-only mount or a pseudo file system refuses anyway).
bool canCreateFilesIn(const QString &dir);

struct OutputFolderError
{
    enum class Kind {
        None,
        CannotCreate, // the folder is missing and cannot be made
        NotWritable, // the folder exists, but no file can be created in it
    };
    Kind kind = Kind::None;
    QString folder;

    bool ok() const { return kind == Kind::None; }
};

// Makes the folder the fast job saves into (empty: the working directory), with its parents, and
// checks that files can be created in it, before anything is sent.
OutputFolderError prepareOutputFolder(const QString &folder);

} // namespace engine
