/*
 * Turns the argument list into an Options value, stopping at the first thing that cannot be used
 * with one line of error text. parseOptions resets the result, lets QCommandLineParser split the
 * arguments, and answers help and version before judging values. --classic then takes a short
 * branch with checks of its own; the rest reads the fast job's options and afterwards the rules on
 * which of them go together. Order counts: the tier sets the pace before --qps and --max-chars
 * replace it, and the cache choice is stored before the checks that depend on it. After a false
 * return *options is partly filled and must not be used.
 */
#include "cli/options.h"

#include "engine/report/report.h"
#include "engine/run/fastrun.h"
#include "service/client.h"
#include "service/languages.h"
#include "service/tiers.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace cli {

namespace {

    // Fills *parts from a comma list, in the order of first mention: "a, b,a" gives a and b, since
    // blanks are trimmed and a repeated name is dropped. "all" leaves the list empty, so an empty
    // list means no restriction here. On an unknown name the list keeps what was read before it,
    // and the caller gives up.
    bool readParts(const QString &value, QList<ooxml::StoryKind> *parts, QString *error)
    {
        parts->clear();
        if (value == QLatin1String("all"))
            return true;
        const QStringList names = value.split(QLatin1Char(','));
        for (const QString &name : names) {
            ooxml::StoryKind kind;
            if (ooxml::storyKindNamed(name.trimmed(), &kind)) {
                if (!parts->contains(kind))
                    parts->append(kind);
            } else {
                // This list hides the loop's own: it holds the names that are accepted, taken from
                // the table so that the message follows it when a kind is added.
                QStringList names;
                for (const ooxml::StoryKindInfo &row : ooxml::storyKinds())
                    names.append(QLatin1String(row.name));
                *error = QStringLiteral("unknown part for --parts: ") + name
                    + QStringLiteral(" (all, or a comma list of ") + names.join(QLatin1Char(','))
                    + QStringLiteral(")");
                return false;
            }
        }
        return true;
    }

    // The most any tier lets one request carry.
    int maxCharsLimit()
    {
        // Taken over the whole table, not the chosen tier: --max-chars may go above its own tier's
        // figure, up to the largest one listed.
        int most = 0;
        for (const service::Tier &tier : service::tiers())
            most = qMax(most, tier.maxChars);
        return most;
    }

} // namespace

bool parseOptions(const QStringList &arguments, Options *options, QString *error)
{
    *options = Options();
    // A reference into *options: whatever is stored in job below is already part of the result.
    engine::JobOptions &job = options->run.job;
    QCommandLineParser parser;
    // Makes -to mean --to; by default Qt would read it as the two short options t and o.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The value name is what makes Qt expect a value after the option. Those built from a name
    // alone are plain flags.
    const auto valued = [](const char *name, const char *valueName) {
        return QCommandLineOption(QLatin1String(name), QString(), QLatin1String(valueName));
    };
    const QCommandLineOption help(QStringLiteral("help"));
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption classic(QStringLiteral("classic"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"));
    const QCommandLineOption noCache(QStringLiteral("no-cache"));
    const QCommandLineOption termBase(QStringLiteral("term-base"));
    const QCommandLineOption from = valued("from", "LANG");
    const QCommandLineOption to = valued("to", "LANG");
    const QCommandLineOption mode = valued("mode", "MODE");
    const QCommandLineOption inlineFormatting = valued("inline-formatting", "on|off");
    const QCommandLineOption parts = valued("parts", "LIST");
    const QCommandLineOption outputDir = valued("output-dir", "DIR");
    const QCommandLineOption tier = valued("tier", "TIER");
    const QCommandLineOption qps = valued("qps", "N");
    const QCommandLineOption maxChars = valued("max-chars", "N");
    const QCommandLineOption price = valued("price", "N");
    const QCommandLineOption cache = valued("cache", "FILE");
    const QCommandLineOption report = valued("report", "FILE");
    const QCommandLineOption overwrite(QStringLiteral("overwrite"));
    const QCommandLineOption memoryOnly(QStringLiteral("memory-only"));
    const QCommandLineOption importTmx = valued("import-tmx", "FILE");
    const QCommandLineOption exportTmx = valued("export-tmx", "FILE");
    const QCommandLineOption exportXliff = valued("export-xliff", "DIR");
    const QCommandLineOption xliffForm = valued("xliff-form", "FORM");
    const QCommandLineOption importReview(QStringLiteral("import-review"));
    const QCommandLineOption preferImport(QStringLiteral("prefer-import"));
    parser.addOptions({ help, version, classic, dryRun, noCache, termBase, from, to, mode, inlineFormatting,
        parts, outputDir, tier, qps, maxChars, price, cache, report, overwrite, memoryOnly, importTmx,
        exportTmx, exportXliff, xliffForm, importReview, preferImport });
    parser.addPositionalArgument(QStringLiteral("PATH"), QString());

    // parse() only reports a failure, where process() would print the message and end the program
    // itself.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    // Answered before any value is judged, so --help with a bad --qps still succeeds. An option
    // the parser does not know has already failed above.
    options->help = parser.isSet(help);
    options->version = parser.isSet(version);
    if (options->help || options->version)
        return true;
    options->classic = parser.isSet(classic);
    options->paths = parser.positionalArguments();

    // Read before the branch because both jobs use the layouts. Without --mode the list keeps the
    // default of JobOptions, and the classic check below judges that default too.
    if (parser.isSet(mode)) {
        QString unknown;
        if (!engine::parseLayouts(parser.value(mode), &job.layouts, &unknown)) {
            *error = QStringLiteral("unknown mode for --mode: ") + unknown;
            return false;
        }
    }
    if (parser.isSet(to))
        job.to = parser.value(to);

    // A branch that returns on every path: the fields read further down, such as tier, price and
    // the cache, keep their defaults for the window's job.
    if (options->classic) {
        // The window's job knows its own seven target languages and nothing else of the fast job.
        for (const QCommandLineOption *option : { &dryRun, &noCache, &termBase, &from, &inlineFormatting,
                 &parts, &outputDir, &tier, &qps, &maxChars, &price, &cache, &report, &overwrite, &memoryOnly,
                 &importTmx, &exportTmx, &exportXliff, &importReview, &preferImport }) {
            if (parser.isSet(*option)) {
                *error = QStringLiteral("--classic takes only --to and --mode, not --")
                    + option->names().first();
                return false;
            }
        }
        // The window's job writes its one layout, bilingual or single.
        if (job.layouts.size() != 1 || job.layouts.first() == engine::Layout::SideBySide) {
            *error = QStringLiteral("--classic takes one --mode, bilingual or single");
            return false;
        }
        // Tested against the window's own list, which is not the check the fast job makes for
        // --to.
        if (!service::DST.contains(job.to)) {
            *error = QStringLiteral("unknown language for --to: ") + job.to;
            return false;
        }
        if (options->paths.size() != 1) {
            *error = QStringLiteral("expected exactly one .docx file");
            return false;
        }
        return true;
    }

    if (parser.isSet(from))
        job.from = parser.value(from);
    // The code is checked even when --from was not given, so the default passes the same test as a
    // typed one.
    if (!service::isSourceLanguageCode(job.from)) {
        *error = QStringLiteral("unknown language for --from: ") + job.from;
        return false;
    }
    if (!service::isLanguageCode(job.to)) {
        *error = QStringLiteral("unknown language for --to: ") + job.to;
        return false;
    }
    if (parser.isSet(inlineFormatting)) {
        const QString value = parser.value(inlineFormatting);
        if (value != QLatin1String("on") && value != QLatin1String("off")) {
            *error = QStringLiteral("--inline-formatting takes on or off, not ") + value;
            return false;
        }
        job.inlineFormatting = value == QLatin1String("on");
    }
    // readParts has already written *error when it fails, so nothing is added here.
    if (parser.isSet(parts) && !readParts(parser.value(parts), &job.parts, error))
        return false;
    job.outputDir = parser.value(outputDir);
    // An option that was not given also reads as an empty string. isSet tells that apart from an
    // empty value typed by the user, often an unset shell variable, which is refused; the file and
    // folder options below do the same.
    if (parser.isSet(outputDir) && job.outputDir.isEmpty()) {
        *error = QStringLiteral("--output-dir needs a folder");
        return false;
    }

    if (parser.isSet(tier))
        options->tier = parser.value(tier);
    // Runs without --tier as well, with the default name, because the pace comes from here. It
    // must stay ahead of --qps and --max-chars, or it would overwrite them.
    if (!engine::applyTier(options->tier, &job)) {
        QStringList names;
        for (const service::Tier &row : service::tiers())
            names.append(QLatin1String(row.name));
        *error = QStringLiteral("unknown tier for --tier: ") + options->tier + QStringLiteral(" (")
            + names.join(QStringLiteral(", ")) + QLatin1Char(')');
        return false;
    }
    // One of the two is enough to set this; the other figure then stays the tier's.
    options->paceSet = parser.isSet(qps) || parser.isSet(maxChars);
    if (parser.isSet(qps)) {
        bool ok = false;
        job.qps = parser.value(qps).toDouble(&ok);
        if (!ok || !(job.qps > 0) || job.qps > 1000) {
            *error = QStringLiteral("--qps needs a number of requests per second above 0, at most 1000");
            return false;
        }
    }
    if (parser.isSet(maxChars)) {
        bool ok = false;
        job.maxChars = parser.value(maxChars).toInt(&ok);
        // toInt fails on "1.5", "1e3" and numbers too large for an int, so ok covers those and the
        // range covers the rest.
        if (!ok || job.maxChars < 1 || job.maxChars > maxCharsLimit()) {
            *error = QStringLiteral("--max-chars needs a whole number from 1 to ")
                + QString::number(maxCharsLimit());
            return false;
        }
    }
    if (parser.isSet(price)) {
        bool ok = false;
        options->price = parser.value(price).toDouble(&ok);
        // The negated comparison refuses "nan" here too. Zero is allowed and prices the run at
        // nothing.
        if (!ok || !(options->price >= 0) || options->price > 1e9) {
            *error = QStringLiteral("--price needs a number of CNY per million characters, 0 or more");
            return false;
        }
    }

    job.dryRun = parser.isSet(dryRun);
    job.termBase = parser.isSet(termBase);
    options->run.useCache = !parser.isSet(noCache);
    options->run.cachePath = parser.value(cache);
    // Refused rather than letting one win, since the path would name a cache that is not used.
    if (!options->run.useCache && parser.isSet(cache)) {
        *error = QStringLiteral("--cache and --no-cache exclude each other");
        return false;
    }
    if (parser.isSet(cache) && options->run.cachePath.isEmpty()) {
        *error = QStringLiteral("--cache needs a file");
        return false;
    }
    options->reportPath = parser.value(report);
    if (parser.isSet(report) && options->reportPath.isEmpty()) {
        *error = QStringLiteral("--report needs a file");
        return false;
    }
    options->exportXliff = parser.value(exportXliff);
    options->importReview = parser.isSet(importReview);
    if (parser.isSet(exportXliff) && options->exportXliff.isEmpty()) {
        *error = QStringLiteral("--export-xliff needs a folder");
        return false;
    }
    // "review" is accepted and changes nothing, being the default of Options. The form is judged
    // before its need for --export-xliff, so a misspelt form is reported first.
    if (parser.isSet(xliffForm)) {
        const QString form = parser.value(xliffForm);
        if (form == QLatin1String("omegat")) {
            options->xliffForm = engine::XliffForm::SourceAsTarget;
        } else if (form != QLatin1String("review")) {
            *error = QStringLiteral("--xliff-form is review or omegat, not ") + form;
            return false;
        }
        if (!parser.isSet(exportXliff)) {
            *error = QStringLiteral("--xliff-form goes with --export-xliff");
            return false;
        }
    }
    if (parser.isSet(exportXliff) && options->importReview) {
        *error = QStringLiteral("--export-xliff and --import-review exclude each other");
        return false;
    }
    // With both --no-cache and --dry-run given, the message names --no-cache.
    if ((parser.isSet(exportXliff) || options->importReview) && (!options->run.useCache || job.dryRun)) {
        *error = QStringLiteral("--export-xliff and --import-review work on the cache: not with --")
            + (!options->run.useCache ? QStringLiteral("no-cache") : QStringLiteral("dry-run"));
        return false;
    }
    options->preferImport = parser.isSet(preferImport);
    // It only decides between an imported target and one already in the memory, so it needs one of
    // the two imports.
    if (options->preferImport && !options->importReview && !parser.isSet(importTmx)) {
        *error = QStringLiteral("--prefer-import goes with --import-review or --import-tmx");
        return false;
    }
    // Comes before the general check for paths at the end, whose message asks for documents rather
    // than review files.
    if (options->importReview && options->paths.isEmpty()) {
        *error = QStringLiteral("expected at least one review file (.xlf or a side-by-side .docx)");
        return false;
    }
    job.overwrite = parser.isSet(overwrite);
    job.memoryOnly = parser.isSet(memoryOnly);
    options->importTmx = parser.value(importTmx);
    options->exportTmx = parser.value(exportTmx);
    // job.from and job.to hold a default when the option is absent, so their values cannot show
    // whether the user chose them.
    options->fromSet = parser.isSet(from);
    options->toSet = parser.isSet(to);
    for (const QCommandLineOption *option : { &importTmx, &exportTmx }) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty()) {
            *error = QStringLiteral("--") + option->names().first() + QStringLiteral(" needs a file");
            return false;
        }
    }
    // The memory is what these options work on: without it they have nothing to read or fill.
    for (const QCommandLineOption *option : { &memoryOnly, &importTmx, &exportTmx }) {
        // The first match in the list is named: --no-cache with --memory-only and --import-tmx
        // complains of --memory-only.
        if (!options->run.useCache && parser.isSet(*option)) {
            *error = QStringLiteral("--no-cache and --") + option->names().first()
                + QStringLiteral(" exclude each other");
            return false;
        }
    }
    if (job.memoryOnly && job.dryRun) {
        *error = QStringLiteral("--memory-only sends nothing already: it excludes --dry-run");
        return false;
    }
    // A run may consist of a TMX import or export alone, and then needs no document. Empty file
    // names were refused above, so a non-empty string here means the option was given.
    const bool tmxOnly = !options->importTmx.isEmpty() || !options->exportTmx.isEmpty();
    if (options->paths.isEmpty() && !tmxOnly) {
        *error = QStringLiteral("expected at least one .docx, .pptx or .xlsx file or folder");
        return false;
    }
    // Reached without paths only when a TMX option is present. These three still need documents:
    // --import-tmx m.tmx passes alone, but with --dry-run it stops here.
    if (options->paths.isEmpty() && (job.memoryOnly || job.dryRun || !options->exportXliff.isEmpty())) {
        *error = QStringLiteral("expected at least one .docx, .pptx or .xlsx file or folder");
        return false;
    }
    return true;
}

} // namespace cli
