#pragma once

// The piece writer: new text written as runs in the formatting of given runs, inside new
// hyperlinks, with fields and marks moved (or copied) to their places in it. Internal to ooxml/.

#include "ooxml/wordml/objects.h"

#include <QString>
#include <pugixml.hpp>
#include <vector>

namespace ooxml::wml {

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

// Sets the paragraph's text to the pieces' text, as setParagraphText() does, with two differences:
// the new text is written as new runs in the pieces' formatting instead of into the first text run,
// and they stand outside any hyperlink. When the text is replaced (it does not start with the
// current text), each of replacedLinks, hyperlinks the pieces write anew, is removed and whatever
// else it held stays in its place. Returns whether the markup changed.
// Pieces that are objects move the units' markup there (copy it, when the text is appended), and
// text inField is written as that field's result. The new text's runs are tagged with language
// (tagLanguage()); the runs that stay, and the copies of objects with their kept results, are not.
bool setParagraphPieces(const Names &names, pugi::xml_node paragraph, std::vector<TextPiece> pieces,
    const std::vector<pugi::xml_node> &replacedLinks, std::vector<ObjectUnit> units = {},
    const TextLanguage &language = {});

} // namespace ooxml::wml
