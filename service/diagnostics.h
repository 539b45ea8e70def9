#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace service {

// Writes one diagnostic line to standard output as UTF-8 and flushes it.
void printLine(const QString &line);
// "label value" in one line.
void printLine(const QString &label, const QString &value);

using LineSink = std::function<void(const QString &line)>;
// Sends diagnostic lines to sink instead of standard output; an empty sink restores standard output.
void setDiagnosticSink(LineSink sink);

// List forms of the diagnostic lines: ["a", "b"] (texts quoted, with \\, \", \n, \r and \t
// escaped) and [1, 2].
QString listForm(const QStringList &texts);
QString listForm(const QList<int> &numbers);

} // namespace service
