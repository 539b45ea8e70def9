#pragma once

// The fast job over the documents the PATHs name, as translating them (translate.cpp) and planning
// them (dryrun.cpp) share it: the documents, the job, its credentials and cache, and the report for
// scripts.

#include "cli/jsonreport.h"
#include "engine/run/fastrun.h"

#include <QList>
#include <QStringList>

namespace cli {

struct Context;

struct DocumentRun
{
    explicit DocumentRun(const Context &context);

    // Reads the PATHs into documents and makes the output folder, then checks the credentials (unless
    // the run sends nothing) and opens the cache, each with its message. Returns Translated when the
    // job can start, else the exit status the command ends with.
    int prepare();

    // The report for scripts, written whatever the end: what the service received is in it. One
    // that cannot be written fails the run (see ended()).
    void writeReport(const QList<engine::DocumentReport> &reports);

    // status, or DocumentFailed in place of Translated when the report could not be written.
    int ended(int status) const;

    // Runs the job to its end on a local event loop, showing its progress. Returns the seconds it took.
    double runJob(bool showProgress);

    const Context &context;
    QStringList documents;
    engine::FastRun run;
    ReportContext reportContext;
    bool reportFailed = false;
};

} // namespace cli
