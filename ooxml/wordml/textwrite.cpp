#include "ooxml/wordml/textwrite.h"

namespace ooxml::wml {

namespace {

    // Word drops spaces at either end of a w:t and may collapse runs of spaces unless told to keep them.
    bool needsPreserve(const char *begin, const char *end)
    {
        if (begin == end)
            return false;
        if (*begin == ' ' || end[-1] == ' ')
            return true;
        for (const char *s = begin + 1; s < end; ++s) {
            if (*s == ' ' && s[-1] == ' ')
                return true;
        }
        return false;
    }

    bool isEmptyRun(const Names &names, pugi::xml_node run)
    {
        for (pugi::xml_node c = run.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_element && !names.is(c, "rPr"))
                return false;
        }
        return true;
    }

    // Single-language replacement: the new text takes the place of the first visible text, inside the
    // same run; every other text item goes; every other node (drawings, bookmarks, comment ranges, note
    // references, field characters and instructions, page breaks, containers ...) stays where it is.
    // A field's result is recomputed by Word and LibreOffice (a date, a page number, a cross-reference),
    // which would wipe out text put into it: when the first text is a field result, the new text goes in
    // a run of its own just before the field.
    void replaceText(const Names &names, pugi::xml_node paragraph, const QString &text)
    {
        const TextScan scan = scanText(names, paragraph);
        const QByteArray utf8 = text.toUtf8();
        if (scan.fieldStart) {
            if (!utf8.isEmpty()) {
                pugi::xml_node run
                    = scan.fieldStart.parent().insert_child_before(names.r().c_str(), scan.fieldStart);
                copyRunProperties(names, paragraph, scan.target, run);
                insertText(names, run, pugi::xml_node(), utf8);
            }
        } else if (scan.target) {
            insertText(names, scan.target, scan.targetItem, utf8);
        } else if (!utf8.isEmpty()) {
            pugi::xml_node run = paragraph.append_child(names.r().c_str());
            copyRunProperties(names, paragraph, pugi::xml_node(), run);
            insertText(names, run, pugi::xml_node(), utf8);
        }
        removeScannedText(names, scan);
    }

} // namespace

void copyRunProperties(
    const Names &names, pugi::xml_node paragraph, pugi::xml_node sourceRun, pugi::xml_node newRun)
{
    pugi::xml_node source = sourceRun ? sourceRun.child(names.rPr().c_str())
                                      : paragraph.child(names.pPr().c_str()).child(names.rPr().c_str());
    if (!source)
        return;
    pugi::xml_node copy = newRun.prepend_copy(source);
    for (pugi::xml_node c = copy.first_child(); c;) {
        const pugi::xml_node next = c.next_sibling();
        const char *local = names.local(c);
        if (local
            && (equals(local, "rPrChange") || equals(local, "ins") || equals(local, "del")
                || equals(local, "moveFrom") || equals(local, "moveTo")))
            copy.remove_child(c);
        c = next;
    }
    if (!copy.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; }))
        newRun.remove_child(copy);
}

void tagLanguage(const Names &names, pugi::xml_node run, const TextLanguage &language)
{
    if (language.isEmpty())
        return;
    pugi::xml_node rPr = run.child(names.rPr().c_str());
    if (!rPr)
        rPr = run.prepend_child(names.rPr().c_str());
    const std::string langName = names.qualified("lang");
    pugi::xml_node lang = rPr.child(langName.c_str());
    if (!lang) {
        // w:lang keeps its place in the properties' sequence: before these, and before the elements
        // of later namespaces (w14:ligatures ...), which stand at the end.
        pugi::xml_node before;
        for (pugi::xml_node c = rPr.first_child(); c && !before; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            const char *local = names.local(c);
            if (!local || equals(local, "eastAsianLayout") || equals(local, "specVanish")
                || equals(local, "oMath") || equals(local, "rPrChange"))
                before = c;
        }
        lang
            = before ? rPr.insert_child_before(langName.c_str(), before) : rPr.append_child(langName.c_str());
    }
    const char *slot = language.slot == TextLanguage::Slot::EastAsian ? "eastAsia"
        : language.slot == TextLanguage::Slot::ComplexScript          ? "bidi"
                                                                      : "val";
    const std::string name = names.qualified(slot);
    pugi::xml_attribute attribute = lang.attribute(name.c_str());
    if (!attribute)
        attribute = lang.append_attribute(name.c_str());
    attribute.set_value(language.tag.toUtf8().constData());
}

void insertText(const Names &names, pugi::xml_node run, pugi::xml_node before, const QByteArray &utf8)
{
    auto add = [&](const std::string &name) {
        return before ? run.insert_child_before(name.c_str(), before) : run.append_child(name.c_str());
    };
    const char *s = utf8.constData();
    const char *const end = s + utf8.size();
    while (s < end) {
        if (*s == '\n') {
            add(names.br());
            ++s;
        } else if (*s == '\t') {
            add(names.tab());
            ++s;
        } else {
            const char *e = s;
            while (e < end && *e != '\n' && *e != '\t')
                ++e;
            pugi::xml_node t = add(names.t());
            if (needsPreserve(s, e))
                t.append_attribute("xml:space").set_value("preserve");
            t.append_child(pugi::node_pcdata).set_value(s, static_cast<size_t>(e - s));
            s = e;
        }
    }
}

void removeScannedText(const Names &names, const TextScan &scan)
{
    for (pugi::xml_node item : scan.items)
        item.parent().remove_child(item);
    for (pugi::xml_node run : scan.runs) {
        if (isEmptyRun(names, run))
            run.parent().remove_child(run);
    }
}

bool setParagraphText(const Names &names, pugi::xml_node paragraph, const QString &newText)
{
    const QString text = xml::storableText(newText);
    const QString current = paragraphText(names, paragraph);
    if (!text.startsWith(current)) {
        replaceText(names, paragraph, text);
        return true;
    }
    if (text.size() == current.size())
        return false;
    // The bilingual write-back: every existing node stays as it is, the rest follows as one run.
    pugi::xml_node run = paragraph.append_child(names.r().c_str());
    copyRunProperties(names, paragraph, firstText(names, paragraph).run, run);
    insertText(names, run, pugi::xml_node(), text.mid(current.size()).toUtf8());
    return true;
}

} // namespace ooxml::wml
