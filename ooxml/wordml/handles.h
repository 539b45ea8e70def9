#pragma once

// The one maker of the handles of ooxml/wordml/paragraph.h: the handles' only friend, so that the parts
// that hold the markup need not know the handles, nor the handles the parts' insides. Internal to
// ooxml/.

#include "ooxml/wordml/paragraph.h"

#include <QList>
#include <pugixml.hpp>

namespace ooxml {

class Part;

class HandleFactory
{
public:
    static Paragraph paragraph(
        Part *part, pugi::xml_node node, TextModel model = TextModel::WordprocessingML);
    // A paragraph whose text is the value of attribute of node (TextModel::Attribute).
    static Paragraph attributeParagraph(Part *part, pugi::xml_node node, pugi::xml_attribute attribute);

    // The piece'th text between the &-codes of a sheet's header or footer element
    // (TextModel::HeaderFooterPiece).
    static Paragraph headerFooterPiece(Part *part, pugi::xml_node node, int piece);

    // The WordprocessingML paragraphs and tables of container, as wml::blockChildren() finds them.
    static QList<Paragraph> paragraphs(Part *part, pugi::xml_node container);
    static QList<Table> tables(Part *part, pugi::xml_node container);
    static QList<Row> rows(Part *part, pugi::xml_node table);
    static QList<Cell> cells(Part *part, pugi::xml_node row);

    // The element a paragraph handle stands for.
    static pugi::xml_node nodeOf(const Paragraph &paragraph) { return pugi::xml_node(paragraph.m_node); }

private:
    template <typename Handle>
    static QList<Handle> children(Part *part, pugi::xml_node container, const char *localName);
};

} // namespace ooxml
