#pragma once

// The vocabulary of WordprocessingML for the layer: the namespaces, element names under the prefix a
// part binds, and lookups every room of the text model shares. Internal to ooxml/.
//
// The text model's rooms: walk.h (which elements are blocks, paragraphs and runs), textread.h (how a
// paragraph's text is read), objects.h (fields and marks), textwrite.h (plain replacement),
// pieces.h (the piece writer) and formatting.h (inline formatting).

#include "ooxml/namespaces.h"
#include "ooxml/xml.h"

#include <cstring>
#include <pugixml.hpp>
#include <string>

namespace ooxml::wml {

inline constexpr const char *kTransitionalNamespace = ns::kWordprocessingML;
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
    // The qualified name of any element or attribute of the main namespace.
    std::string qualified(const char *localName) const { return m_prefix + localName; }

private:
    std::string m_prefix; // with its colon, or empty
    std::string m_r, m_t, m_br, m_tab, m_rPr, m_pPr, m_sdtContent, m_body;
};

// Whether two names are the same; a null a (an absent attribute) equals nothing.
inline bool equals(const char *a, const char *b)
{
    return a && std::strcmp(a, b) == 0;
}

// The outermost element of the given local name between node and its paragraph, if any.
pugi::xml_node outermostAncestor(
    const Names &names, pugi::xml_node node, pugi::xml_node paragraph, const char *localName);

// The value of an attribute by its local name, whatever prefix it is written with; nullptr if absent.
using xml::attributeValue;

} // namespace ooxml::wml
