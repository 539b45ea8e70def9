#pragma once

// Reading a paragraph's text. The visible text is that of the runs the walk finds, outside field
// codes: w:t as written, w:tab and w:ptab as a tab, a text-wrapping w:br and w:cr as a line feed,
// w:noBreakHyphen as '-', the base of a w:ruby (not its phonetic guide); a soft hyphen, drawings,
// field characters and instructions, references and page or column breaks read as nothing.
// Internal to ooxml/.

#include "ooxml/wordml/walk.h"

#include <QString>
#include <pugixml.hpp>
#include <vector>

namespace ooxml::wml {

// Whether the paragraph shows text and all of it is the result of fields begun in the paragraph
// (w:fldSimple, or the runs between a complex field's separate and end characters).
bool onlyFieldResults(const Names &names, pugi::xml_node paragraph);

// The visible text of a paragraph: see Paragraph::text() in document.h for the rules.
QString paragraphText(const Names &names, pugi::xml_node paragraph);

// The runs whose text paragraphText() reads, in document order (with text or without), each with
// its part of that text.
struct RunText
{
    pugi::xml_node run;
    QString text;
};
std::vector<RunText> runTexts(const Names &names, pugi::xml_node paragraph);

enum class Item {
    None, // not text: drawings, field characters and instructions, references, page breaks ...
    Text, // w:t
    Tab, // w:tab, w:ptab
    LineBreak, // w:br of a text-wrapping kind, w:cr
    Hyphen, // w:noBreakHyphen
    SoftHyphen, // w:softHyphen: part of a word but invisible, so it reads as nothing
    Ruby, // w:ruby: its base text reads as text, its phonetic guide does not
};

Item classify(const Names &names, pugi::xml_node child);

// The text of one item, as paragraphText() reads it.
QString itemText(const Names &names, Item item, pugi::xml_node node);

// Whether the item shows something: text that is not empty, a tab, a break, a hyphen.
bool isVisible(const Names &names, Item item, pugi::xml_node node);

// The first run that shows text, and its first item that does.
struct FirstText
{
    pugi::xml_node run;
    pugi::xml_node item;
};

FirstText firstText(const Names &names, pugi::xml_node paragraph);

// Where the field whose result visible text in run belongs to begins: the begin run of the
// outermost open complex field in its result, or the enclosing simple field; null for text that is
// no field's result.
pugi::xml_node fieldResultStart(
    const Names &names, const std::vector<OpenField> &fields, pugi::xml_node run, pugi::xml_node paragraph);

// The text items and text runs of a paragraph, and where its first visible text stands.
struct TextScan
{
    std::vector<pugi::xml_node> runs; // runs that hold text items
    std::vector<pugi::xml_node> items; // every text item, visible or not
    pugi::xml_node target; // the run of the first visible text
    pugi::xml_node targetItem;
    pugi::xml_node fieldStart; // set when the first visible text is a field's result
};

TextScan scanText(const Names &names, pugi::xml_node paragraph);

} // namespace ooxml::wml
