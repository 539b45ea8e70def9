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

    // Writes the pieces as runs into parent before `before` (at the end when null): each in its own
    // run properties, a link's inside a new hyperlink with the link's attributes.
    void writePieces(const Names &names, pugi::xml_node paragraph, pugi::xml_node parent,
        pugi::xml_node before, const std::vector<TextPiece> &pieces)
    {
        auto add = [](pugi::xml_node in, pugi::xml_node at, const char *name) {
            return at ? in.insert_child_before(name, at) : in.append_child(name);
        };
        for (const TextPiece &piece : pieces) {
            const QByteArray utf8 = piece.text.toUtf8();
            if (utf8.isEmpty())
                continue;
            pugi::xml_node container = parent;
            pugi::xml_node at = before;
            if (piece.link) {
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
    // not stand in another); everything that is not text stays in place.
    void replacePieces(const Names &names, pugi::xml_node paragraph, const std::vector<TextPiece> &pieces,
        const std::vector<pugi::xml_node> &replacedLinks)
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
        const bool links = std::any_of(
            pieces.begin(), pieces.end(), [](const TextPiece &piece) { return bool(piece.link); });
        while (links && anchor && anchor.parent() != paragraph)
            anchor = names.is(anchor.parent(), "sdtContent") ? anchor.parent().parent() : anchor.parent();
        writePieces(names, paragraph, anchor ? anchor.parent() : paragraph, anchor, pieces);
        removeScannedText(names, scan);
        // A link written anew takes the place of the old one, whose other content stays where it was.
        for (pugi::xml_node link : replacedLinks) {
            pugi::xml_node parent = link.parent();
            if (!parent)
                continue;
            while (pugi::xml_node c = link.first_child())
                parent.insert_move_before(c, link);
            parent.remove_child(link);
        }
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
    std::string text;
    forEachRunChild(
        names, paragraph, [&](pugi::xml_node run, pugi::xml_node c, const std::vector<OpenField> &fields) {
            while (runs[index].run != run)
                ++index;
            if (inFieldCode(fields))
                return;
            text.clear();
            appendItemText(names, classify(names, c), c, text, 0);
            runs[index].text += QString::fromUtf8(text.data(), static_cast<int>(text.size()));
        });
    return runs;
}

bool setParagraphPieces(const Names &names, pugi::xml_node paragraph, std::vector<TextPiece> pieces,
    const std::vector<pugi::xml_node> &replacedLinks)
{
    QString text;
    for (TextPiece &piece : pieces) {
        piece.text = storableText(piece.text);
        text += piece.text;
    }
    const QString current = paragraphText(names, paragraph);
    if (!text.startsWith(current)) {
        replacePieces(names, paragraph, pieces, replacedLinks);
        return true;
    }
    if (text.size() == current.size())
        return false;
    // The bilingual write-back: every existing node stays as it is, the rest follows at the end.
    int skip = current.size();
    for (TextPiece &piece : pieces) {
        const int cut = std::min(skip, piece.text.size());
        piece.text.remove(0, cut);
        skip -= cut;
    }
    writePieces(names, paragraph, paragraph, pugi::xml_node(), pieces);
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
