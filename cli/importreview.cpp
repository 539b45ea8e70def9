/*
 * Hands the given paths to the engine in one call and prints what came of each file: a summary,
 * then its refused units, conflicts and warnings. A file with an error gets one message instead
 * and turns the exit status into DocumentFailed, while the other files are still printed. Refusals
 * and conflicts alone leave the status as it is.
 */
#include "cli/importreview.h"

#include "cli/context.h"
#include "cli/jsonreport.h"
#include "cli/options.h"
#include "cli/words.h"
#include "engine/review/review.h"

namespace cli {

int runImport(const Context &context)
{
    const Options &options = context.options;
    const Output &output = context.output;
    const std::unique_ptr<service::TranslationMemory> memory = openMemory(context);
    if (!memory)
        return DocumentFailed;
    int status = Translated;
    const QList<engine::ReviewImport> reports
        = engine::importReviews(options.paths, options.run.job, memory.get(), options.preferImport);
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
            output.out(QStringLiteral("  refused %1: %2").arg(refused.unit, refusedUnitWords(refused)));
        for (const engine::ConflictUnit &conflict : report.conflicts)
            output.out(QStringLiteral("  conflict ") + reviewConflictWords(conflict));
        for (const engine::ImportWarning &warning : report.warnings)
            output.out(QStringLiteral("  warning ") + importWarningWords(warning));
    }
    // This runs after failed files too, so the JSON names them as well. A report that cannot be
    // written fails the command, although the imports before it stay done.
    if (!options.reportPath.isEmpty()) {
        QString error;
        if (!writeJsonReport(options.reportPath, reviewImportJson(reports), &error)) {
            output.err(prefix() + error);
            status = DocumentFailed;
        }
    }
    return status;
}

} // namespace cli
