#include "docx/wordml.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace docx::wml {

namespace {

    bool equals(const char *a, const char *b)
    {
        return std::strcmp(a, b) == 0;
    }

    // Elements inside a paragraph whose runs are read as the paragraph's text. Deleted revisions
    // (w:del, w:moveFrom), math and anything outside the main namespace (mc:AlternateContent) are not.
    bool isRunContainer(const char *local)
    {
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

    // Calls fn(node) for every element named `match` among parent's children, in document order,
    // looking through the wrappers that isWrapper(local name) accepts: a content control keeps its
    // content in w:sdtContent (w:sdtPr and w:sdtEndPr only hold properties), every other wrapper
    // directly. Iterative, so that absurdly deep nesting cannot exhaust the stack.
    template <typename Match, typename IsWrapper, typename Fn>
    void forEachThrough(
        const Names &names, pugi::xml_node parent, Match &&match, IsWrapper &&isWrapper, Fn &&fn)
    {
        std::vector<pugi::xml_node> resume;
        pugi::xml_node node = parent.first_child();
        for (;;) {
            if (!node) {
                if (resume.empty())
                    return;
                node = resume.back().next_sibling();
                resume.pop_back();
                continue;
            }
            if (const char *local = names.local(node)) {
                if (match(local)) {
                    fn(node);
                } else if (isWrapper(local)) {
                    const pugi::xml_node content
                        = equals(local, "sdt") ? node.child(names.sdtContent().c_str()) : node;
                    if (content.first_child()) {
                        resume.push_back(node);
                        node = content.first_child();
                        continue;
                    }
                }
            }
            node = node.next_sibling();
        }
    }

    // Calls fn(run) for every w:r whose text belongs to the content of parent (a paragraph, or a ruby
    // base), in document order.
    template <typename Fn> void forEachRun(const Names &names, pugi::xml_node parent, Fn &&fn)
    {
        forEachThrough(
            names, parent, [](const char *local) { return equals(local, "r"); }, isRunContainer,
            std::forward<Fn>(fn));
    }

    // A complex field begun in the paragraph and not yet ended.
    struct OpenField
    {
        pugi::xml_node beginRun;
        bool inResult = false; // past its separate mark: what follows is the field's result
    };

    // Follows one w:fldChar of run through the fields it opens, separates and ends.
    void followFieldChar(pugi::xml_node fldChar, pugi::xml_node run, std::vector<OpenField> &fields)
    {
        const char *type = attributeValue(fldChar, "fldCharType");
        if (type && equals(type, "begin"))
            fields.push_back({ run, false });
        else if (type && equals(type, "separate") && !fields.empty())
            fields.back().inResult = true;
        else if (type && equals(type, "end") && !fields.empty())
            fields.pop_back();
    }

    // Whether what follows stands in a field's code: between a complex field's begin and separate
    // characters (of any field still open), where instructions are, never text.
    bool inFieldCode(const std::vector<OpenField> &fields)
    {
        return std::any_of(fields.begin(), fields.end(), [](const OpenField &f) { return !f.inResult; });
    }

    // Calls fn(run, child, fields) for every element child of every run whose text belongs to the
    // paragraph, in document order, with the complex fields open at that child (a field character
    // counts from itself on).
    template <typename Fn> void forEachRunChild(const Names &names, pugi::xml_node paragraph, Fn &&fn)
    {
        std::vector<OpenField> fields;
        forEachRun(names, paragraph, [&](pugi::xml_node run) {
            for (pugi::xml_node c = run.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element)
                    continue;
                if (names.is(c, "fldChar"))
                    followFieldChar(c, run, fields);
                fn(run, c, fields);
            }
        });
    }

    enum class Item {
        None, // not text: drawings, field characters and instructions, references, page breaks ...
        Text, // w:t
        Tab, // w:tab, w:ptab
        LineBreak, // w:br of a text-wrapping kind, w:cr
        Hyphen, // w:noBreakHyphen
        SoftHyphen, // w:softHyphen: part of a word but invisible, so it reads as nothing
        Ruby, // w:ruby: its base text reads as text, its phonetic guide does not
    };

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

    // Ruby bases hold runs that can hold rubies again; real documents never nest them, so a small
    // bound only guards against hostile input.
    constexpr int kMaxRubyDepth = 4;

    void appendRunText(const Names &names, pugi::xml_node run, std::string &out, int depth);

    void appendItemText(const Names &names, Item item, pugi::xml_node node, std::string &out, int depth)
    {
        switch (item) {
        case Item::Text:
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
            if (depth < kMaxRubyDepth) {
                for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
                    if (names.is(c, "rubyBase"))
                        forEachRun(
                            names, c, [&](pugi::xml_node r) { appendRunText(names, r, out, depth + 1); });
                }
            }
            break;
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

    // The text of one item, as paragraphText() reads it.
    QString itemText(const Names &names, Item item, pugi::xml_node node)
    {
        std::string text;
        appendItemText(names, item, node, text, 0);
        return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    }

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

    // The first run that shows text, and its first item that does.
    struct FirstText
    {
        pugi::xml_node run;
        pugi::xml_node item;
    };

    FirstText firstText(const Names &names, pugi::xml_node paragraph)
    {
        FirstText found;
        forEachRunChild(names, paragraph,
            [&](pugi::xml_node run, pugi::xml_node c, const std::vector<OpenField> &fields) {
                if (!found.run && !inFieldCode(fields) && isVisible(names, classify(names, c), c))
                    found = { run, c };
            });
        return found;
    }

    // Run properties for new text: those of the first text run, else those of the paragraph mark
    // (what Word gives text typed into an empty paragraph). Revision marks are not copied: the new
    // text is not a tracked change.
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

    // Writes text into run as w:t, w:br (for '\n') and w:tab (for '\t') elements, before the child
    // `before`, or at the end when it is null.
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

    bool isEmptyRun(const Names &names, pugi::xml_node run)
    {
        for (pugi::xml_node c = run.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_element && !names.is(c, "rPr"))
                return false;
        }
        return true;
    }

    // The outermost simple field between a run and its paragraph, if any.
    pugi::xml_node enclosingSimpleField(const Names &names, pugi::xml_node run, pugi::xml_node paragraph)
    {
        return outermostAncestor(names, run, paragraph, "fldSimple");
    }

    // Where the field whose result visible text in run belongs to begins: the begin run of the
    // outermost open complex field in its result, or the enclosing simple field; null for text that is
    // no field's result.
    pugi::xml_node fieldResultStart(const Names &names, const std::vector<OpenField> &fields,
        pugi::xml_node run, pugi::xml_node paragraph)
    {
        for (const OpenField &f : fields) {
            if (f.inResult)
                return f.beginRun;
        }
        return enclosingSimpleField(names, run, paragraph);
    }

    // The text items and text runs of a paragraph, and where its first visible text stands.
    struct TextScan
    {
        std::vector<pugi::xml_node> runs; // runs that hold text items
        std::vector<pugi::xml_node> items; // every text item, visible or not
        pugi::xml_node target; // the run of the first visible text
        pugi::xml_node targetItem;
        pugi::xml_node fieldStart; // set when the first visible text is a field's result
    };

    TextScan scanText(const Names &names, pugi::xml_node paragraph)
    {
        TextScan scan;
        forEachRunChild(names, paragraph,
            [&](pugi::xml_node run, pugi::xml_node c, const std::vector<OpenField> &fields) {
                const Item item = classify(names, c);
                if (item == Item::None || inFieldCode(fields))
                    return;
                scan.items.push_back(c);
                if (scan.runs.empty() || scan.runs.back() != run)
                    scan.runs.push_back(run);
                if (!scan.target && isVisible(names, item, c)) {
                    scan.target = run;
                    scan.targetItem = c;
                    scan.fieldStart = fieldResultStart(names, fields, run, paragraph);
                }
            });
        return scan;
    }

    // Removes every text item the scan found, and the runs left with nothing but formatting.
    void removeScannedText(const Names &names, const TextScan &scan)
    {
        for (pugi::xml_node item : scan.items)
            item.parent().remove_child(item);
        for (pugi::xml_node run : scan.runs) {
            if (isEmptyRun(names, run))
                run.parent().remove_child(run);
        }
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

    // Marks without text inside a run that keep their place among the words.
    bool isMark(const char *local)
    {
        static const char *const marks[] = { "footnoteReference", "endnoteReference", "commentReference",
            "footnoteRef", "endnoteRef", "annotationRef", "sym", "drawing", "pict", "object" };
        return std::any_of(
            std::begin(marks), std::end(marks), [local](const char *m) { return equals(local, m); });
    }

    bool isRangeMark(const char *local)
    {
        return equals(local, "commentRangeStart") || equals(local, "commentRangeEnd");
    }

    // Every node of node's subtree, node first, in document order. Iterative, so that absurdly deep
    // nesting cannot exhaust the stack.
    void collectTree(pugi::xml_node node, std::vector<pugi::xml_node> &out)
    {
        pugi::xml_node n = node;
        while (n) {
            out.push_back(n);
            if (n.first_child()) {
                n = n.first_child();
                continue;
            }
            while (n != node && !n.next_sibling())
                n = n.parent();
            n = n == node ? pugi::xml_node() : n.next_sibling();
        }
    }

    // Run containers left without content once objects moved out of them.
    void removeEmptyContainers(
        const Names &names, pugi::xml_node paragraph, std::vector<pugi::xml_node> containers)
    {
        for (pugi::xml_node c : containers) {
            while (c && c != paragraph && names.local(c) && isRunContainer(names.local(c))
                && !names.is(c, "sdt")
                && !c.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; })) {
                pugi::xml_node parent = c.parent();
                parent.remove_child(c);
                c = parent;
            }
        }
    }

    // Writes the pieces as runs into parent before `before` (at the end when null): each in its own
    // run properties, a link's inside a new hyperlink with the link's attributes. An object's piece
    // moves its markup there (with copy, a copy of it without the nodes of dropped, but for a kept
    // result), and text in a field goes into its result. The containers objects left go to *left.
    void writePieces(const Names &names, pugi::xml_node paragraph, pugi::xml_node parent,
        pugi::xml_node before, const std::vector<TextPiece> &pieces, std::vector<ObjectUnit> &units,
        bool copy, const std::vector<pugi::xml_node> &dropped, std::vector<pugi::xml_node> *left)
    {
        auto add = [](pugi::xml_node in, pugi::xml_node at, const char *name) {
            return at ? in.insert_child_before(name, at) : in.append_child(name);
        };
        std::vector<std::vector<pugi::xml_node>> placed(units.size());
        for (const TextPiece &piece : pieces) {
            if (piece.object >= 0) {
                const std::size_t o = static_cast<std::size_t>(piece.object);
                if (o >= units.size() || units[o].nodes.empty() || !placed[o].empty())
                    continue;
                for (pugi::xml_node n : units[o].nodes) {
                    if (!copy) {
                        if (n.parent() != parent)
                            left->push_back(n.parent());
                        placed[o].push_back(
                            before ? parent.insert_move_before(n, before) : parent.append_move(n));
                        continue;
                    }
                    // A copy: without bookmarks and comment ranges (their names and ids are unique),
                    // and without text items the write-back drops.
                    std::vector<pugi::xml_node> originals;
                    collectTree(n, originals);
                    const pugi::xml_node c
                        = before ? parent.insert_copy_before(n, before) : parent.append_copy(n);
                    std::vector<pugi::xml_node> copies;
                    collectTree(c, copies);
                    std::vector<pugi::xml_node> drop;
                    for (std::size_t k = 0; k < originals.size() && k < copies.size(); ++k) {
                        const char *local = names.local(originals[k]);
                        const bool kept = !units[o].live
                            && std::find(
                                   units[o].resultItems.begin(), units[o].resultItems.end(), originals[k])
                                != units[o].resultItems.end();
                        if ((local
                                && (isRangeMark(local) || equals(local, "bookmarkStart")
                                    || equals(local, "bookmarkEnd")))
                            || (!kept
                                && std::find(dropped.begin(), dropped.end(), originals[k]) != dropped.end()))
                            drop.push_back(copies[k]);
                    }
                    for (pugi::xml_node d : drop) {
                        if (d != c)
                            d.parent().remove_child(d);
                    }
                    placed[o].push_back(c);
                }
                continue;
            }
            const QByteArray utf8 = piece.text.toUtf8();
            if (utf8.isEmpty())
                continue;
            pugi::xml_node container = parent;
            pugi::xml_node at = before;
            const std::size_t f = static_cast<std::size_t>(piece.inField);
            if (piece.inField >= 0 && f < placed.size() && !placed[f].empty()) {
                // The field's result: inside a simple field, before a complex field's end run.
                container = units[f].simple ? placed[f].front() : placed[f].back().parent();
                at = units[f].simple ? pugi::xml_node() : placed[f].back();
            } else if (piece.link) {
                container = add(parent, before, piece.link.name());
                for (pugi::xml_attribute a = piece.link.first_attribute(); a; a = a.next_attribute())
                    container.append_copy(a);
                at = pugi::xml_node();
            }
            pugi::xml_node run = add(container, at, names.r().c_str());
            copyRunProperties(names, paragraph, piece.formatRun, run);
            insertText(names, run, pugi::xml_node(), utf8);
        }
    }

    // Replacement in pieces: the new runs stand where the first visible text stood (before its field
    // when that is a field's result), at the paragraph's own level when a piece is a link (a link may
    // not stand in another) or an object; everything that is not text stays in place, but the objects
    // placed, which move to their pieces.
    void replacePieces(const Names &names, pugi::xml_node paragraph, const std::vector<TextPiece> &pieces,
        const std::vector<pugi::xml_node> &replacedLinks, std::vector<ObjectUnit> &units)
    {
        const TextScan scan = scanText(names, paragraph);
        pugi::xml_node anchor = scan.fieldStart;
        if (!anchor && scan.target) {
            // Whatever stands in the run before its first text (a page break mark, a field
            // character, a drawing) stays before the new text, in a run of the same properties.
            std::vector<pugi::xml_node> before;
            for (pugi::xml_node c = scan.target.first_child(); c != scan.targetItem; c = c.next_sibling()) {
                if (c.type() == pugi::node_element && !names.is(c, "rPr")
                    && std::find(scan.items.begin(), scan.items.end(), c) == scan.items.end())
                    before.push_back(c);
            }
            if (!before.empty()) {
                pugi::xml_node head
                    = scan.target.parent().insert_child_before(names.r().c_str(), scan.target);
                if (pugi::xml_node rPr = scan.target.child(names.rPr().c_str()))
                    head.append_copy(rPr);
                for (pugi::xml_node c : before)
                    head.append_move(c);
            }
            anchor = scan.target;
        }
        const bool climb = std::any_of(pieces.begin(), pieces.end(),
            [](const TextPiece &piece) { return bool(piece.link) || piece.object >= 0; });
        while (climb && anchor && anchor.parent() != paragraph)
            anchor = names.is(anchor.parent(), "sdtContent") ? anchor.parent().parent() : anchor.parent();
        // A placeholder where the new text goes, since objects may move away from the anchor.
        pugi::xml_node parent = anchor ? anchor.parent() : paragraph;
        pugi::xml_node marker = anchor ? parent.insert_child_before(pugi::node_comment, anchor)
                                       : parent.append_child(pugi::node_comment);
        // The results of fields that keep them stay; every other text item goes.
        TextScan drop = scan;
        drop.items.clear();
        for (pugi::xml_node item : scan.items) {
            const bool kept = std::any_of(units.begin(), units.end(), [item](const ObjectUnit &u) {
                return !u.live
                    && std::find(u.resultItems.begin(), u.resultItems.end(), item) != u.resultItems.end();
            });
            if (!kept)
                drop.items.push_back(item);
        }
        std::vector<pugi::xml_node> left;
        writePieces(names, paragraph, parent, marker, pieces, units, false, {}, &left);
        parent.remove_child(marker);
        removeScannedText(names, drop);
        // A link written anew takes the place of the old one, whose other content stays where it was.
        for (pugi::xml_node link : replacedLinks) {
            pugi::xml_node parent = link.parent();
            if (!parent)
                continue;
            while (pugi::xml_node c = link.first_child())
                parent.insert_move_before(c, link);
            parent.remove_child(link);
        }
        removeEmptyContainers(names, paragraph, left);
    }

    bool isForbidden(char16_t c)
    {
        return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF;
    }

} // namespace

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
    std::vector<pugi::xml_node> found;
    forEachThrough(
        names, container, [](const char *local) { return equals(local, "p") || equals(local, "tbl"); },
        [](const char *local) { return equals(local, "sdt") || equals(local, "customXml"); },
        [&found](pugi::xml_node node) { found.push_back(node); });
    return found;
}

bool onlyFieldResults(const Names &names, pugi::xml_node paragraph)
{
    bool shown = false;
    bool plain = false;
    forEachRunChild(
        names, paragraph, [&](pugi::xml_node run, pugi::xml_node c, const std::vector<OpenField> &fields) {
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

bool setParagraphText(const Names &names, pugi::xml_node paragraph, const QString &newText)
{
    const QString text = storableText(newText);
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

const char *attributeValue(pugi::xml_node node, const char *localName)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const char *name = a.name();
        const char *colon = std::strchr(name, ':');
        if (equals(colon ? colon + 1 : name, localName))
            return a.value();
    }
    return nullptr;
}

std::vector<RunText> runTexts(const Names &names, pugi::xml_node paragraph)
{
    std::vector<RunText> runs;
    forEachRun(names, paragraph, [&runs](pugi::xml_node run) { runs.push_back({ run, QString() }); });
    // The text of each run, read with the fields open at each of its items.
    std::size_t index = 0;
    forEachRunChild(
        names, paragraph, [&](pugi::xml_node run, pugi::xml_node c, const std::vector<OpenField> &fields) {
            while (runs[index].run != run)
                ++index;
            if (inFieldCode(fields))
                return;
            runs[index].text += itemText(names, classify(names, c), c);
        });
    return runs;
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
        unit.object.kind
            = unit.object.text.trimmed().isEmpty() ? InlineObject::Kind::Mark : InlineObject::Kind::Field;
        if (unit.object.kind == InlineObject::Kind::Mark)
            unit.object.length = 0;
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

bool setParagraphPieces(const Names &names, pugi::xml_node paragraph, std::vector<TextPiece> pieces,
    const std::vector<pugi::xml_node> &replacedLinks, std::vector<ObjectUnit> units)
{
    QString text;
    for (TextPiece &piece : pieces) {
        piece.text = storableText(piece.text);
        text += piece.text;
    }
    const QString current = paragraphText(names, paragraph);
    if (!text.startsWith(current)) {
        replacePieces(names, paragraph, pieces, replacedLinks, units);
        return true;
    }
    if (text.size() == current.size())
        return false;
    // The bilingual write-back: every existing node stays as it is, the rest follows at the end, with
    // copies of the objects placed there.
    int skip = current.size();
    std::vector<TextPiece> rest;
    for (TextPiece &piece : pieces) {
        if (skip > 0 && (piece.object >= 0 || piece.text.size() <= skip)) {
            skip -= piece.text.size();
            continue;
        }
        piece.text.remove(0, std::max(0, skip));
        skip = 0;
        rest.push_back(std::move(piece));
    }
    std::vector<pugi::xml_node> left;
    writePieces(names, paragraph, paragraph, pugi::xml_node(), rest, units, true,
        scanText(names, paragraph).items, &left);
    return true;
}

QString storableText(const QString &text)
{
    const int n = text.size();
    int i = 0;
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

} // namespace docx::wml
