#include "cli/summary.h"

#include "cli/options.h"
#include "cli/progress.h"
#include "engine/plan.h"

#include <QFileInfo>
#include <QLocale>
#include <QMap>

namespace cli {

namespace {

    QString resultText(const engine::DocumentReport &report)
    {
        using Result = engine::DocumentReport::Result;
        switch (report.result) {
        case Result::Saved:
            return QStringLiteral("saved");
        case Result::Planned:
            return QStringLiteral("planned");
        case Result::OpenFailed:
            return QStringLiteral("cannot open: ") + report.message;
        case Result::SaveFailed:
            return QStringLiteral("cannot save: ") + report.message;
        case Result::Stopped:
            return QStringLiteral("stopped: ") + report.message;
        case Result::Interrupted:
            return QStringLiteral("interrupted");
        case Result::Failed:
            return QStringLiteral("failed: ") + report.message;
        case Result::NotStarted:
            return QStringLiteral("not started");
        }
        return QString();
    }

    // Columns padded to their widest cell; every column but the first and the last is a number,
    // right-aligned.
    QStringList layout(const QList<QStringList> &rows)
    {
        QList<int> widths;
        for (const QStringList &row : rows) {
            for (int i = 0; i < row.size(); ++i) {
                if (widths.size() <= i)
                    widths.append(0);
                widths[i] = qMax(widths.at(i), int(row.at(i).size()));
            }
        }
        QStringList lines;
        for (const QStringList &row : rows) {
            QString line;
            for (int i = 0; i < row.size(); ++i) {
                const bool text = i == 0 || i == row.size() - 1;
                if (i > 0)
                    line += QStringLiteral("  ");
                line += text ? row.at(i).leftJustified(i == row.size() - 1 ? 0 : widths.at(i))
                             : row.at(i).rightJustified(widths.at(i));
            }
            lines.append(line);
        }
        return lines;
    }

    QString money(double cny)
    {
        return QStringLiteral("%1 CNY").arg(cny, 0, 'f', 2);
    }

} // namespace

QStringList summaryTable(const QList<engine::DocumentReport> &reports, double elapsedSeconds)
{
    QList<QStringList> rows;
    rows.append({ QStringLiteral("document"), QStringLiteral("paragraphs"), QStringLiteral("characters"),
        QStringLiteral("requests"), QStringLiteral("seconds"), QStringLiteral("result") });
    qint64 paragraphs = 0, characters = 0;
    for (const engine::DocumentReport &report : reports) {
        rows.append(
            { QFileInfo(report.input).fileName(), number(report.paragraphs), number(report.characters),
                number(report.requests), QString::number(report.seconds, 'f', 1), resultText(report) });
        paragraphs += report.paragraphs;
        characters += report.characters;
    }
    const engine::RunTotals sum = engine::totals(reports);
    rows.append({ QStringLiteral("total"), number(paragraphs), number(characters), number(sum.requests),
        QString::number(elapsedSeconds, 'f', 1),
        QStringLiteral("%1 of %2 saved").arg(sum.saved).arg(sum.documents) });
    return layout(rows);
}

QStringList coverageLines(const QList<engine::DocumentReport> &reports)
{
    QStringList lines;
    for (const engine::KindCoverage &sum : engine::coverageByKind(reports)) {
        QString line = docx::storyKindName(sum.kind) + QStringLiteral(": ") + number(sum.paragraphs)
            + (sum.paragraphs == 1 ? QStringLiteral(" paragraph, ") : QStringLiteral(" paragraphs, "))
            + number(sum.characters)
            + (sum.characters == 1 ? QStringLiteral(" character") : QStringLiteral(" characters"));
        if (sum.spans > 0)
            line += QStringLiteral(", ") + number(sum.spans)
                + (sum.spans == 1 ? QStringLiteral(" formatted span") : QStringLiteral(" formatted spans"));
        if (sum.left > 0) {
            line += QStringLiteral("; ") + number(sum.left) + QStringLiteral(" left");
            if (!sum.reasons.isEmpty())
                line += QStringLiteral(": ") + sum.reasons.join(QStringLiteral(", "));
        }
        lines.append(line);
    }
    for (const QString &part : engine::skippedParts(reports))
        lines.append(QStringLiteral("skipped in ") + part);
    const engine::RunTotals sum = engine::totals(reports);
    const engine::PlacementCounts &placed = sum.placement;
    if (placed.spans > 0) {
        QString line = QStringLiteral(
            "inline formatting: %1 of %2 spans placed: %3 exact, %4 nearest, %5 base formatting")
                           .arg(number(placed.spansPlaced()), number(placed.spans), number(placed.spansExact),
                               number(placed.spansNearest), number(placed.spansBase()));
        if (placed.spansAdded > 0)
            line += QStringLiteral(", %1 %2 added after the translation")
                        .arg(number(placed.spansAdded),
                            placed.spansAdded == 1 ? QStringLiteral("link") : QStringLiteral("links"));
        lines.append(line);
    }
    if (placed.fieldsLive + placed.fieldsKept > 0)
        lines.append(QStringLiteral("fields: %1 live, %2 kept as in the source")
                         .arg(number(placed.fieldsLive), number(placed.fieldsKept)));
    if (placed.marks > 0)
        lines.append(QStringLiteral("marks: %1 of %2 notes, comments, pictures and symbols placed: %3 after "
                                    "their word, %4 by sentence")
                         .arg(number(placed.marksPlaced), number(placed.marks), number(placed.marksAnchored),
                             number(placed.marksPlaced - placed.marksAnchored)));
    return lines;
}

QStringList memoryLines(const QList<engine::DocumentReport> &reports, bool memoryOnly)
{
    QStringList lines;
    qint64 untranslated = 0;
    int documents = 0;
    for (const engine::DocumentReport &report : reports) {
        // Each layout's copy may keep a file of its own.
        QList<QPair<QString, QString>> kept;
        for (const engine::DocumentReport::LayoutOutput &output : report.outputs) {
            if (!output.kept.isEmpty() && !output.path.isEmpty())
                kept.append({ output.kept, output.path });
        }
        if (report.outputs.isEmpty() && !report.kept.isEmpty())
            kept.append({ report.kept, report.output });
        for (const auto &file : kept) {
            lines.append(QStringLiteral("kept %1: changed since this tool wrote it (or not its file); "
                                        "the new copy is %2 (--overwrite replaces it)")
                             .arg(QFileInfo(file.first).fileName(), QFileInfo(file.second).fileName()));
        }
        untranslated += report.untranslated;
        documents += report.untranslated > 0 ? 1 : 0;
    }
    if (memoryOnly) {
        lines.append(untranslated == 0
                ? QStringLiteral("from the memory alone: every paragraph was in the memory")
                : QStringLiteral("from the memory alone: %1 paragraph(s) of %2 document(s) not in the memory "
                                 "kept their source text")
                      .arg(number(untranslated), number(documents)));
    }
    return lines;
}

QStringList planTable(const QList<engine::DocumentReport> &reports, const PlanRate &rate)
{
    QList<QStringList> rows;
    rows.append({ QStringLiteral("document"), QStringLiteral("segments"), QStringLiteral("characters"),
        QStringLiteral("requests"), QStringLiteral("time"), QStringLiteral("price") });
    qint64 segments = 0;
    for (const engine::DocumentReport &report : reports) {
        const bool planned = report.result == engine::DocumentReport::Result::Planned;
        rows.append(
            { QFileInfo(report.input).fileName(), number(report.segments), number(report.charactersSent),
                number(report.requests), clockText(engine::estimateSeconds(report.requests, rate.qps)),
                planned ? money(engine::price(report.charactersSent, rate.pricePerMillion))
                        : resultText(report) });
        segments += report.segments;
    }
    const engine::RunTotals sum = engine::totals(reports);
    rows.append({ QStringLiteral("total"), number(segments), number(sum.charactersSent), number(sum.requests),
        clockText(engine::estimateSeconds(sum.requests, rate.qps)),
        money(engine::price(sum.charactersSent, rate.pricePerMillion)) });
    QStringList lines = layout(rows);
    lines.append(QString());
    lines.append(
        QStringLiteral("Characters to send: after identical texts are merged and the cache is consulted."));
    lines.append(
        QStringLiteral("Time: the requests at %1 request(s) per second of at most %2 characters (%3), and a "
                       "second for the last answer.")
            .arg(QString::number(rate.qps), number(rate.maxChars),
                rate.paceSet ? QStringLiteral("as set by --qps and --max-chars")
                             : QStringLiteral("the %1 tier").arg(rate.tierName)));
    lines.append(
        QStringLiteral("Price: %1 CNY per million characters, on every character to send. A standard "
                       "account has %2 free characters a month; this tool cannot know how much of "
                       "them is left, so the price above counts none of them as free.")
            .arg(QString::number(rate.pricePerMillion), number(rate.freeCharacters)));
    lines.append(QStringLiteral("Nothing was sent and nothing was written."));
    return lines;
}

} // namespace cli
