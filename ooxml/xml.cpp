/*
 * Looks up elements and attributes by the local part of their names, and cleans text for storage.
 * The lookups share localName(), so the prefix a part binds does not matter. The strings they
 * return point into existing storage rather than copies, so they must not outlive the node or name
 * they came from. setParagraphText() runs storableText() on new text before comparing it with the
 * paragraph's current text.
 */
#include "ooxml/xml.h"

#include <cstring>

namespace ooxml::xml {

namespace {

    // Judges one UTF-16 unit alone, so surrogates and CR pass here; storableText() deals with
    // both.
    bool isForbidden(char16_t c)
    {
        return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF;
    }

} // namespace

const char *localName(const char *qualifiedName)
{
    const char *colon = std::strchr(qualifiedName, ':');
    return colon ? colon + 1 : qualifiedName;
}

bool isElement(pugi::xml_node node, const char *localName)
{
    // The parameter hides the function of the same name, hence the xml:: qualifier.
    return node.type() == pugi::node_element && std::strcmp(xml::localName(node.name()), localName) == 0;
}

pugi::xml_node childElement(pugi::xml_node node, const char *localName)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (isElement(c, localName))
            return c;
    }
    return {};
}

const char *attributeValue(pugi::xml_node node, const char *localName)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const char *name = a.name();
        const char *local = xml::localName(name);
        // A declaration such as xmlns:w has the local name "w" and would otherwise match a search
        // for it.
        if (std::strcmp(local, localName) == 0 && (local == name || std::strncmp(name, "xmlns:", 6) != 0))
            return a.value();
    }
    return nullptr;
}

const char *prefixedAttribute(pugi::xml_node node, const char *localName)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const char *name = a.name();
        const char *local = xml::localName(name);
        if (local != name && std::strcmp(local, localName) == 0 && std::strncmp(name, "xmlns:", 6) != 0)
            return a.value();
    }
    return "";
}

QString storableText(const QString &text)
{
    const int n = text.size();
    int i = 0;
    // Finds the first unit that may need work; text without one is returned as it is. A valid
    // surrogate pair also ends this scan, and the second loop copies it unchanged.
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (isForbidden(c) || c == '\r' || QChar::isSurrogate(c))
            break;
    }
    if (i == n)
        return text;

    QString out;
    out.reserve(n);
    out.append(text.constData(), i);
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == '\r') {
            // CR LF is one line feed; a lone CR is one too.
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out.append(QLatin1Char('\n'));
        } else if (QChar::isHighSurrogate(c)) {
            // A high surrogate with no low one after it is dropped alone: i stays put, so the
            // following unit is still examined by itself.
            if (i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                out.append(text.at(i));
                out.append(text.at(i + 1));
                ++i;
            }
        } else if (!QChar::isLowSurrogate(c) && !isForbidden(c)) {
            out.append(text.at(i));
        }
    }
    return out;
}

} // namespace ooxml::xml
