#include "batch/words.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace batch {

namespace {

    QString yuan(double cny)
    {
        return QStringLiteral("约 %1 元").arg(cny, 0, 'f', 2);
    }

    // What a document's detail adds to the words of its reason: the document layer's message, or
    // the service's. Both are Chinese sentences already.
    QString detail(const engine::DocumentReport &report)
    {
        switch (engine::reasonOf(report)) {
        case engine::Reason::CannotOpen:
        case engine::Reason::CannotSave:
            return report.documentError.ok() ? report.message : documentErrorWords(report.documentError);
        case engine::Reason::WouldOverwriteInput:
            return report.message;
        case engine::Reason::AccountStopped:
        case engine::Reason::RequestFailed:
        case engine::Reason::LinesMismatch:
        case engine::Reason::MemoryFailed:
            return report.error.ok() ? report.message : report.error.message();
        case engine::Reason::None:
        case engine::Reason::Interrupted:
        case engine::Reason::NotStarted:
            break;
        }
        return QString();
    }

} // namespace

QString documentErrorWords(const docx::Error &error)
{
    return error.message();
}

QString skippedPartWords(const docx::SkippedPart &part)
{
    return part.message();
}

QString keptWords(const docx::KeptText &kept)
{
    const QString cells = QStringLiteral("%1 个单元格保持原文：").arg(engine::number(kept.count));
    switch (kept.reason) {
    case docx::KeptText::Reason::FormulaCompared:
        return cells + QStringLiteral("公式比较它们的文字");
    case docx::KeptText::Reason::TableHeader:
        return cells + QStringLiteral("它们是表格的标题行，表格的列名必须与之相同");
    }
    return cells;
}

QString stateWords(engine::DocumentState state)
{
    using State = engine::DocumentState;
    switch (state) {
    case State::Waiting:
        return QStringLiteral("等待");
    case State::Reading:
        return QStringLiteral("读取中");
    case State::Translating:
        return QStringLiteral("翻译中");
    case State::Saving:
        return QStringLiteral("保存中");
    case State::Saved:
        return QStringLiteral("已保存");
    case State::Planned:
        return QStringLiteral("等待");
    case State::Failed:
        return QStringLiteral("失败");
    case State::Stopped:
        return QStringLiteral("已停止");
    }
    return QString();
}

QString reasonWords(engine::Reason reason)
{
    using Reason = engine::Reason;
    switch (reason) {
    case Reason::None:
        break;
    case Reason::CannotOpen:
        return QStringLiteral("无法打开");
    case Reason::CannotSave:
        return QStringLiteral("无法保存");
    case Reason::WouldOverwriteInput:
        return QStringLiteral("译文会覆盖输入文件，未保存");
    case Reason::AccountStopped:
        return QStringLiteral("账户无法继续，已停止");
    case Reason::RequestFailed:
        return QStringLiteral("翻译请求失败");
    case Reason::LinesMismatch:
        return QStringLiteral("译文与原文对不上，未保存");
    case Reason::MemoryFailed:
        return QStringLiteral("翻译记忆库无法保存译文，已停止");
    case Reason::Interrupted:
        return QStringLiteral("已中止，未保存");
    case Reason::NotStarted:
        return QStringLiteral("未开始");
    }
    return QString();
}

QString leaveWords(engine::Leave leave)
{
    switch (leave) {
    case engine::Leave::PageNumbers:
        return QStringLiteral("页码");
    case engine::Leave::Fields:
        return QStringLiteral("域");
    case engine::Leave::NoLetters:
        return QStringLiteral("没有文字");
    case engine::Leave::Sent:
    case engine::Leave::Blank:
        break;
    }
    return QString();
}

QString resultLabel(const engine::DocumentReport &report)
{
    const engine::Reason reason = engine::reasonOf(report);
    if (reason == engine::Reason::None)
        return stateWords(engine::finalState(report.result));
    const QString why = detail(report);
    return why.isEmpty() ? reasonWords(reason) : reasonWords(reason) + QStringLiteral("：") + why;
}

QStringList summaryLines(const QList<engine::DocumentReport> &reports, double pricePerMillion,
    const engine::SentCounts &sent, qint64 charactersUnkept)
{
    using engine::number;
    const engine::RunTotals sum = engine::totals(reports);
    QStringList lines;
    lines.append(QStringLiteral("已保存 %1 / %2 个文档。").arg(sum.saved).arg(sum.documents));
    const bool counted = sent.requests > 0;
    const qint64 paid = sum.charactersPaid + sent.checkPaid;
    QStringList apart;
    if (sent.checkRequests > 0)
        apart.append(QStringLiteral("含 %1 次密钥检查").arg(number(sent.checkRequests)));
    if (sent.retries > 0)
        apart.append(QStringLiteral("%1 次重试").arg(number(sent.retries)));
    lines.append(QStringLiteral("已发送 %1 个字符，%2 次请求%3；翻译服务译出 %4 个字符，%5。")
                     .arg(number(counted ? sent.characters : sum.charactersSent),
                         number(counted ? sent.requests : sum.requests),
                         apart.isEmpty()
                             ? QString()
                             : QStringLiteral("（") + apart.join(QStringLiteral("，")) + QStringLiteral("）"),
                         number(paid), yuan(engine::price(paid, pricePerMillion))));
    if (charactersUnkept > 0)
        lines.append(
            QStringLiteral("已付费但未能存入缓存：%1 个字符，%2；下次运行会重新发送。")
                .arg(number(charactersUnkept), yuan(engine::price(charactersUnkept, pricePerMillion))));
    // What the memory did not keep is sent again by the next run.
    const qint64 leftCharacters = sum.charactersLeft + charactersUnkept;
    if (leftCharacters > 0 || sum.notStarted > 0) {
        QString left = QStringLiteral("尚未翻译：%1 个字符，%2")
                           .arg(number(leftCharacters), yuan(engine::price(leftCharacters, pricePerMillion)));
        if (sum.notStarted > 0)
            left += QStringLiteral("；另有 %1 个文档尚未读取").arg(sum.notStarted);
        lines.append(left + QStringLiteral("。"));
    }
    for (const engine::ReasonGroup &group : engine::notSaved(reports)) {
        QStringList names;
        for (const QString &input : group.inputs)
            names.append(QFileInfo(input).fileName());
        lines.append(QStringLiteral("%1（%2 个）：%3")
                         .arg(reasonWords(group.reason))
                         .arg(group.inputs.size())
                         .arg(names.join(QStringLiteral("、"))));
    }
    for (const engine::KindCoverage &kind : engine::coverageByKind(reports)) {
        QString line = engine::kindLabel(kind.kind)
            + QStringLiteral("：%1 段，%2 个字符").arg(number(kind.paragraphs), number(kind.characters));
        if (kind.left > 0) {
            line += QStringLiteral("；%1 段未翻译").arg(number(kind.left));
            QStringList why;
            for (engine::Leave leave : kind.leaves)
                why.append(leaveWords(leave));
            if (!why.isEmpty())
                line += QStringLiteral("（") + why.join(QStringLiteral("、")) + QStringLiteral("）");
        }
        lines.append(line);
    }
    const engine::PlacementCounts &placed = sum.placement;
    if (placed.spans > 0) {
        QString line = QStringLiteral("行内格式：%1 / %2 处粗体、斜体或链接已放到译文中的对应位置（%3 "
                                      "处精确，%4 处近似，%5 处使用基本格式")
                           .arg(number(placed.spansPlaced()), number(placed.spans), number(placed.spansExact),
                               number(placed.spansNearest), number(placed.spansBase()));
        if (placed.spansAdded > 0)
            line += QStringLiteral("，%1 个链接附在译文之后").arg(number(placed.spansAdded));
        lines.append(line + QStringLiteral("）"));
    }
    if (placed.cellsCut > 0)
        lines.append(QStringLiteral("%1 处工作簿文字超过单元格上限（32,767 个字符），已截断")
                         .arg(number(placed.cellsCut)));
    if (placed.fieldsLive + placed.fieldsKept > 0)
        lines.append(QStringLiteral("域：%1 个随文档更新，%2 个保留原文结果")
                         .arg(number(placed.fieldsLive), number(placed.fieldsKept)));
    if (placed.marks > 0) {
        QString line
            = QStringLiteral("脚注、批注、图片和符号：%1 / %2 处放到原位（%3 处紧随原来的词语，%4 处按句子）")
                  .arg(number(placed.marksPlaced), number(placed.marks), number(placed.marksAnchored),
                      number(placed.marksPlaced - placed.marksAnchored));
        // The others are written too: every mark is in the copy.
        if (placed.marksKept > 0)
            line += QStringLiteral("；%1 处留在原处").arg(number(placed.marksKept));
        if (placed.marksAfterTranslation() > 0)
            line += QStringLiteral("；%1 处无法按规则定位，放在译文之后")
                        .arg(number(placed.marksAfterTranslation()));
        lines.append(line);
    }
    for (const engine::DocumentReport &report : reports) {
        for (const engine::DocumentReport::LayoutOutput &output : report.outputs) {
            if (!output.kept.isEmpty() && !output.path.isEmpty())
                lines.append(
                    QStringLiteral("%1 在本程序保存后被修改过（或不是本程序写的），已保留；新译文另存为 %2")
                        .arg(QFileInfo(output.kept).fileName(), QFileInfo(output.path).fileName()));
        }
        if (report.outputs.isEmpty() && !report.kept.isEmpty())
            lines.append(
                QStringLiteral("%1 在本程序保存后被修改过（或不是本程序写的），已保留；新译文另存为 %2")
                    .arg(QFileInfo(report.kept).fileName(), QFileInfo(report.output).fileName()));
    }
    for (const engine::SkippedPartOf &skipped : engine::skippedParts(reports))
        lines.append(QStringLiteral("未能读取：") + QFileInfo(skipped.input).fileName() + QStringLiteral(": ")
            + skippedPartWords(skipped.part));
    for (const engine::DocumentReport &report : reports) {
        for (const docx::KeptText &kept : report.keptCells)
            lines.append(QFileInfo(report.input).fileName() + QStringLiteral("：") + keptWords(kept));
    }
    return lines;
}

QString endWords(const service::TranslateError &stopError, bool stopped)
{
    if (stopError.kind == service::TranslateError::Kind::Memory)
        return QStringLiteral("翻译记忆库无法保存译文，已停止");
    if (!stopError.ok())
        return QStringLiteral("账户无法继续，已停止");
    return stopped ? QStringLiteral("已停止") : QStringLiteral("已结束");
}

QString stoppedWords(const service::TranslateError &stopError)
{
    if (stopError.kind == service::TranslateError::Kind::Memory)
        return QStringLiteral(
            "已停止：正在翻译的文档没有保存；缓存无法写入，未存入的译文再次开始时会重新发送。");
    return QStringLiteral("已停止：正在翻译的文档没有保存；已收到的译文在缓存中，再次开始只发送其余部分。");
}

} // namespace batch

bool batch::loadQtTranslations(QCoreApplication *application)
{
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    // The window speaks Chinese: Qt's words follow the system's variant of it, or simplified Chinese.
    const QLocale system = QLocale::system();
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    for (const QLocale &locale : { system.language() == QLocale::Chinese ? system : chinese, chinese }) {
        auto *translator = new QTranslator(application);
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            application->installTranslator(translator);
            return true;
        }
        delete translator;
    }
    return false;
}
