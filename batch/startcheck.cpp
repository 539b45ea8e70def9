/*
 * Stops at the first check that fails, so the output folder is prepared only once every other
 * check has passed.
 */
#include "batch/startcheck.h"

namespace batch {

StartCheck checkStart(const QStringList &listed, const QStringList &toRun,
    const engine::FastRunOptions &options, const QString &appid, const QString &secretKey,
    const QString &folder)
{
    using Problem = StartCheck::Problem;
    StartCheck check;
    // Nothing to run has two causes, told apart by the whole list: three listed and none to run
    // gives AllSaved, none listed gives NoDocuments.
    if (toRun.isEmpty())
        check.problem = listed.isEmpty() ? Problem::NoDocuments : Problem::AllSaved;
    else if (options.job.parts.isEmpty())
        check.problem = Problem::NoKinds;
    else if (appid.isEmpty())
        check.problem = Problem::NoAppid;
    else if (secretKey.isEmpty())
        check.problem = Problem::NoSecretKey;
    else if (!(check.same = engine::findSameNames(toRun)).ok())
        check.problem = Problem::SameNames;
    // An empty field would mean the working directory to the engine; the window asks for a folder.
    else if (folder.isEmpty())
        check.problem = Problem::NoFolder;
    else if (!(check.folder = engine::prepareOutputFolder(folder)).ok())
        check.problem = Problem::Folder;
    return check;
}

} // namespace batch
