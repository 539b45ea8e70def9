/*
 * Names the paragraph elements whose runs count as text, follows complex fields and gathers nodes
 * into lists. forEachRun takes isRunContainer as its wrapper test, while the two block collectors
 * give forEachThrough a narrower one. Field state lives in a vector that forEachRunChild owns and
 * updates before each callback, so inFieldCode answers for the child being visited.
 */
#include "ooxml/wordml/walk.h"

#include <algorithm>

namespace ooxml::wml {

bool isRunContainer(const char *local)
{
    // Switching on the first letter leaves at most two comparisons per name; a container with a
    // new initial needs its own case. An empty name falls to the default.
    switch (local[0]) {
    case 'b':
        return equals(local, "bdo");
    case 'c':
        return equals(local, "customXml");
    case 'd':
        return equals(local, "dir");
    case 'f':
        return equals(local, "fldSimple");
    case 'h':
        return equals(local, "hyperlink");
    case 'i':
        return equals(local, "ins");
    case 'm':
        return equals(local, "moveTo");
    case 's':
        return equals(local, "smartTag") || equals(local, "sdt");
    default:
        return false;
    }
}

void followFieldChar(pugi::xml_node fldChar, pugi::xml_node run, std::vector<OpenField> &fields)
{
    // The vector is a stack: separate and end act on the innermost field, and are ignored when
    // none is open.
    const char *type = attributeValue(fldChar, "fldCharType");
    if (type && equals(type, "begin"))
        fields.push_back({ run, false });
    else if (type && equals(type, "separate") && !fields.empty())
        fields.back().inResult = true;
    else if (type && equals(type, "end") && !fields.empty())
        fields.pop_back();
}

bool inFieldCode(const std::vector<OpenField> &fields)
{
    // An inner field already in its result still counts as code while its outer field has not
    // reached separate.
    return std::any_of(fields.begin(), fields.end(), [](const OpenField &f) { return !f.inResult; });
}

void collectTree(pugi::xml_node node, std::vector<pugi::xml_node> &out)
{
    pugi::xml_node n = node;
    while (n) {
        out.push_back(n);
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        // Climbing stops at node itself, so its own siblings are never visited. For A holding B(C)
        // and D, the order is A, B, C, D.
        while (n != node && !n.next_sibling())
            n = n.parent();
        n = n == node ? pugi::xml_node() : n.next_sibling();
    }
}

std::vector<pugi::xml_node> blockChildren(const Names &names, pugi::xml_node container, const char *localName)
{
    std::vector<pugi::xml_node> found;
    forEachThrough(
        names, container, [localName](const char *local) { return equals(local, localName); },
        [](const char *local) { return equals(local, "sdt") || equals(local, "customXml"); },
        [&found](pugi::xml_node node) { found.push_back(node); });
    return found;
}

std::vector<pugi::xml_node> blocks(const Names &names, pugi::xml_node container)
{
    // One pass keeps paragraphs and tables interleaved, which two blockChildren() calls would not.
    // A matched table is not entered, so blocks in its cells are left out.
    std::vector<pugi::xml_node> found;
    forEachThrough(
        names, container, [](const char *local) { return equals(local, "p") || equals(local, "tbl"); },
        [](const char *local) { return equals(local, "sdt") || equals(local, "customXml"); },
        [&found](pugi::xml_node node) { found.push_back(node); });
    return found;
}

} // namespace ooxml::wml
