#include "cli/cli.h"

#include "cli/interrupt.h"
#include "cli/jsonreport.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/summary.h"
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

// What every message of the command line starts with.
QString prefix()
{
    return QStringLiteral("docx-translator-cli: ");
}

// Codes of the service's table of languages, wrapped to fit the help text's column.
QString languageCodes()
{
    QString text;
    int column = 0;
    for (const service::Language &language : service::languages()) {
        const QString code = QLatin1String(language.code);
        if (column > 0 && column + code.size() + 2 > 64) {
            text += QStringLiteral(",\n                    ");
            column = 0;
        } else if (column > 0) {
            text += QStringLiteral(", ");
            column += 2;
        }
        text += code;
        column += code.size();
    }
    return text;
}

QString tierLines()
{
    QString text;
    for (const service::Tier &tier : service::tiers()) {
        text += QStringLiteral("  %1 %2 request(s)/s, %3 characters per request\n")
                    .arg(QLatin1String(tier.name), -9)
                    .arg(tier.qps, 3)
                    .arg(QLocale(QLocale::English).toString(tier.maxChars), 5);
    }
    return text;
}

// The names --parts takes, from the table of story kinds, in lines under the option's text.
QString partNameLines()
{
    QString text;
    QString line;
    for (const docx::StoryKindInfo &row : docx::storyKinds()) {
        const QString name = QLatin1String(row.name);
        if (!line.isEmpty() && line.size() + 1 + name.size() > 70) {
            text += QStringLiteral("                    ") + line + QStringLiteral(",\n");
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(",")) + name;
    }
    return text + QStringLiteral("                    ") + line + QLatin1Char('\n');
}

QString helpText()
{
    return QStringLiteral(
        "Usage: docx-translator-cli [OPTIONS] PATH...\n"
        "  or:  docx-translator-cli --classic [--to LANG] [--mode MODE] FILE.docx\n"
        "\n"
        "Translates Word documents through the Baidu Translate general text translation API, with the\n"
        "APPID and secret key of your own account, and saves each as translated-<file name>. The inputs\n"
        "are never written.\n"
        "\n"
        "Each PATH is a .docx file or a folder: a folder stands for its .docx files (not those of its\n"
        "subfolders), without Word's ~$ lock files and the translated-* copies of an earlier run. Two\n"
        "documents with the same file name are refused before anything is sent.\n"
        "\n"
        "By default every text a reader sees is translated: the body, tables at any depth, headers,\n"
        "footers, footnotes, endnotes, comments, text boxes, SmartArt, charts, the alternative text\n"
        "of pictures and the document's title, subject, keywords and description. Identical texts\n"
        "are sent once, texts already translated are taken from the cache, and requests are packed\n"
        "up to the tier's characters per request and sent at the tier's rate, all documents through\n"
        "one rate limiter.\n"
        "\n"
        "Options:\n"
        "  --from LANG       source language, or auto (default) to let the service tell\n"
        "  --to LANG         target language (default zh), any of the service's codes:\n"
        "                    %1\n"
        "  --mode LIST       one layout or a comma list of them, each saved from the same run:\n"
        "                    bilingual (default): each translation under its source text;\n"
        "                    single: the translation replaces the source text;\n"
        "                    side-by-side: the body as a table, source left, translation right.\n"
        "                    With several, each copy's name shows its layout:\n"
        "                    translated-<name>.side-by-side.docx\n"
        "  --inline-formatting on|off\n"
        "                    on (default): bold, italic, underlined ... words and links are sent\n"
        "                    on their own too and keep their formatting in the translation;\n"
        "                    off: the translation takes the paragraph's main formatting only\n"
        "  --parts LIST      all (default), or a comma list of\n"
        "%6"
        "  --output-dir DIR  where the translated copies go (default: the working directory)\n"
        "  --tier TIER       the account's tier, which sets the pace (default standard; below)\n"
        "  --qps N           requests per second, in place of the tier's\n"
        "  --max-chars N     characters per request, in place of the tier's\n"
        "  --term-base       apply the term base kept in the service's console (needIntervene=1)\n"
        "  --cache FILE      the translation cache\n"
        "                    (default $XDG_CACHE_HOME/docx-translator/translations.sqlite)\n"
        "  --no-cache        neither read nor fill the cache\n"
        "  --overwrite       replace an existing translated copy even when it was changed since\n"
        "                    this tool wrote it (by default such a file is kept, and the new copy\n"
        "                    is saved beside it as translated-<name> (2).docx, (3) ...)\n"
        "  --memory-only     build the copies from the cache alone: nothing is sent and no\n"
        "                    credentials are needed; a paragraph the cache lacks keeps its source\n"
        "                    text, and the summary counts them\n"
        "  --import-tmx FILE store the translation units of a TMX file in the cache before the\n"
        "                    run (PATHs may then be left out): as corrections by a person, unless\n"
        "                    a unit says <prop type=\"x-origin\">machine</prop>; language tags are\n"
        "                    read as the service's codes (en-US as en, zh-TW as cht, und as auto),\n"
        "                    and pairs the service does not offer are counted and skipped\n"
        "  --export-tmx FILE write the cache to a TMX 1.4b file after the run (PATHs may be left\n"
        "                    out): every language pair, or those of --from and --to when given\n"
        "  --dry-run         read the documents and print, per document and in total, the segments,\n"
        "                    the characters to send, the requests, the time at the tier's pace and\n"
        "                    the price; sends nothing, writes nothing, needs no credentials\n"
        "  --price N         CNY per million characters for the dry run's price (default %3)\n"
        "  --report FILE     also write the run's report as JSON: per document its input, outputs,\n"
        "                    result and reason, characters and requests planned and sent, price;\n"
        "                    then the totals (see the README for the fields)\n"
        "  --classic         the desktop window's job on one FILE: body and table paragraphs, --to\n"
        "                    among %5, with the window's requests and pauses\n"
        "  --export-xliff DIR\n"
        "                    review: write DIR/NAME.xlf (XLIFF 1.2) for each document, one unit per\n"
        "                    paragraph to send, the cache's translation as its target; sends\n"
        "                    nothing, needs no credentials\n"
        "  --xliff-form FORM with --export-xliff: review (the default), or omegat for tools that\n"
        "                    translate a present target: every target is its source, and the\n"
        "                    cache's translations go to DIR/NAME.tmx (a project's tm/auto folder)\n"
        "  --import-review   review: the PATHs are corrected .xlf files and edited side-by-side\n"
        "                    documents; each corrected target goes into the cache (one file, one\n"
        "                    transaction), and a report per file names each unit refused; a\n"
        "                    person's translation in the cache is never replaced: a target that\n"
        "                    differs from one is a conflict, listed and kept as the cache has it\n"
        "  --prefer-import   with --import-review or --import-tmx: a conflicting target replaces\n"
        "                    the person's translation in the cache (two review files of one import\n"
        "                    that disagree stay a conflict)\n"
        "  --version         print the version\n"
        "  --help            show this text\n"
        "\n"
        "Tiers:\n"
        "%2"
        "\n"
        "What it costs: the service's published rate is %3 CNY per million characters beyond the\n"
        "account's free allowance; a standard account has %4 free characters a month (the other\n"
        "tiers' allowances are in the service's price list). Only characters sent are charged: a text\n"
        "found in the cache is not sent, so a run that was stopped resumes without paying twice.\n"
        "--dry-run prices every character it would send, since what is left of the allowance cannot\n"
        "be known here.\n"
        "\n"
        "Credentials are read from the environment only, never from the command line:\n"
        "  DOCX_TRANSLATOR_APPID        the APPID of the service account\n"
        "  DOCX_TRANSLATOR_SECRET_KEY   its secret key\n"
        "DOCX_TRANSLATOR_API_BASE replaces the service's base address (for example a proxy).\n"
        "\n"
        "The credentials are checked with a one-word request before the job starts. The summary goes\n"
        "to standard output; progress and messages to standard error, as a bar on a terminal and as\n"
        "plain lines otherwise.\n"
        "\n"
        "Exit status:\n"
        "  0  every document translated and saved (or planned, with --dry-run)\n"
        "  1  a document could not be opened, translated or saved, or the report not written\n"
        "  2  usage error or missing credentials\n"
        "  3  credentials rejected by the service\n"
        "  4  service unreachable\n"
        "  5  the account cannot go on (for example its balance is spent): the documents in\n"
        "     progress are not saved, and those not yet read are not started\n"
        "  6  the cache could not store a translation the service was paid for (a full disk, a\n"
        "     read-only file...): the run stops likewise, and says how much was not kept\n"
        "  130  interrupted (Ctrl-C): likewise; a second Ctrl-C ends the program at once\n")
        .arg(languageCodes(), tierLines(), QString::number(engine::kPricePerMillion),
            QLocale(QLocale::English).toString(engine::kFreeCharacters),
            service::DST.join(QStringLiteral(", ")), partNameLines());
}

int usageError(const Output &output, const QString &message)
{
    output.err(prefix() + message);
    output.err(QStringLiteral("Try 'docx-translator-cli --help'."));
    return UsageError;
}

// The credentials from the environment; false (with the message printed) when one is missing.
bool readCredentials(const Output &output, QString *appid, QString *secretKey)
{
    *appid = qEnvironmentVariable("DOCX_TRANSLATOR_APPID");
    *secretKey = qEnvironmentVariable("DOCX_TRANSLATOR_SECRET_KEY");
    if (!appid->isEmpty() && !secretKey->isEmpty())
        return true;
    usageError(output, QStringLiteral("set DOCX_TRANSLATOR_APPID and DOCX_TRANSLATOR_SECRET_KEY"));
    return false;
}

// The window's job checks the credentials with the window's probe.
int credentials(const Output &output, QString *appid, QString *secretKey)
{
    if (!readCredentials(output, appid, secretKey))
        return UsageError;
    switch (service::probe(QStringLiteral("ok"), *appid, *secretKey)) {
    case service::ProbeResult::Pass:
        return Translated;
    case service::ProbeResult::Fail:
        output.err(prefix() + QStringLiteral("the service rejected the APPID or the secret key"));
        return CredentialsRejected;
    case service::ProbeResult::Unreachable:
        break;
    }
    output.err(prefix() + QStringLiteral("the translation service cannot be reached"));
    return ServiceUnreachable;
}

// The fast job checks them through its own chain, as its first request.
int credentials(const Output &output, engine::FastRun &run)
{
    QString appid, secretKey;
    if (!readCredentials(output, &appid, &secretKey))
        return UsageError;
    engine::CredentialCheck check;
    QEventLoop loop;
    QObject::connect(
        &run, &engine::FastRun::credentialsChecked, &loop, [&](const engine::CredentialCheck &c) {
            check = c;
            loop.quit();
        });
    run.checkCredentials(appid, secretKey);
    loop.exec();
    switch (check.result) {
    case engine::CredentialCheck::Result::Pass:
        return Translated;
    case engine::CredentialCheck::Result::Rejected:
        output.err(prefix()
            + QStringLiteral("the service rejected the credential check (%1): ").arg(check.error.serviceCode)
            + errorWords(check.error));
        return CredentialsRejected;
    case engine::CredentialCheck::Result::Unreachable:
        break;
    }
    // What the service did meanwhile, or that it said nothing at all.
    const QString why = errorWords(check.error);
    output.err(prefix() + QStringLiteral("the translation service cannot be reached: ")
        + (why.isEmpty() || check.error.kind == service::TranslateError::Kind::Interrupted
                ? QStringLiteral("no answer within %1 s")
                      .arg(qMin(service::probeTimeout(), service::requestTimeout()) / 1000.0)
                : why));
    return ServiceUnreachable;
}

int runClassic(const Options &options, const Output &output)
{
    QString appid, secretKey;
    const int status = credentials(output, &appid, &secretKey);
    if (status != Translated)
        return status;

    WorkThread worker;
    worker.appid = appid;
    worker.secretkey = secretKey;
    worker.dstindex = service::DST.indexOf(options.to);
    worker.modelindex = options.layouts.first() == engine::Layout::Bilingual ? 1 : 0;
    worker.fpath = options.paths.first();

    // trigger and finished are queued to this thread, so "ok" is seen before the loop quits.
    bool saved = false;
    QEventLoop loop;
    QObject::connect(&worker, &WorkThread::trigger, &loop, [&saved, &output](const QString &line) {
        if (line == QLatin1String("ok"))
            saved = true;
        else
            output.err(line);
    });
    QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker.start();
    loop.exec();
    worker.wait();

    if (!saved)
        return DocumentFailed;
    // The job saves beside the input when the working directory takes no new file.
    output.err(QStringLiteral("-----已保存：") + worker.savedPath() + QStringLiteral("-----"));
    return Translated;
}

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
    QStringList macroBooks;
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
    if (!options.dryRun) {
        const engine::OutputFolderError folderError = engine::prepareOutputFolder(options.outputDir);
        if (!folderError.ok())
            return usageError(output, folderError.message());
    }

    engine::FastRunOptions runOptions;
    engine::JobOptions &jobOptions = runOptions.job;
    jobOptions.from = options.from;
    jobOptions.to = options.to;
    jobOptions.layouts = options.layouts;
    jobOptions.inlineFormatting = options.inlineFormatting;
    jobOptions.parts = options.parts;
    jobOptions.maxChars = options.maxChars;
    jobOptions.qps = options.qps;
    jobOptions.outputDir = options.outputDir;
    jobOptions.termBase = options.termBase;
    jobOptions.dryRun = options.dryRun;
    jobOptions.overwrite = options.overwrite;
    jobOptions.memoryOnly = options.memoryOnly;
    runOptions.useCache = !options.noCache;
    runOptions.cachePath = options.cachePath;
    engine::FastRun run(runOptions, clock);

    // The report for scripts, written whatever the end: what the service received is in it. One
    // that cannot be written fails the run.
    ReportContext context;
    context.dryRun = options.dryRun;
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
    if (!options.dryRun && !options.memoryOnly) {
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
    if (cacheRefused && options.memoryOnly) {
        output.err(prefix()
            + QStringLiteral("the cache cannot be used (%1), and --memory-only needs it").arg(cacheWhy));
        return DocumentFailed;
    }
    if (cacheRefused)
        output.err(prefix()
            + QStringLiteral("the cache cannot be used (%1); the job goes on without the cache")
                  .arg(cacheWhy));

    if (options.dryRun) {
        context.elapsedSeconds = runJob(run, documents, output, false);
        writeReport(run.reports());
        PlanRate rate;
        rate.tierName = options.tier;
        rate.paceSet = options.paceSet;
        rate.qps = options.qps;
        rate.maxChars = options.maxChars;
        rate.pricePerMillion = options.price;
        for (const QString &line : planTable(run.reports(), rate))
            output.out(line);
        for (const QString &line : keptLines(run.reports()))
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
    for (const QString &line : memoryLines(reports, options.memoryOnly))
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

// The translation memory the options name, for TMX and review files in and out; null (with the reason
// printed) when it cannot be opened.
std::unique_ptr<service::TranslationMemory> openMemory(const Options &options, const Output &output)
{
    engine::FastRunOptions run;
    run.cachePath = options.cachePath;
    QString message;
    std::unique_ptr<service::TranslationMemory> memory = engine::openReviewMemory(run, &message);
    if (!memory)
        output.err(prefix() + message);
    return memory;
}

int importTmx(const Options &options, const Output &output)
{
    const auto memory = openMemory(options, output);
    if (!memory)
        return DocumentFailed;
    const engine::TmxImport imported = engine::importTmx(
        options.importTmx, *memory, options.preferImport, options.fromSet ? options.from : QString());
    const QString name = QDir::toNativeSeparators(options.importTmx);
    if (imported.error != engine::TmxError::None) {
        output.err(prefix() + imported.message(name));
        return DocumentFailed;
    }
    output.out(QStringLiteral("imported %1: %2 unit(s); %3 entr(ies) added, %4 changed, %5 already there")
                   .arg(name, engine::number(imported.units), engine::number(imported.added),
                       engine::number(imported.replaced), engine::number(imported.unchanged)));
    if (imported.keptHuman > 0)
        output.out(QStringLiteral("  %1 machine translation(s) not stored over a person's")
                       .arg(engine::number(imported.keptHuman)));
    if (imported.conflicts > 0)
        output.out(QStringLiteral("  %1 conflict(s) kept: a person's translation in the memory differs "
                                  "(--prefer-import takes the file's)")
                       .arg(engine::number(imported.conflicts)));
    if (imported.oversized > 0)
        output.out(QStringLiteral("  %1 translation(s) refused: longer than %2 times the source and %3 "
                                  "characters")
                       .arg(engine::number(imported.oversized))
                       .arg(engine::kTargetFactor)
                       .arg(engine::kTargetAllowance));
    if (imported.refused > 0)
        output.out(QStringLiteral("  %1 unit(s) refused: no source text or no translation")
                       .arg(engine::number(imported.refused)));
    if (imported.skipped > 0)
        output.out(
            QStringLiteral("  %1 translation(s) skipped: language pairs the service does not offer (%2)")
                .arg(engine::number(imported.skipped), imported.skippedPairs.join(QStringLiteral(", "))));
    return Translated;
}

int exportTmx(const Options &options, const Output &output)
{
    const auto memory = openMemory(options, output);
    if (!memory)
        return DocumentFailed;
    // --from and --to, when given, choose the pairs; otherwise every pair of the memory.
    const engine::TmxExport exported = engine::exportTmx(options.exportTmx, *memory,
        options.fromSet ? options.from : QString(), options.toSet ? options.to : QString());
    const QString name = QDir::toNativeSeparators(options.exportTmx);
    if (exported.error != engine::TmxError::None) {
        output.err(prefix() + exported.message(name));
        return DocumentFailed;
    }
    output.out(QStringLiteral("exported %1 unit(s) of %2 language pair(s) to %3")
                   .arg(engine::number(exported.units), engine::number(exported.pairs), name));
    if (exported.notWritable > 0)
        output.err(prefix()
            + QStringLiteral("%1 entr(ies) hold characters XML cannot carry and were left out")
                  .arg(engine::number(exported.notWritable)));
    return Translated;
}

// A TMX file into the memory first, then the documents, then the memory out to a TMX file.
int runFast(const Options &options, const Output &output, service::Clock &clock)
{
    int status = Translated;
    if (!options.importTmx.isEmpty() && (status = importTmx(options, output)) != Translated)
        return status;
    if (!options.paths.isEmpty())
        status = runDocuments(options, output, clock);
    if (!options.exportTmx.isEmpty() && (status == Translated || status == DocumentFailed)) {
        const int exported = exportTmx(options, output);
        if (status == Translated)
            status = exported;
    }
    return status;
}

engine::JobOptions reviewOptions(const Options &options)
{
    engine::JobOptions job;
    job.from = options.from;
    job.to = options.to;
    job.layouts = options.layouts;
    job.inlineFormatting = options.inlineFormatting;
    job.parts = options.parts;
    job.maxChars = options.maxChars;
    job.termBase = options.termBase;
    return job;
}

int runExport(const Options &options, const Output &output)
{
    QStringList documents;
    const engine::InputError inputError = engine::expandInputs(options.paths, &documents);
    if (!inputError.ok())
        return usageError(output, inputError.message());
    if (!QDir().mkpath(options.exportXliff))
        return usageError(output, QStringLiteral("cannot create the folder: ") + options.exportXliff);
    const std::unique_ptr<service::TranslationMemory> memory = openMemory(options, output);
    if (!memory)
        return DocumentFailed;
    int status = Translated;
    for (const QString &document : documents) {
        const engine::ReviewExport exported = engine::exportXliff(
            document, options.exportXliff, reviewOptions(options), memory.get(), options.xliffForm);
        if (!exported.ok) {
            output.err(prefix() + QFileInfo(document).fileName() + QStringLiteral(": ")
                + reviewExportWords(exported));
            status = DocumentFailed;
            continue;
        }
        output.out(QStringLiteral("%1: %2 units, %3 with a translation")
                       .arg(QDir::toNativeSeparators(exported.file))
                       .arg(exported.units)
                       .arg(exported.translated));
        if (!exported.memoryFile.isEmpty())
            output.out(QStringLiteral("%1: the translations, for the project's tm/auto folder")
                           .arg(QDir::toNativeSeparators(exported.memoryFile)));
    }
    return status;
}

int runImport(const Options &options, const Output &output)
{
    const std::unique_ptr<service::TranslationMemory> memory = openMemory(options, output);
    if (!memory)
        return DocumentFailed;
    int status = Translated;
    const QList<engine::ReviewImport> reports
        = engine::importReviews(options.paths, reviewOptions(options), memory.get(), options.preferImport);
    for (const engine::ReviewImport &report : reports) {
        const QString &path = report.file;
        if (report.error != engine::ReviewImport::Error::None) {
            output.err(prefix() + path + QStringLiteral(": ") + reviewImportWords(report)
                + QStringLiteral("; nothing imported"));
            status = DocumentFailed;
            continue;
        }
        output.out(path + QStringLiteral(": ") + reviewImportSummary(report));
        for (const engine::RefusedUnit &refused : report.refused)
            output.out(QStringLiteral("  refused %1: %2").arg(refused.unit, refused.message()));
        for (const engine::ConflictUnit &conflict : report.conflicts)
            output.out(QStringLiteral("  conflict ") + reviewConflictWords(conflict));
        for (const QString &warning : report.warnings)
            output.out(QStringLiteral("  warning ") + warning);
    }
    if (!options.reportPath.isEmpty()) {
        QString error;
        if (!writeJsonReport(options.reportPath, reviewImportJson(reports), &error)) {
            output.err(prefix() + error);
            status = DocumentFailed;
        }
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
    if (!options.exportXliff.isEmpty())
        return runExport(options, output);
    if (options.importReview)
        return runImport(options, output);
    return options.classic ? runClassic(options, output) : runFast(options, output, clock);
}

int cli::run(const QStringList &arguments, const Output &output)
{
    return run(arguments, output, service::steadyClock());
}
