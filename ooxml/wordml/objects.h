#pragma once

// Fields and marks: the objects that stand between a paragraph's words and are no text to
// translate (see InlineObject in ooxml/inline.h), with their markup, so that the piece writer can
// move them into new text. Internal to ooxml/.

#include "ooxml/inline.h"
#include "ooxml/wordml/names.h"

#include <QList>
#include <pugixml.hpp>
#include <vector>

namespace ooxml::wml {

// The markup of one object of a paragraph (see InlineObject in ooxml/inline.h).
struct ObjectUnit
{
    InlineObject object;
    // Siblings in order: a complex field's runs from begin to end, a simple field's w:fldSimple, a
    // mark's run or range element (the hyperlink around it, when that shows no text). Empty when the
    // object is fixed.
    std::vector<pugi::xml_node> nodes;
    bool simple = false; // a w:fldSimple, whose result runs stand inside it
    pugi::xml_node resultRun; // the first run of a field's result that shows text
    std::vector<pugi::xml_node> resultItems; // the text items of a field's result
    bool live = false; // set by the writer: the result is replaced by new text
};
std::vector<ObjectUnit> objectUnits(const Names &names, pugi::xml_node paragraph);
QList<InlineObject> objects(const Names &names, pugi::xml_node paragraph);

// Comment range marks, which stand between runs.
bool isRangeMark(const char *local);

} // namespace ooxml::wml
