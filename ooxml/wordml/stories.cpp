/*
 * Gathers the paragraphs of a package into one flat list, each as a handle into its parsed part
 * together with handles to the copies that repeat its text. list() takes the main part first,
 * through listBody() and collectAltText(), then listOthers(), which finds the remaining parts by
 * relationship on its first call, parses each when it is reached and picks a collector by story
 * kind. The parts and their parse errors stay in m_parts, so later calls reuse the same trees, and
 * dirtyParts() reads the changed ones from there. The collectors share m_tooDeep, which has to be
 * cleared before each part is walked.
 */
#include "ooxml/wordml/stories.h"

#include "ooxml/drawingml/textmodel.h"
#include "ooxml/errors.h"
#include "ooxml/namespaces.h"
#include "ooxml/opc/package.h"
#include "ooxml/wordml/handles.h"
#include "ooxml/wordml/part.h"
#include "ooxml/wordml/walk.h"
#include "ooxml/xml.h"

#include <QHash>
#include <algorithm>
#include <cstring>

namespace ooxml {

namespace {

    using xml::forEachElement;

    // Tables in text boxes in tables ...: real documents nest a few levels, hostile ones thousands.
    constexpr int kMaxStoryDepth = 64;

    bool endsWith(const char *text, const char *suffix)
    {
        // The length check comes first because text + n - m would point before the string when the
        // suffix is longer. Callers pass a suffix such as ":id" to match an attribute under any
        // prefix.
        const std::size_t n = std::strlen(text);
        const std::size_t m = std::strlen(suffix);
        return n >= m && std::strcmp(text + n - m, suffix) == 0;
    }

    // "descr,title" as a list.
    std::vector<std::string> names(const char *list)
    {
        std::vector<std::string> out;
        std::string item;
        // The loop also handles the terminating null, so the last name is stored before the break.
        // Empty names are dropped: "a,,b" gives two names and "" gives none.
        for (const char *c = list;; ++c) {
            if (*c == ',' || *c == '\0') {
                if (!item.empty())
                    out.push_back(item);
                item.clear();
                if (!*c)
                    break;
            } else {
                item += *c;
            }
        }
        return out;
    }

} // namespace

Stories::Stories(const ZipReader &zip, Part &main)
    : m_zip(zip)
    , m_main(main)
{
}

Stories::~Stories() = default;

// Returns the entry for a part, adding it when it is new. The first registration decides the kind,
// root and namespace; a later call for the same part gets that entry unchanged. Entries are
// allocated one by one, so a reference to one stays valid while m_parts grows, which listOthers()
// relies on when a SmartArt part adds its drawing.
Stories::StoryPart &Stories::partNamed(
    StoryKind kind, const std::string &name, const char *rootNamespace, const char *root)
{
    // One part named twice (by two relationships, or in another case) is one story.
    const long long index = m_zip.locate(name);
    for (const auto &p : m_parts) {
        // Parts that cannot be located share a negative index, so they are told apart by name;
        // comparing indexes would merge all missing parts into one.
        if (index >= 0 ? p->index == index : p->name == name)
            return *p;
    }
    // A missing part is registered as well, so that parsed() can give it an error and listOthers()
    // can report it.
    m_parts.push_back(std::unique_ptr<StoryPart>(
        new StoryPart { kind, name, index, rootNamespace, root, false, nullptr, Error() }));
    return *m_parts.back();
}

// Collects the relationship ids of header and footer references in document order. An id used by
// several sections is added again each time, which does no harm since findParts() looks for its
// first position.
void Stories::references(const Part &part, std::vector<std::string> *ids)
{
    const wml::Names &names = part.names();
    forEachElement(part.root(), [&](pugi::xml_node n) {
        if (names.is(n, "headerReference") || names.is(n, "footerReference")) {
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
                if (endsWith(a.name(), ":id"))
                    ids->emplace_back(a.value());
            }
        }
        return true;
    });
}

// Fills m_parts from the relationships. The kinds come in the order of wordStoryKinds(), and
// within a kind the parts follow the sorted relationships, so the sort changes the order inside a
// kind but not between kinds.
void Stories::findParts(const std::vector<std::string> &referenced)
{
    const std::string &mainName = m_main.name();
    // A failed read is recorded, not fatal. The relationships are kept in a member because
    // collectSmartArt() later looks up drawings among them.
    if (!opc::readRelationships(m_zip, mainName, &m_mainRelationships)) {
        m_relationshipErrors.append(
            { QString::fromStdString(opc::relationshipsPartName(mainName)), Error::Kind::BadXml });
    }
    std::vector<opc::Relationship> rels = m_mainRelationships;

    // Headers and footers in the order the sections first refer to them, then any others.
    std::stable_sort(rels.begin(), rels.end(), [&](const opc::Relationship &a, const opc::Relationship &b) {
        auto rank = [&](const opc::Relationship &r) {
            // With referenced holding rId7 and rId3, rId7 ranks 0, rId3 ranks 1 and any other id
            // ranks 2, the size of the list. The stable sort then leaves those others in their
            // original order.
            return std::find(referenced.begin(), referenced.end(), r.id) - referenced.begin();
        };
        return rank(a) < rank(b);
    });

    std::vector<opc::Relationship> packageRels;
    bool packageRead = false;
    for (const StoryKindInfo &row : wordStoryKinds()) {
        if (row.foundBy == FoundBy::Inside)
            continue;
        // The package's own relationships are read when the first row asks for them, and once at
        // most, so a failure is recorded a single time.
        if (row.foundBy == FoundBy::Package && !packageRead) {
            packageRead = true;
            if (!opc::readRelationships(m_zip, std::string(), &packageRels))
                m_relationshipErrors.append(
                    { QString::fromStdString(opc::relationshipsPartName(std::string())),
                        Error::Kind::BadXml });
        }
        for (const opc::Relationship &r : row.foundBy == FoundBy::Package ? packageRels : rels) {
            if (r.type == row.relationshipType)
                partNamed(row.kind, r.target, row.rootNamespace, row.root);
        }
    }
}

// Parses a part on first use and remembers the outcome either way: a set part or a set error ends
// the call at once. An entry with neither has not been tried yet.
Part *Stories::parsed(StoryPart &story)
{
    if (story.part || !story.error.ok())
        return story.part.get();
    if (story.index < 0) {
        story.error = Error::Kind::PartMissing;
    } else if (story.index == m_main.index()) {
        // The main part already has its tree in m_main. Parsing its entry again would give a
        // second, independent tree of the same content, so a relationship that leads back to it is
        // refused.
        story.error = Error::Kind::RelationshipCycle;
    } else {
        Error error;
        story.part = readPart(m_zip, story.index, story.rootNamespace, story.root, &error);
        if (!story.part)
            story.error = error;
    }
    return story.part.get();
}

// Appends the paragraphs of a container in document order, going into tables cell by cell. A block
// that is not a paragraph is walked as a table. Each table level adds one to depth, a text box
// two, and a text box inside AlternateContent three.
void Stories::collect(
    Part *part, pugi::xml_node container, StoryKind kind, int depth, QList<StoryParagraph> &out)
{
    // Content below the limit is left out while the rest is still listed; the flag lets the caller
    // report the part as incomplete.
    if (depth > kMaxStoryDepth) {
        m_tooDeep = true;
        return;
    }
    const wml::Names &names = part->names();
    for (pugi::xml_node block : wml::blocks(names, container)) {
        if (names.is(block, "p")) {
            // The paragraph goes in before the text boxes anchored in it, so an outer text
            // precedes the inner ones.
            out.append({ kind, HandleFactory::paragraph(part, block), {} });
            collectTextBoxes(part, block, depth + 1, out);
            continue;
        }
        // Just the body's cells change kind. A table in a header or a text box keeps the kind of
        // its surroundings, and a nested body table is already Tables.
        const StoryKind cellKind = kind == StoryKind::Body ? StoryKind::Tables : kind;
        for (pugi::xml_node row : wml::blockChildren(names, block, "tr")) {
            for (pugi::xml_node cell : wml::blockChildren(names, row, "tc"))
                collect(part, cell, cellKind, depth + 1, out);
        }
    }
}

void Stories::collectTextBoxes(Part *part, pugi::xml_node under, int depth, QList<StoryParagraph> &out)
{
    if (depth > kMaxStoryDepth) {
        m_tooDeep = true;
        return;
    }
    const wml::Names &names = part->names();
    // Every text box under the node, in document order, without recursion through the markup.
    forEachElement(under, [&](pugi::xml_node n) {
        // Alternatives are taken as a unit before any text box inside them is met; walking
        // straight through would list the text of each form separately.
        if (xml::isElement(n, "AlternateContent")) {
            collectAlternatives(part, n, depth + 1, out);
            return false;
        }
        // Returning false keeps the walk out of the box. Boxes nested in it are found by collect()
        // through their own paragraphs, and would otherwise be listed twice.
        if (names.is(n, "txbxContent")) {
            collect(part, n, StoryKind::TextBoxes, depth + 1, out);
            return false;
        }
        return true;
    });
}

void Stories::collectAlternatives(Part *part, pugi::xml_node alternate, int depth, QList<StoryParagraph> &out)
{
    // Each form (mc:Choice, mc:Fallback) holds the same content for readers of different ages. The
    // first form with text boxes is listed; another form of as many paragraphs gives copies.
    QList<StoryParagraph> first;
    QList<StoryParagraph> others;
    bool found = false;
    for (pugi::xml_node form = alternate.first_child(); form; form = form.next_sibling()) {
        if (form.type() != pugi::node_element)
            continue;
        QList<StoryParagraph> list;
        collectTextBoxes(part, form, depth, list);
        if (list.isEmpty())
            continue;
        if (!found) {
            first = list;
            found = true;
        } else if (list.size() == first.size()) {
            // Paragraphs are paired by position, along with copies they gathered from nested
            // alternatives. If Choice and Fallback both have two paragraphs, the second of
            // Fallback becomes a copy of the second of Choice.
            for (int i = 0; i < list.size(); ++i)
                first[i].copies << list.at(i).paragraph << list.at(i).copies;
        } else {
            // With two paragraphs in one form and three in the other, positions prove nothing, so
            // the three are listed as paragraphs of their own after the first form's.
            others += list;
        }
    }
    out += first;
    out += others;
}

void Stories::collectWordprocessing(Part *part, const StoryKindInfo &row, QList<StoryParagraph> &out)
{
    const pugi::xml_node root = part->root();
    // An empty container name means that the root itself holds the blocks; otherwise each child of
    // that name is collected separately, starting again at depth 0.
    if (!*row.container) {
        collect(part, root, row.kind, 0, out);
        return;
    }
    const wml::Names &names = part->names();
    for (pugi::xml_node item = root.first_child(); item; item = item.next_sibling()) {
        if (!names.is(item, row.container))
            continue;
        // The separator lines and continuation notices are not notes a reader reads.
        const char *type = "";
        for (pugi::xml_attribute a = item.first_attribute(); a; a = a.next_attribute()) {
            if (endsWith(a.name(), ":type") || std::strcmp(a.name(), "type") == 0)
                type = a.value();
        }
        // An item without a type counts as normal; a type such as "separator" is skipped.
        if (*type && std::strcmp(type, "normal") != 0)
            continue;
        collect(part, item, row.kind, 0, out);
    }
}

// Lists the texts of a SmartArt data part and returns what collectSmartArtDrawing() needs to match
// shapes to them. byPoint holds indexes into out, so nothing may be inserted or removed before
// them between the two calls.
SmartArtData collectSmartArtData(Part *data, QList<StoryParagraph> &out)
{
    const StoryKindInfo &row = storyKind(StoryKind::SmartArt);
    const dml::Names dgm(data->prefixOf(ns::kDiagram, "dgm"));
    const dml::Names &a = data->drawingNames();
    // The texts of the data points, by model id; and which data point each shape of the drawing
    // shows (a drawing shape's model id is that of a presentation point, whose presAssocID names the
    // data point).
    SmartArtData found;
    found.first = out.size();
    forEachElement(data->root(), [&](pugi::xml_node n) {
        if (dgm.is(n, "pt")) {
            const QString id = QString::fromUtf8(n.attribute("modelId").value());
            const pugi::xml_node set = n.child(dgm.qualified("prSet").c_str());
            // A point with modelId 12 and presAssocID 5 is stored as 12 to 5, so a drawing shape
            // with id 12 leads to the texts of point 5.
            if (const char *of = set.attribute("presAssocID").value(); *of)
                found.presents.insert(id, QString::fromUtf8(of));
            for (pugi::xml_node p = n.child(dgm.qualified(row.container).c_str()).first_child(); p;
                 p = p.next_sibling()) {
                if (a.is(p, row.paragraph)) {
                    // The size before the append is the index the new paragraph is about to get.
                    found.byPoint[id].append(out.size());
                    out.append(
                        { StoryKind::SmartArt, HandleFactory::paragraph(data, p, TextModel::DrawingML), {} });
                }
            }
            return false;
        }
        if (xml::isElement(n, "dataModelExt"))
            found.drawingId = n.attribute("relId").value();
        return true;
    });
    return found;
}

// Attaches the drawing's paragraphs as copies to those listed from the data part, so that a text
// shown in both places appears once in the list.
void collectSmartArtDrawing(Part *drawing, const SmartArtData &data, QList<StoryParagraph> &out)
{
    const StoryKindInfo &row = storyKind(StoryKind::SmartArt);
    const dml::Names dsp(drawing->prefixOf(ns::kDiagramDrawing, "dsp"));
    const dml::Names &da = drawing->drawingNames();
    // Fixes the end of the text search, so that paragraphs appended here are not themselves taken
    // as matches.
    const int listed = out.size();
    forEachElement(drawing->root(), [&](pugi::xml_node n) {
        if (!dsp.is(n, "sp"))
            return true;
        const QString id = QString::fromUtf8(n.attribute("modelId").value());
        // An id without an entry in presents is tried as a data point's own id; an unknown one
        // gives an empty list. If shape 12 stands for point 5 and byPoint has 40 and 41 for it, a
        // shape with two paragraphs adds them as copies to entries 40 and 41.
        const QList<int> source = data.byPoint.value(data.presents.value(id, id));
        QList<pugi::xml_node> paragraphs;
        for (pugi::xml_node p = n.child(dsp.qualified("txBody").c_str()).first_child(); p;
             p = p.next_sibling()) {
            if (da.is(p, row.paragraph))
                paragraphs.append(p);
        }
        for (int i = 0; i < paragraphs.size(); ++i) {
            const Paragraph copy = HandleFactory::paragraph(drawing, paragraphs.at(i), TextModel::DrawingML);
            // A shape that shows its point's paragraphs gets their texts by position; one that shows
            // more (a parent and its children in one shape) by equal text; any other is listed.
            int match = paragraphs.size() == source.size() ? source.at(i) : -1;
            // Runs when the counts differ. The search starts at data.first, so equal text
            // elsewhere in the document is not matched, and the first equal paragraph wins.
            for (int k = data.first; match < 0 && k < listed; ++k) {
                if (out.at(k).paragraph.text() == copy.text())
                    match = k;
            }
            if (match >= 0)
                out[match].copies.append(copy);
            else
                out.append({ StoryKind::SmartArt, copy, {} });
        }
        return false;
    });
}

void Stories::collectSmartArt(Part *data, QList<StoryParagraph> &out, QList<SkippedPart> &reasons)
{
    const SmartArtData found = collectSmartArtData(data, out);
    // The drawing part is named by the data part's extension, through the main part's relationships.
    std::string drawingName;
    for (const opc::Relationship &r : m_mainRelationships) {
        if (!found.drawingId.empty() && r.id == found.drawingId)
            drawingName = r.target;
    }
    // Without a drawing the data part's paragraphs simply stand without copies.
    if (drawingName.empty())
        return;
    // A drawing that is also named as a data part stays a data part.
    const bool known
        = std::any_of(m_parts.begin(), m_parts.end(), [&](const auto &p) { return p->name == drawingName; });
    // Registering the drawing in m_parts keeps its tree for later calls and lets dirtyParts()
    // return it. Whether it was known has to be determined before this call, which may add it.
    StoryPart &story = partNamed(StoryKind::SmartArt, drawingName, ns::kDiagramDrawing, kDiagramDrawingRoot);
    if (!known)
        story.drawing = true;
    // A drawing that cannot be located is passed over without a reason, its texts being listed
    // from the data part already. On a second listing the drawing flag is still set from the
    // first, so the copies are found again.
    if (story.index < 0 || !story.drawing)
        return;
    Part *drawing = parsed(story);
    if (!drawing) {
        reasons.append({ QString::fromStdString(story.name), story.error });
        return;
    }
    collectSmartArtDrawing(drawing, found, out);
}

void collectChartParagraphs(Part *part, QList<StoryParagraph> &out)
{
    const StoryKindInfo &row = storyKind(StoryKind::Charts);
    const dml::Names c(part->prefixOf(ns::kChart, "c"));
    const dml::Names &a = part->drawingNames();
    // Titles, axis titles and rich labels first, then the cached names and labels, each in
    // document order.
    QList<StoryParagraph> values;
    forEachElement(part->root(), [&](pugi::xml_node n) {
        if (c.is(n, row.container)) {
            for (pugi::xml_node p = n.first_child(); p; p = p.next_sibling()) {
                if (a.is(p, row.paragraph))
                    out.append(
                        { StoryKind::Charts, HandleFactory::paragraph(part, p, TextModel::DrawingML), {} });
            }
            return false;
        }
        // c:strCache/c:pt/c:v, c:multiLvlStrCache/c:lvl/c:pt/c:v, c:strLit/c:pt/c:v; never the
        // numbers of c:numCache.
        if (c.is(n, "v") && c.is(n.parent(), "pt")) {
            const pugi::xml_node list = n.parent().parent();
            if (c.is(list, "strCache") || c.is(list, "strLit") || c.is(list, "lvl"))
                values.append({ StoryKind::Charts, HandleFactory::paragraph(part, n, TextModel::Value), {} });
            return false;
        }
        return true;
    });
    out += values;
}

void Stories::collectAltText(Part *part, QList<StoryParagraph> &out)
{
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node n = part->root().first_child(); n; n = n.next_sibling())
        children.push_back(n);
    collectAltText(part, children, out);
}

// Lists the non-empty alternative texts under the given nodes. The copied list lives for one call,
// so a description and its repetition are joined when both lie under nodes passed together.
void Stories::collectAltText(Part *part, const std::vector<pugi::xml_node> &under, QList<StoryParagraph> &out)
{
    const StoryKindInfo &row = storyKind(StoryKind::AltText);
    const std::vector<std::string> attributes = names(row.paragraph);
    const std::string v = part->prefixOf(ns::kVml, "v");
    const std::string oTitle = part->prefixOf(ns::kOffice, "o") + ":title";
    std::vector<pugi::xml_attribute> copied;
    auto listed = [&](pugi::xml_attribute attribute) {
        return std::find(copied.begin(), copied.end(), attribute) != copied.end();
    };
    const auto visit = [&](pugi::xml_node n) {
        const char *name = n.name();
        // VML: a shape's alt, an image's o:title.
        if (std::strncmp(name, v.c_str(), v.size()) == 0 && name[v.size()] == ':') {
            for (const pugi::xml_attribute attribute : { n.attribute("alt"), n.attribute(oTitle.c_str()) }) {
                if (attribute && *attribute.value())
                    out.append(
                        { StoryKind::AltText, HandleFactory::attributeParagraph(part, n, attribute), {} });
            }
            // The walk goes on below, since a shape can hold an image with a title of its own.
            return true;
        }
        const char *local = xml::localName(n.name());
        // Every element is asked: a cheap first look before the names are compared.
        if (*local != *row.container && *local != 'c')
            return true;
        const bool docPr = std::strcmp(local, row.container) == 0;
        if (!docPr && std::strcmp(local, "cNvPr") != 0)
            return true;
        for (const std::string &attributeName : attributes) {
            const pugi::xml_attribute attribute = n.attribute(attributeName.c_str());
            if (!attribute || !*attribute.value() || listed(attribute))
                continue;
            StoryParagraph story { StoryKind::AltText, HandleFactory::attributeParagraph(part, n, attribute),
                {} };
            // Word writes a picture's description into its pic:cNvPr too.
            if (docPr) {
                // The search covers the subtree of the parent. A cNvPr with the same value becomes
                // a copy and is remembered, so the visit that reaches it later skips it. One with
                // a different value is left to get its own entry.
                forEachElement(n.parent(), [&](pugi::xml_node inner) {
                    const pugi::xml_attribute same = inner.attribute(attributeName.c_str());
                    if (xml::isElement(inner, "cNvPr") && same
                        && std::strcmp(same.value(), attribute.value()) == 0) {
                        story.copies.append(HandleFactory::attributeParagraph(part, inner, same));
                        copied.push_back(same);
                    }
                    return true;
                });
            }
            out.append(story);
        }
        return true;
    };
    // Each node and every element under it, in document order.
    for (const pugi::xml_node node : under) {
        // The node is visited by itself first because forEachElement() covers what is under it.
        // Text and comment nodes are passed over.
        if (node.type() == pugi::node_element && visit(node))
            forEachElement(node, visit);
    }
}

void collectPropertyParagraphs(Part *part, QList<StoryParagraph> &out)
{
    const std::vector<std::string> wanted = names(storyKind(StoryKind::Properties).paragraph);
    // In the order of the table, whatever the order of the part.
    for (const std::string &name : wanted) {
        for (pugi::xml_node n = part->root().first_child(); n; n = n.next_sibling()) {
            // An element with child elements has no single plain value to set, so it is left out.
            if (!xml::isElement(n, name.c_str())
                || n.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; }))
                continue;
            out.append({ StoryKind::Properties, HandleFactory::paragraph(part, n, TextModel::Property), {} });
        }
    }
}

QList<StoryParagraph> Stories::list(QList<SkippedPart> *skipped)
{
    std::vector<std::string> referenced;
    // The section references matter just for the order findParts() gives the parts, so once the
    // parts are found the main part is not searched for them again.
    if (!m_found)
        references(m_main, &referenced);
    bool tooDeep = false;
    QList<StoryParagraph> list = listBody(&m_main, &tooDeep);
    collectAltText(&m_main, list);
    list += listOthers(referenced, tooDeep, skipped);
    return list;
}

// Lists the body of the given part. tooDeep is raised but never cleared here, so a caller can pass
// one flag through several calls.
QList<StoryParagraph> Stories::listBody(Part *part, bool *tooDeep)
{
    QList<StoryParagraph> list;
    m_tooDeep = false;
    collect(part, part->root().child(part->names().body().c_str()), StoryKind::Body, 0, list);
    *tooDeep = *tooDeep || m_tooDeep;
    return list;
}

// Lists the alternative texts of the body and, as asked, of the root's children before or after
// it. If the root has no body child, they all count as standing before it.
QList<StoryParagraph> Stories::listAltText(Part *part, bool before, bool after)
{
    const pugi::xml_node body = part->root().child(part->names().body().c_str());
    std::vector<pugi::xml_node> under;
    bool seen = false;
    for (pugi::xml_node n = part->root().first_child(); n; n = n.next_sibling()) {
        seen = seen || n == body;
        if (n == body || (seen ? after : before))
            under.push_back(n);
    }
    QList<StoryParagraph> list;
    collectAltText(part, under, list);
    return list;
}

// Lists the parts other than the main one. The referenced ids are used by the first call alone;
// later calls keep the order found then.
QList<StoryParagraph> Stories::listOthers(
    const std::vector<std::string> &referenced, bool mainTooDeep, QList<SkippedPart> *skipped)
{
    if (!m_found) {
        findParts(referenced);
        m_found = true;
    }
    QList<StoryParagraph> list;
    QList<SkippedPart> reasons = m_relationshipErrors;
    if (mainTooDeep)
        reasons.append({ QString::fromStdString(m_main.name()), Error::Kind::NestedTooDeep });
    auto depthChecked = [&](const std::string &name, auto &&collectPart) {
        // Cleared for each part, so that one part's nesting is not reported against the next.
        m_tooDeep = false;
        collectPart();
        if (m_tooDeep)
            reasons.append({ QString::fromStdString(name), Error::Kind::NestedTooDeep });
    };

    // SmartArt drawings join the list as they are found; they are not stories of their own.
    const std::size_t found = m_parts.size();
    // The bound is taken before the loop because collectSmartArt() may append to m_parts
    // meanwhile.
    for (std::size_t i = 0; i < found; ++i) {
        StoryPart &story = *m_parts[i];
        if (story.drawing)
            continue;
        Part *part = parsed(story);
        if (!part) {
            // The error is kept with the entry, so a part that could not be read is reported again
            // by each listing.
            reasons.append({ QString::fromStdString(story.name), story.error });
            continue;
        }
        const StoryKindInfo &row = storyKind(story.kind);
        switch (story.kind) {
        case StoryKind::SmartArt:
            collectSmartArt(part, list, reasons);
            break;
        case StoryKind::Charts:
            collectChartParagraphs(part, list);
            break;
        case StoryKind::Properties:
            collectPropertyParagraphs(part, list);
            break;
        default:
            depthChecked(story.name, [&] { collectWordprocessing(part, row, list); });
            collectAltText(part, list);
            break;
        }
    }
    // The caller's list is replaced, not added to.
    if (skipped)
        *skipped = reasons;
    return list;
}

// Parts that were never parsed, or failed to parse, cannot have changes. The main part is not
// among these, since parsed() refuses it; the pointers remain owned by this object.
std::vector<const Part *> Stories::dirtyParts() const
{
    std::vector<const Part *> dirty;
    for (const auto &story : m_parts) {
        if (story->part && story->part->dirty())
            dirty.push_back(story->part.get());
    }
    return dirty;
}

} // namespace ooxml
