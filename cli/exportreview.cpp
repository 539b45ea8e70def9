/*
 * Expands the paths, creates the target folder and opens the translation memory, then exports the
 * documents one by one. The three steps before the loop end the job at once when they fail, so no
 * review file is written after a bad path. Inside the loop a failure costs only its own document:
 * it is reported, the others go on, and the exit status tells of it at the end.
 */
#include "cli/exportreview.h"

#include "cli/context.h"
#include "cli/options.h"
#include "cli/words.h"
#include "engine/review/review.h"
#include "engine/run/inputs.h"

#include <QDir>
#include <QFileInfo>

namespace cli {

int runExport(const Context &context)
{
    const Options &options = context.options;
    const Output &output = context.output;
    QStringList documents;
    const engine::InputError inputError = engine::expandInputs(options.paths, &documents);
    if (!inputError.ok())
        return usageError(output, inputErrorWords(inputError));
    // mkpath also succeeds when the folder is already there, so exporting twice into one folder is
    // no error.
    if (!QDir().mkpath(options.exportXliff))
        return usageError(output, QStringLiteral("cannot create the folder: ") + options.exportXliff);
    const std::unique_ptr<service::TranslationMemory> memory = openMemory(context);
    if (!memory)
        return DocumentFailed;
    int status = Translated;
    for (const QString &document : documents) {
        const engine::ReviewExport exported = engine::exportXliff(
            document, options.exportXliff, options.run.job, memory.get(), options.xliffForm);
        if (!exported.ok) {
            output.err(prefix() + QFileInfo(document).fileName() + QStringLiteral(": ")
                + reviewExportWords(exported));
            // Nothing sets the status back, so one failed document decides it even when later ones
            // succeed.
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

} // namespace cli
