#pragma once

// What every part's XML needs, whatever its format: names read whatever prefix a part binds, and
// text as XML 1.0 can store it. The one place for these; the text models build on it.

#include <QString>
#include <pugixml.hpp>

namespace ooxml::xml {

// The local part of a qualified name: what follows its colon, or the whole name when it has none.
const char *localName(const char *qualifiedName);

// Whether node is an element of that local name, whatever its prefix.
bool isElement(pugi::xml_node node, const char *localName);

// The first child element of that local name, whatever its prefix; null when there is none.
pugi::xml_node childElement(pugi::xml_node node, const char *localName);

// The value of an attribute by its local name, whatever prefix it is written with; nullptr when it
// is absent. Namespace declarations (xmlns:name) are not attributes of the document and never match.
const char *attributeValue(pugi::xml_node node, const char *localName);

// The value of the first attribute of node whose local name is localName and that has a prefix (r:id
// under any prefix, where the element has an id of its own too); "" when there is none.
const char *prefixedAttribute(pugi::xml_node node, const char *localName);

// Calls fn(element) for every element under `under` in document order, without recursion, so that
// absurdly deep nesting cannot exhaust the stack; fn returns whether to look inside the element.
template <typename Fn> void forEachElement(pugi::xml_node under, Fn &&fn)
{
    pugi::xml_node n = under.first_child();
    while (n) {
        const bool descend = n.type() == pugi::node_element && fn(n);
        if (descend && n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != under && !n.next_sibling())
            n = n.parent();
        if (n == under)
            break;
        n = n.next_sibling();
    }
}

// The text as it can be stored in XML 1.0: forbidden characters and unpaired surrogates dropped,
// CR LF and lone CR turned into line feeds.
QString storableText(const QString &text);

} // namespace ooxml::xml
