#pragma once

// The batch window's words for what the engine reports as values: the state of a document, why it
// was not saved, why text was left, and the summary of a run. One table per concept, all in Chinese.

#include "engine/job.h"
#include "engine/report.h"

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

// How a document ended, with its detail: "已保存", "无法打开：文档受密码保护", "未开始" ...
QString resultLabel(const engine::DocumentReport &report);

// The summary of a finished run: documents saved, what was sent, what it cost and what is left;
// the documents not saved, by reason; then one line per kind of text covered and per part that
// could not be read.
QStringList summaryLines(
    const QList<engine::DocumentReport> &reports, double pricePerMillion = engine::kPricePerMillion);

} // namespace batch

class QCoreApplication;

namespace batch {

// Loads Qt's own translations (the file dialogs, the buttons of message boxes) in Chinese, the
// window's language, in the system's variant of it when it has one. False when none was found.
bool loadQtTranslations(QCoreApplication *application);

} // namespace batch
