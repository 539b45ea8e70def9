/*
 * Moves translations between the translation memory and a TMX file, and words the outcome for the
 * command line. Both functions open the memory, hand it with the path and the language filters to
 * the engine, then print either one error line or a line of counts with the details after it. They
 * return the exit status: DocumentFailed when the memory does not open or the engine reports an
 * error, otherwise Translated.
 */
#include "cli/tmx.h"

#include "cli/context.h"
#include "cli/options.h"
#include "cli/words.h"
#include "engine/report/report.h"
#include "engine/review/reviewbounds.h"
#include "engine/review/tmx.h"

#include <QDir>

namespace cli {

int importTmx(const Context &context)
{
    const Options &options = context.options;
    const Output &output = context.output;
    const auto memory = openMemory(context);
    if (!memory)
        return DocumentFailed;
    // An empty string goes in when --from was not given, so that whatever job.from holds by itself
    // is not taken for a language the user asked for.
    const engine::TmxImport imported = engine::importTmx(
        options.importTmx, *memory, options.preferImport, options.fromSet ? options.run.job.from : QString());
    const QString name = QDir::toNativeSeparators(options.importTmx);
    if (imported.error != engine::TmxError::None) {
        output.err(prefix() + tmxImportWords(imported, name));
        return DocumentFailed;
    }
    // All five texts go into one arg call, which fills the markers in a single pass: a file name
    // holding "%2" stays as it is.
    output.out(QStringLiteral("imported %1: %2 unit(s); %3 entr(ies) added, %4 changed, %5 already there")
                   .arg(name, engine::number(imported.units), engine::number(imported.added),
                       engine::number(imported.replaced), engine::number(imported.unchanged)));
    // The lines from here on appear only for counts above zero. They describe entries left out of
    // an import that succeeded, so they go to the normal output and leave the status alone.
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

int exportTmx(const Context &context)
{
    const Options &options = context.options;
    const Output &output = context.output;
    const auto memory = openMemory(context);
    if (!memory)
        return DocumentFailed;
    // --from and --to, when given, choose the pairs; otherwise every pair of the memory.
    const engine::TmxExport exported = engine::exportTmx(options.exportTmx, *memory,
        options.fromSet ? options.run.job.from : QString(), options.toSet ? options.run.job.to : QString());
    const QString name = QDir::toNativeSeparators(options.exportTmx);
    if (exported.error != engine::TmxError::None) {
        output.err(prefix() + tmxExportWords(exported, name));
        return DocumentFailed;
    }
    output.out(QStringLiteral("exported %1 unit(s) of %2 language pair(s) to %3")
                   .arg(engine::number(exported.units), engine::number(exported.pairs), name));
    // The export succeeded without these entries: the warning goes to the error output, but the
    // status stays Translated.
    if (exported.notWritable > 0)
        output.err(prefix()
            + QStringLiteral("%1 entr(ies) hold characters XML cannot carry and were left out")
                  .arg(engine::number(exported.notWritable)));
    return Translated;
}

} // namespace cli
