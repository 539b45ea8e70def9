#include "ooxml/wordml/names.h"

namespace ooxml::wml {

Names::Names(const std::string &prefix)
    : m_prefix(prefix.empty() ? std::string() : prefix + ':')
{
    m_r = m_prefix + "r";
    m_t = m_prefix + "t";
    m_br = m_prefix + "br";
    m_tab = m_prefix + "tab";
    m_rPr = m_prefix + "rPr";
    m_pPr = m_prefix + "pPr";
    m_sdtContent = m_prefix + "sdtContent";
    m_body = m_prefix + "body";
}

const char *Names::local(pugi::xml_node node) const
{
    if (node.type() != pugi::node_element)
        return nullptr;
    const char *name = node.name();
    if (m_prefix.empty())
        return std::strchr(name, ':') ? nullptr : name;
    // Called for every element visited; a plain loop beats strncmp on a two-character prefix.
    for (const char p : m_prefix) {
        if (*name++ != p)
            return nullptr;
    }
    return name;
}

bool Names::is(pugi::xml_node node, const char *localName) const
{
    const char *l = local(node);
    return l && equals(l, localName);
}

pugi::xml_node outermostAncestor(
    const Names &names, pugi::xml_node node, pugi::xml_node paragraph, const char *localName)
{
    pugi::xml_node found;
    for (pugi::xml_node n = node.parent(); n && n != paragraph; n = n.parent()) {
        if (names.is(n, localName))
            found = n;
    }
    return found;
}

} // namespace ooxml::wml
