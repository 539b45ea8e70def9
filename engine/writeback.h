#pragma once

// Pure write-back of translations into paragraphs, shared by the window's job and the fast job.

#include "docx/storykinds.h"

#include <QString>
#include <QStringList>

namespace docx {
class Paragraph;
}

namespace engine {

enum class Mode { Bilingual, Single };

// The text a paragraph gets: in bilingual mode the source as read, a line feed and the
// translation (so the source runs stay untouched and the translation follows on a new line);
// in single mode the translation alone. In bilingual mode an attribute (alternative text) gets the
// translation alone, since it is read aloud whole, and a document property "source / translation",
// since it is shown on one line.
QString writtenText(const QString &source, const QString &translation, Mode mode,
    docx::TextModel model = docx::TextModel::WordprocessingML);

// Sets the paragraph's text to writtenText(source, translation, mode, the paragraph's model).
void writeBack(docx::Paragraph &paragraph, const QString &source, const QString &translation, Mode mode);

// The window's table pass: results missing at the end are filled with the batch's own texts;
// extra results stay and are not used.
QStringList filledResults(const QStringList &results, const QStringList &texts);

} // namespace engine
