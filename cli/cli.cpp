#include "cli/cli.h"

#include "cli/classic.h"
#include "cli/context.h"
#include "cli/credentials.h"
#include "cli/exportreview.h"
#include "cli/help.h"
#include "cli/importreview.h"
#include "cli/interrupt.h"
#include "cli/jsonreport.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/summary.h"
#include "cli/tmx.h"
#include "cli/words.h"
#include "engine/classic/workthread.h"
#include "engine/outputs/outputnames.h"
#include "engine/report/report.h"
#include "engine/review/review.h"
#include "engine/review/reviewbounds.h"
#include "engine/review/tmx.h"
#include "engine/run/fastrun.h"
#include "engine/run/inputs.h"
#include "engine/run/job.h"
#include "ooxml/utf8.h"
#include "service/client.h"
#include "service/clock.h"
#include "service/languages.h"
#include "service/memory.h"
#include "service/tiers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

namespace {

using namespace cli;

// Runs the job to its end on a local event loop, showing its progress. Returns the seconds it took.
double runJob(engine::FastRun &job, const QStringList &documents, const Output &output, bool showProgress)
{
    const bool terminal = isTerminal(output.errFd);
    ProgressDisplay display(
        terminal ? output.errFd : -1, terminal ? terminalWidth(output.errFd) : 0, output.err);
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    if (showProgress) {
        QObject::connect(&job, &engine::FastRun::progress, &loop,
            [&](const engine::Progress &progress) { display.update(progress, clock.elapsed()); });
        QObject::connect(
            &job, &engine::FastRun::documentFinished, &loop, [&](const engine::DocumentReport &report) {
                const QString name = QFileInfo(report.input).fileName();
                if (report.result == engine::DocumentReport::Result::Saved) {
                    // One line per layout: the file saved, or why that layout was not.
                    for (const engine::DocumentReport::LayoutOutput &output : report.outputs) {
                        const QString line = output.path.isEmpty()
                            ? QString(name + QStringLiteral(" (") + engine::layoutName(output.layout)
                                + QStringLiteral("): ") + layoutFailureWords(output))
                            : QString(QStringLiteral("saved: ") + output.path);
                        display.message(line, clock.elapsed());
                    }
                } else if (report.result != engine::DocumentReport::Result::NotStarted) {
                    display.message(name + QStringLiteral(": ") + resultWords(report), clock.elapsed());
                }
            });
    }
    QObject::connect(&job, &engine::FastRun::finished, &loop, &QEventLoop::quit);
    job.start(documents);
    loop.exec();
    display.finish();
    return clock.elapsed() / 1000.0;
}

int runDocuments(const Options &options, const Output &output, service::Clock &clock)
{
    QStringList documents;
    engine::InputNotes notes;
    const engine::InputError inputError = engine::expandInputs(options.paths, &documents, &notes);
    for (const QString &path : qAsConst(notes.undecodable))
        output.err(prefix()
            + QStringLiteral("skipped, its name is not valid UTF-8 (rename it to translate it): ") + path);
    if (!inputError.ok())
        return usageError(output, inputError.message());
    for (const QString &duplicate : qAsConst(notes.duplicates))
        output.err(prefix() + QStringLiteral("named more than once, translated once: ") + duplicate);
    QStringList names;
    QStringList macroDecks;
    for (const QString &path : qAsConst(notes.otherWordFiles))
        (path.endsWith(QLatin1String(".pptm"), Qt::CaseInsensitive) ? macroDecks : names)
            .append(QFileInfo(path).fileName());
    if (!names.isEmpty())
        output.err(prefix() + QStringLiteral("skipped, not .docx (save them as .docx to translate them): ")
            + names.join(QStringLiteral(", ")));
    if (!macroDecks.isEmpty())
        output.err(prefix()
            + QStringLiteral("skipped, presentations with macros (save them as .pptx to translate them): ")
            + macroDecks.join(QStringLiteral(", ")));
    const engine::JobOptions &job = options.run.job;
    if (!job.dryRun) {
        const engine::OutputFolderError folderError = engine::prepareOutputFolder(job.outputDir);
        if (!folderError.ok())
            return usageError(output, folderError.message());
    }

    engine::FastRun run(options.run, clock);

    // The report for scripts, written whatever the end: what the service received is in it. One
    // that cannot be written fails the run.
    ReportContext context;
    context.dryRun = job.dryRun;
    context.pricePerMillion = options.price;
    bool reportFailed = false;
    const auto writeReport = [&](const QList<engine::DocumentReport> &reports) {
        QString error;
        context.sent = run.sent();
        context.charactersUnkept = run.charactersUnkept();
        if (!options.reportPath.isEmpty()
            && !writeJsonReport(options.reportPath, jsonReport(reports, context), &error)) {
            output.err(prefix() + error);
            reportFailed = true;
        }
    };
    const auto ended = [&reportFailed](int status) {
        return status == Translated && reportFailed ? int(DocumentFailed) : status;
    };

    // The credentials first: a run that cannot send must not open the cache or read a document. A
    // run from the memory alone sends nothing and needs none.
    if (!job.dryRun && !job.memoryOnly) {
        const int status = credentials(output, run);
        if (status != Translated) {
            context.stopCode = QStringLiteral("credentials-refused");
            writeReport({});
            return ended(status);
        }
    }
    // The cache words its refusal for the windows; the command line says it in its own words.
    const bool cacheRefused = !run.openCache().isEmpty();
    QString cacheWhy = cacheRefused ? cacheErrorWords(run.cacheError()) : QString();
    // What the system or SQLite said, unless it is a sentence of the windows'.
    const QString detail = run.cacheErrorDetail();
    if (cacheRefused && !detail.isEmpty() && !detail.contains(QRegularExpression(QStringLiteral("\\p{Han}"))))
        cacheWhy += QStringLiteral(": ") + detail;
    if (cacheRefused && job.memoryOnly) {
        output.err(prefix()
            + QStringLiteral("the cache cannot be used (%1), and --memory-only needs it").arg(cacheWhy));
        return DocumentFailed;
    }
    if (cacheRefused)
        output.err(prefix()
            + QStringLiteral("the cache cannot be used (%1); the job goes on without the cache")
                  .arg(cacheWhy));

    if (job.dryRun) {
        context.elapsedSeconds = runJob(run, documents, output, false);
        writeReport(run.reports());
        PlanRate rate;
        rate.tierName = options.tier;
        rate.paceSet = options.paceSet;
        rate.qps = job.qps;
        rate.maxChars = job.maxChars;
        rate.pricePerMillion = options.price;
        for (const QString &line : planTable(run.reports(), rate))
            output.out(line);
        for (const engine::DocumentReport &report : run.reports()) {
            if (report.result != engine::DocumentReport::Result::Planned)
                return DocumentFailed;
        }
        return ended(Translated);
    }

    const InterruptWatch interrupt([&run] { run.stop(); });
    const double seconds = runJob(run, documents, output, true);

    const QList<engine::DocumentReport> reports = run.reports();
    for (const QString &line : summaryTable(reports, seconds))
        output.out(line);
    for (const QString &line : coverageLines(reports))
        output.out(line);
    output.out(QString());
    for (const QString &line : runLines(reports, options.price, run.sent(), run.charactersUnkept()))
        output.out(line);
    for (const QString &line : memoryLines(reports, job.memoryOnly))
        output.out(line);

    const service::TranslateError stop = run.stopError();
    const bool memoryStop = stop.kind == service::TranslateError::Kind::Memory;
    context.elapsedSeconds = seconds;
    if (!stop.ok()) {
        context.stopCode
            = engine::reasonCode(memoryStop ? engine::Reason::MemoryFailed : engine::Reason::AccountStopped);
        context.serviceCode = stop.serviceCode;
    } else if (interrupt.interrupted()) {
        context.stopCode = engine::reasonCode(engine::Reason::Interrupted);
    }
    writeReport(reports);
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
    for (const engine::DocumentReport &report : reports) {
        if (report.result != engine::DocumentReport::Result::Saved)
            return DocumentFailed;
    }
    return ended(Translated);
}

// A TMX file into the memory first, then the documents, then the memory out to a TMX file.
int runFast(const Context &context)
{
    const Options &options = context.options;
    int status = Translated;
    if (!options.importTmx.isEmpty() && (status = importTmx(context)) != Translated)
        return status;
    if (!options.paths.isEmpty())
        status = runDocuments(context.options, context.output, context.clock);
    if (!options.exportTmx.isEmpty() && (status == Translated || status == DocumentFailed)) {
        const int exported = exportTmx(context);
        if (status == Translated)
            status = exported;
    }
    return status;
}

// The --report file named on the command line, even when the options do not parse.
QString reportArgument(const QStringList &arguments)
{
    QString path;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("--report") && i + 1 < arguments.size())
            path = arguments.at(i + 1);
        else if (argument.startsWith(QLatin1String("--report=")))
            path = argument.mid(9);
    }
    return path;
}

} // namespace

int cli::refuseUndecodableArguments(int argc, const char *const argv[], const Output &output)
{
    bool refused = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (docx::isValidUtf8(argument.constData(), static_cast<std::size_t>(argument.size())))
            continue;
        output.err(prefix() + QStringLiteral("the name is not valid UTF-8 (rename it to translate it): ")
            + engine::escapedName(argument));
        refused = true;
    }
    if (refused)
        output.err(QStringLiteral("Try 'docx-translator-cli --help'."));
    return refused ? UsageError : Translated;
}

int cli::run(const QStringList &arguments, const Output &output, service::Clock &clock)
{
    Options options;
    QString error;
    const bool parsed = parseOptions(arguments, &options, &error);
    // A run that ends before it writes its report leaves no report of an earlier run under the name.
    const QString reportPath = parsed ? options.reportPath : reportArgument(arguments);
    QString staleError;
    if (!reportPath.isEmpty() && !removeStaleReport(reportPath, &staleError))
        output.err(prefix() + staleError);
    if (!parsed)
        return usageError(output, error);
    if (options.help) {
        output.out(helpText().trimmed());
        return Translated;
    }
    if (options.version) {
        output.out(QStringLiteral("docx-translator-cli " DOCX_TRANSLATOR_VERSION));
        return Translated;
    }
    const Context context { options, output, clock };
    if (!options.exportXliff.isEmpty())
        return runExport(context);
    if (options.importReview)
        return runImport(context);
    return options.classic ? runClassic(context) : runFast(context);
}

int cli::run(const QStringList &arguments, const Output &output)
{
    return run(arguments, output, service::steadyClock());
}
