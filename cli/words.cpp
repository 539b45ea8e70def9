#include "cli/words.h"

#include "ooxml/errors.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace cli {

QString documentErrorWords(const docx::Error &error)
{
    // The words read after "cannot open: ", "cannot save: " and a part's name.
    using Kind = docx::Error::Kind;
    switch (error.kind) {
    case Kind::None:
        break;
    case Kind::FileMissing:
        return QStringLiteral("the file does not exist");
    case Kind::IsFolder:
        return QStringLiteral("it is a folder");
    case Kind::NotRegularFile:
        return QStringLiteral("not a regular file");
    case Kind::Unreadable:
        return QStringLiteral("the file cannot be read");
    case Kind::EmptyFile:
        return QStringLiteral("the file is empty");
    case Kind::FileTooLarge:
        return QStringLiteral("the file is too large");
    case Kind::NotZip:
        return QStringLiteral("not a .docx package");
    case Kind::Damaged:
        return QStringLiteral("the file is damaged or incomplete");
    case Kind::Encrypted:
        return QStringLiteral("the document is protected by a password");
    case Kind::LegacyDoc:
        return QStringLiteral("an old Word (.doc) file: save it as .docx first");
    case Kind::MissingMainPart:
        return QStringLiteral("the package holds no word/document.xml");
    case Kind::EntryTooLarge:
        return QStringLiteral("an entry of the package is too large");
    case Kind::UnsupportedCompression:
        return QStringLiteral("an entry is compressed in a way that is not supported");
    case Kind::DuplicateEntry:
        return QStringLiteral("duplicate entry: two entries of the package are named %1").arg(error.detail);
    case Kind::BadXml:
        return QStringLiteral("not well-formed XML");
    case Kind::DoctypeDeclared:
        return QStringLiteral("it declares a DTD (DOCTYPE), which Word refuses");
    case Kind::StrictOoxml:
        return QStringLiteral("Strict OOXML documents are not supported");
    case Kind::NotWordDocument:
        return QStringLiteral("not a Word document");
    case Kind::NotPresentation:
        return QStringLiteral("not a PowerPoint presentation");
    case Kind::NotWorkbook:
        return QStringLiteral("not an Excel workbook");
    case Kind::InvalidText:
        return QStringLiteral("the part %1 holds text that is not valid UTF-8").arg(error.detail);
    case Kind::PartMissing:
        return QStringLiteral("not in the package");
    case Kind::UnexpectedPart:
        return QStringLiteral("not the kind of part expected");
    case Kind::RelationshipCycle:
        return QStringLiteral("its relationship points back at the main part");
    case Kind::NestedTooDeep:
        return QStringLiteral("tables or text boxes nested too deep: the content deeper down is left out");
    case Kind::StringOutOfRange:
        return QStringLiteral("the cell %1 names a shared string the workbook lacks: it stays as it is")
            .arg(error.detail);
    case Kind::OutOfMemory:
        return QStringLiteral("not enough memory");
    case Kind::NoBody:
        return QStringLiteral("the document has no body to lay out side by side");
    case Kind::UnplaceableContent:
        return QStringLiteral("the body holds content that cannot stand in a table cell (%1)")
            .arg(error.detail);
    case Kind::OverwritesInput:
        return QStringLiteral("the copy would replace the input");
    case Kind::PackFailed:
        return QStringLiteral("the package could not be built");
    case Kind::FolderMissing:
        return QStringLiteral("the folder does not exist");
    case Kind::TargetIsFolder:
        return QStringLiteral("a folder of that name is in the way");
    case Kind::TargetIsLink:
        return QStringLiteral("it is a symbolic link; nothing is written through it");
    case Kind::NoPermission:
        return QStringLiteral("no permission to write there");
    case Kind::CannotCreate:
        return QStringLiteral("the file cannot be created (%1)").arg(error.detail);
    case Kind::WriteFailed:
        return QStringLiteral("writing failed; the disk may be full");
    }
    return QString();
}

QString skippedPartWords(const docx::SkippedPart &part)
{
    const QString cause = documentErrorWords(part.error);
    return part.name.isEmpty() ? cause : part.name + QStringLiteral(": ") + cause;
}

QString keptWords(const docx::KeptText &kept)
{
    const QString cells = kept.count == 1 ? QStringLiteral("1 cell kept: ")
                                          : QStringLiteral("%1 cells kept: ").arg(engine::number(kept.count));
    switch (kept.reason) {
    case docx::KeptText::Reason::FormulaCompared:
        return cells + QStringLiteral("formulas compare them");
    case docx::KeptText::Reason::TableHeader:
        return cells + QStringLiteral("table headers, which the tables' column names must match");
    }
    return cells;
}

QString layoutFailureWords(const engine::DocumentReport::LayoutOutput &output)
{
    if (output.overwritesInput)
        return reasonWords(engine::Reason::WouldOverwriteInput);
    const QString cause = documentErrorWords(output.error);
    return cause.isEmpty() ? reasonWords(engine::Reason::CannotSave)
                           : reasonWords(engine::Reason::CannotSave) + QStringLiteral(": ") + cause;
}

QString reviewExportWords(const engine::ReviewExport &exported)
{
    return exported.documentError.ok() ? exported.message : documentErrorWords(exported.documentError);
}

QString reviewImportWords(const engine::ReviewImport &imported)
{
    if (imported.documentError.ok())
        return imported.message;
    const QString cause = documentErrorWords(imported.documentError);
    if (imported.error == engine::ReviewImport::Error::DocumentMissing)
        return QStringLiteral("the document this file was made from cannot be read: ") + cause;
    return reasonWords(engine::Reason::CannotOpen) + QStringLiteral(": ") + cause;
}

QString reviewImportSummary(const engine::ReviewImport &imported)
{
    QString text = QStringLiteral("%1 imported, %2 unchanged, %3 refused")
                       .arg(imported.imported)
                       .arg(imported.unchanged)
                       .arg(imported.refused.size());
    if (imported.skipped > 0)
        text += QStringLiteral(", %1 without a translation skipped").arg(imported.skipped);
    if (!imported.conflicts.isEmpty())
        text += QStringLiteral(", %1 conflict(s) kept").arg(imported.conflicts.size());
    if (imported.overridden > 0)
        text += QStringLiteral(" (%1 replaced a person's translation: --prefer-import)")
                    .arg(imported.overridden);
    return text;
}

QString reviewConflictWords(const engine::ConflictUnit &conflict)
{
    if (!conflict.otherFile.isEmpty())
        return QStringLiteral("%1: %2 gives \"%3\", kept; this file gives \"%4\"")
            .arg(conflict.unit, conflict.otherFile, conflict.held, conflict.given);
    return QStringLiteral("%1: the memory keeps a person's \"%2\"; the file gives \"%3\"")
        .arg(conflict.unit, conflict.held, conflict.given);
}

QString reasonWords(engine::Reason reason)
{
    using Reason = engine::Reason;
    switch (reason) {
    case Reason::None:
        break;
    case Reason::CannotOpen:
        return QStringLiteral("cannot open");
    case Reason::CannotSave:
        return QStringLiteral("cannot save");
    case Reason::WouldOverwriteInput:
        return QStringLiteral("not saved: the copy would replace an input");
    case Reason::AccountStopped:
        return QStringLiteral("stopped by the account");
    case Reason::RequestFailed:
        return QStringLiteral("failed");
    case Reason::LinesMismatch:
        return QStringLiteral("failed: the reply never matched the request");
    case Reason::MemoryFailed:
        return QStringLiteral("stopped: the cache could not store the translations");
    case Reason::Interrupted:
        return QStringLiteral("interrupted");
    case Reason::NotStarted:
        return QStringLiteral("not started");
    }
    return QString();
}

QString leaveWords(engine::Leave leave)
{
    switch (leave) {
    case engine::Leave::PageNumbers:
        return QStringLiteral("page numbers");
    case engine::Leave::Fields:
        return QStringLiteral("fields");
    case engine::Leave::NoLetters:
        return QStringLiteral("no letters");
    case engine::Leave::Sent:
    case engine::Leave::Blank:
        break;
    }
    return QString();
}

namespace {

    // What was seen, as the system or the service said it: Qt's network error, "HTTP 502: <html>...",
    // SQLite's message. Only the service's own wording in Chinese is left out.
    QString seen(const service::TranslateError &error)
    {
        static const QRegularExpression han(QStringLiteral("\\p{Han}"));
        QString detail = error.detail;
        if (detail.contains(han))
            detail = detail.startsWith(QLatin1String("HTTP ")) ? detail.section(QLatin1Char(':'), 0, 0)
                                                               : QString();
        return detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')');
    }

} // namespace

QString errorWords(const service::TranslateError &error)
{
    using Kind = service::TranslateError::Kind;
    switch (error.kind) {
    case Kind::None:
        break;
    case Kind::Network:
        return QStringLiteral("the service did not answer") + seen(error);
    case Kind::BadReply:
        return QStringLiteral("the service's reply could not be read") + seen(error);
    case Kind::Mismatch:
        return QStringLiteral("the reply's entries did not answer the lines sent, one by one");
    case Kind::Interrupted:
        return QStringLiteral("interrupted");
    case Kind::Memory:
        return error.detail.isEmpty() ? QString() : QStringLiteral("SQLite: ") + error.detail;
    case Kind::Service:
        return QStringLiteral("the service refused the request (error %1)").arg(error.serviceCode);
    }
    return QString();
}

QString cacheErrorWords(service::TranslationMemory::Error error)
{
    using Error = service::TranslationMemory::Error;
    switch (error) {
    case Error::None:
        break;
    case Error::CannotOpen:
        return QStringLiteral("the file or its folder cannot be created, read or written");
    case Error::NotADatabase:
        return QStringLiteral("not an SQLite database, or a damaged one; it is left as it is");
    case Error::Foreign:
        return QStringLiteral("another program's database; it is left as it is");
    case Error::TooNew:
        return QStringLiteral("written by a newer version of this tool; it is left as it is");
    case Error::Locked:
        return QStringLiteral("another process holds it locked");
    }
    return QString();
}

QString resultWords(const engine::DocumentReport &report)
{
    using Reason = engine::Reason;
    const Reason reason = engine::reasonOf(report);
    switch (reason) {
    case Reason::None:
        return report.result == engine::DocumentReport::Result::Planned ? QStringLiteral("planned")
                                                                        : QStringLiteral("saved");
    case Reason::CannotOpen:
    case Reason::CannotSave: {
        const QString cause = documentErrorWords(report.documentError);
        return cause.isEmpty() ? reasonWords(reason) : reasonWords(reason) + QStringLiteral(": ") + cause;
    }
    case Reason::AccountStopped:
    case Reason::RequestFailed:
    case Reason::MemoryFailed:
        return report.error.ok() ? reasonWords(reason)
                                 : reasonWords(reason) + QStringLiteral(": ") + errorWords(report.error);
    case Reason::WouldOverwriteInput:
    case Reason::LinesMismatch:
    case Reason::Interrupted:
    case Reason::NotStarted:
        break;
    }
    return reasonWords(reason);
}

QString refusedUnitWords(const engine::RefusedUnit &refused)
{
    QString words;
    switch (refused.reason) {
    case engine::Refusal::UnknownId:
        words = QStringLiteral("unknown id");
        break;
    case engine::Refusal::EmptyTarget:
        words = QStringLiteral("empty target");
        break;
    case engine::Refusal::LanguagePair:
        words = QStringLiteral("language pair not the file's");
        break;
    case engine::Refusal::Codes:
        words = QStringLiteral("codes not the source's");
        break;
    case engine::Refusal::Conflict:
        words = QStringLiteral("conflict");
        break;
    case engine::Refusal::Oversized:
        words = QStringLiteral("target too long");
        break;
    case engine::Refusal::WouldNotStand:
        words = QStringLiteral("would not stand as written");
        break;
    }
    return refused.detail.isEmpty() ? words : words + QStringLiteral(": ") + refused.detail;
}

QString inputErrorWords(const engine::InputError &error)
{
    using Kind = engine::InputError::Kind;
    switch (error.kind) {
    case Kind::None:
        break;
    case Kind::Missing:
        return QStringLiteral("no such file or folder: ") + error.path;
    case Kind::NoDocuments:
        return QStringLiteral("no .docx document or .pptx presentation in folder: ") + error.path;
    case Kind::SameName:
        return QStringLiteral("two documents are named ") + QFileInfo(error.path).fileName()
            + QStringLiteral(" (") + error.other + QStringLiteral(" and ") + error.path
            + QStringLiteral("): both would be saved as ") + engine::outputName(error.path)
            + QStringLiteral("; translate them in separate runs or with separate --output-dir");
    }
    return QString();
}

QString folderErrorWords(const engine::OutputFolderError &error)
{
    using Kind = engine::OutputFolderError::Kind;
    switch (error.kind) {
    case Kind::None:
        break;
    case Kind::CannotCreate:
        return QStringLiteral("cannot create the output folder: ") + error.folder;
    case Kind::NotWritable:
        return QStringLiteral("cannot write to the output folder: ") + error.folder;
    }
    return QString();
}

} // namespace cli
