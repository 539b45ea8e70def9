/*
 * Turns the results of a run or of a review import into JSON and looks after the report file on
 * disk. jsonReport and reviewImportJson only build bytes from the structures they are given;
 * writeJsonReport saves such bytes, and removeStaleReport deletes what stands under the name from
 * before. The two that touch the disk return false with *error set when they fail. Results and
 * refusal reasons pass through small switch functions that give them fixed codes, apart from the
 * wording meant for people.
 */
#include "cli/jsonreport.h"

#include "cli/words.h"
#include "engine/report/report.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>

namespace cli {

namespace {

    // Money to the fen, as the summary shows it.
    double cny(double value)
    {
        // Halves go away from zero: 1.234 becomes 123.4, then 123, then 1.23.
        return std::round(value * 100) / 100;
    }

    // A share of requests to a tenth, the precision the table shows.
    double requestShare(double value)
    {
        return std::round(value * 10) / 10;
    }

    QString resultCode(engine::DocumentReport::Result result)
    {
        using Result = engine::DocumentReport::Result;
        // There is no default, so that a compiler can warn when a result is added to the enum and
        // not handled here. The last three cases leave the switch and share the word after it.
        switch (result) {
        case Result::Saved:
            return QStringLiteral("saved");
        case Result::Planned:
            return QStringLiteral("planned");
        case Result::OpenFailed:
        case Result::SaveFailed:
        case Result::Failed:
            return QStringLiteral("failed");
        case Result::Stopped:
        case Result::Interrupted:
        case Result::NotStarted:
            break;
        }
        return QStringLiteral("stopped");
    }

} // namespace

// Writes an object per document, then the totals, then the facts of the whole run. A document's
// figures come from its own report; the totals also take in what context counted for the run, such
// as the credential check, and so can be larger than the documents' figures added up.
QByteArray jsonReport(const QList<engine::DocumentReport> &reports, const ReportContext &context)
{
    QJsonArray documents;
    for (const engine::DocumentReport &report : reports) {
        QJsonObject document;
        document.insert(QStringLiteral("input"), report.input);
        QJsonArray outputs;
        for (const engine::DocumentReport::LayoutOutput &output : report.outputs) {
            if (!output.path.isEmpty())
                outputs.append(output.path);
        }
        // A report with no path per layout falls back on its single output. With neither, the key
        // holds an empty array.
        if (outputs.isEmpty() && !report.output.isEmpty())
            outputs.append(report.output);
        document.insert(QStringLiteral("outputs"), outputs);
        document.insert(QStringLiteral("result"), resultCode(report.result));
        const engine::Reason reason = engine::reasonOf(report);
        // This key is present in each document and is null when there is no reason. serviceCode
        // and documentError below are left out instead when they do not apply.
        document.insert(QStringLiteral("reason"),
            reason == engine::Reason::None ? QJsonValue() : QJsonValue(engine::reasonCode(reason)));
        if (report.error.kind == service::TranslateError::Kind::Service)
            document.insert(QStringLiteral("serviceCode"), report.error.serviceCode);
        if (!report.documentError.ok())
            document.insert(QStringLiteral("documentError"), report.documentError.code());
        QJsonArray skipped;
        for (const ooxml::SkippedPart &part : report.skipped) {
            QJsonObject entry;
            entry.insert(QStringLiteral("part"), part.name.isEmpty() ? QJsonValue() : QJsonValue(part.name));
            entry.insert(QStringLiteral("error"), part.error.code());
            skipped.append(entry);
        }
        document.insert(QStringLiteral("skippedParts"), skipped);
        // A presentation's slides by number: hidden ones, and where a box may overflow (once per
        // box) or a table leaves its slide.
        auto slideNumbers = [](const QList<int> &slides) {
            QJsonArray numbers;
            for (const int slide : slides)
                numbers.append(slide);
            return numbers;
        };
        document.insert(QStringLiteral("hiddenSlides"), slideNumbers(report.slides.hiddenSlides));
        document.insert(QStringLiteral("overflowingBoxes"), slideNumbers(report.slides.overflowingBoxes));
        document.insert(QStringLiteral("tablesOffSlide"), slideNumbers(report.slides.tablesOffSlide));
        // Only reasons found in the report get a key, so a document without kept cells has an
        // empty object here.
        QJsonObject keptCells;
        for (const ooxml::KeptText &kept : report.keptCells)
            keptCells.insert(kept.reason == ooxml::KeptText::Reason::FormulaCompared
                    ? QStringLiteral("formulas")
                    : QStringLiteral("tableHeaders"),
                kept.count);
        document.insert(QStringLiteral("keptCells"), keptCells);
        document.insert(QStringLiteral("paragraphs"), report.paragraphs);
        // Counts go in as double, which holds whole numbers exactly up to 2 to the power of 53.
        document.insert(QStringLiteral("characters"), double(report.characters));
        document.insert(QStringLiteral("charactersPlanned"), double(report.charactersPlanned));
        // Rounded for this document alone: three documents with a third of a request each show
        // 0.3, which adds up to 0.9, while the totals are worked out from the unrounded reports.
        document.insert(QStringLiteral("requestsPlanned"), requestShare(report.requestsPlanned));
        document.insert(QStringLiteral("charactersSent"), double(report.charactersSent));
        document.insert(QStringLiteral("requestsSent"), requestShare(report.requestsSent));
        document.insert(QStringLiteral("charactersPaid"), double(report.charactersPaid));
        // A dry run has paid for nothing, so its price comes from the characters it plans to send.
        // A real run is priced by the characters paid, which the report keeps apart from those
        // sent.
        document.insert(QStringLiteral("price"),
            cny(engine::price(
                context.dryRun ? report.charactersPlanned : report.charactersPaid, context.pricePerMillion)));
        document.insert(QStringLiteral("seconds"), std::round(report.seconds * 10) / 10);
        documents.append(document);
    }
    const engine::RunTotals sum = engine::totals(reports);
    QJsonObject totals;
    totals.insert(QStringLiteral("documents"), sum.documents);
    totals.insert(QStringLiteral("saved"), sum.saved);
    totals.insert(QStringLiteral("notStarted"), sum.notStarted);
    totals.insert(QStringLiteral("charactersPlanned"), double(sum.charactersPlanned));
    totals.insert(QStringLiteral("requestsPlanned"), sum.requestsPlanned);
    // What the service received: the documents' requests, and the credential check and retries,
    // which belong to no document.
    const engine::SentCounts &sent = context.sent;
    // With no request counted for the run, the two sent figures below fall back on the sums over
    // the documents.
    const bool counted = sent.requests > 0;
    // The credential check is paid for but is in no document's figures. With 1000 characters paid
    // for documents and 5 for the check, the total is 1005, and the price follows it.
    const qint64 paid = sum.charactersPaid + sent.checkPaid;
    totals.insert(QStringLiteral("charactersSent"), double(counted ? sent.characters : sum.charactersSent));
    totals.insert(QStringLiteral("requestsSent"), counted ? double(sent.requests) : double(sum.requests));
    QJsonObject check;
    check.insert(QStringLiteral("requests"), double(sent.checkRequests));
    check.insert(QStringLiteral("characters"), double(sent.checkCharacters));
    totals.insert(QStringLiteral("credentialCheck"), check);
    totals.insert(QStringLiteral("retries"), double(sent.retries));
    totals.insert(QStringLiteral("charactersPaid"), double(paid));
    totals.insert(QStringLiteral("charactersUnkept"), double(context.charactersUnkept));
    totals.insert(QStringLiteral("price"),
        cny(engine::price(context.dryRun ? sum.charactersPlanned : paid, context.pricePerMillion)));
    // What the memory did not keep is sent again by the next run.
    const qint64 left = sum.charactersLeft + context.charactersUnkept;
    // Both figures of what is left are 0 in a dry run, where the planned characters already stand
    // in the totals above.
    totals.insert(QStringLiteral("charactersLeft"), double(context.dryRun ? 0 : left));
    totals.insert(
        QStringLiteral("priceLeft"), cny(context.dryRun ? 0 : engine::price(left, context.pricePerMillion)));
    totals.insert(QStringLiteral("seconds"), std::round(context.elapsedSeconds * 10) / 10);

    QJsonObject root;
    root.insert(QStringLiteral("dryRun"), context.dryRun);
    root.insert(QStringLiteral("pricePerMillion"), context.pricePerMillion);
    // Null says that nothing stopped the run; the key itself is present either way.
    root.insert(
        QStringLiteral("stopped"), context.stopCode.isEmpty() ? QJsonValue() : QJsonValue(context.stopCode));
    if (context.serviceCode != 0)
        root.insert(QStringLiteral("serviceCode"), context.serviceCode);
    root.insert(QStringLiteral("documents"), documents);
    root.insert(QStringLiteral("totals"), totals);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool writeJsonReport(const QString &path, const QByteArray &json, QString *error)
{
    // The temporary file is renamed over the name: a link there would be replaced by the report, or
    // (as a save file resolves links) written through to its target. Neither is what was asked.
    if (QFileInfo(path).isSymLink()) {
        *error = QStringLiteral("cannot write the report %1: it is a symbolic link; name a file").arg(path);
        return false;
    }
    QSaveFile file(path);
    // Each step runs only if the one before it worked, and a short write counts as a failure.
    // commit renames the temporary file over the path, so up to that point an earlier report stays
    // as it was, and after a failure the temporary file goes away with the QSaveFile.
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
        *error = QStringLiteral("cannot write the report %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool removeStaleReport(const QString &path, QString *error)
{
    const QFileInfo info(path);
    // A missing file leaves nothing to do. A link counts as success here and is left alone;
    // writeJsonReport is the one that refuses it.
    if (info.isSymLink() || !info.exists())
        return true;
    QFile file(path);
    // isFile is asked first, so that a folder under this name is never passed to remove; the
    // message then says that it is not a file.
    if (info.isFile() && file.remove())
        return true;
    *error = QStringLiteral("cannot remove the earlier report %1: %2")
                 .arg(path, info.isFile() ? file.errorString() : QStringLiteral("not a file"));
    return false;
}

namespace {

    QString refusalCode(engine::Refusal reason)
    {
        // As in resultCode, no default hides a reason added later. A value outside the enum would
        // give an empty string.
        switch (reason) {
        case engine::Refusal::UnknownId:
            return QStringLiteral("unknown-id");
        case engine::Refusal::EmptyTarget:
            return QStringLiteral("empty-target");
        case engine::Refusal::LanguagePair:
            return QStringLiteral("language-pair");
        case engine::Refusal::Codes:
            return QStringLiteral("codes");
        case engine::Refusal::Conflict:
            return QStringLiteral("conflict");
        case engine::Refusal::Oversized:
            return QStringLiteral("oversized");
        case engine::Refusal::WouldNotStand:
            return QStringLiteral("would-not-stand");
        }
        return {};
    }

} // namespace

namespace {

    QJsonArray warnings(const engine::ReviewImport &report)
    {
        QJsonArray lines;
        for (const engine::ImportWarning &warning : report.warnings)
            lines.append(importWarningWords(warning));
        return lines;
    }

} // namespace

// Writes one object per file, failed ones included, with the same keys in each; ok tells whether
// the file as a whole was read in without an error. A refused unit carries both a fixed code, for
// programs, and a detail in words, for people. Refused units and conflicts do not make ok false.
QByteArray reviewImportJson(const QList<engine::ReviewImport> &imports)
{
    QJsonArray files;
    for (const engine::ReviewImport &report : imports) {
        QJsonArray refused;
        for (const engine::RefusedUnit &unit : report.refused)
            refused.append(QJsonObject { { QStringLiteral("unit"), unit.unit },
                { QStringLiteral("reason"), refusalCode(unit.reason) },
                { QStringLiteral("detail"), refusedDetailWords(unit) } });
        QJsonArray conflicts;
        for (const engine::ConflictUnit &conflict : report.conflicts)
            conflicts.append(QJsonObject { { QStringLiteral("unit"), conflict.unit },
                { QStringLiteral("kept"), conflict.held }, { QStringLiteral("given"), conflict.given },
                { QStringLiteral("otherFile"), conflict.otherFile } });
        files.append(QJsonObject {
            { QStringLiteral("file"), report.file },
            { QStringLiteral("document"), report.document },
            { QStringLiteral("ok"), report.error == engine::ReviewImport::Error::None },
            { QStringLiteral("message"), reviewImportWords(report) },
            { QStringLiteral("units"), report.units },
            { QStringLiteral("imported"), report.imported },
            { QStringLiteral("unchanged"), report.unchanged },
            { QStringLiteral("skipped"), report.skipped },
            { QStringLiteral("overridden"), report.overridden },
            { QStringLiteral("refused"), refused },
            { QStringLiteral("conflicts"), conflicts },
            { QStringLiteral("warnings"), warnings(report) },
        });
    }
    // The array is wrapped in an object under one key, so the top level of the file is an object,
    // as it is in jsonReport.
    return QJsonDocument(QJsonObject { { QStringLiteral("imports"), files } }).toJson();
}

} // namespace cli
