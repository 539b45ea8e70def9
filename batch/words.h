#pragma once

// The batch window's words for what the engine reports as values: the state of a document, why it
// was not saved, why text was left, and the summary of a run. One table per concept, all in Chinese.

#include "batch/startcheck.h"
#include "engine/outputs/outputnames.h"
#include "engine/report/report.h"
#include "engine/run/fastrun.h"
#include "engine/run/inputs.h"
#include "engine/run/job.h"
#include "ooxml/errors.h"
#include "service/memory.h"
#include "service/translator.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace batch {

// "等待", "翻译中", "已保存" ...
QString stateWords(engine::DocumentState state);
// "无法打开", "账户无法继续" ...; empty for None.
QString reasonWords(engine::Reason reason);
// "页码", "域", "没有文字"; empty for No and Blank.
QString leaveWords(engine::Leave leave);

// Why the document layer could not go on, in the desktop window's words ("文档受密码保护"); empty for
// None.
QString documentErrorWords(const ooxml::Error &error);
// A part that could not be read and why: "word/footer1.xml：文档内容不是有效的 XML".
QString skippedPartWords(const ooxml::SkippedPart &part);
// Why one layout of a document was not saved: the document layer's cause, "文档无法再次读取" or
// "译文文件会覆盖输入文件：/in/a.docx"; empty when it was saved.
QString layoutFailureWords(const engine::DocumentReport::LayoutOutput &output);
// What went wrong with a request, and what the user can do: "账户余额不足 (54004): 充值后重新运行；…";
// empty for None.
QString errorWords(const service::TranslateError &error);
// How the credential check failed and what to do; empty for Pass.
QString checkWords(const engine::CredentialCheck &check);
// Why the translation memory file cannot be used, and that the run goes on without it:
// "翻译缓存 /c/m.sqlite 被其他进程长时间占用。本次不使用缓存，…"; empty for None.
QString memoryErrorWords(const service::MemoryOpenError &error);
// Why a path of the list cannot be translated: "找不到文件或文件夹：/in/a.docx" ...; empty for None.
QString inputErrorWords(const engine::InputError &error);
// Why the output folder cannot take the copies, with what to do; empty for None.
QString folderErrorWords(const engine::OutputFolderError &error);
// The words when no kind of text is ticked: the estimate says so, and Start refuses with them.
QString noKindWords();
// Why Start cannot start a run, and what to do: "请先选择输出文件夹。" ...; empty for None.
QString startCheckWords(const StartCheck &check);
// Why a document ended as it did, without its reason's words: the document layer's cause, the first
// layout not saved, or the request's error; empty for a saved, planned or unstarted document.
QString causeWords(const engine::DocumentReport &report);

// Cells a workbook keeps and why: "14 个单元格保持原文：公式比较它们的文字".
QString keptWords(const ooxml::KeptText &kept);

// How a document ended, with its detail: "已保存", "无法打开：文档受密码保护", "未开始" ...
QString resultLabel(const engine::DocumentReport &report);

// The summary of a finished run: documents saved, what was sent, what it cost and what is left;
// the documents not saved, by reason; then one line per kind of text covered and per part that
// could not be read. The requests and characters sent are what the service received (sent: the key
// check, retries and halves included, shown apart), when sent counts any; and what was paid for and
// not kept by the memory has a line of its own.
QStringList summaryLines(const QList<engine::DocumentReport> &reports,
    double pricePerMillion = engine::kPricePerMillion, const engine::SentCounts &sent = {},
    qint64 charactersUnkept = 0);
// The progress line's words for how a run ended: stopped by the account, by the memory, by the user.
QString endWords(const service::TranslateError &stopError, bool stopped);
// The summary's last line after a stop: what was kept, and what Start again sends.
QString stoppedWords(const service::TranslateError &stopError);

} // namespace batch

class QCoreApplication;

namespace batch {

// Loads Qt's own translations (the file dialogs, the buttons of message boxes) in Chinese, the
// window's language, in the system's variant of it when it has one. False when none was found.
bool loadQtTranslations(QCoreApplication *application);

} // namespace batch
