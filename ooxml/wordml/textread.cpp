/*
 * Turns the runs of a paragraph into text and finds where its visible text begins. Each child of a
 * run is classified as an item, and the item is then turned into characters or judged visible. The
 * paragraph readers share this path and leave out what stands in a field's code, so that they
 * agree on what counts as text. Field state comes with each step of the walk and describes that
 * place alone, so it has to be used inside the callback.
 */
#include "ooxml/wordml/textread.h"

namespace ooxml::wml {

namespace {

    // Ruby bases hold runs that can hold rubies again; real documents never nest them, so a small
    // bound only guards against hostile input.
    constexpr int kMaxRubyDepth = 4;

    // Declared early because the two functions call each other: a run holds items, and a ruby item
    // holds runs.
    void appendRunText(const Names &names, pugi::xml_node run, std::string &out, int depth);

    void appendItemText(const Names &names, Item item, pugi::xml_node node, std::string &out, int depth)
    {
        switch (item) {
        case Item::Text:
            // Comments or CDATA sections can split the text into several nodes, so the direct
            // children are joined rather than the first one taken.
            for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
                if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                    out += c.value();
            }
            break;
        case Item::Tab:
            out += '\t';
            break;
        case Item::LineBreak:
            out += '\n';
            break;
        case Item::Hyphen:
            out += '-';
            break;
        case Item::Ruby:
            // depth starts at 0 and grows by one per ruby, so four nested levels are read and a
            // fifth adds nothing.
            if (depth < kMaxRubyDepth) {
                for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
                    // Only the base counts as text; the annotation printed beside it is left out.
                    if (names.is(c, "rubyBase"))
                        forEachRun(
                            names, c, [&](pugi::xml_node r) { appendRunText(names, r, out, depth + 1); });
                }
            }
            break;
        // A soft hyphen adds no character, yet it is an item of its own: scanText() lists it,
        // while it drops None.
        case Item::None:
        case Item::SoftHyphen:
            break;
        }
    }

    void appendRunText(const Names &names, pugi::xml_node run, std::string &out, int depth)
    {
        for (pugi::xml_node c = run.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_element)
                appendItemText(names, classify(names, c), c, out, depth);
        }
    }

    // The outermost simple field between a run and its paragraph, if any.
    pugi::xml_node enclosingSimpleField(const Names &names, pugi::xml_node run, pugi::xml_node paragraph)
    {
        return outermostAncestor(names, run, paragraph, "fldSimple");
    }

} // namespace

// Switching on the first letter leaves at most two names to compare. A node without a local name
// here, or with an unlisted one, is None and so adds no text.
Item classify(const Names &names, pugi::xml_node child)
{
    const char *local = names.local(child);
    if (!local)
        return Item::None;
    switch (local[0]) {
    case 't':
        if (equals(local, "t"))
            return Item::Text;
        if (equals(local, "tab"))
            return Item::Tab;
        return Item::None;
    case 'p':
        return equals(local, "ptab") ? Item::Tab : Item::None;
    case 'b':
        if (equals(local, "br")) {
            // A page or column break ends a page or column, not a line of text.
            const char *type = attributeValue(child, "type");
            if (type && (equals(type, "page") || equals(type, "column")))
                return Item::None;
            // Reached without a type too, or with another value such as textWrapping.
            return Item::LineBreak;
        }
        return Item::None;
    case 'c':
        return equals(local, "cr") ? Item::LineBreak : Item::None;
    case 'n':
        return equals(local, "noBreakHyphen") ? Item::Hyphen : Item::None;
    case 's':
        return equals(local, "softHyphen") ? Item::SoftHyphen : Item::None;
    case 'r':
        return equals(local, "ruby") ? Item::Ruby : Item::None;
    default:
        return Item::None;
    }
}

QString itemText(const Names &names, Item item, pugi::xml_node node)
{
    std::string text;
    appendItemText(names, item, node, text, 0);
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// Text and rubies are visible when they yield at least one character: an empty t is not, a single
// space is. Tabs, line breaks and hyphens always are.
bool isVisible(const Names &names, Item item, pugi::xml_node node)
{
    switch (item) {
    case Item::None:
    case Item::SoftHyphen:
        return false;
    case Item::Text:
    case Item::Ruby: {
        std::string text;
        appendItemText(names, item, node, text, 0);
        return !text.empty();
    }
    default:
        return true;
    }
}

FirstText firstText(const Names &names, pugi::xml_node paragraph)
{
    FirstText found;
    forEachRunChild(
        names, paragraph, [&](pugi::xml_node run, pugi::xml_node c, const std::vector<OpenField> &fields) {
            // The walk goes on to the end of the paragraph, so the test of found.run keeps the
            // first hit from being overwritten.
            if (!found.run && !inFieldCode(fields) && isVisible(names, classify(names, c), c))
                found = { run, c };
        });
    return found;
}

// Gives the node where the field showing this run starts: the begin run of the first listed field
// that is in its result, else the outermost simple field around the run. A null node means the run
// is plain text.
pugi::xml_node fieldResultStart(
    const Names &names, const std::vector<OpenField> &fields, pugi::xml_node run, pugi::xml_node paragraph)
{
    for (const OpenField &f : fields) {
        if (f.inResult)
            return f.beginRun;
    }
    return enclosingSimpleField(names, run, paragraph);
}

TextScan scanText(const Names &names, pugi::xml_node paragraph)
{
    TextScan scan;
    forEachRunChild(
        names, paragraph, [&](pugi::xml_node run, pugi::xml_node c, const std::vector<OpenField> &fields) {
            const Item item = classify(names, c);
            if (item == Item::None || inFieldCode(fields))
                return;
            scan.items.push_back(c);
            // Children of one run arrive one after another, so comparing with the last entry is
            // enough to list a run once.
            if (scan.runs.empty() || scan.runs.back() != run)
                scan.runs.push_back(run);
            // The target is the first visible item, while items also holds soft hyphens and empty
            // texts passed before it.
            if (!scan.target && isVisible(names, item, c)) {
                scan.target = run;
                scan.targetItem = c;
                scan.fieldStart = fieldResultStart(names, fields, run, paragraph);
            }
        });
    return scan;
}

bool onlyFieldResults(const Names &names, pugi::xml_node paragraph)
{
    bool shown = false;
    bool plain = false;
    forEachRunChild(
        names, paragraph, [&](pugi::xml_node run, pugi::xml_node c, const std::vector<OpenField> &fields) {
            // One visible item outside a field settles the answer, so the rest is skipped. A
            // paragraph with nothing visible leaves shown false and is not counted as field
            // results.
            if (plain || inFieldCode(fields) || !isVisible(names, classify(names, c), c))
                return;
            shown = true;
            if (!fieldResultStart(names, fields, run, paragraph))
                plain = true;
        });
    return shown && !plain;
}

QString paragraphText(const Names &names, pugi::xml_node paragraph)
{
    std::string text;
    forEachRunChild(
        names, paragraph, [&](pugi::xml_node, pugi::xml_node c, const std::vector<OpenField> &fields) {
            if (!inFieldCode(fields))
                appendItemText(names, classify(names, c), c, text, 0);
        });
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

std::vector<RunText> runTexts(const Names &names, pugi::xml_node paragraph)
{
    std::vector<RunText> runs;
    // Every run gets its entry first, so a run without text, or with field code alone, is still
    // returned with an empty string.
    forEachRun(names, paragraph, [&runs](pugi::xml_node run) { runs.push_back({ run, QString() }); });
    // The text of each run, read with the fields open at each of its items.
    std::size_t index = 0;
    forEachRunChild(
        names, paragraph, [&](pugi::xml_node run, pugi::xml_node c, const std::vector<OpenField> &fields) {
            // index only moves forward, which needs both walks to meet the runs in the same order.
            // If the first run has no children and the second holds the text, index steps from 0
            // to 1 here. The loop has no end check: a run absent from the first walk would carry
            // it past the list.
            while (runs[index].run != run)
                ++index;
            if (inFieldCode(fields))
                return;
            runs[index].text += itemText(names, classify(names, c), c);
        });
    return runs;
}

} // namespace ooxml::wml
