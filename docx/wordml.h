#pragma once

// The WordprocessingML rules of the layer: which elements are blocks, paragraphs and runs, how a
// paragraph's text is read and how it is replaced. Internal to docx/.

#include "docx/inline.h"

#include <QList>
#include <QString>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace docx::wml {

inline constexpr const char *kTransitionalNamespace
    = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char *kStrictNamespace = "http://purl.oclc.org/ooxml/wordprocessingml/main";

// Element names of the main namespace under the prefix the part binds it to ("w" in practice, but
// any prefix, or none, is valid XML).
class Names
{
public:
    explicit Names(const std::string &prefix = "w");

    // The local name of an element of the main namespace; nullptr for any other node.
    const char *local(pugi::xml_node node) const;
    bool is(pugi::xml_node node, const char *localName) const;

    // Qualified names of the elements the layer looks up or creates.
    const std::string &r() const { return m_r; }
    const std::string &t() const { return m_t; }
    const std::string &br() const { return m_br; }
    const std::string &tab() const { return m_tab; }
    const std::string &rPr() const { return m_rPr; }
    const std::string &pPr() const { return m_pPr; }
    const std::string &sdtContent() const { return m_sdtContent; }
    const std::string &body() const { return m_body; }

private:
    std::string m_prefix; // with its colon, or empty
    std::string m_r, m_t, m_br, m_tab, m_rPr, m_pPr, m_sdtContent, m_body;
};

// The children of container with the given local name ("p", "tbl", "tr", "tc") in document order,
// also those that stand at the same level inside block-level content controls (w:sdt/w:sdtContent)
// and custom XML elements (w:customXml), which readers show as ordinary content of the container.
std::vector<pugi::xml_node> blockChildren(
    const Names &names, pugi::xml_node container, const char *localName);

// The paragraphs and tables of container in document order, found as blockChildren() finds them.
std::vector<pugi::xml_node> blocks(const Names &names, pugi::xml_node container);

// Whether the paragraph shows text and all of it is the result of fields begun in the paragraph
// (w:fldSimple, or the runs between a complex field's separate and end characters).
bool onlyFieldResults(const Names &names, pugi::xml_node paragraph);

// The visible text of a paragraph: see Paragraph::text() in document.h for the rules.
QString paragraphText(const Names &names, pugi::xml_node paragraph);

// Replaces the paragraph's text: see Paragraph::setText() in document.h for the rules. Returns
// whether the markup changed.
bool setParagraphText(const Names &names, pugi::xml_node paragraph, const QString &text);

// The outermost element of the given local name between node and its paragraph, if any.
pugi::xml_node outermostAncestor(
    const Names &names, pugi::xml_node node, pugi::xml_node paragraph, const char *localName);

// The value of an attribute by its local name, whatever prefix it is written with; nullptr if absent.
const char *attributeValue(pugi::xml_node node, const char *localName);

// The runs whose text paragraphText() reads, in document order (with text or without), each with
// its part of that text.
struct RunText
{
    pugi::xml_node run;
    QString text;
};
std::vector<RunText> runTexts(const Names &names, pugi::xml_node paragraph);

// A piece of new text, written in the run properties of formatRun (of the paragraph mark when null)
// and, when link is set, inside a new hyperlink with the attributes of that w:hyperlink.
struct TextPiece
{
    QString text;
    pugi::xml_node formatRun;
    pugi::xml_node link;
    int object = -1; // when set, not text: the place of that object of the units
    int inField = -1; // when set, the text is the result of that field of the units
};

// The markup of one object of a paragraph (see InlineObject in docx/inline.h).
struct ObjectUnit
{
    InlineObject object;
    // Siblings in order: a complex field's runs from begin to end, a simple field's w:fldSimple, a
    // mark's run or range element. Empty when the object is fixed.
    std::vector<pugi::xml_node> nodes;
    bool simple = false; // a w:fldSimple, whose result runs stand inside it
    pugi::xml_node resultRun; // the first run of a field's result that shows text
    std::vector<pugi::xml_node> resultItems; // the text items of a field's result
    bool live = false; // set by the writer: the result is replaced by new text
};
std::vector<ObjectUnit> objectUnits(const Names &names, pugi::xml_node paragraph);
QList<InlineObject> objects(const Names &names, pugi::xml_node paragraph);

// Sets the paragraph's text to the pieces' text, as setParagraphText() does, with two differences:
// the new text is written as new runs in the pieces' formatting instead of into the first text run,
// and they stand outside any hyperlink. When the text is replaced (it does not start with the
// current text), each of replacedLinks, hyperlinks the pieces write anew, is removed and whatever
// else it held stays in its place. Returns whether the markup changed.
// Pieces that are objects move the units' markup there (copy it, when the text is appended), and
// text inField is written as that field's result.
bool setParagraphPieces(const Names &names, pugi::xml_node paragraph, std::vector<TextPiece> pieces,
    const std::vector<pugi::xml_node> &replacedLinks, std::vector<ObjectUnit> units = {});

// The paragraph's spans: see docx/inline.h.
QList<Span> spans(const Names &names, pugi::xml_node paragraph);
// Writes text in the paragraph's base formatting and each stretch in its span's formatting: see
// Paragraph::setFormattedText() in document.h.
bool setFormattedText(const Names &names, pugi::xml_node paragraph, const QString &text,
    const QList<Stretch> &stretches, const QList<ObjectPlace> &places = {});

// The text as it can be stored in XML 1.0: forbidden characters dropped, CR LF and lone CR turned
// into line feeds.
QString storableText(const QString &text);

} // namespace docx::wml
