#include "ooxml/wordml/objects.h"

#include "ooxml/wordml/textread.h"

#include <algorithm>

namespace ooxml::wml {

namespace {

    // Marks without text inside a run that keep their place among the words.
    bool isMark(const char *local)
    {
        static const char *const marks[] = { "footnoteReference", "endnoteReference", "commentReference",
            "footnoteRef", "endnoteRef", "annotationRef", "sym", "drawing", "pict", "object" };
        return std::any_of(
            std::begin(marks), std::end(marks), [local](const char *m) { return equals(local, m); });
    }

    // The hyperlink around node when it shows no text of its own (a linked picture, a note mark that is
    // a link): the mark moves with it, so that the link is not left empty and lost.
    pugi::xml_node textlessLink(const Names &names, pugi::xml_node node, pugi::xml_node paragraph)
    {
        const pugi::xml_node link = outermostAncestor(names, node, paragraph, "hyperlink");
        if (!link)
            return link;
        const bool text = link.find_node([&names](pugi::xml_node n) {
            return (names.is(n, "t") && *n.child_value()) || names.is(n, "tab") || names.is(n, "br");
        });
        return text ? pugi::xml_node() : link;
    }

} // namespace

bool isRangeMark(const char *local)
{
    return equals(local, "commentRangeStart") || equals(local, "commentRangeEnd");
}

std::vector<ObjectUnit> objectUnits(const Names &names, pugi::xml_node paragraph)
{
    // A complex field begun and not yet ended, with what it holds so far.
    struct Open
    {
        pugi::xml_node beginRun;
        bool inResult = false;
        int resultBegin = -1;
        std::size_t unitsBefore = 0; // units listed before it began: those after are nested in it
        pugi::xml_node resultRun;
        std::vector<pugi::xml_node> items;
    };
    std::vector<Open> open;
    std::vector<ObjectUnit> units;
    QString text;
    pugi::xml_node simple; // the simple field whose runs are being read
    auto inCode = [&open]() {
        return std::any_of(open.begin(), open.end(), [](const Open &f) { return !f.inResult; });
    };
    auto addMark = [&](pugi::xml_node node, const char *element) {
        if (const pugi::xml_node link = textlessLink(names, node, paragraph))
            node = link;
        if (!units.empty() && !units.back().nodes.empty() && units.back().nodes.front() == node)
            return; // a second mark of the same run moves with the first
        ObjectUnit unit;
        unit.object.begin = text.size();
        unit.object.element = QString::fromUtf8(element);
        unit.nodes.push_back(node);
        units.push_back(std::move(unit));
    };
    forEachThrough(
        names, paragraph, [](const char *local) { return equals(local, "r") || isRangeMark(local); },
        isRunContainer,
        [&](pugi::xml_node node) {
            const pugi::xml_node fs = outermostAncestor(names, node, paragraph, "fldSimple");
            if (!names.is(node, "r")) {
                if (open.empty() && !fs)
                    addMark(node, names.local(node));
                return;
            }
            const pugi::xml_node run = node;
            if (fs && fs != simple && open.empty()) {
                ObjectUnit unit;
                unit.object.begin = text.size();
                unit.nodes.push_back(fs);
                unit.simple = true;
                unit.object.element = QStringLiteral("fldSimple");
                units.push_back(std::move(unit));
            }
            simple = open.empty() ? fs : pugi::xml_node();
            for (pugi::xml_node c = run.first_child(); c; c = c.next_sibling()) {
                const char *local = names.local(c);
                if (!local)
                    continue;
                if (equals(local, "fldChar") && !simple) {
                    const char *type = attributeValue(c, "fldCharType");
                    if (type && equals(type, "begin")) {
                        Open f;
                        f.beginRun = run;
                        f.unitsBefore = units.size();
                        open.push_back(std::move(f));
                    } else if (type && equals(type, "separate") && !open.empty()) {
                        open.back().inResult = true;
                        open.back().resultBegin = text.size();
                    } else if (type && equals(type, "end") && !open.empty()) {
                        Open f = std::move(open.back());
                        open.pop_back();
                        units.resize(f.unitsBefore); // fields nested in it move with it
                        ObjectUnit unit;
                        unit.object.begin = f.resultBegin >= 0 ? f.resultBegin : text.size();
                        unit.object.length = text.size() - unit.object.begin;
                        unit.resultRun = f.resultRun;
                        unit.object.element = QStringLiteral("fldChar");
                        unit.resultItems = std::move(f.items);
                        if (f.beginRun.parent() == run.parent()) {
                            for (pugi::xml_node n = f.beginRun; n; n = n.next_sibling()) {
                                unit.nodes.push_back(n);
                                if (n == run)
                                    break;
                            }
                        }
                        units.push_back(std::move(unit));
                    }
                    continue;
                }
                if (inCode())
                    continue;
                const Item item = classify(names, c);
                if (item == Item::None) {
                    if (isMark(local) && open.empty() && !simple)
                        addMark(run, local);
                    continue;
                }
                const bool visible = isVisible(names, item, c);
                for (Open &f : open) {
                    f.items.push_back(c);
                    if (!f.resultRun && visible)
                        f.resultRun = run;
                }
                if (simple && open.empty() && !units.empty()) {
                    ObjectUnit &unit = units.back();
                    unit.resultItems.push_back(c);
                    if (!unit.resultRun && visible)
                        unit.resultRun = run;
                }
                text += itemText(names, item, c);
            }
        });
    for (ObjectUnit &unit : units) {
        if (unit.simple)
            unit.object.length = 0;
        unit.object.fixed = unit.nodes.empty();
    }
    // A simple field's result: the text its runs added.
    for (std::size_t i = 0; i < units.size(); ++i) {
        ObjectUnit &unit = units[i];
        if (unit.simple) {
            int length = 0;
            for (pugi::xml_node item : unit.resultItems)
                length += itemText(names, classify(names, item), item).size();
            unit.object.length = length;
        }
        unit.object.text = text.mid(unit.object.begin, unit.object.length);
        // A field whose result is blank (a form field's en-spaces) is a mark, which keeps the length
        // of its result, so that the result is not also taken for text.
        unit.object.kind
            = unit.object.text.trimmed().isEmpty() ? InlineObject::Kind::Mark : InlineObject::Kind::Field;
    }
    // Two objects never share markup: a later one that would is fixed.
    std::vector<pugi::xml_node> taken;
    for (ObjectUnit &unit : units) {
        for (pugi::xml_node n : unit.nodes) {
            if (std::find(taken.begin(), taken.end(), n) != taken.end()) {
                unit.nodes.clear();
                unit.object.fixed = true;
                break;
            }
        }
        taken.insert(taken.end(), unit.nodes.begin(), unit.nodes.end());
    }
    return units;
}

QList<InlineObject> objects(const Names &names, pugi::xml_node paragraph)
{
    QList<InlineObject> list;
    for (const ObjectUnit &unit : objectUnits(names, paragraph))
        list.append(unit.object);
    return list;
}

} // namespace ooxml::wml
