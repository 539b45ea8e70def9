/*
 * Turns the result values of the engine, the document layer and the service into the Chinese
 * sentences the batch window shows. Small switches and one table of service codes give the
 * fragments; resultLabel joins a document's reason with its cause, and summaryLines joins the
 * counts of a whole run. Nothing but the constant table outlives a call, so the wording functions
 * need no order. An empty string means there is nothing to say. The switches have no default, so a
 * compiler that warns of unhandled enumerators points at them when a value is added.
 */
#include "batch/words.h"

#include "engine/classic/words.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace batch {

namespace {

    // What each documented code of the service means and what to do about it, as the batch window
    // says it; a code the service's table does not know has no row.
    struct CodeWords
    {
        // Compared with TranslateError::serviceCode; the first row with the code wins, so a second
        // row for it would never be shown.
        int code;
        // Both texts are plain literals that errorWords reads with QString::fromUtf8, so they must
        // be compiled as UTF-8 or they come out garbled.
        const char *meaning;
        const char *action;
    };
    // clang-format off
    const CodeWords kCodeWords[] = {
        { 52000, "成功", "" },
        { 52001, "请求超时", "稍后重试" },
        { 52002, "翻译服务系统错误", "稍后重试" },
        { 52003, "未授权用户", "检查 APPID 是否填写正确，以及通用翻译服务是否已开通" },
        { 54000, "缺少必填参数，或请求的文本过长", "检查语言代码；若文本过长，降低每次请求的字符数后重新运行" },
        { 54001, "签名错误", "检查密钥是否填写正确（应为密钥，而不是 APPID）" },
        { 54003, "访问频率受限", "降低请求频率，或确认所选账户等级与实际开通的版本一致" },
        { 54004, "账户余额不足", "充值后重新运行；已翻译的部分不会重复收费" },
        { 54005, "长文本请求过于频繁", "等待 3 秒后重试" },
        { 58000, "客户端 IP 不在允许的范围内", "在管理控制台核对或清空已登记的服务器 IP 地址" },
        { 58001, "不支持该翻译语言方向", "换用服务支持的源语言和目标语言" },
        { 58002, "翻译服务已关闭", "在管理控制台开启通用翻译服务" },
        { 58003, "此 IP 已被封禁", "同一 IP 当日使用了多个 APPID，次日自动解封；请勿把 APPID 和密钥交给他人使用" },
        { 90107, "认证未通过或尚未生效", "在管理控制台查看认证进度，认证生效后再运行" },
        { 20003, "请求内容存在安全风险", "检查原文内容，删去不宜翻译的部分后重新运行" },
    };
    // clang-format on

    const CodeWords *codeWords(int code)
    {
        // A linear scan, so the rows need no order: 20003 can stand after 90107.
        for (const CodeWords &row : kCodeWords) {
            if (row.code == code)
                return &row;
        }
        // Null sends errorWords to its general sentence, which shows the bare number.
        return nullptr;
    }

    // Always two decimals: 12.5 gives "约 12.50 元", and 0.004 gives "约 0.00 元".
    QString yuan(double cny)
    {
        return QStringLiteral("约 %1 元").arg(cny, 0, 'f', 2);
    }

} // namespace

// Forwarded rather than copied, so a wording changed in the engine's table changes here too, and
// with it the words of skipped parts, failed layouts and document causes.
QString documentErrorWords(const ooxml::Error &error)
{
    return engine::classic::documentErrorWords(error);
}

QString skippedPartWords(const ooxml::SkippedPart &part)
{
    const QString cause = documentErrorWords(part.error);
    // A part without a name gives the cause alone, so that the line does not open with a bare
    // colon.
    return part.name.isEmpty() ? cause : part.name + QStringLiteral("：") + cause;
}

QString layoutFailureWords(const engine::DocumentReport::LayoutOutput &output)
{
    // The two flags have words of their own and are asked first; the error is read only when
    // neither is set.
    if (output.overwritesInput)
        return QStringLiteral("译文文件会覆盖输入文件：") + output.overwritten;
    if (output.notReread)
        return QStringLiteral("文档无法再次读取");
    return documentErrorWords(output.error);
}

namespace {

    // What was seen: the program's own finding, or what the system or the service said, as said.
    QString causeWords(const service::TranslateError &error)
    {
        using Cause = service::TranslateError::Cause;
        // Each cause reads only the fields that belong to it: timeoutMs 2500 becomes "2.5 秒内没有应答",
        // and sent 3 with received 2 becomes "发送 3 行，收到 2 条译文".
        switch (error.cause) {
        case Cause::None:
            return error.detail;
        case Cause::TimedOut:
            return QStringLiteral("%1 秒内没有应答").arg(error.timeoutMs / 1000.0);
        case Cause::BadAddress:
            return QStringLiteral("服务地址无效：") + error.detail;
        case Cause::EmptyReply:
            return (error.detail.isEmpty() ? QString() : error.detail + QStringLiteral(": "))
                + QStringLiteral("空回复");
        case Cause::LineCount:
            return QStringLiteral("发送 %1 行，收到 %2 条译文").arg(error.sent).arg(error.received);
        case Cause::OtherLine:
            return QStringLiteral("第 %1 行的回复属于另一行").arg(error.line);
        case Cause::EmptyLine:
            return QStringLiteral("第 %1 行的译文为空").arg(error.line);
        }
        return QString();
    }

} // namespace

QString errorWords(const service::TranslateError &error)
{
    using Kind = service::TranslateError::Kind;
    const QString cause = causeWords(error);
    // Either the cause with its brackets or nothing at all, so the sentences below can append it
    // without a test and no empty pair of brackets appears.
    const QString seen = cause.isEmpty() ? QString() : QStringLiteral("（") + cause + QStringLiteral("）");
    switch (error.kind) {
    case Kind::None:
        return QString();
    case Kind::Network:
        return QStringLiteral("网络错误，翻译服务没有应答或连接中断") + seen
            + QStringLiteral(": 检查网络连接后重新运行");
    case Kind::BadReply:
        return QStringLiteral("翻译服务的回复无法识别") + seen
            + QStringLiteral(": 稍后重新运行；若一直如此，检查网络代理设置");
    case Kind::Mismatch:
        return QStringLiteral("翻译服务返回的译文与请求的行对不上") + seen
            + QStringLiteral(": 拆开逐行重新发送后仍不符；为免译文错位，含这一行的文档未保存");
    case Kind::Interrupted:
        return QStringLiteral("翻译已中断");
    case Kind::Memory:
        return QStringLiteral("翻译记忆库无法保存已付费的译文") + seen
            + QStringLiteral(": 翻译已停止；腾出磁盘空间或换一个可写的缓存文件后重新运行");
    // The one kind that leaves the switch, because its words depend on the service's code; the
    // others return above.
    case Kind::Service:
        break;
    }
    const QString code = QStringLiteral(" (") + QString::number(error.serviceCode) + QStringLiteral(")");
    // A known code is told by its row alone, without the cause seen. An unknown one keeps the
    // cause, as there is nothing else to explain it: code 12345 with only the detail "x" gives
    // "翻译服务返回错误 (12345)（x）: 查阅服务的错误码说明后重新运行".
    if (const CodeWords *row = codeWords(error.serviceCode))
        return QString::fromUtf8(row->meaning) + code + QStringLiteral(": ") + QString::fromUtf8(row->action);
    return QStringLiteral("翻译服务返回错误") + code + seen
        + QStringLiteral(": 查阅服务的错误码说明后重新运行");
}

QString checkWords(const engine::CredentialCheck &check)
{
    using Result = engine::CredentialCheck::Result;
    switch (check.result) {
    case Result::Pass:
        return QString();
    case Result::Rejected:
        return errorWords(check.error);
    // The error's words follow in brackets only when they add something: an ok() error has none,
    // and that the check was interrupted says nothing about the connection.
    case Result::Unreachable:
        return QStringLiteral("无法连接翻译服务：检查网络连接后重试")
            + (check.error.ok() || check.error.kind == service::TranslateError::Kind::Interrupted
                    ? QString()
                    : QStringLiteral("（") + errorWords(check.error) + QStringLiteral("）"));
    }
    return QString();
}

QString memoryErrorWords(const service::MemoryOpenError &error)
{
    using Error = service::TranslationMemory::Error;
    const QString name = QDir::toNativeSeparators(error.path);
    QString sentence;
    switch (error.kind) {
    case Error::None:
        // Returns instead of breaking: whatever leaves this switch gets the closing words about
        // running without the cache.
        return QString();
    case Error::CannotOpen:
        sentence = QStringLiteral("无法打开翻译缓存 %1。").arg(name);
        break;
    case Error::NotADatabase:
        sentence = QStringLiteral(
            "%1 不是翻译缓存数据库，或已经损坏。该文件保持原样；删除它或换一个缓存文件即可重建缓存。")
                       .arg(name);
        break;
    case Error::Foreign:
        sentence = QStringLiteral("%1 是其他程序的数据库，不是翻译缓存。该文件保持原样；请换一个缓存文件。")
                       .arg(name);
        break;
    case Error::TooNew:
        sentence
            = QStringLiteral("翻译缓存 %1 由较新版本的程序写成，本版本无法读取。该文件保持原样。").arg(name);
        break;
    case Error::Locked:
        sentence = QStringLiteral("翻译缓存 %1 被其他进程长时间占用。").arg(name);
        break;
    }
    // The detail is filled into a string of its own and then appended. Filled into the finished
    // sentence instead, it could land in a "%1" that is part of the path.
    if (!error.detail.isEmpty())
        sentence += QStringLiteral("（%1）").arg(error.detail);
    return sentence + QStringLiteral("本次不使用缓存，已译的内容会重新付费翻译。");
}

QString inputErrorWords(const engine::InputError &error)
{
    using Kind = engine::InputError::Kind;
    switch (error.kind) {
    case Kind::None:
        break;
    case Kind::Missing:
        return QStringLiteral("找不到文件或文件夹：") + error.path;
    case Kind::NoDocuments:
        return QStringLiteral("文件夹中没有 .docx 文档、.pptx 演示文稿或 .xlsx 工作簿：") + error.path;
    // The saved name comes from outputName(), so the message follows the engine's naming. With
    // other "/a/x.docx" and path "/b/x.docx" it begins "有两个文档都叫 x.docx（/a/x.docx 和 /b/x.docx）".
    case Kind::SameName:
        return QStringLiteral("有两个文档都叫 ") + QFileInfo(error.path).fileName() + QStringLiteral("（")
            + error.other + QStringLiteral(" 和 ") + error.path + QStringLiteral("），译文都会保存为 ")
            + engine::outputName(error.path) + QStringLiteral("。请移除其中一个，分两次翻译。");
    }
    return QString();
}

QString folderErrorWords(const engine::OutputFolderError &error)
{
    using Kind = engine::OutputFolderError::Kind;
    switch (error.kind) {
    case Kind::None:
        break;
    // Both kinds share a sentence, since the way out is the same: another folder.
    case Kind::CannotCreate:
    case Kind::NotWritable:
        return QStringLiteral("无法写入输出文件夹：%1\n请选择一个可以写入的文件夹。")
            .arg(QDir::toNativeSeparators(error.folder));
    }
    return QString();
}

QString noKindWords()
{
    return QStringLiteral("请至少选择一种要翻译的内容。");
}

QString startCheckWords(const StartCheck &check)
{
    using Problem = StartCheck::Problem;
    switch (check.problem) {
    case Problem::None:
        break;
    case Problem::AllSaved:
        return QStringLiteral(
            "列表中的文档都已按当前设置保存。要重新翻译，请更改设置，或移除后重新添加文档。");
    case Problem::NoDocuments:
        return QStringLiteral("列表中还没有文档：请先添加 .docx、.pptx、.xlsx 文件或文件夹。");
    case Problem::NoKinds:
        return noKindWords();
    // Whichever of the two is missing, the words ask for both, so the difference checkStart makes
    // between them does not show here.
    case Problem::NoAppid:
    case Problem::NoSecretKey:
        return QStringLiteral("请先填写翻译服务账户的 APPID 和密钥。");
    // For this problem and for Folder the words come from the error that checkStart stored beside
    // the problem; the other problems carry no detail.
    case Problem::SameNames:
        return inputErrorWords(check.same);
    case Problem::NoFolder:
        return QStringLiteral("请先选择输出文件夹。");
    case Problem::Folder:
        return folderErrorWords(check.folder);
    }
    return QString();
}

QString causeWords(const engine::DocumentReport &report)
{
    using Reason = engine::Reason;
    // Switches on the same reasonOf() that resultLabel uses, so the cause fits the reason it is
    // put after. Failures of files read the document's error or its outputs, failures of requests
    // read report.error.
    switch (engine::reasonOf(report)) {
    case Reason::CannotOpen:
        return documentErrorWords(report.documentError);
    case Reason::CannotSave:
    case Reason::WouldOverwriteInput:
        // The first layout not saved says why.
        for (const engine::DocumentReport::LayoutOutput &output : report.outputs) {
            // An empty path marks a layout that was not saved. When the first layout was saved and
            // the second was not, the second gives the words.
            if (output.path.isEmpty())
                return layoutFailureWords(output);
        }
        // Reached when no output lacks a path, which includes a report without outputs; the
        // document's own error is then what is left to show.
        return documentErrorWords(report.documentError);
    case Reason::AccountStopped:
    case Reason::RequestFailed:
    case Reason::LinesMismatch:
    case Reason::MemoryFailed:
    case Reason::Interrupted:
        return errorWords(report.error);
    case Reason::None:
    case Reason::NotStarted:
        break;
    }
    return QString();
}

QString keptWords(const ooxml::KeptText &kept)
{
    const QString cells = QStringLiteral("%1 个单元格保持原文：").arg(engine::number(kept.count));
    switch (kept.reason) {
    case ooxml::KeptText::Reason::FormulaCompared:
        return cells + QStringLiteral("公式比较它们的文字");
    case ooxml::KeptText::Reason::TableHeader:
        return cells + QStringLiteral("它们是表格的标题行，其列名无法安全地随译文更改");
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
    // Planned reads the same as Waiting, so the two states cannot be told apart by their words.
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
    // These two have no words: the empty result tells the caller that there is no reason to show.
    case engine::Leave::Sent:
    case engine::Leave::Blank:
        break;
    }
    return QString();
}

QString resultLabel(const engine::DocumentReport &report)
{
    const engine::Reason reason = engine::reasonOf(report);
    // Without a reason there is no failure to explain, so the label is just the words of the final
    // state.
    if (reason == engine::Reason::None)
        return stateWords(engine::finalState(report.result));
    // An interrupted document's reason says all.
    const QString why = reason == engine::Reason::Interrupted ? QString() : causeWords(report);
    // The reason leads and the cause explains it. An account stopped by code 54004 reads
    // "账户无法继续，已停止：账户余额不足 (54004): 充值后重新运行；…", while a document not started has no cause and shows
    // "未开始" alone.
    return why.isEmpty() ? reasonWords(reason) : reasonWords(reason) + QStringLiteral("：") + why;
}

// Builds the summary from the top down: the run's totals, the documents not saved, the coverage by
// kind of text, the notes on slides, formatting, fields and marks, and last the files and cells
// kept and the parts not read. The first two lines are always there; each other line appears only
// when its count or list holds something.
QStringList summaryLines(const QList<engine::DocumentReport> &reports, double pricePerMillion,
    const engine::SentCounts &sent, qint64 charactersUnkept)
{
    using engine::number;
    const engine::RunTotals sum = engine::totals(reports);
    QStringList lines;
    lines.append(QStringLiteral("已保存 %1 / %2 个文档。").arg(sum.saved).arg(sum.documents));
    // Characters and requests switch source together: sent when it counts a request, otherwise the
    // totals of the reports. This is what lets a caller leave sent at its empty default without
    // the line showing zeros for a run that did send.
    const bool counted = sent.requests > 0;
    // The key check belongs to no document, so the reports' total lacks it. With 1000 characters
    // paid in the reports and 5 in the check, 1005 is both shown and priced.
    const qint64 paid = sum.charactersPaid + sent.checkPaid;
    // One check and two retries read "（含 1 次密钥检查，2 次重试）"; with neither, the brackets go too.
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
    // A document not started brings the line by itself, even at 0 characters, because its text has
    // not been counted yet. With 800 characters left and 200 not kept, the line shows and prices
    // 1000.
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
        // The file names go in last. Each arg() fills the lowest marker still in the string, so a
        // "%2" inside a name put in earlier would be taken for a place to fill.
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
            // Some leaves have no words and a kind may list none, so the brackets depend on the
            // list and not on the count of paragraphs left.
            if (!why.isEmpty())
                line += QStringLiteral("（") + why.join(QStringLiteral("、")) + QStringLiteral("）");
        }
        lines.append(line);
    }
    if (sum.hiddenSlides > 0)
        lines.append(QStringLiteral("隐藏的幻灯片：%1 张，也已翻译").arg(number(sum.hiddenSlides)));
    if (sum.overflowingBoxes > 0) {
        QStringList where;
        // One entry for each document: its slides are joined with "、" and the documents with "；",
        // so the two levels stay apart in one line.
        for (const engine::SlidesOf &deck : engine::overflowingSlides(reports))
            where.append(QStringLiteral("%1 第 %2 张幻灯片")
                             .arg(QFileInfo(deck.input).fileName(), deck.numbers(QStringLiteral("、"))));
        lines.append(QStringLiteral("%1 个文本框的译文可能超出边框：%2")
                         .arg(number(sum.overflowingBoxes), where.join(QStringLiteral("；"))));
    }
    if (sum.tablesOffSlide > 0)
        lines.append(QStringLiteral("%1 个表格加高后超出了幻灯片底边").arg(number(sum.tablesOffSlide)));
    const engine::PlacementCounts &placed = sum.placement;
    if (placed.spans > 0) {
        // The bracket opened in this text is closed only when the line is appended below, after
        // the optional clause on links; a further clause has to come before that.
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
    // One line serves both sorts of field, so it is shown with a 0 when only the other sort
    // occurs.
    if (placed.fieldsLive + placed.fieldsKept > 0)
        lines.append(QStringLiteral("域：%1 个随文档更新，%2 个保留原文结果")
                         .arg(number(placed.fieldsLive), number(placed.fieldsKept)));
    if (placed.marks > 0) {
        // The marks placed by sentence are those placed but not anchored: 10 marks with 8 placed
        // and 3 anchored read as 8 / 10, then 3 and 5.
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
            // The sentence names the new copy as well as the kept file, so it needs both paths; a
            // layout that was not saved has no new copy to name.
            if (!output.kept.isEmpty() && !output.path.isEmpty())
                lines.append(
                    QStringLiteral("%1 在本程序保存后被修改过（或不是本程序写的），已保留；新译文另存为 %2")
                        .arg(QFileInfo(output.kept).fileName(), QFileInfo(output.path).fileName()));
        }
        // The report's own pair of paths is used only when there are no layout outputs, so a kept
        // file is not told twice.
        if (report.outputs.isEmpty() && !report.kept.isEmpty())
            lines.append(
                QStringLiteral("%1 在本程序保存后被修改过（或不是本程序写的），已保留；新译文另存为 %2")
                    .arg(QFileInfo(report.kept).fileName(), QFileInfo(report.output).fileName()));
    }
    for (const engine::SkippedPartOf &skipped : engine::skippedParts(reports))
        lines.append(QStringLiteral("未能读取：") + QFileInfo(skipped.input).fileName() + QStringLiteral(": ")
            + skippedPartWords(skipped.part));
    for (const engine::DocumentReport &report : reports) {
        for (const ooxml::KeptText &kept : report.keptCells)
            lines.append(QFileInfo(report.input).fileName() + QStringLiteral("：") + keptWords(kept));
    }
    return lines;
}

QString endWords(const service::TranslateError &stopError, bool stopped)
{
    // Asked before the general test: a memory failure is an error as well and would otherwise be
    // blamed on the account. The user's stop comes last, so an error that ended the run wins over
    // it.
    if (stopError.kind == service::TranslateError::Kind::Memory)
        return QStringLiteral("翻译记忆库无法保存译文，已停止");
    if (!stopError.ok())
        return QStringLiteral("账户无法继续，已停止");
    return stopped ? QStringLiteral("已停止") : QStringLiteral("已结束");
}

QString stoppedWords(const service::TranslateError &stopError)
{
    // A memory failure needs its own words, because the usual promise that the received
    // translations are in the cache does not hold for it.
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
    // The first file that loads wins. A system in traditional Chinese tries its own variant and
    // then simplified Chinese; a system in another language tries only simplified Chinese.
    for (const QLocale &locale : { system.language() == QLocale::Chinese ? system : chinese, chinese }) {
        // installTranslator() takes no ownership, so the application as parent keeps the
        // translator alive for as long as its texts are used. One that loads nothing is deleted at
        // once.
        auto *translator = new QTranslator(application);
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            application->installTranslator(translator);
            return true;
        }
        delete translator;
    }
    return false;
}
