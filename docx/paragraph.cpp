// The handles of document.h over the parts they stand in.

#include "docx/document.h"
#include "docx/part.h"
#include "docx/wordml.h"

namespace docx {

QString Paragraph::text() const
{
    return m_node ? wml::paragraphText(m_part->names(), pugi::xml_node(m_node)) : QString();
}

// The part is marked dirty only when setParagraphText returns true; a null handle changes nothing.
void Paragraph::setText(const QString &text)
{
    if (m_node && wml::setParagraphText(m_part->names(), pugi::xml_node(m_node), text))
        m_part->setDirty();
}

bool Paragraph::onlyFieldResults() const
{
    return m_node && wml::onlyFieldResults(m_part->names(), pugi::xml_node(m_node));
}

// A null handle yields an empty list, as in cells() and rows() below, so a caller can walk from
// table to row to cell to paragraph without checking each handle.
QList<Paragraph> Cell::paragraphs() const
{
    return m_node ? m_part->children<Paragraph>(m_node, "p") : QList<Paragraph>();
}

QList<Cell> Row::cells() const
{
    return m_node ? m_part->children<Cell>(m_node, "tc") : QList<Cell>();
}

QList<Row> Table::rows() const
{
    return m_node ? m_part->children<Row>(m_node, "tr") : QList<Row>();
}

} // namespace docx
