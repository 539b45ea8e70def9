#include "ooxml/wordml/handles.h"

#include "ooxml/wordml/part.h"
#include "ooxml/wordml/walk.h"

#include <vector>

namespace ooxml {

Paragraph HandleFactory::paragraph(Part *part, pugi::xml_node node, TextModel model)
{
    return Paragraph(part, node.internal_object(), model);
}

Paragraph HandleFactory::attributeParagraph(Part *part, pugi::xml_node node, pugi::xml_attribute attribute)
{
    return Paragraph(part, node.internal_object(), TextModel::Attribute, attribute.internal_object());
}

Paragraph HandleFactory::headerFooterPiece(Part *part, pugi::xml_node node, int piece)
{
    return Paragraph(part, node.internal_object(), TextModel::HeaderFooterPiece, nullptr, piece);
}

template <typename Handle>
QList<Handle> HandleFactory::children(Part *part, pugi::xml_node container, const char *localName)
{
    const std::vector<pugi::xml_node> nodes = wml::blockChildren(part->names(), container, localName);
    QList<Handle> handles;
    handles.reserve(static_cast<int>(nodes.size()));
    for (pugi::xml_node n : nodes)
        handles.append(Handle(part, n.internal_object()));
    return handles;
}

QList<Paragraph> HandleFactory::paragraphs(Part *part, pugi::xml_node container)
{
    return children<Paragraph>(part, container, "p");
}

QList<Table> HandleFactory::tables(Part *part, pugi::xml_node container)
{
    return children<Table>(part, container, "tbl");
}

QList<Row> HandleFactory::rows(Part *part, pugi::xml_node table)
{
    return children<Row>(part, table, "tr");
}

QList<Cell> HandleFactory::cells(Part *part, pugi::xml_node row)
{
    return children<Cell>(part, row, "tc");
}

// The handles' navigation makes handles, so it lives beside the factory.

QList<Paragraph> Cell::paragraphs() const
{
    return m_node ? HandleFactory::paragraphs(m_part, pugi::xml_node(m_node)) : QList<Paragraph>();
}

QList<Cell> Row::cells() const
{
    return m_node ? HandleFactory::cells(m_part, pugi::xml_node(m_node)) : QList<Cell>();
}

QList<Row> Table::rows() const
{
    return m_node ? HandleFactory::rows(m_part, pugi::xml_node(m_node)) : QList<Row>();
}

} // namespace ooxml
