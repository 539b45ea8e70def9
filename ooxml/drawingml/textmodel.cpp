/*
 * Reads and replaces the text of DrawingML paragraphs and of plain elements and attributes.
 * setParagraphText() compares the new text with paragraphText() and then does nothing, appends or
 * replaces. For new runs it copies the properties out of the paragraph, strips links that should
 * not spread, tags the language and hands the result to insertText(), which copies it into each
 * run and break. Names matches elements by the prefix written in the markup. The setters pass
 * their text through xml::storableText() before comparing, and return false without touching the
 * markup when it is equal.
 */
#include "ooxml/drawingml/textmodel.h"

#include "ooxml/xml.h"

#include <QStringList>
#include <cstring>
#include <vector>

namespace ooxml::dml {

namespace {

    QString utf8(const char *text)
    {
        return QString::fromUtf8(text);
    }

    // The text of a run or field: its a:t.
    QString runText(const Names &names, pugi::xml_node run)
    {
        QString text;
        for (pugi::xml_node c = run.first_child(); c; c = c.next_sibling()) {
            if (names.is(c, "t"))
                text += utf8(c.child_value());
        }
        return text;
    }

    // The properties new runs take: a copy of the first run's (or field's) that shows text, else of
    // a:endParaRPr, as an a:rPr; null when there are none.
    pugi::xml_node runPropertiesSource(const Names &names, pugi::xml_node paragraph)
    {
        for (pugi::xml_node c = paragraph.first_child(); c; c = c.next_sibling()) {
            // The first run or field with text decides even when it has no a:rPr: the result is
            // then null, and a:endParaRPr is not consulted.
            if ((names.is(c, "r") || names.is(c, "fld")) && !runText(names, c).isEmpty())
                return c.child(names.qualified("rPr").c_str());
        }
        return paragraph.child(names.qualified("endParaRPr").c_str());
    }

    // The elements of run properties that make their run a link.
    constexpr const char *kLinkElements[] = { "hlinkClick", "hlinkMouseOver" };

    // Whether every run that shows text is a link (see linkKey()): then the paragraph is one link
    // and its new text stays one; a link on some words is not spread over a whole new text.
    bool wholeLink(const Names &names, pugi::xml_node paragraph)
    {
        // Stays false when nothing shows text, so that an empty paragraph is not taken for a link.
        bool shown = false;
        for (pugi::xml_node c = paragraph.first_child(); c; c = c.next_sibling()) {
            if (!(names.is(c, "r") || names.is(c, "fld")) || runText(names, c).isEmpty())
                continue;
            shown = true;
            if (linkKey(names, c.child(names.qualified("rPr").c_str())).empty())
                return false;
        }
        return shown;
    }

    // Inserts text before `before` (appends when null) as runs and a:br, each with the properties.
    void insertText(const Names &names, pugi::xml_node paragraph, pugi::xml_node before,
        pugi::xml_node properties, const QString &text)
    {
        const std::string rPr = names.qualified("rPr");
        // Adds one element with its own copy of the properties, or a bare one when they are null.
        // The copy is renamed because it may stem from a:endParaRPr.
        auto add = [&](const char *local) {
            const std::string name = names.qualified(local);
            pugi::xml_node node = before ? paragraph.insert_child_before(name.c_str(), before)
                                         : paragraph.append_child(name.c_str());
            if (properties) {
                pugi::xml_node copy = node.append_copy(properties);
                copy.set_name(rPr.c_str());
            }
            return node;
        };
        // "a\n\nb" splits into "a", "" and "b" and gives a run, two breaks and a run. Appended
        // text that begins with '\n' has an empty first line, so it starts with a break.
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                add("br");
            if (lines.at(i).isEmpty())
                continue;
            pugi::xml_node run = add("r");
            run.append_child(names.qualified("t").c_str())
                .append_child(pugi::node_pcdata)
                .set_value(lines.at(i).toUtf8().constData());
        }
    }

} // namespace

// The colon is added once here: "a" is kept as "a:", and an empty prefix stays empty, for elements
// in the default namespace.
Names::Names(const std::string &prefix)
    : m_prefix(prefix.empty() ? std::string() : prefix + ':')
{
}

bool Names::is(pugi::xml_node node, const char *localName) const
{
    if (node.type() != pugi::node_element)
        return false;
    const char *name = node.name();
    // With the prefix "a", "a:r" goes on as "r". With an empty one, zero characters are compared,
    // every name passes and the full name is matched below.
    if (std::strncmp(name, m_prefix.c_str(), m_prefix.size()) != 0)
        return false;
    name += m_prefix.size();
    return std::strcmp(name, localName) == 0 && (!m_prefix.empty() || !std::strchr(name, ':'));
}

// Positions in this text are what spans, stretches and places count in, so it must recognise the
// same children, in the same way, as itemsOf() in formatting.cpp.
QString paragraphText(const Names &names, pugi::xml_node paragraph)
{
    QString text;
    for (pugi::xml_node c = paragraph.first_child(); c; c = c.next_sibling()) {
        if (names.is(c, "r") || names.is(c, "fld"))
            text += runText(names, c);
        else if (names.is(c, "br"))
            text += QLatin1Char('\n');
    }
    return text;
}

std::string linkKey(const Names &names, pugi::xml_node properties)
{
    // A click link whose one attribute is r:id="rId2" gives "hlinkClick:r:id=rId2;". The element's
    // name goes in first, so a link without attributes still has a key that is not empty.
    std::string key;
    for (const char *local : kLinkElements) {
        const pugi::xml_node link = properties.child(names.qualified(local).c_str());
        if (!link)
            continue;
        key += std::string(local) + ':';
        for (pugi::xml_attribute a = link.first_attribute(); a; a = a.next_attribute())
            key += std::string(a.name()) + '=' + a.value() + ';';
    }
    return key;
}

void removeLinks(const Names &names, pugi::xml_node properties)
{
    for (const char *local : kLinkElements) {
        // Each call removes one child and returns false when none is left, or at once for a null
        // node.
        while (properties.remove_child(names.qualified(local).c_str())) { }
    }
}

bool setParagraphText(
    const Names &names, pugi::xml_node paragraph, const QString &newText, const TextLanguage &language)
{
    // Cleaned before the comparison, so that text differing only in what cannot be stored does not
    // count as a change.
    const QString text = xml::storableText(newText);
    const QString current = paragraphText(names, paragraph);
    if (text == current)
        return false;
    // A copy, since the runs it comes from may go.
    pugi::xml_document holder;
    const pugi::xml_node source = runPropertiesSource(names, paragraph);
    pugi::xml_node properties = source ? holder.append_copy(source) : pugi::xml_node();
    // wholeLink() reads the old runs, so it has to be asked before they are removed.
    if (properties && !wholeLink(names, paragraph))
        removeLinks(names, properties);
    // With a language there must be an element to carry it; without one, missing properties stay
    // missing and the new runs get none.
    if (!language.isEmpty()) {
        if (!properties)
            properties = holder.append_child(names.qualified("rPr").c_str());
        tagRunProperties(properties, language);
    }
    const pugi::xml_node end = paragraph.child(names.qualified("endParaRPr").c_str());
    // Also true when the current text is empty; the whole text then goes before a:endParaRPr, or
    // to the end when there is none.
    if (text.startsWith(current)) {
        // The bilingual write-back: the source runs stay as they are, the rest follows them.
        insertText(names, paragraph, end, properties, text.mid(current.size()));
        return true;
    }
    // Collected before anything is inserted, so that the new runs are not among the nodes to
    // remove, and so that no node is removed while its siblings are being walked.
    std::vector<pugi::xml_node> old;
    for (pugi::xml_node c = paragraph.first_child(); c; c = c.next_sibling()) {
        if (names.is(c, "r") || names.is(c, "fld") || names.is(c, "br"))
            old.push_back(c);
    }
    // The new text stands where the old began.
    const pugi::xml_node at = old.empty() ? end : old.front();
    // Comes before the removal, because the first old node marks the place of insertion.
    insertText(names, paragraph, at, properties, text);
    for (pugi::xml_node node : old)
        paragraph.remove_child(node);
    return true;
}

void tagRunProperties(pugi::xml_node properties, const TextLanguage &language)
{
    if (language.isEmpty() || !properties)
        return;
    // An empty value removes the attribute; when there is none, removing it does nothing.
    auto set = [&properties](const char *name, const QString &value) {
        pugi::xml_attribute attribute = properties.attribute(name);
        if (value.isEmpty()) {
            properties.remove_attribute(attribute);
            return;
        }
        (attribute ? attribute : properties.append_attribute(name)).set_value(value.toUtf8().constData());
    };
    set("lang", language.tag);
    // With the tag "de-DE", an altTag "en-US" is written and "DE-de" removes altLang, the
    // comparison ignoring case. An empty altTag leaves an existing altLang as it is.
    if (!language.altTag.isEmpty())
        set("altLang",
            language.altTag.compare(language.tag, Qt::CaseInsensitive) == 0 ? QString() : language.altTag);
    properties.remove_attribute("err");
}

// One run with text settles the answer. Runs without text and line breaks are passed over, and a
// paragraph that shows nothing gives false.
bool onlyFieldResults(const Names &names, pugi::xml_node paragraph)
{
    bool shown = false;
    for (pugi::xml_node c = paragraph.first_child(); c; c = c.next_sibling()) {
        if (names.is(c, "r") && !runText(names, c).isEmpty())
            return false;
        if (names.is(c, "fld") && !runText(names, c).isEmpty())
            shown = true;
    }
    return shown;
}

} // namespace ooxml::dml

namespace ooxml::plain {

// Joins text and CDATA nodes directly under the element; text inside child elements is not
// included.
QString elementText(pugi::xml_node element)
{
    QString text;
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            text += QString::fromUtf8(c.value());
    }
    return text;
}

bool setElementText(pugi::xml_node element, const QString &newText)
{
    const QString text = xml::storableText(newText);
    if (text == elementText(element))
        return false;
    // Gathered first, since removing a node while walking would lose the way to its next sibling.
    std::vector<pugi::xml_node> old;
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            old.push_back(c);
    }
    for (pugi::xml_node node : old)
        element.remove_child(node);
    // However many pieces the old text had, the new one is a single node, placed before any other
    // children that remain.
    element.prepend_child(pugi::node_pcdata).set_value(text.toUtf8().constData());
    return true;
}

QString attributeText(pugi::xml_attribute attribute)
{
    return QString::fromUtf8(attribute.value());
}

// The attribute is a handle passed by value; setting it changes the document it belongs to.
bool setAttributeText(pugi::xml_attribute attribute, const QString &newText)
{
    const QString text = xml::storableText(newText);
    if (text == attributeText(attribute))
        return false;
    attribute.set_value(text.toUtf8().constData());
    return true;
}

} // namespace ooxml::plain
