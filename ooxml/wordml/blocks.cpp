/*
 * Lays a document's body out as two-column tables, source on the left and translation on the
 * right, one table per section. sideBySide() first has Builder::check() walk the body without
 * changing it, so content that cannot go into rows is refused while the document is still whole;
 * only then does build() rearrange it. Source paragraphs and tables are moved into the rows; a
 * translated paragraph is also deep-copied into the right cell, given its translation and
 * freshened. One Ids and one Lists serve the whole run, so numbering goes on from table to table.
 */
#include "ooxml/wordml/blocks.h"

#include "ooxml/wordml/formatting.h"
#include "ooxml/wordml/handles.h"
#include "ooxml/wordml/names.h"
#include "ooxml/wordml/part.h"
#include "ooxml/xml.h"

#include <QByteArray>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ooxml::blocks {

namespace {

    // A section without a usable page size: Letter with one-inch margins, in twentieths of a point.
    constexpr int kDefaultTextWidth = 9360;
    // One inch: the floor when the margins eat up the page, so that no column gets a zero or
    // negative width.
    constexpr int kMinTextWidth = 1440;

    bool equals(const char *a, const char *b)
    {
        return std::strcmp(a, b) == 0;
    }

    // Names in the main namespace, under the part's prefix.
    class W
    {
    public:
        // The prefix is the run element's name less its last letter: w:r gives "w:", a bare r
        // gives an empty prefix, so new elements are written as the part writes its own. Only a
        // reference to names is kept, so names must outlive this object.
        explicit W(const wml::Names &names)
            : m_names(names)
            , m_prefix(names.r().substr(0, names.r().size() - 1))
        {
        }
        std::string operator()(const char *local) const { return m_prefix + local; }
        const wml::Names &names() const { return m_names; }
        // Null when the node's name is not in the main namespace. Test for that before equals(),
        // since strcmp must not be given null.
        const char *local(pugi::xml_node node) const { return m_names.local(node); }
        bool is(pugi::xml_node node, const char *local) const { return m_names.is(node, local); }

        pugi::xml_node add(pugi::xml_node parent, const char *local) const
        {
            return parent.append_child((*this)(local).c_str());
        }
        // An element with one w:val (or other) attribute.
        pugi::xml_node add(
            pugi::xml_node parent, const char *local, const char *attribute, const std::string &value) const
        {
            pugi::xml_node node = add(parent, local);
            node.append_attribute((*this)(attribute).c_str()).set_value(value.c_str());
            return node;
        }

    private:
        const wml::Names &m_names;
        std::string m_prefix;
    };

    // Range marks and other markup that may stand between blocks, and between a table's rows.
    bool isRangeMarkup(const char *local)
    {
        // check() lets these stand between blocks, and convert() moves them between the rows
        // without giving them a row.
        static const char *const names[] = { "bookmarkStart", "bookmarkEnd", "commentRangeStart",
            "commentRangeEnd", "permStart", "permEnd", "proofErr", "moveFromRangeStart", "moveFromRangeEnd",
            "moveToRangeStart", "moveToRangeEnd", "customXmlInsRangeStart", "customXmlInsRangeEnd",
            "customXmlDelRangeStart", "customXmlDelRangeEnd", "customXmlMoveFromRangeStart",
            "customXmlMoveFromRangeEnd", "customXmlMoveToRangeStart", "customXmlMoveToRangeEnd" };
        return std::any_of(
            std::begin(names), std::end(names), [local](const char *n) { return equals(local, n); });
    }

    // What a copy loses: what must stand once in the document, and what would show the source's
    // words or objects a second time.
    bool isDroppedFromCopy(const char *local)
    {
        // proofErr is the one range mark that stays in a copy. sectPr is listed because the copy
        // is taken before build() moves a section's properties out of the source paragraph.
        static const char *const names[]
            = { "footnoteReference", "endnoteReference", "commentReference", "del", "moveFrom", "pPrChange",
                  "rPrChange", "sectPrChange", "numberingChange", "pict", "object", "sectPr" };
        return isRangeMarkup(local) && !equals(local, "proofErr")
            ? true
            : std::any_of(
                std::begin(names), std::end(names), [local](const char *n) { return equals(local, n); });
    }

    // Fresh identifiers for a part: w:id (annotations and content controls), drawing ids and w14
    // paragraph ids, each past every one the part holds.
    class Ids
    {
    public:
        // Walks the whole part with a stack of its own, so deep nesting does not use up the call
        // stack. The id attributes of main-namespace elements and of docPr and cNvPr, which are
        // matched by local name, feed one counter: if the highest is 41, next() gives 42, whatever
        // it is for. A relationship id such as rId5 reads as 0 and changes nothing.
        Ids(const W &w, pugi::xml_node root)
        {
            std::vector<pugi::xml_node> stack { root };
            while (!stack.empty()) {
                const pugi::xml_node node = stack.back();
                stack.pop_back();
                const char *local = xml::localName(node.name());
                for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
                    const char *name = xml::localName(a.name());
                    if (equals(name, "id")
                        && (w.local(node) || equals(local, "docPr") || equals(local, "cNvPr")))
                        m_next = std::max(m_next, a.as_llong() + 1);
                    else if (equals(name, "paraId") || equals(name, "textId"))
                        m_paraIds.insert(std::strtoul(a.value(), nullptr, 16));
                }
                for (pugi::xml_node c = node.last_child(); c; c = c.previous_sibling()) {
                    if (c.type() == pugi::node_element)
                        stack.push_back(c);
                }
            }
            m_next = std::max<long long>(m_next, 1);
        }
        std::string next() { return std::to_string(m_next++); }
        // Below 0x80000000, as Word requires, and not taken.
        std::string nextParaId()
        {
            // Counts up from 10000001 (hexadecimal), stepping over values already seen, and
            // records the one it gives. The buffer holds eight digits and the ending zero.
            do {
                ++m_paraId;
            } while (m_paraIds.count(m_paraId));
            m_paraIds.insert(m_paraId);
            char buffer[9];
            std::snprintf(buffer, sizeof buffer, "%08lX", m_paraId & 0x7FFFFFFFul);
            return buffer;
        }

    private:
        long long m_next = 1;
        unsigned long m_paraId = 0x10000000ul;
        std::unordered_set<unsigned long> m_paraIds;
    };

    // A missing attribute reads as an empty string, on which strtol stops at once. That, trailing
    // text ("1in"), zero, a negative number and a million or more all come back as 0, which
    // textWidth() takes as no page size or as no margin.
    int twips(pugi::xml_node node, const W &w, const char *attribute)
    {
        const char *value = node.attribute(w(attribute).c_str()).value();
        char *end = nullptr;
        const long v = std::strtol(value, &end, 10);
        return end != value && *end == '\0' && v > 0 && v < 1000000 ? static_cast<int>(v) : 0;
    }

    // A null sectPr leads to null children and so to the default width. A page of 12240 with
    // margins of 1440 on both sides and no gutter gives 9360; a page of 4000 with margins of 1500
    // would leave 1000 and is raised to 1440.
    int textWidth(const W &w, pugi::xml_node sectPr)
    {
        const pugi::xml_node size = sectPr.child(w("pgSz").c_str());
        const pugi::xml_node margins = sectPr.child(w("pgMar").c_str());
        const int page = twips(size, w, "w");
        if (page == 0)
            return kDefaultTextWidth;
        const int width
            = page - twips(margins, w, "left") - twips(margins, w, "right") - twips(margins, w, "gutter");
        return std::max(width, kMinTextWidth);
    }

    // Lists the copies number on their own: each list definition a copy uses, copied once.
    class Lists
    {
    public:
        // Finds the last abstractNum and the last num, behind which the copies go, and the next
        // free number of each: with num ids 1, 2 and 7 the first copy is 8. The numbering part may
        // be null; copyOf() then hands back the id it is given.
        Lists(Part *numbering, Ids &ids)
            : m_part(numbering)
            , m_ids(ids)
        {
            if (!m_part)
                return;
            const W w(m_part->names());
            for (pugi::xml_node c = m_part->root().first_child(); c; c = c.next_sibling()) {
                if (w.is(c, "abstractNum")) {
                    m_lastAbstract = c;
                    m_nextAbstract
                        = std::max(m_nextAbstract, c.attribute(w("abstractNumId").c_str()).as_llong() + 1);
                } else if (w.is(c, "num")) {
                    m_lastNum = c;
                    m_nextNum = std::max(m_nextNum, c.attribute(w("numId").c_str()).as_llong() + 1);
                }
            }
        }

        // The list a copy of a paragraph of list numId takes; numId itself when there is none to copy.
        std::string copyOf(const std::string &numId)
        {
            // A numId of 0 means "no list" in WordprocessingML, so there is nothing to copy.
            if (!m_part || numId.empty() || numId == "0")
                return numId;
            // One copy per source list, so that the translations of its items count on together:
            // if list 3 became 8 for the first item, the second gets 8 too.
            const auto known = m_copies.find(numId);
            if (known != m_copies.end())
                return known->second;
            const W w(m_part->names());
            pugi::xml_node root = m_part->root();
            const pugi::xml_node num = root.find_child([&](pugi::xml_node n) {
                return w.is(n, "num") && numId == n.attribute(w("numId").c_str()).value();
            });
            const std::string abstractId
                = num.child(w("abstractNumId").c_str()).attribute(w("val").c_str()).value();
            const pugi::xml_node abstract = root.find_child([&](pugi::xml_node n) {
                return w.is(n, "abstractNum")
                    && abstractId == n.attribute(w("abstractNumId").c_str()).value();
            });
            // A broken chain (no such num, or a num that names a missing abstractNum) keeps the id
            // and remembers that, so the search is not repeated. The test can wait until here
            // because pugixml's null nodes give empty strings and not errors.
            if (!num || !abstract || !m_lastNum || !m_lastAbstract) {
                m_copies[numId] = numId;
                return numId;
            }
            // Placed after the last abstractNum and not at the end of the root, since the schema
            // wants the abstractNum elements before the first num. m_lastAbstract moves on to the
            // copy, so the next one follows it.
            pugi::xml_node abstractCopy = root.insert_copy_after(abstract, m_lastAbstract);
            m_lastAbstract = abstractCopy;
            const std::string newAbstract = std::to_string(m_nextAbstract++);
            abstractCopy.attribute(w("abstractNumId").c_str()).set_value(newAbstract.c_str());
            // Word tells lists apart by nsid too.
            if (pugi::xml_node nsid = abstractCopy.child(w("nsid").c_str()))
                nsid.attribute(w("val").c_str()).set_value(m_ids.nextParaId().c_str());
            // The num is copied with whatever it holds, then gets an id of its own and is pointed
            // at the new definition. Left on the old abstractNum, it would go on counting with the
            // source's items.
            pugi::xml_node numCopy = root.insert_copy_after(num, m_lastNum);
            m_lastNum = numCopy;
            const std::string newNum = std::to_string(m_nextNum++);
            numCopy.attribute(w("numId").c_str()).set_value(newNum.c_str());
            numCopy.child(w("abstractNumId").c_str())
                .attribute(w("val").c_str())
                .set_value(newAbstract.c_str());
            // Reached only after a real copy, so a numbering part from which no list was copied is
            // not marked as changed.
            m_part->setDirty();
            m_copies[numId] = newNum;
            return newNum;
        }

    private:
        Part *m_part;
        Ids &m_ids;
        pugi::xml_node m_lastAbstract;
        pugi::xml_node m_lastNum;
        // An abstractNumId may be 0 but a list's numId may not, hence the different starting
        // values.
        long long m_nextAbstract = 0;
        long long m_nextNum = 1;
        std::unordered_map<std::string, std::string> m_copies;
    };

    class Builder
    {
    public:
        // Only reads the document, so a Builder can be made before check() has given its answer.
        // layout is kept by reference and its cells by pointer: it must outlive the Builder and
        // its cells must not be reallocated meanwhile.
        Builder(Part &main, Part *numbering, const SideBySide &layout)
            : m_w(main.names())
            , m_layout(layout)
            , m_ids(m_w, main.root())
            , m_lists(numbering, m_ids)
        {
            // Keyed by the paragraph's node in the tree, which stays the same when the paragraph
            // is moved. Of two cells for one paragraph the later counts.
            for (const TranslationCell &cell : layout.cells)
                m_cells[HandleFactory::nodeOf(cell.source).internal_object()] = &cell;
        }

        // Whether every child of container can be laid out in rows; *why names what cannot.
        bool check(pugi::xml_node container, bool nested, std::string *why) const
        {
            // Descends into content controls and customXml, with nested set, but not into tables,
            // which are moved as a whole. The first block that does not fit ends the walk.
            for (pugi::xml_node c = container.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element)
                    continue;
                const char *local = m_w.local(c);
                if (!local) {
                    *why = c.name();
                    return false;
                }
                if (equals(local, "p")) {
                    // build() looks for section ends among the body's own paragraphs only, so one
                    // inside a content control would be missed and its section would not get a
                    // table of its own.
                    if (nested && c.child(m_w("pPr").c_str()).child(m_w("sectPr").c_str())) {
                        *why = "sdt/sectPr";
                        return false;
                    }
                } else if (equals(local, "sdt")) {
                    if (!check(c.child(m_w("sdtContent").c_str()), true, why))
                        return false;
                } else if (equals(local, "customXml")) {
                    if (!check(c, true, why))
                        return false;
                } else if (equals(local, "sectPr")) {
                    // build() keeps a single finalSection, so the body's properties may stand only
                    // once and only at its top level.
                    if (nested || c.next_sibling(c.name())) {
                        *why = c.name();
                        return false;
                    }
                } else if (!equals(local, "tbl") && !isRangeMarkup(local) && !equals(local, "sdtPr")
                    && !equals(local, "sdtEndPr") && !equals(local, "sdtContent")
                    && !equals(local, "customXmlPr")) {
                    *why = c.name();
                    return false;
                }
            }
            return true;
        }

        // Needs a body that check() has accepted. The blocks are listed before the first is moved:
        // next_sibling() on a block that already stands in a cell would lead the walk into the new
        // table.
        SideBySideResult build(pugi::xml_node body)
        {
            SideBySideResult result;
            std::vector<pugi::xml_node> items;
            pugi::xml_node finalSection;
            for (pugi::xml_node c = body.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element)
                    continue;
                if (m_w.is(c, "sectPr"))
                    finalSection = c;
                else
                    items.push_back(c);
            }
            // Sections: each ends with a paragraph that holds its properties, the last with the body.
            std::size_t begin = 0;
            // The second condition lets an empty body through once, so that it still gets a table
            // with its heading row.
            while (begin < items.size() || result.tables == 0) {
                std::size_t end = begin;
                pugi::xml_node sectPr;
                // end stops just past the paragraph that carries sectPr. With five items and the
                // properties in item 2, the first table takes items 0 to 2 and the next one 3 and
                // 4.
                while (end < items.size()) {
                    const pugi::xml_node item = items[end++];
                    if (m_w.is(item, "p")) {
                        if (pugi::xml_node s = item.child(m_w("pPr").c_str()).child(m_w("sectPr").c_str())) {
                            sectPr = s;
                            break;
                        }
                    }
                }
                // The table goes before the next section's first block or, in the last section,
                // before the body's sectPr, which has to stay at the end. When there is neither,
                // this is null and addTable() appends.
                const pugi::xml_node before = end < items.size() ? items[end] : finalSection;
                pugi::xml_node table = addTable(body, before, sectPr ? sectPr : finalSection);
                ++result.tables;
                for (std::size_t i = begin; i < end; ++i)
                    convert(table, items[i], &result);
                // Between two tables, and at the end of the body, a paragraph; a section's properties
                // stand in it.
                pugi::xml_node paragraph = body.insert_child_after(m_w("p").c_str(), table);
                if (sectPr) {
                    pugi::xml_node pPr = m_w.add(paragraph, "pPr");
                    // The source paragraph stands in a table cell by now. Moving the properties
                    // out to this paragraph keeps the section's end at the level of the body.
                    pPr.append_move(sectPr);
                }
                begin = end;
                if (begin >= items.size())
                    break;
            }
            result.ok = true;
            return result;
        }

    private:
        pugi::xml_node addTable(pugi::xml_node body, pugi::xml_node before, pugi::xml_node sectPr)
        {
            // The width is worked out anew for each section, and addCell() reads m_half, so this
            // has to come before the first cell. A width of 9361 gives grid columns of 4680 and
            // 4681.
            const int width = textWidth(m_w, sectPr);
            m_half = width / 2;
            pugi::xml_node table = before ? body.insert_child_before(m_w("tbl").c_str(), before)
                                          : body.append_child(m_w("tbl").c_str());
            // The schema fixes the order of tblPr's children (tblW, tblBorders, tblLayout) and of
            // the sides within tblBorders; a property added here has to go in its place.
            pugi::xml_node tblPr = m_w.add(table, "tblPr");
            pugi::xml_node tblW = m_w.add(tblPr, "tblW", "w", std::to_string(width));
            tblW.append_attribute(m_w("type").c_str()).set_value("dxa");
            pugi::xml_node borders = m_w.add(tblPr, "tblBorders");
            for (const char *side : { "top", "left", "bottom", "right", "insideH", "insideV" }) {
                pugi::xml_node b = m_w.add(borders, side, "val", "single");
                b.append_attribute(m_w("sz").c_str()).set_value("4");
                b.append_attribute(m_w("space").c_str()).set_value("0");
                b.append_attribute(m_w("color").c_str()).set_value("auto");
            }
            // With a fixed layout Word keeps the widths given here; otherwise long words or
            // pictures could widen one column at the other's cost.
            m_w.add(tblPr, "tblLayout", "type", "fixed");
            pugi::xml_node grid = m_w.add(table, "tblGrid");
            m_w.add(grid, "gridCol", "w", std::to_string(m_half));
            m_w.add(grid, "gridCol", "w", std::to_string(width - m_half));

            pugi::xml_node header = m_w.add(table, "tr");
            // Repeats the heading row on each page the table runs over. The row is not counted in
            // result.rows.
            m_w.add(m_w.add(header, "trPr"), "tblHeader");
            for (const QString &heading : { m_layout.leftHeading, m_layout.rightHeading }) {
                pugi::xml_node cell = addCell(header, false);
                // shd has to follow tcW within tcPr, so it is added after addCell() has written
                // the width.
                pugi::xml_node shd = m_w.add(cell.child(m_w("tcPr").c_str()), "shd", "val", "clear");
                shd.append_attribute(m_w("color").c_str()).set_value("auto");
                shd.append_attribute(m_w("fill").c_str()).set_value("E7E6E6");
                pugi::xml_node run = m_w.add(m_w.add(cell, "p"), "r");
                m_w.add(m_w.add(run, "rPr"), "b");
                pugi::xml_node t = m_w.add(run, "t");
                t.text().set(heading.toUtf8().constData());
            }
            return table;
        }

        // A cell at the end of row, of one column or both.
        pugi::xml_node addCell(pugi::xml_node row, bool spanning)
        {
            // tcPr must be the cell's first child, so callers append their content behind it. They
            // must append some: a cell without a paragraph or other block is not valid.
            pugi::xml_node cell = m_w.add(row, "tc");
            pugi::xml_node tcPr = m_w.add(cell, "tcPr");
            m_w.add(tcPr, "tcW", "w", std::to_string(spanning ? 2 * m_half : m_half))
                .append_attribute(m_w("type").c_str())
                .set_value("dxa");
            if (spanning)
                m_w.add(tcPr, "gridSpan", "val", "2");
            return cell;
        }

        // A paragraph's row at the end of container; the left cell holds wrapper (a content control
        // around the paragraph) when there is one, else the paragraph.
        void paragraphRow(pugi::xml_node container, pugi::xml_node paragraph, pugi::xml_node wrapper,
            SideBySideResult *result)
        {
            pugi::xml_node row = m_w.add(container, "tr");
            ++result->rows;
            const pugi::xml_node left = wrapper ? wrapper : paragraph;
            // Looked up by the paragraph even when a wrapper goes into the cell, since the
            // layout's cells name paragraphs. Without a translation the source takes both columns,
            // and rows rises but translated does not.
            const auto found = m_cells.find(paragraph.internal_object());
            if (found == m_cells.end()) {
                addCell(row, true).append_move(left);
                return;
            }
            // A move keeps the node itself, so paragraph can still be copied on the next line. The
            // cells are appended in reading order, left first.
            addCell(row, false).append_move(left);
            translationCell(addCell(row, false), paragraph, *found->second);
            ++result->translated;
        }

        // The one paragraph a content control holds, if that is all it holds.
        pugi::xml_node onlyParagraph(pugi::xml_node sdt) const
        {
            // Stays null for an empty control; two paragraphs, or a paragraph beside a bookmark,
            // give null too. convert() then wraps rows in the control instead of putting it into a
            // cell.
            pugi::xml_node found;
            for (pugi::xml_node c = sdt.child(m_w("sdtContent").c_str()).first_child(); c;
                 c = c.next_sibling()) {
                if (c.type() != pugi::node_element)
                    continue;
                if (found || !m_w.is(c, "p"))
                    return pugi::xml_node();
                found = c;
            }
            return found;
        }

        // Lays item out in rows at the end of container (a table, or a content control's content).
        void convert(pugi::xml_node container, pugi::xml_node item, SideBySideResult *result)
        {
            // Names go to strcmp from here on, so item must be an element that check() let
            // through: for a name outside the main namespace this would be null.
            const char *local = m_w.local(item);
            if (equals(local, "p")) {
                paragraphRow(container, item, pugi::xml_node(), result);
            } else if (equals(local, "sdt") && onlyParagraph(item)) {
                // A content control around one paragraph stays around it, in the source cell.
                paragraphRow(container, onlyParagraph(item), item, result);
            } else if (equals(local, "tbl")) {
                // A source table goes whole into one cell across both columns. Its own paragraphs
                // are not looked up in m_cells, so they get no translation beside them.
                pugi::xml_node row = m_w.add(container, "tr");
                ++result->rows;
                pugi::xml_node cell = addCell(row, true);
                cell.append_move(item);
                m_w.add(cell, "p"); // a cell ends with a paragraph
            } else if (equals(local, "sdt") || equals(local, "customXml")) {
                // The same element around the rows of its content.
                pugi::xml_node wrapper = container.append_child(item.name());
                for (pugi::xml_attribute a = item.first_attribute(); a; a = a.next_attribute())
                    wrapper.append_attribute(a.name()).set_value(a.value());
                pugi::xml_node content = wrapper;
                if (equals(local, "sdt")) {
                    if (pugi::xml_node pr = item.child(m_w("sdtPr").c_str()))
                        wrapper.append_move(pr);
                    if (pugi::xml_node pr = item.child(m_w("sdtEndPr").c_str()))
                        wrapper.append_move(pr);
                    content = m_w.add(wrapper, "sdtContent");
                    item = item.child(m_w("sdtContent").c_str());
                } else if (pugi::xml_node pr = item.child(m_w("customXmlPr").c_str())) {
                    wrapper.append_move(pr);
                }
                // Listed first, because convert() takes each child out of item or deletes it,
                // which would break a walk by next_sibling().
                std::vector<pugi::xml_node> children;
                for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
                    if (c.type() == pugi::node_element)
                        children.push_back(c);
                }
                // The rows land inside the wrapper, to any depth: a control with three paragraphs
                // puts three rows into the table, all within one sdtContent.
                for (pugi::xml_node c : children)
                    convert(content, c, result);
                // For a content control item now points at its sdtContent, so the old element is
                // the parent. It may go only after the loop above, since removing it earlier would
                // destroy the children still to be converted.
                pugi::xml_node old = equals(local, "sdt") ? item.parent() : item;
                old.parent().remove_child(old);
            } else {
                container.append_move(item); // a range mark
            }
        }

        // The copy of paragraph, holding its translation, in a content control tagged with the cell's tag.
        void translationCell(
            pugi::xml_node cell, pugi::xml_node paragraph, const TranslationCell &translation)
        {
            // Only the paragraph is copied; a content control around it in the source cell is not
            // repeated here.
            pugi::xml_node sdt = m_w.add(cell, "sdt");
            pugi::xml_node sdtPr = m_w.add(sdt, "sdtPr");
            m_w.add(sdtPr, "tag", "val", translation.tag.toStdString());
            m_w.add(sdtPr, "id", "val", m_ids.next());
            pugi::xml_node copy = m_w.add(sdt, "sdtContent").append_copy(paragraph);
            // Comes before freshen(), so that the clean-up works on the copy as it will stand,
            // with whatever the new text has kept or added.
            wml::setFormattedText(m_w.names(), copy, translation.text, translation.stretches,
                translation.places, m_layout.language);
            freshen(copy);
        }

        // Drops from a copy what must stand once, and gives it ids of its own.
        void freshen(pugi::xml_node copy)
        {
            // Collected in document order, parents before children, and changed only after the
            // walk. That order lets the next loop skip whatever lies inside a node already due to
            // go; removing such a node after its ancestor would touch freed memory.
            std::vector<pugi::xml_node> nodes;
            std::vector<pugi::xml_node> stack { copy };
            while (!stack.empty()) {
                const pugi::xml_node node = stack.back();
                stack.pop_back();
                nodes.push_back(node);
                for (pugi::xml_node c = node.last_child(); c; c = c.previous_sibling()) {
                    if (c.type() == pugi::node_element)
                        stack.push_back(c);
                }
            }
            std::vector<pugi::xml_node> drop;
            std::vector<pugi::xml_node> unwrap;
            for (pugi::xml_node node : nodes) {
                if (std::find_if(
                        drop.begin(), drop.end(), [&](pugi::xml_node d) { return isInside(node, d); })
                    != drop.end())
                    continue;
                const char *local = m_w.local(node);
                // local is null outside the main namespace, where AlternateContent and docPr
                // stand, so those are told by the name without its prefix.
                const char *anyLocal = xml::localName(node.name());
                if (local && (isDroppedFromCopy(local) || (equals(local, "drawing") && isFloating(node)))) {
                    drop.push_back(node);
                } else if (local
                    && (equals(local, "ins") || equals(local, "moveTo") || equals(local, "del"))) {
                    // A paragraph mark's revision is a mark in w:rPr; a run's is a container.
                    if (m_w.is(node.parent(), "rPr"))
                        drop.push_back(node);
                    else
                        unwrap.push_back(node);
                } else if (!local && equals(anyLocal, "AlternateContent")) {
                    drop.push_back(node);
                } else if (!local && equals(anyLocal, "docPr")) {
                    // A drawing that reaches this point stays in the copy, so it needs an id that
                    // differs from the source's.
                    node.attribute("id").set_value(m_ids.next().c_str());
                } else if (local && equals(local, "sdtPr")) {
                    if (pugi::xml_node id = node.child(m_w("id").c_str()))
                        id.attribute(m_w("val").c_str()).set_value(m_ids.next().c_str());
                }
            }
            // The run is tested after each removal: one with two note references survives the
            // first and goes with the second. An rPr alone does not keep it.
            for (pugi::xml_node node : drop) {
                pugi::xml_node parent = node.parent();
                parent.remove_child(node);
                // A run that held only what went (a note reference) goes too.
                if (m_w.is(parent, "r") && !parent.find_child([this](pugi::xml_node c) {
                        return c.type() == pugi::node_element && !m_w.is(c, "rPr");
                    }))
                    parent.parent().remove_child(parent);
            }
            // The content of an insertion stays as plain content: the children move up in front of
            // their container, in order, and the emptied container goes. With an ins inside a
            // moveTo the outer one is dissolved first, and the inner one's parent is read only
            // afterwards, so it is the right one.
            for (pugi::xml_node node : unwrap) {
                pugi::xml_node parent = node.parent();
                while (pugi::xml_node c = node.first_child())
                    parent.insert_move_before(c, node);
                parent.remove_child(node);
            }
            // The copy's own attributes are enough: text boxes, which could hold further
            // paragraphs, were dropped above.
            for (pugi::xml_attribute a = copy.first_attribute(); a; a = a.next_attribute()) {
                const char *name = xml::localName(a.name());
                if (equals(name, "paraId") || equals(name, "textId"))
                    a.set_value(m_ids.nextParaId().c_str());
            }
            // A numbered paragraph counts in a list of its own.
            pugi::xml_node numId
                = copy.child(m_w("pPr").c_str()).child(m_w("numPr").c_str()).child(m_w("numId").c_str());
            // Without a numId of its own in pPr the null nodes give a null attribute, and nothing
            // is changed.
            if (pugi::xml_attribute val = numId.attribute(m_w("val").c_str()))
                val.set_value(m_lists.copyOf(val.value()).c_str());
        }

        static bool isInside(pugi::xml_node node, pugi::xml_node ancestor)
        {
            // Starts at the parent, so a node does not count as inside itself.
            for (pugi::xml_node n = node.parent(); n; n = n.parent()) {
                if (n == ancestor)
                    return true;
            }
            return false;
        }

        // A drawing anchored to the page or holding a text box: shown once, in the source column.
        bool isFloating(pugi::xml_node drawing) const
        {
            // Compares names without their prefix, since anchor and txbx belong to drawing
            // namespaces. An inline picture without a text box comes out false and is shown in
            // both columns.
            std::vector<pugi::xml_node> stack { drawing };
            while (!stack.empty()) {
                const pugi::xml_node node = stack.back();
                stack.pop_back();
                const char *local = xml::localName(node.name());
                if (equals(local, "anchor") || equals(local, "txbxContent") || equals(local, "txbx"))
                    return true;
                for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
                    if (c.type() == pugi::node_element)
                        stack.push_back(c);
                }
            }
            return false;
        }

        // The order of these members matters, as they are initialised in it: m_ids reads m_w while
        // it scans the part, and m_lists keeps a reference to m_ids.
        W m_w;
        const SideBySide &m_layout;
        Ids m_ids;
        Lists m_lists;
        std::unordered_map<pugi::xml_node_struct *, const TranslationCell *> m_cells;
        int m_half = kDefaultTextWidth / 2;
    };

} // namespace

SideBySideResult sideBySide(Part &main, Part *numbering, const SideBySide &layout)
{
    SideBySideResult result;
    const pugi::xml_node body = main.root().child(main.names().body().c_str());
    if (!body) {
        result.error = Error::Kind::NoBody;
        return result;
    }
    Builder builder(main, numbering, layout);
    std::string why;
    // A refusal returns before the first change to the document; the error carries the name of the
    // element that does not fit.
    if (!builder.check(body, false, &why)) {
        result.error = Error(Error::Kind::UnplaceableContent, QString::fromStdString(why));
        return result;
    }
    result = builder.build(body);
    // Marks the main part alone; the numbering part is marked by Lists when it copies a list.
    main.setDirty();
    return result;
}

} // namespace ooxml::blocks
