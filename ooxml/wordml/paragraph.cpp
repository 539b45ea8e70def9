// Each paragraph reads and sets its text through its own text model.

#include "ooxml/wordml/paragraph.h"

#include "ooxml/drawingml/formatting.h"
#include "ooxml/drawingml/textmodel.h"
#include "ooxml/namespaces.h"
#include "ooxml/spreadsheetml/text/headerfooter.h"
#include "ooxml/spreadsheetml/text/richstring.h"
#include "ooxml/wordml/formatting.h"
#include "ooxml/wordml/objects.h"
#include "ooxml/wordml/part.h"
#include "ooxml/wordml/textread.h"
#include "ooxml/wordml/textwrite.h"

namespace ooxml {

namespace {

    // The names of a workbook part's own namespace, under the prefix it binds (usually none).
    dml::Names spreadsheetNames(const Part *part)
    {
        // prefixOf() searches the root's attributes on each call: a binding as xmlns:x gives "x",
        // while a default binding or none gives "" and so unprefixed names.
        return dml::Names(part->prefixOf(ns::kSpreadsheet, ""));
    }

} // namespace

// The handle keeps no copy of the text. Each call reads the tree again, so a change made through
// another handle of the same node shows here.
QString Paragraph::text() const
{
    if (!m_node)
        return QString();
    const pugi::xml_node node(m_node);
    switch (m_model) {
    case TextModel::WordprocessingML:
        return wml::paragraphText(m_part->names(), node);
    case TextModel::DrawingML:
        return dml::paragraphText(m_part->drawingNames(), node);
    case TextModel::Attribute:
        // This model's text is in m_attribute; m_node serves only for the null test above.
        return plain::attributeText(pugi::xml_attribute(m_attribute));
    case TextModel::Value:
    case TextModel::Property:
        return plain::elementText(node);
    case TextModel::SpreadsheetML:
        return sml::stringText(spreadsheetNames(m_part), node);
    case TextModel::HeaderFooterPiece:
        // The pieces are split anew from the element's whole text. value() gives an empty string
        // when m_piece is past the end, say 2 when only two pieces are left, where at() would
        // assert.
        return sml::headerFooterPieces(plain::elementText(node)).value(m_piece);
    }
    return QString();
}

void Paragraph::setText(const QString &text)
{
    if (!m_node)
        return;
    const pugi::xml_node node(m_node);
    // Taken from the setter's own report: a call that changes nothing leaves the part's dirty flag
    // as it was.
    bool changed = false;
    switch (m_model) {
    case TextModel::WordprocessingML:
        changed = wml::setParagraphText(m_part->names(), node, text);
        break;
    case TextModel::DrawingML:
        changed = dml::setParagraphText(m_part->drawingNames(), node, text);
        break;
    case TextModel::Attribute:
        changed = plain::setAttributeText(pugi::xml_attribute(m_attribute), text);
        break;
    case TextModel::Value:
    case TextModel::Property:
        changed = plain::setElementText(node, text);
        break;
    case TextModel::SpreadsheetML:
        changed = sml::setStringText(spreadsheetNames(m_part), node, text);
        break;
    case TextModel::HeaderFooterPiece:
        // The pieces share one element, so its whole string is read, piece m_piece replaced and
        // the whole written back. With m_piece 1 of three, writing text alone would wipe out
        // pieces 0 and 2.
        changed = plain::setElementText(
            node, sml::withHeaderFooterPiece(plain::elementText(node), m_piece, text));
        break;
    }
    if (changed)
        m_part->setDirty();
}

bool Paragraph::onlyFieldResults() const
{
    if (!m_node)
        return false;
    switch (m_model) {
    case TextModel::WordprocessingML:
        return wml::onlyFieldResults(m_part->names(), pugi::xml_node(m_node));
    case TextModel::DrawingML:
        return dml::onlyFieldResults(m_part->drawingNames(), pugi::xml_node(m_node));
    case TextModel::Attribute:
    case TextModel::Value:
    case TextModel::Property:
    case TextModel::SpreadsheetML:
    case TextModel::HeaderFooterPiece:
        break;
    }
    return false;
}

QList<Span> Paragraph::spans() const
{
    if (!m_node)
        return {};
    if (m_model == TextModel::DrawingML)
        return dml::spans(m_part->drawingNames(), pugi::xml_node(m_node));
    if (m_model == TextModel::SpreadsheetML)
        return sml::stringSpans(spreadsheetNames(m_part), pugi::xml_node(m_node));
    // The plain models have no runs to set apart; the empty list matches setFormattedText(), which
    // ignores stretches for them.
    if (m_model != TextModel::WordprocessingML)
        return {};
    return wml::spans(m_part->names(), pugi::xml_node(m_node));
}

void Paragraph::setFormattedText(const QString &text, const QList<Stretch> &stretches,
    const QList<ObjectPlace> &places, const TextLanguage &language)
{
    if (!m_node)
        return;
    if (m_model == TextModel::DrawingML) {
        if (dml::setFormattedText(
                m_part->drawingNames(), pugi::xml_node(m_node), text, stretches, places, language))
            m_part->setDirty();
        return;
    }
    // places goes unused as well: objects() lists nothing for this model, so there is nothing to
    // move.
    if (m_model == TextModel::SpreadsheetML) {
        // A workbook's strings have no language of their own.
        if (sml::setFormattedStringText(spreadsheetNames(m_part), pugi::xml_node(m_node), text, stretches))
            m_part->setDirty();
        return;
    }
    // stretches, places and language are dropped here. setText() marks the part itself, and for a
    // HeaderFooterPiece it keeps the neighbouring pieces.
    if (m_model != TextModel::WordprocessingML) {
        setText(text); // no runs
        return;
    }
    if (wml::setFormattedText(m_part->names(), pugi::xml_node(m_node), text, stretches, places, language))
        m_part->setDirty();
}

QList<InlineObject> Paragraph::objects() const
{
    if (!m_node)
        return {};
    if (m_model == TextModel::DrawingML)
        return dml::objects(m_part->drawingNames(), pugi::xml_node(m_node));
    // A rich string has spans() but no objects, so SpreadsheetML gets the empty list along with
    // the plain models.
    if (m_model != TextModel::WordprocessingML)
        return {};
    return wml::objects(m_part->names(), pugi::xml_node(m_node));
}

} // namespace ooxml
