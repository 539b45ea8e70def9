/*
 * Turns the argument list into one command and an exit status. run() parses, clears an old report,
 * answers help and version, then passes a Context to the export, the import, the classic job or
 * the fast job. The fast job takes up to three steps in order, TMX in, documents, TMX out, and the
 * earliest failure decides the status. refuseUndecodableArguments() looks at the raw argv bytes,
 * so it belongs before run(), which sees only decoded strings.
 */
#include "cli/cli.h"

#include "cli/classic.h"
#include "cli/context.h"
#include "cli/documentrun.h"
#include "cli/dryrun.h"
#include "cli/exportreview.h"
#include "cli/help.h"
#include "cli/importreview.h"
#include "cli/jsonreport.h"
#include "cli/options.h"
#include "cli/tmx.h"
#include "cli/translate.h"
#include "engine/run/inputs.h"
#include "ooxml/utf8.h"
#include "service/clock.h"

namespace {

using namespace cli;

// The documents: translated and saved, or with --dry-run planned and priced.
int runDocuments(const Context &context)
{
    DocumentRun documentRun(context);
    const int status = documentRun.prepare();
    if (status != Translated)
        return status;
    return context.options.run.job.dryRun ? planDocuments(documentRun) : translateDocuments(documentRun);
}

// A TMX file into the memory first, then the documents, then the memory out to a TMX file.
int runFast(const Context &context)
{
    const Options &options = context.options;
    int status = Translated;
    // The assignment inside the condition runs only when a file is to be imported; a failed import
    // ends the run before any document is read.
    if (!options.importTmx.isEmpty() && (status = importTmx(context)) != Translated)
        return status;
    if (!options.paths.isEmpty())
        status = runDocuments(context);
    // The export still runs after DocumentFailed, but not after any other failure. With no paths
    // given, status is still Translated here, so a run can consist of TMX steps alone.
    if (!options.exportTmx.isEmpty() && (status == Translated || status == DocumentFailed)) {
        const int exported = exportTmx(context);
        // An earlier DocumentFailed is kept even when the export succeeds.
        if (status == Translated)
            status = exported;
    }
    return status;
}

// The --report file named on the command line, even when the options do not parse.
QString reportArgument(const QStringList &arguments)
{
    QString path;
    // Starts at 1 to pass over the program name. The last --report wins, one with nothing after it
    // is ignored, and nothing after "--" counts as an option. The 9 below is the length of
    // "--report=", so "--report=a.json" yields "a.json".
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
    // The loop goes on after a bad argument, so one run lists them all and the hint follows once.
    bool refused = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (ooxml::isValidUtf8(argument.constData(), static_cast<std::size_t>(argument.size())))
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
    // Failing to remove the old report is only a message; the run goes on.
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
    // Context holds references, here to the local options, so no command may keep it beyond its
    // own return.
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
