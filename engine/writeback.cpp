#include "engine/writeback.h"

#include "docx/document.h"

namespace engine {

QString writtenText(const QString &source, const QString &translation, Mode mode, docx::TextModel model)
{
    if (mode == Mode::Single || model == docx::TextModel::Attribute)
        return translation;
    if (model == docx::TextModel::Property)
        return source + QStringLiteral(" / ") + translation;
    return source + QLatin1Char('\n') + translation;
}

void writeBack(docx::Paragraph &paragraph, const QString &source, const QString &translation, Mode mode)
{
    paragraph.setText(writtenText(source, translation, mode, paragraph.model()));
}

QStringList filledResults(const QStringList &results, const QStringList &texts)
{
    QStringList filled = results;
    for (int i = filled.size(); i < texts.size(); ++i)
        filled.append(texts.at(i));
    return filled;
}

} // namespace engine
