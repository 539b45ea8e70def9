/*
 * Runs the job as a plan without progress, writes the report, then prints the priced table and the
 * kept lines to the normal output. It expects a DocumentRun whose prepare() has succeeded.
 */
#include "cli/dryrun.h"

#include "cli/context.h"
#include "cli/documentrun.h"
#include "cli/options.h"
#include "cli/summary.h"

namespace cli {

int planDocuments(DocumentRun &documentRun)
{
    const Options &options = documentRun.context.options;
    const engine::JobOptions &job = options.run.job;
    engine::FastRun &run = documentRun.run;
    // Set before writeReport(), which passes reportContext into the report.
    documentRun.reportContext.elapsedSeconds = documentRun.runJob(false);
    documentRun.writeReport(run.reports());
    PlanRate rate;
    rate.tierName = options.tier;
    rate.paceSet = options.paceSet;
    rate.qps = job.qps;
    rate.maxChars = job.maxChars;
    rate.layouts = job.layouts.size();
    rate.pricePerMillion = options.price;
    for (const QString &line : planTable(run.reports(), rate))
        documentRun.context.output.out(line);
    for (const QString &line : keptLines(run.reports()))
        documentRun.context.output.out(line);
    // Checked after printing, so the plan is shown even when a document could not be planned. One
    // such document is enough for DocumentFailed.
    for (const engine::DocumentReport &report : run.reports()) {
        if (report.result != engine::DocumentReport::Result::Planned)
            return DocumentFailed;
    }
    return documentRun.ended(Translated);
}

} // namespace cli
