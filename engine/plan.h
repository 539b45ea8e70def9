#pragma once

// Pure planning steps of the translation jobs: which texts are sent, and how they are grouped into
// requests. Nothing here touches a document, the network or the clock.

#include <QList>
#include <QString>
#include <QStringList>

namespace engine {

// Unicode code points, as the service counts characters: a surrogate pair is one.
int codePoints(const QString &text);

// Whitespace that the window's body pass trims at both ends of a text.
bool isTrimmedSpace(char16_t c);

// The text a body paragraph is sent as by the window's job: line feeds removed, whitespace trimmed
// at both ends, inner whitespace kept.
QString normalizedText(const QString &text);

// Batch plan of the window's body pass over texts, as exclusive ends. Texts are measured in UTF-8
// bytes; the text that takes the running total past maxBytes joins the batch and closes it.
QList<int> bodyPlan(const QStringList &texts, int maxBytes);

// Batch plan of the window's table pass over texts, as exclusive ends. Texts are measured in code
// points; the text that takes the running total past maxChars opens the next batch and does not
// count towards it. The plan always ends with the number of texts, so it is never empty.
QList<int> tablePlan(const QStringList &texts, int maxChars);

} // namespace engine
