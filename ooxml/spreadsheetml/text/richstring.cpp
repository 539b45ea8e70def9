#include "ooxml/spreadsheetml/text/richstring.h"

#include "ooxml/xml.h"

#include <vector>

namespace docx::sml {

namespace {

    QString tText(const dml::Names &names, pugi::xml_node parent)
    {
        QString text;
        for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
            if (names.is(c, "t"))
                text += QString::fromUtf8(c.child_value());
        }
        return text;
    }

    // Sets t's text; leading or trailing spaces and line feeds are kept only with xml:space.
    void setT(pugi::xml_node t, const QString &text)
    {
        while (t.first_child())
            t.remove_child(t.first_child());
        t.append_child(pugi::node_pcdata).set_value(text.toUtf8().constData());
        const bool edges = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
        pugi::xml_attribute space = t.attribute("xml:space");
        if ((edges || text.contains(QLatin1Char('\n'))) && !space)
            t.append_attribute("xml:space").set_value("preserve");
    }

    // Adds a run before `before` (appends when null) with a copy of properties and the text.
    void insertRun(const dml::Names &names, pugi::xml_node item, pugi::xml_node before,
        pugi::xml_node properties, const QString &text)
    {
        const std::string r = names.qualified("r");
        pugi::xml_node run
            = before ? item.insert_child_before(r.c_str(), before) : item.append_child(r.c_str());
        if (properties)
            run.append_copy(properties);
        setT(run.append_child(names.qualified("t").c_str()), text);
    }

} // namespace

QString stringText(const dml::Names &names, pugi::xml_node item)
{
    QString text = tText(names, item);
    for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
        if (names.is(c, "r"))
            text += tText(names, c);
    }
    return text;
}

bool setStringText(const dml::Names &names, pugi::xml_node item, const QString &newText, bool *cut)
{
    QString text = xml::storableText(newText);
    if (cut)
        *cut = text.size() > kCellLimit;
    if (text.size() > kCellLimit) {
        // Never half a surrogate pair.
        int end = kCellLimit;
        if (text.at(end - 1).isHighSurrogate())
            --end;
        text.truncate(end);
    }
    const QString current = stringText(names, item);
    if (text == current)
        return false;

    pugi::xml_node plain;
    std::vector<pugi::xml_node> runs;
    std::vector<pugi::xml_node> phonetic;
    for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
        if (names.is(c, "t") && !plain)
            plain = c;
        else if (names.is(c, "r"))
            runs.push_back(c);
        else if (names.is(c, "rPh"))
            phonetic.push_back(c);
    }
    // A copy, since the run it comes from may go.
    pugi::xml_document holder;
    pugi::xml_node properties;
    for (pugi::xml_node run : runs) {
        if (!tText(names, run).isEmpty()) {
            if (pugi::xml_node rPr = run.child(names.qualified("rPr").c_str()))
                properties = holder.append_copy(rPr);
            break;
        }
    }
    // Runs and phonetic properties come before rPh and phoneticPr.
    pugi::xml_node tail;
    for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
        if (names.is(c, "rPh") || names.is(c, "phoneticPr")) {
            tail = c;
            break;
        }
    }

    if (text.startsWith(current) && !current.isEmpty()) {
        if (runs.empty() && plain)
            setT(plain, text);
        else
            insertRun(names, item, tail, properties, text.mid(current.size()));
        return true;
    }
    for (pugi::xml_node node : phonetic) {
        if (tail == node)
            tail = node.next_sibling();
        item.remove_child(node);
    }
    if (runs.empty()) {
        if (!plain)
            plain = tail ? item.insert_child_before(names.qualified("t").c_str(), tail)
                         : item.prepend_child(names.qualified("t").c_str());
        setT(plain, text);
        return true;
    }
    insertRun(names, item, runs.front(), properties, text);
    for (pugi::xml_node run : runs)
        item.remove_child(run);
    if (plain)
        item.remove_child(plain);
    return true;
}

} // namespace docx::sml
