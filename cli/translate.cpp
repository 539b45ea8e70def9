/*
 * Runs the documents' job to its end, prints the summary, writes the report and chooses the exit
 * status. The order matters: the tables and the report come before the first return, so a stopped
 * or interrupted run has them too. Causes are then tested from the widest to the narrowest: a stop
 * error, an interrupt, a document not saved.
 */
#include "cli/translate.h"

#include "cli/context.h"
#include "cli/documentrun.h"
#include "cli/interrupt.h"
#include "cli/options.h"
#include "cli/summary.h"
#include "engine/report/report.h"

namespace cli {

int translateDocuments(DocumentRun &documentRun)
{
    const Options &options = documentRun.context.options;
    const Output &output = documentRun.context.output;
    engine::FastRun &run = documentRun.run;
    ReportContext &reportContext = documentRun.reportContext;
    // Stands before the job starts, so that an interrupt while it runs reaches run.stop(); it is
    // asked again further down, so it must outlive the job.
    const InterruptWatch interrupt([&run] { run.stop(); });
    const double seconds = documentRun.runJob(true);

    // Taken once, after the job, so that the tables, the report and the status all speak of the
    // same results.
    const QList<engine::DocumentReport> reports = run.reports();
    for (const QString &line : summaryTable(reports, seconds))
        output.out(line);
    for (const QString &line : coverageLines(reports))
        output.out(line);
    output.out(QString());
    for (const QString &line : runLines(reports, options.price, run.sent(), run.charactersUnkept()))
        output.out(line);
    for (const QString &line : memoryLines(reports, options.run.job.memoryOnly))
        output.out(line);

    // A stop error outranks an interrupt, both in the report's code here and in the returns below:
    // with both present, the status is MemoryFailed or AccountStopped, not Interrupted.
    const service::TranslateError stop = run.stopError();
    const bool memoryStop = stop.kind == service::TranslateError::Kind::Memory;
    reportContext.elapsedSeconds = seconds;
    if (!stop.ok()) {
        reportContext.stopCode
            = engine::reasonCode(memoryStop ? engine::Reason::MemoryFailed : engine::Reason::AccountStopped);
        reportContext.serviceCode = stop.serviceCode;
    } else if (interrupt.interrupted()) {
        reportContext.stopCode = engine::reasonCode(engine::Reason::Interrupted);
    }
    documentRun.writeReport(reports);
    if (memoryStop) {
        output.err(prefix()
            + QStringLiteral("stopped: the cache could not store translations the service was paid for")
            + (stop.detail.isEmpty() ? QString() : QStringLiteral(" (") + stop.detail + QLatin1Char(')'))
            + QStringLiteral("; free some disk space or use a writable --cache, then run the same command"));
        return MemoryFailed;
    }
    if (!stop.ok()) {
        output.err(prefix() + QStringLiteral("stopped (%1): ").arg(stop.serviceCode)
            + QStringLiteral("the service refuses the requests of this run; its list of error codes says why")
            + (run.hasCache() ? QStringLiteral("; the translations received are in the cache, so the same "
                                               "command sends only the rest")
                              : QString()));
        return AccountStopped;
    }
    if (interrupt.interrupted()) {
        output.err(prefix() + QStringLiteral("interrupted: the documents in progress were not saved")
            + (run.hasCache() ? QStringLiteral("; the translations received are in the cache, so the same "
                                               "command sends only the rest")
                              : QString()));
        return Interrupted;
    }
    // One document with another result than Saved is enough to fail the run.
    for (const engine::DocumentReport &report : reports) {
        if (report.result != engine::DocumentReport::Result::Saved)
            return DocumentFailed;
    }
    return documentRun.ended(Translated);
}

} // namespace cli
