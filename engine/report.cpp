/*
 * Turns the reports of a run into figures and into the Chinese lines shown for it.
 * coverageByKind() and totals() add up the reports, and summaryLines() words their sums with the
 * help of number(), price() and kindLabel(). resultLabel() words a single document instead. The
 * functions keep no state and leave the reports unchanged, so they can be called in any order.
 */
#include "engine/report.h"

#include <QFileInfo>
#include <QLocale>
#include <QMap>

namespace engine {

namespace {

    bool counted(const DocumentReport &report)
    {
        return report.result == DocumentReport::Result::Saved
            || report.result == DocumentReport::Result::Planned;
    }

} // namespace

QString number(qint64 n)
{
    // The locale is named instead of taken from the system, so the separators are the same on
    // every machine.
    return QLocale(QLocale::English).toString(n);
}

QString clockText(double seconds)
{
    // Rounding before the split lets a carry reach the minutes: 59.6 becomes 60 and reads 1:00,
    // and 3599.5 already takes the hour form, 1:00:00. Negative input reads 0:00.
    const qint64 s = qint64(qMax(0.0, seconds) + 0.5);
    const QChar zero(QLatin1Char('0'));
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, zero)
            .arg(s % 60, 2, 10, zero);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, zero);
}

QString kindLabel(docx::StoryKind kind)
{
    return QString::fromUtf8(docx::storyKind(kind).chinese);
}

double price(qint64 characters, double pricePerMillion)
{
    // Charges from the first character, with no free allowance taken off: 22,184 characters at 49
    // per million come to about 1.09.
    return double(characters) * pricePerMillion / 1e6;
}

QList<KindCoverage> coverageByKind(const QList<DocumentReport> &reports)
{
    QMap<int, KindCoverage> sums; // by kind, in the order the kinds are declared
    for (const DocumentReport &report : reports) {
        // Only what reached a saved copy (or would, in a dry run) counts as translated.
        if (!counted(report))
            continue;
        for (const Coverage &coverage : report.coverage) {
            // The first report with a kind creates its entry with zero sums; later reports add to
            // it. The map iterates by key, which gives the list its order whatever the order of
            // the reports.
            KindCoverage &sum = sums[int(coverage.kind)];
            sum.kind = coverage.kind;
            sum.paragraphs += coverage.paragraphs;
            sum.characters += coverage.characters;
            sum.left += coverage.left;
            sum.spans += coverage.spans;
            // A reason is taken only along with paragraphs that were left, and one shared by
            // several documents is listed once.
            if (coverage.left > 0 && !coverage.leftReason.isEmpty()
                && !sum.reasons.contains(coverage.leftReason))
                sum.reasons.append(coverage.leftReason);
        }
    }
    QList<KindCoverage> list;
    for (const KindCoverage &sum : qAsConst(sums)) {
        // A kind whose paragraphs were all left still gets an entry, so that the summary can say
        // so; one with nothing but zeros does not.
        if (sum.paragraphs > 0 || sum.left > 0)
            list.append(sum);
    }
    return list;
}

QStringList skippedParts(const QList<DocumentReport> &reports)
{
    QStringList lines;
    for (const DocumentReport &report : reports) {
        // Parts are listed whatever the document's result, under the file name without its folder.
        for (const QString &part : report.skipped)
            lines.append(QFileInfo(report.input).fileName() + QStringLiteral(": ") + part);
    }
    return lines;
}

RunTotals totals(const QList<DocumentReport> &reports)
{
    RunTotals sum;
    for (const DocumentReport &report : reports) {
        ++sum.documents;
        sum.saved += report.result == DocumentReport::Result::Saved ? 1 : 0;
        // Characters and requests count for documents that were not saved as well, since they were
        // sent all the same; placement is summed for saved ones only.
        sum.charactersSent += report.charactersSent;
        sum.requests += report.requests;
        if (report.result == DocumentReport::Result::Saved)
            sum.placement += report.placement;
    }
    return sum;
}

// The order of the lines is fixed: the run, the kinds, placement, copies that were kept, then
// unread parts. Groups with nothing to tell are left out, but the first line is written even for
// an empty run.
QStringList summaryLines(const QList<DocumentReport> &reports, double pricePerMillion)
{
    const RunTotals sum = totals(reports);
    QStringList lines;
    lines.append(QStringLiteral("已保存 %1 / %2 个文档；发送 %3 个字符，%4 次请求，约 %5 元")
                     .arg(sum.saved)
                     .arg(sum.documents)
                     .arg(number(sum.charactersSent))
                     .arg(sum.requests)
                     .arg(price(sum.charactersSent, pricePerMillion), 0, 'f', 2));
    for (const KindCoverage &kind : coverageByKind(reports)) {
        QString line = kindLabel(kind.kind)
            + QStringLiteral("：%1 段，%2 个字符").arg(number(kind.paragraphs), number(kind.characters));
        if (kind.left > 0) {
            line += QStringLiteral("；%1 段未翻译").arg(number(kind.left));
            if (!kind.reasons.isEmpty())
                line += QStringLiteral("（") + kind.reasons.join(QStringLiteral(", ")) + QStringLiteral("）");
        }
        lines.append(line);
    }
    const PlacementCounts &placed = sum.placement;
    if (placed.spans > 0) {
        // The bracket opened here stays open so that the links added after the translation can
        // join the list inside it; the last append closes it. With 10 spans, 6 exact, 2 nearest
        // and 1 added, the line says 8 / 10 and leaves 1 in base formatting.
        QString line = QStringLiteral("行内格式：%1 / %2 处粗体、斜体或链接已放到译文中的对应位置（%3 "
                                      "处精确，%4 处近似，%5 处使用基本格式")
                           .arg(number(placed.spansPlaced()), number(placed.spans), number(placed.spansExact),
                               number(placed.spansNearest), number(placed.spansBase()));
        if (placed.spansAdded > 0)
            line += QStringLiteral("，%1 个链接附在译文之后").arg(number(placed.spansAdded));
        lines.append(line + QStringLiteral("）"));
    }
    if (placed.fieldsLive + placed.fieldsKept > 0)
        lines.append(QStringLiteral("域：%1 个随文档更新，%2 个保留原文结果")
                         .arg(number(placed.fieldsLive), number(placed.fieldsKept)));
    // With 9 marks, 7 placed and 5 of them anchored, the line reads 7 / 9, then 5 and 2.
    if (placed.marks > 0)
        lines.append(
            QStringLiteral("脚注、批注、图片和符号：%1 / %2 处放到原位（%3 处紧随原来的词语，%4 处按句子）")
                .arg(number(placed.marksPlaced), number(placed.marks), number(placed.marksAnchored),
                    number(placed.marksPlaced - placed.marksAnchored)));
    for (const DocumentReport &report : reports) {
        for (const DocumentReport::LayoutOutput &output : report.outputs) {
            // Both names go into one arg() call, which fills the places in a single pass: a file
            // name that itself contains %2 is not filled in again.
            if (!output.kept.isEmpty() && !output.path.isEmpty())
                lines.append(
                    QStringLiteral("%1 在本程序保存后被修改过（或不是本程序写的），已保留；新译文另存为 %2")
                        .arg(QFileInfo(output.kept).fileName(), QFileInfo(output.path).fileName()));
        }
        // The report's own paths are used only when it lists no outputs, so that a kept copy is
        // not told twice.
        if (report.outputs.isEmpty() && !report.kept.isEmpty())
            lines.append(
                QStringLiteral("%1 在本程序保存后被修改过（或不是本程序写的），已保留；新译文另存为 %2")
                    .arg(QFileInfo(report.kept).fileName(), QFileInfo(report.output).fileName()));
    }
    for (const QString &part : skippedParts(reports))
        lines.append(QStringLiteral("未能读取：") + part);
    return lines;
}

QString resultLabel(const DocumentReport &report)
{
    using Result = DocumentReport::Result;
    // Without a default case, a compiler that warns about unhandled enumerators points here when a
    // result is added. The return after the switch covers values outside the enumeration.
    switch (report.result) {
    case Result::Saved:
        return QStringLiteral("已保存");
    case Result::Planned:
        return QStringLiteral("等待");
    case Result::OpenFailed:
        return QStringLiteral("无法打开：") + report.message;
    case Result::SaveFailed:
        return QStringLiteral("无法保存：") + report.message;
    case Result::Stopped:
        return QStringLiteral("已停止：") + report.message;
    case Result::Interrupted:
        return QStringLiteral("已中止，未保存");
    case Result::Failed:
        return QStringLiteral("失败：") + report.message;
    case Result::NotStarted:
        return QStringLiteral("未开始");
    }
    return QString();
}

} // namespace engine
