#pragma once

// The command line's words for what the engine reports as values: why a document was not saved, why
// text was left, what the service answered. One table per concept, all in English.

#include "engine/outputs/outputnames.h"
#include "engine/report/report.h"
#include "engine/review/review.h"
#include "engine/review/tmx.h"
#include "engine/run/inputs.h"
#include "engine/run/job.h"
#include "ooxml/errors.h"
#include "service/memory.h"
#include "service/translator.h"

#include <QString>

namespace cli {

// "cannot open", "stopped by the account" ...; empty for None.
QString reasonWords(engine::Reason reason);
// "page numbers", "fields", "no letters"; empty for No and Blank.
QString leaveWords(engine::Leave leave);
// What went wrong with a request, e.g. "the service refused the request (error 54004)".
QString errorWords(const service::TranslateError &error);
// Why the document layer could not go on, e.g. "the document is protected by a password"; empty
// for None.
QString documentErrorWords(const ooxml::Error &error);
// A part that could not be read and why: "word/footer1.xml: not well-formed XML".
QString skippedPartWords(const ooxml::SkippedPart &part);
// Cells a workbook keeps and why: "14 cells kept: formulas compare them".
QString keptWords(const ooxml::KeptText &kept);
// What a workbook never has translated, each with why: a heading, then a line a group, indented.
QStringList workbookNeverTranslatedWords();
// Why one layout of a document was not saved: "cannot save: the document has no body to lay out
// side by side", "not saved: the copy would replace an input".
QString layoutFailureWords(const engine::DocumentReport::LayoutOutput &output);
// Why a review step could not use a document, in English: the message, or the document layer's
// cause worded here when it was the cause.
QString reviewExportWords(const engine::ReviewExport &exported);
QString reviewImportWords(const engine::ReviewImport &imported);
// Why a TMX file could not be written or read, naming it as path: "cannot write m.tmx: Permission
// denied", "m.tmx is not a TMX file (its root element is <html>); the translation memory is
// unchanged"; empty when it was.
QString tmxExportWords(const engine::TmxExport &exported, const QString &path);
QString tmxImportWords(const engine::TmxImport &imported, const QString &path);
// Why the cache file cannot be used, with what the system or SQLite said: "another program's
// database; it is left as it is" ...; empty for None.
QString cacheErrorWords(const service::MemoryOpenError &error);
// "5 imported, 45 unchanged, 0 refused", then what was skipped, kept in conflict or replaced.
QString reviewImportSummary(const engine::ReviewImport &imported);
// "UNIT: the memory keeps "..."; the file gives "..."" (or the other file of the import).
QString reviewConflictWords(const engine::ConflictUnit &conflict);
// How a document ended: "saved", "planned", "cannot open: the file is protected by a password" ...
QString resultWords(const engine::DocumentReport &report);
// Why a unit of a review file was not imported, with its detail: "codes not the source's: code id 7
// is not in the source".
QString refusedUnitWords(const engine::RefusedUnit &refused);
// The detail alone: "code id 7 is not in the source"; empty when the reason says it all.
QString refusedDetailWords(const engine::RefusedUnit &refused);
// What an import noticed of a unit: "UNIT: the target is the source itself; skipped".
QString importWarningWords(const engine::ImportWarning &warning);
// Why a path of the list cannot be translated: "no such file or folder: a.docx" ...; empty for None.
QString inputErrorWords(const engine::InputError &error);
// Why the output folder cannot take the copies: "cannot create the output folder: out"; empty for
// None.
QString folderErrorWords(const engine::OutputFolderError &error);

} // namespace cli
