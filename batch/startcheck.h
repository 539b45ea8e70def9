#pragma once

// What the batch window's Start checks before anything is sent, as a value the words and the tests
// read without the window.

#include "engine/outputs/outputnames.h"
#include "engine/run/fastrun.h"
#include "engine/run/inputs.h"

#include <QString>
#include <QStringList>

namespace batch {

// Why a run of the window cannot start, found before anything is sent; None when it can.
struct StartCheck
{
    enum class Problem {
        None,
        AllSaved, // every listed document is saved under the settings as they stand
        NoDocuments, // the list is empty
        NoKinds, // no kind of text is ticked
        NoAppid,
        NoSecretKey,
        SameNames, // two documents would be saved under one name (same says which)
        NoFolder, // no output folder chosen: the engine would take the working directory
        Folder, // the output folder cannot be made or written (folder says why)
    };
    Problem problem = Problem::None;
    engine::InputError same;
    engine::OutputFolderError folder;
    bool ok() const { return problem == Problem::None; }
};

// The checks of the window's Start, in the order it makes them: listed is the whole list, toRun the
// rows not saved under options as they stand, appid and secretKey as typed (trimmed), folder the
// output folder chosen. Makes the output folder when it is missing, as the run would.
StartCheck checkStart(const QStringList &listed, const QStringList &toRun,
    const engine::FastRunOptions &options, const QString &appid, const QString &secretKey,
    const QString &folder);

} // namespace batch
