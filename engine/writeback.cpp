#include "engine/writeback.h"

#include "docx/document.h"

namespace engine {

QString writtenText(const QString &source, const QString &translation, Mode mode)
{
    if (mode == Mode::Bilingual)
        return source + QLatin1Char('\n') + translation;
    return translation;
}

void writeBack(docx::Paragraph &paragraph, const QString &source, const QString &translation, Mode mode)
{
    paragraph.setText(writtenText(source, translation, mode));
}

QStringList filledResults(const QStringList &results, const QStringList &texts)
{
    QStringList filled = results;
    for (int i = filled.size(); i < texts.size(); ++i)
        filled.append(texts.at(i));
    return filled;
}

} // namespace engine
