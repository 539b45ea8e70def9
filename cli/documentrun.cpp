/*
 * Takes the fast job from the named paths to its end and its report. prepare() has to return
 * Translated before runJob() starts the job; then the caller calls writeReport() and last ended(),
 * which relies on the reportFailed flag that writeReport() sets. The steps share one FastRun, so
 * the credential check, the cache and the job all act on the same object, and reportContext
 * gathers what the report needs along the way.
 */
#include "cli/documentrun.h"

#include "cli/context.h"
#include "cli/credentials.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/words.h"
#include "engine/outputs/outputnames.h"
#include "engine/run/inputs.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>

namespace cli {

// The Context is kept by reference and must outlive this object. The report fields filled here are
// the ones known before the job runs.
DocumentRun::DocumentRun(const Context &context)
    : context(context)
    , run(context.options.run, context.clock)
{
    reportContext.dryRun = context.options.run.job.dryRun;
    reportContext.pricePerMillion = context.options.price;
}

int DocumentRun::prepare()
{
    const Options &options = context.options;
    const Output &output = context.output;
    engine::InputNotes notes;
    const engine::InputError inputError = engine::expandInputs(options.paths, &documents, &notes);
    // Printed before the input error is looked at, so the skipped names show even when the run
    // ends there.
    for (const QString &path : qAsConst(notes.undecodable))
        output.err(prefix()
            + QStringLiteral("skipped, its name is not valid UTF-8 (rename it to translate it): ") + path);
    if (!inputError.ok())
        return usageError(output, inputErrorWords(inputError));
    for (const QString &duplicate : qAsConst(notes.duplicates))
        output.err(prefix() + QStringLiteral("named more than once, translated once: ") + duplicate);
    QStringList names;
    QStringList macroDecks;
    QStringList macroBooks;
    // The conditional selects one of three lists and appends the bare file name to it. Case is
    // ignored: "A.PPTM" goes to macroDecks, "b.xlsm" to macroBooks, and everything else to names.
    for (const QString &path : qAsConst(notes.otherWordFiles))
        (path.endsWith(QLatin1String(".pptm"), Qt::CaseInsensitive)          ? macroDecks
                : path.endsWith(QLatin1String(".xlsm"), Qt::CaseInsensitive) ? macroBooks
                                                                             : names)
            .append(QFileInfo(path).fileName());
    if (!names.isEmpty())
        output.err(prefix() + QStringLiteral("skipped, not .docx (save them as .docx to translate them): ")
            + names.join(QStringLiteral(", ")));
    if (!macroDecks.isEmpty())
        output.err(prefix()
            + QStringLiteral("skipped, presentations with macros (save them as .pptx to translate them): ")
            + macroDecks.join(QStringLiteral(", ")));
    if (!macroBooks.isEmpty())
        output.err(prefix()
            + QStringLiteral("skipped, workbooks with macros (save them as .xlsx to translate them): ")
            + macroBooks.join(QStringLiteral(", ")));
    const engine::JobOptions &job = options.run.job;
    // A dry run saves no document, so it neither needs the output folder nor fails over it.
    if (!job.dryRun) {
        const engine::OutputFolderError folderError = engine::prepareOutputFolder(job.outputDir);
        if (!folderError.ok())
            return usageError(output, folderErrorWords(folderError));
    }

    // The credentials first: a run that cannot send must not open the cache or read a document. A
    // run from the memory alone sends nothing and needs none.
    if (!job.dryRun && !job.memoryOnly) {
        const int status = credentials(output, run);
        if (status != Translated) {
            // The code is the same for missing variables, a rejection and an unreachable service;
            // the exit status tells them apart.
            reportContext.stopCode = QStringLiteral("credentials-refused");
            // No document has been opened yet, so the list is empty, but a script still finds a
            // report that says why the run stopped.
            writeReport({});
            return ended(status);
        }
    }
    const bool cacheRefused = !run.openCache();
    const QString cacheWhy = cacheErrorWords(run.cacheError());
    // Fatal only for a run from the memory alone, which has no other source of translations.
    // Otherwise the refusal is just a message and prepare() still returns Translated.
    if (cacheRefused && job.memoryOnly) {
        output.err(prefix()
            + QStringLiteral("the cache cannot be used (%1), and --memory-only needs it").arg(cacheWhy));
        return DocumentFailed;
    }
    if (cacheRefused)
        output.err(prefix()
            + QStringLiteral("the cache cannot be used (%1); the job goes on without the cache")
                  .arg(cacheWhy));

    return Translated;
}

void DocumentRun::writeReport(const QList<engine::DocumentReport> &reports)
{
    const Options &options = context.options;
    const Output &output = context.output;
    QString error;
    // Read from the run at the time of writing, so the report has the current totals, also for a
    // run that ended at the credential check.
    reportContext.sent = run.sent();
    reportContext.charactersUnkept = run.charactersUnkept();
    // Without a report path the && stops before writing, and reportFailed stays false.
    if (!options.reportPath.isEmpty()
        && !writeJsonReport(options.reportPath, jsonReport(reports, reportContext), &error)) {
        output.err(prefix() + error);
        reportFailed = true;
    }
}

int DocumentRun::ended(int status) const
{
    // Only success is replaced: CredentialsRejected stays CredentialsRejected even if the report
    // could not be written.
    return status == Translated && reportFailed ? int(DocumentFailed) : status;
}

double DocumentRun::runJob(bool showProgress)
{
    const Output &output = context.output;
    const bool terminal = isTerminal(output.errFd);
    // When the error stream is not a terminal, the display gets -1 for the descriptor and 0 for
    // the width.
    ProgressDisplay display(
        terminal ? output.errFd : -1, terminal ? terminalWidth(output.errFd) : 0, output.err);
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    // Without showProgress neither signal is connected, so the display gets no updates or
    // messages. The lambdas refer to locals of this function; loop as their context object ends
    // the connections on return.
    if (showProgress) {
        QObject::connect(&run, &engine::FastRun::progress, &loop,
            [&](const engine::Progress &progress) { display.update(progress, clock.elapsed()); });
        QObject::connect(
            &run, &engine::FastRun::documentFinished, &loop, [&](const engine::DocumentReport &report) {
                const QString name = QFileInfo(report.input).fileName();
                if (report.result == engine::DocumentReport::Result::Saved) {
                    // One line per layout: the file saved, or why that layout was not.
                    for (const engine::DocumentReport::LayoutOutput &output : report.outputs) {
                        // A document can count as Saved while one of its layouts was not written,
                        // which an empty path marks. The QString around each branch gives the
                        // conditional a single type, even if string concatenation yields builder
                        // types.
                        const QString line = output.path.isEmpty()
                            ? QString(name + QStringLiteral(" (") + engine::layoutName(output.layout)
                                + QStringLiteral("): ") + layoutFailureWords(output))
                            : QString(QStringLiteral("saved: ") + output.path);
                        display.message(line, clock.elapsed());
                    }
                } else if (report.result != engine::DocumentReport::Result::NotStarted) {
                    // Documents that were not started get no line, so a run that stops early does
                    // not print one for each document it never reached.
                    display.message(name + QStringLiteral(": ") + resultWords(report), clock.elapsed());
                }
            });
    }
    // Connected before start() so that the end of the job finds the loop's quit in place.
    QObject::connect(&run, &engine::FastRun::finished, &loop, &QEventLoop::quit);
    run.start(documents);
    loop.exec();
    display.finish();
    // Milliseconds to seconds, so 2500 becomes 2.5.
    return clock.elapsed() / 1000.0;
}

} // namespace cli
