/*
 * Finds the translatable text of a presentation and, before saving, adjusts the places where a
 * translation takes more room than its source. list() goes through the slides and the parts they
 * refer to, gathers paragraph handles by kind, and records text bodies and tables with the
 * measures of their source text in m_fitted, m_fixed and m_tables. beforeSave() measures the same
 * XML nodes again where a part's text was set, rewrites font scales and row heights, and notes in
 * m_facts what still does not fit. So list() has to run before any text is set, and beforeSave()
 * after it.
 */
#include "ooxml/presentationml/deck.h"

#include "ooxml/drawingml/textmodel.h"
#include "ooxml/namespaces.h"
#include "ooxml/opc/package.h"
#include "ooxml/opc/relationships.h"
#include "ooxml/presentationml/autofit.h"
#include "ooxml/wordml/handles.h"
#include "ooxml/wordml/part.h"
#include "ooxml/wordml/stories.h"
#include "ooxml/xml.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace ooxml::pml {

namespace {

    using xml::forEachElement;

    constexpr const char *kAltTextAttributes[] = { "descr", "title" };

    // The presentation's row of a kind it has.
    const StoryKindInfo &kind(StoryKind k)
    {
        // The row is dereferenced without a test, so k must be a kind that
        // presentationStoryKinds() lists.
        return *storyKindIn(presentationStoryKinds(), k);
    }

    // The widths of a text body's paragraphs (see textWidth()).
    QList<int> paragraphWidths(const dml::Names &a, pugi::xml_node body)
    {
        QList<int> widths;
        for (pugi::xml_node p = body.first_child(); p; p = p.next_sibling()) {
            if (a.is(p, "p"))
                widths.append(textWidth(dml::paragraphText(a, p)));
        }
        return widths;
    }

    // The sum of the paragraph widths: paragraphs of 30 and 50 half-ems count 80, the same as a
    // single one of 80. It serves to compare a body with its own earlier state, not to tell how
    // many lines it takes.
    int bodyWidth(const dml::Names &a, pugi::xml_node body)
    {
        int width = 0;
        for (const int w : paragraphWidths(a, body))
            width += w;
        return width;
    }

    constexpr int kDefaultFontSize = 1800; // 18 pt, a text box's size when nothing sets one
    constexpr long long kInsetsAcross = 182880; // a body's left and right insets, 0.1 inch each
    constexpr long long kInsetsDown = 91440; // its top and bottom insets, 0.05 inch each

    // The size of a body's first run that sets one (a:rPr or a:endParaRPr @sz).
    int fontSizeOf(pugi::xml_node body)
    {
        // Returning false keeps the walk out of an element's children but does not end it, so the
        // lambda tests size again for the elements that follow. A size that is missing, zero or
        // negative ends up as the default.
        int size = 0;
        xml::forEachElement(body, [&size](pugi::xml_node n) {
            if (size == 0 && (xml::isElement(n, "rPr") || xml::isElement(n, "endParaRPr")))
                size = n.attribute("sz").as_int(0);
            return size == 0;
        });
        return size > 0 ? size : kDefaultFontSize;
    }

    // The height the body's text takes in a room of that width.
    long long textHeight(const dml::Names &a, pugi::xml_node body, long long width)
    {
        // linesNeeded() returns 0 for a width without room, negative ones included, so the height
        // is 0 there too. At 18 pt, two lines come to 548640 EMU.
        const int size = fontSizeOf(body);
        return linesNeeded(paragraphWidths(a, body), width, size) * lineHeight(size);
    }

    // The frame of a shape or graphic frame (its xfrm's a:off and a:ext), found whatever the prefix.
    pugi::xml_node frameOf(pugi::xml_node shape, const char *part)
    {
        // A shape keeps its xfrm within spPr, while a graphic frame has no spPr and holds the xfrm
        // itself.
        pugi::xml_node properties = xml::childElement(shape, "spPr");
        pugi::xml_node xfrm = xml::childElement(properties ? properties : shape, "xfrm");
        return xml::childElement(xfrm, part);
    }

    // The placeholder of a layout or master that a slide's placeholder (p:ph) takes its frame and
    // its body's properties from: on a layout the one of the same index (of the same type when the
    // slide's has no index), on a master the one of the same type, a body's for any text.
    pugi::xml_node matchingPlaceholder(Part *source, pugi::xml_node placeholder, bool master)
    {
        // Both sides of the comparison go through this mapping. On a master, a slide's subTitle,
        // or a placeholder without a type (read as "obj"), thus meets the body placeholder, and
        // ctrTitle meets title. On a layout the types are compared as they stand.
        auto typeOf = [master](pugi::xml_node ph) {
            std::string type = ph.attribute("type").as_string("obj");
            if (master && type == "ctrTitle")
                return std::string("title");
            if (master && (type == "obj" || type == "subTitle" || type == "body"))
                return std::string("body");
            return type;
        };
        const pugi::xml_attribute idx = placeholder.attribute("idx");
        pugi::xml_node found;
        xml::forEachElement(source->root(), [&](pugi::xml_node n) {
            // The first match wins; the walk still reaches later elements, which must not replace
            // it.
            if (found)
                return false;
            if (!xml::isElement(n, "ph"))
                return true;
            const bool same = !master && idx
                ? n.attribute("idx") && std::strcmp(n.attribute("idx").value(), idx.value()) == 0
                : typeOf(n) == typeOf(placeholder);
            if (same)
                found = n.parent().parent().parent(); // p:ph in p:nvPr in p:nvSpPr in p:sp
            return false;
        });
        return found;
    }

    // A slide without the attribute is shown. XML Schema booleans have two spellings of false, so
    // both are tested.
    bool hidden(pugi::xml_node slide)
    {
        const pugi::xml_attribute show = slide.attribute("show");
        return show && (std::strcmp(show.value(), "0") == 0 || std::strcmp(show.value(), "false") == 0);
    }

    int intAttribute(pugi::xml_node node, const char *name, int fallback)
    {
        const pugi::xml_attribute attribute = node.attribute(name);
        return attribute ? attribute.as_int(fallback) : fallback;
    }

    // A normAutofit element for a body that had none, where the schema has it among the body's
    // properties: after a preset warp, before the 3-D properties.
    pugi::xml_node normAutofitInserted(const dml::Names &a, pugi::xml_node bodyProperties)
    {
        const pugi::xml_node warp = bodyProperties.child(a.qualified("prstTxWarp").c_str());
        return warp ? bodyProperties.insert_child_after(a.qualified("normAutofit").c_str(), warp)
                    : bodyProperties.prepend_child(a.qualified("normAutofit").c_str());
    }

    // The placeholder (p:ph) of a shape, or null.
    pugi::xml_node placeholderOf(const dml::Names &p, pugi::xml_node shape)
    {
        // In pugixml, child() of a null node is again a null node, so a shape that lacks one of
        // these steps gives null without a test at every step.
        return shape.child(p.qualified("nvSpPr").c_str())
            .child(p.qualified("nvPr").c_str())
            .child(p.qualified("ph").c_str());
    }

} // namespace

QStringList presentationPatterns()
{
    // isPresentationPath() checks against this list too, so a further extension needs adding here
    // alone.
    return { QStringLiteral("*.pptx"), QStringLiteral("*.ppsx"), QStringLiteral("*.potx") };
}

bool isPresentationPath(const QString &path)
{
    // Lower-cased to match the patterns: "Talk.PPTX" becomes "*.pptx". A path without a suffix
    // gives "*.", which is not in the list.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return presentationPatterns().contains(QStringLiteral("*.") + suffix);
}

// Document::open() is given the two pieces that are particular to presentations: the reader of the
// main part, and a factory for the Deck that lists the stories and prepares them for saving.
std::unique_ptr<Document> openPresentation(const QString &path, Error *error)
{
    PackageFormat format;
    format.readMain = readPresentation;
    format.stories = [](const ZipReader &zip, Part &main) -> std::unique_ptr<PackageStories> {
        return std::make_unique<Deck>(zip, main);
    };
    return Document::open(path, format, error);
}

std::unique_ptr<Part> readPresentation(const ZipReader &zip, long long index, Error *error)
{
    return readMainPart(zip, index, ns::kPresentation, ns::kStrictPresentation, "presentation",
        Error::Kind::NotPresentation, error);
}

// A ZipReader cannot be copied, so the deck refers to the caller's, which has to outlive it.
Deck::Deck(const ZipReader &zip, Part &presentation)
    : m_zip(zip)
    , m_presentation(presentation)
    , m_parts(zip, presentation)
{
}

Deck::~Deck() = default;

Part *Deck::parsedComments(const std::string &name, QList<SkippedPart> &reasons, bool *modern)
{
    // The older form (p:cmLst of p:cm with a plain p:text) or the newer (its own namespace, each
    // comment's text a DrawingML body). Which one is told by reading the root first.
    const long long index = m_zip.locate(name);
    // The probe has an error of its own and bypasses m_parts, so a wrong first guess leaves no
    // entry in reasons. The probed part itself is dropped; the caller gets the one that m_parts
    // holds.
    Error error;
    std::unique_ptr<Part> probe
        = index >= 0 ? readPart(m_zip, index, ns::kPresentation, "cmLst", &error) : nullptr;
    *modern = !probe && error.kind == Error::Kind::UnexpectedPart;
    // A root of another kind is what marks the newer form. If the probe fails for another reason,
    // such as malformed XML, the part is asked for as the older form, and *modern is false.
    return *modern ? m_parts.parsed(name, ns::kModernComments, "cmLst", reasons)
                   : m_parts.parsed(name, ns::kPresentation, "cmLst", reasons);
}

// Walks the part in document order, adding handles for paragraphs and alternative texts to out. On
// the way it records what beforeSave() needs: bodies with their own normAutofit from whatever part
// it is given, but other bodies and tables only when slide is above 0. A part's records point at
// its nodes, so the part must stay parsed until the save.
void Deck::collectShapes(Part *part, StoryKind kind, QList<StoryParagraph> &out, bool placeholders, int slide)
{
    const dml::Names &a = part->drawingNames();
    const dml::Names p(part->prefixOf(ns::kPresentation, "p"));
    forEachElement(part->root(), [&](pugi::xml_node n) {
        const char *local = xml::localName(n.name());
        // Leaves out the whole shape, its alternative text included. Layouts and masters are read
        // this way, since the text in their placeholders is a prompt that slides do not show.
        if (!placeholders && p.is(n, "sp") && placeholderOf(p, n))
            return false;
        // A shape's text body (p:txBody) or a table cell's (a:txBody): its paragraphs.
        if (std::strcmp(local, "txBody") == 0) {
            // A cell's body enters neither m_fitted nor m_fixed: a table makes room by growing its
            // rows, which m_tables takes care of.
            const bool cell = a.is(n.parent(), "tc");
            const pugi::xml_node autofit
                = n.child(a.qualified("bodyPr").c_str()).child(a.qualified("normAutofit").c_str());
            const pugi::xml_node grows
                = n.child(a.qualified("bodyPr").c_str()).child(a.qualified("spAutoFit").c_str());
            // A body that says noAutofit has settled the matter itself. One that says nothing may
            // still inherit a mode from its layout or master, so inheritFromLayout() needs to tell
            // the two apart.
            const bool fixedSet
                = bool(n.child(a.qualified("bodyPr").c_str()).child(a.qualified("noAutofit").c_str()));
            // A body with normAutofit is recorded with its present scale, where a missing
            // attribute means 100 % and no reduction. One with spAutoFit gets no record, since its
            // shape grows with the text. What remains on a slide goes to m_fixed.
            if (autofit && !cell) {
                m_fitted.push_back({ part, n, bodyWidth(a, n), intAttribute(autofit, "fontScale", 100000),
                    intAttribute(autofit, "lnSpcReduction", 0) });
            } else if (!grows && !cell && slide > 0) {
                // The room is the frame less the insets: a cx of 2743200 leaves 2560320. A shape
                // without a frame of its own ends up at 0, which inheritFromLayout() takes as the
                // sign to look for one in the layout or master.
                const pugi::xml_node extent = frameOf(n.parent(), "ext");
                const pugi::xml_node placeholder = xml::childElement(
                    xml::childElement(xml::childElement(n.parent(), "nvSpPr"), "nvPr"), "ph");
                m_fixed.push_back({ part, n, slide, bodyWidth(a, n),
                    std::max(0LL, extent.attribute("cx").as_llong(0) - kInsetsAcross),
                    std::max(0LL, extent.attribute("cy").as_llong(0) - kInsetsDown), placeholder, fixedSet });
            }
            for (pugi::xml_node p = n.first_child(); p; p = p.next_sibling()) {
                if (a.is(p, "p"))
                    out.append({ cell ? StoryKind::Tables : kind,
                        HandleFactory::paragraph(part, p, TextModel::DrawingML), {} });
            }
            return false;
        }
        // The walk goes on into the table after this, because the cells' paragraphs are listed
        // when their txBody elements are reached.
        if (slide > 0 && a.is(n, "tbl"))
            collectTable(part, n, slide);
        // What a reader of the other form shows is the same text: listed once.
        if (std::strcmp(local, "Fallback") == 0)
            return false;
        if (std::strcmp(local, "cNvPr") == 0) {
            // A shape with both attributes gives two entries; empty ones are passed over.
            for (const char *name : kAltTextAttributes) {
                const pugi::xml_attribute attribute = n.attribute(name);
                if (attribute && *attribute.value())
                    out.append(
                        { StoryKind::AltText, HandleFactory::attributeParagraph(part, n, attribute), {} });
            }
            return false;
        }
        return true;
    });
}

// Estimates the height of every a:tr from its tallest cell, one value per row in row order.
// collectTable() calls it on the source text and beforeSave() on the translation, so both figures
// carry the same simplifications and their difference is what counts.
std::vector<long long> Deck::rowHeightsNeeded(const dml::Names &a, pugi::xml_node table) const
{
    std::vector<long long> columns;
    for (pugi::xml_node c = table.child(a.qualified("tblGrid").c_str()).first_child(); c;
         c = c.next_sibling()) {
        if (a.is(c, "gridCol"))
            columns.push_back(c.attribute("w").as_llong(0));
    }
    std::vector<long long> needs;
    for (pugi::xml_node row = table.first_child(); row; row = row.next_sibling()) {
        if (!a.is(row, "tr"))
            continue;
        long long need = 0;
        std::size_t column = 0;
        for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
            if (!a.is(cell, "tc"))
                continue;
            const std::size_t span = std::max(1, cell.attribute("gridSpan").as_int(1));
            long long width = 0;
            for (std::size_t k = column; k < column + span && k < columns.size(); ++k)
                width += columns.at(k);
            column += span;
            // A cell merged into the one before it or above it shows no text of its own.
            if (cell.attribute("hMerge") || cell.attribute("vMerge"))
                continue;
            const pugi::xml_node body = cell.child(a.qualified("txBody").c_str());
            // Two lines at 18 pt need 548640 + 91440 = 640080 EMU. A column too narrow for its
            // insets has a text height of 0 and contributes the insets alone.
            need = std::max(need, textHeight(a, body, width - kInsetsAcross) + kInsetsDown);
        }
        // A row without text of its own is pushed too, with 0, so that the index into the result
        // stays the row's index.
        needs.push_back(need);
    }
    return needs;
}

void Deck::collectTable(Part *part, pugi::xml_node table, int slide)
{
    // The table lies some levels below its graphicFrame, which carries the position and size; a
    // table outside such a frame is not recorded.
    pugi::xml_node frame = table.parent();
    while (frame && std::strcmp(xml::localName(frame.name()), "graphicFrame") != 0)
        frame = frame.parent();
    if (!frame)
        return;
    const dml::Names &a = part->drawingNames();
    // These are the heights as they stand at listing, together with what the source text needs.
    // beforeSave() calculates from this snapshot and not from values it wrote itself earlier.
    TableFrame t { part, table, frameOf(frame, "ext"), slide,
        frameOf(frame, "off").attribute("y").as_llong(0), frameOf(frame, "ext").attribute("cy").as_llong(0),
        {}, rowHeightsNeeded(a, table) };
    // Filtered by a:tr just as in rowHeightsNeeded(), so rowHeights and rowNeeds share their
    // indexes.
    for (pugi::xml_node row = table.first_child(); row; row = row.next_sibling()) {
        if (a.is(row, "tr"))
            t.rowHeights.push_back(row.attribute("h").as_llong(0));
    }
    m_tables.push_back(std::move(t));
}

// Reads the diagram's data part first, because what is found there, the drawing's relationship id
// included, is needed to find and read the drawing part.
void Deck::collectSmartArt(const std::string &dataName, const std::vector<opc::Relationship> &slideRels,
    QList<StoryParagraph> &out, QList<SkippedPart> &reasons)
{
    const StoryKindInfo &row = kind(StoryKind::SmartArt);
    Part *data = m_parts.parsed(dataName, row.rootNamespace, row.root, reasons);
    // A diagram that several slides name is listed with the first of them; on later calls its
    // drawing is skipped along with it. m_listedOnce is shared with collectLayouts().
    if (!data || std::find(m_listedOnce.begin(), m_listedOnce.end(), data) != m_listedOnce.end())
        return;
    m_listedOnce.push_back(data);
    const SmartArtData found = collectSmartArtData(data, out);
    // The drawing PowerPoint shows, named by the data part's extension through the slide's
    // relationships. One that is missing is no loss: PowerPoint draws the diagram anew.
    const opc::Relationship *drawing
        = found.drawingId.empty() ? nullptr : opc::relationshipOf(slideRels, found.drawingId.c_str());
    // The entry is looked up before m_parts is asked for it, so a missing drawing adds nothing to
    // reasons.
    if (!drawing || m_zip.locate(drawing->target) < 0)
        return;
    if (Part *part = m_parts.parsed(drawing->target, ns::kDiagramDrawing, kDiagramDrawingRoot, reasons))
        collectSmartArtDrawing(part, found, out);
}

// Settles the bodies that collectShapes() put into m_fixed for this slide: placeholders take a
// missing autofit mode or frame from the layout, then from the master. Afterwards each either
// moves to m_fitted, is dropped because its shape grows, or stays.
void Deck::inheritFromLayout(int slide, const std::vector<opc::Relationship> &slideRels)
{
    // The slide's layout and its master, as collectLayouts() parsed them.
    Part *layout = nullptr;
    Part *master = nullptr;
    for (const opc::Relationship &r : slideRels) {
        // A layout that could not be parsed is passed over; the first one found ends the search.
        if (r.type != "slideLayout" || !(layout = m_parts.find(r.target)))
            continue;
        std::vector<opc::Relationship> layoutRels;
        opc::readRelationships(m_zip, r.target, &layoutRels);
        for (const opc::Relationship &m : layoutRels) {
            if (m.type == "slideMaster")
                master = m_parts.find(m.target);
        }
        break;
    }
    // Bodies of other slides, and boxes that are no placeholders, leave both flags false below and
    // are kept unchanged.
    std::vector<FixedBody> kept;
    for (FixedBody &fixed : m_fixed) {
        bool grows = false;
        bool fitted = false;
        if (fixed.slide == slide && fixed.placeholder) {
            // The layout comes first because it is nearer to the slide and overrides the master. A
            // source fills in just what is still open, so the mode may come from the layout and
            // the frame from the master.
            for (Part *source : { layout, master }) {
                const pugi::xml_node shape = source
                    ? matchingPlaceholder(source, fixed.placeholder, source == master)
                    : pugi::xml_node();
                if (!shape)
                    continue;
                const dml::Names &a = source->drawingNames();
                const pugi::xml_node bodyProperties
                    = xml::childElement(xml::childElement(shape, "txBody"), "bodyPr");
                // From here on fixedSet means that some mode has been decided, whichever it is.
                // Without this test the master would overwrite the layout's choice, and fitted and
                // grows would no longer describe the deciding source.
                if (!fixed.fixedSet) {
                    fitted = bool(bodyProperties.child(a.qualified("normAutofit").c_str()));
                    grows = bool(bodyProperties.child(a.qualified("spAutoFit").c_str()));
                    fixed.fixedSet
                        = fitted || grows || bool(bodyProperties.child(a.qualified("noAutofit").c_str()));
                }
                const pugi::xml_node extent = frameOf(shape, "ext");
                // Width and height are taken together, so they belong to the same frame. A
                // master's cx of 8229600 gives a width of 8046720.
                if (fixed.width == 0 && extent.attribute("cx").as_llong(0) > 0) {
                    fixed.width = std::max(0LL, extent.attribute("cx").as_llong(0) - kInsetsAcross);
                    fixed.height = std::max(0LL, extent.attribute("cy").as_llong(0) - kInsetsDown);
                }
                if (fixed.fixedSet && fixed.width > 0)
                    break;
            }
        }
        // A body that inherits shrinking its text on overflow is fitted like one that says so
        // itself; one that inherits growing its shape is left to grow.
        if (fitted)
            m_fitted.push_back({ fixed.part, fixed.body, fixed.sourceWidth, 100000, 0 });
        else if (!grows)
            kept.push_back(fixed);
    }
    // Later slides have no bodies in here yet, since list() calls this slide by slide.
    m_fixed = std::move(kept);
}

// The older form yields one paragraph per text element, handled as a plain value; the newer yields
// one per a:p of its text body. Both return false after a match, so nothing inside is listed a
// second time.
void Deck::collectComments(Part *part, bool modern, QList<StoryParagraph> &out)
{
    const dml::Names &a = part->drawingNames();
    forEachElement(part->root(), [&](pugi::xml_node n) {
        const char *local = xml::localName(n.name());
        if (!modern && std::strcmp(local, "text") == 0) {
            out.append({ StoryKind::Comments, HandleFactory::paragraph(part, n, TextModel::Value), {} });
            return false;
        }
        if (modern && std::strcmp(local, "txBody") == 0) {
            for (pugi::xml_node p = n.first_child(); p; p = p.next_sibling()) {
                if (a.is(p, "p"))
                    out.append(
                        { StoryKind::Comments, HandleFactory::paragraph(part, p, TextModel::DrawingML), {} });
            }
            return false;
        }
        return true;
    });
}

// Lists the texts of the slide's layout and of that layout's master, each part once however many
// slides use it. It also parses both parts, which inheritFromLayout() then finds in m_parts.
void Deck::collectLayouts(
    const std::vector<opc::Relationship> &slideRels, QList<StoryParagraph> &out, QList<SkippedPart> &reasons)
{
    auto once = [this](const Part *part) {
        if (std::find(m_listedOnce.begin(), m_listedOnce.end(), part) != m_listedOnce.end())
            return false;
        m_listedOnce.push_back(part);
        return true;
    };
    for (const opc::Relationship &r : slideRels) {
        if (r.type != "slideLayout")
            continue;
        Part *layout = m_parts.parsed(r.target, ns::kPresentation, "sldLayout", reasons);
        // The null test comes first, so that a part that could not be read never enters
        // m_listedOnce. A layout met before is left here without reading its relationships,
        // because its master was dealt with the first time.
        if (!layout || !once(layout))
            continue;
        collectShapes(layout, StoryKind::Masters, out, false);
        std::vector<opc::Relationship> layoutRels;
        opc::readRelationships(m_zip, r.target, &layoutRels);
        for (const opc::Relationship &m : layoutRels) {
            if (m.type != "slideMaster")
                continue;
            Part *master = m_parts.parsed(m.target, ns::kPresentation, "sldMaster", reasons);
            if (master && once(master))
                collectShapes(master, StoryKind::Masters, out, false);
        }
    }
}

QList<StoryParagraph> Deck::list(QList<SkippedPart> *skipped)
{
    QList<SkippedPart> reasons;
    std::vector<opc::Relationship> rels;
    if (!opc::readRelationships(m_zip, m_presentation.name(), &rels))
        reasons.append({ QString::fromStdString(opc::relationshipsPartName(m_presentation.name())),
            Error::Kind::BadXml });

    // The slides in the order of p:sldIdLst, each by its r:id.
    std::vector<std::string> slides;
    const dml::Names p(m_presentation.prefixOf(ns::kPresentation, "p"));
    const pugi::xml_node idList = m_presentation.root().child(p.qualified("sldIdLst").c_str());
    for (pugi::xml_node id = idList.first_child(); id; id = id.next_sibling()) {
        if (!p.is(id, "sldId"))
            continue;
        // A p:sldId has a plain id as well as the prefixed r:id; the prefixed one names the
        // relationship.
        const opc::Relationship *r = opc::relationshipOf(rels, xml::prefixedAttribute(id, "id"));
        if (r && r->type == "slide")
            slides.push_back(r->target);
        else
            reasons.append({ QString::fromUtf8(xml::prefixedAttribute(id, "id")), Error::Kind::PartMissing });
    }

    // The walk below fills these again. Left uncleared, bodies and tables would be recorded twice,
    // and layouts, masters and diagrams listed by an earlier call would be missing from the new
    // list.
    m_fitted.clear();
    m_fixed.clear();
    m_tables.clear();
    m_facts = SlideFacts();
    // Stays 0 when the presentation gives no size; beforeSave() then reports no table as off the
    // slide.
    m_slideHeight = m_presentation.root().child(p.qualified("sldSz").c_str()).attribute("cy").as_llong(0);
    m_listedOnce.clear();
    QList<StoryParagraph> list;
    // Gathered apart from the slides' own text, so that the result is grouped by kind and does not
    // depend on the order of relationships within a slide's part.
    QList<StoryParagraph> charts;
    QList<StoryParagraph> smartArt;
    QList<StoryParagraph> masters;
    QList<StoryParagraph> notes;
    QList<StoryParagraph> comments;
    for (std::size_t i = 0; i < slides.size(); ++i) {
        const std::string &name = slides.at(i);
        // Counted from 1, since collectShapes() takes a number above 0 as the sign of a slide. An
        // entry of slides whose part cannot be parsed still uses up its number, so those after it
        // keep theirs.
        const int number = int(i) + 1;
        Part *slide = m_parts.parsed(name, ns::kPresentation, "sld", reasons);
        if (!slide)
            continue;
        // A hidden slide is translated too: it shows again when someone shows it.
        if (hidden(slide->root()))
            m_facts.hiddenSlides.append(number);
        collectShapes(slide, StoryKind::Slides, list, true, number);
        std::vector<opc::Relationship> slideRels;
        if (!opc::readRelationships(m_zip, name, &slideRels))
            reasons.append({ QString::fromStdString(opc::relationshipsPartName(name)), Error::Kind::BadXml });
        for (const opc::Relationship &r : slideRels) {
            if (r.type == kind(StoryKind::Notes).relationshipType) {
                const StoryKindInfo &row = kind(StoryKind::Notes);
                if (Part *part = m_parts.parsed(r.target, row.rootNamespace, row.root, reasons))
                    collectShapes(part, StoryKind::Notes, notes);
            } else if (r.type == kind(StoryKind::Charts).relationshipType) {
                const StoryKindInfo &row = kind(StoryKind::Charts);
                if (Part *part = m_parts.parsed(r.target, row.rootNamespace, row.root, reasons))
                    collectChartParagraphs(part, charts);
            } else if (r.type == kind(StoryKind::SmartArt).relationshipType) {
                collectSmartArt(r.target, slideRels, smartArt, reasons);
            } else if (r.type == kind(StoryKind::Comments).relationshipType) {
                bool modern = false;
                if (Part *part = parsedComments(r.target, reasons, &modern))
                    collectComments(part, modern, comments);
            }
        }
        // The order matters: collectShapes() has recorded this slide's bodies, this call parses
        // the layout and master, and inheritFromLayout() brings the two together.
        collectLayouts(slideRels, masters, reasons);
        inheritFromLayout(number, slideRels);
    }
    list += charts;
    list += smartArt;
    list += masters;
    list += notes;
    list += comments;

    // The deck's title, subject, keywords and description.
    std::vector<opc::Relationship> packageRels;
    // The outcome is not checked: without readable package relationships the list simply has no
    // properties.
    opc::readRelationships(m_zip, std::string(), &packageRels);
    const StoryKindInfo &properties = kind(StoryKind::Properties);
    for (const opc::Relationship &r : packageRels) {
        if (r.type == properties.relationshipType) {
            if (Part *part = m_parts.parsed(r.target, properties.rootNamespace, properties.root, reasons))
                collectPropertyParagraphs(part, list);
        }
    }
    if (skipped) {
        // A part that many slides name (their one layout, say) is named once.
        skipped->clear();
        for (const SkippedPart &reason : qAsConst(reasons)) {
            // Compared by name and kind of error, so one part that failed in two different ways is
            // named twice.
            const bool seen
                = std::any_of(skipped->cbegin(), skipped->cend(), [&reason](const SkippedPart &s) {
                      return s.name == reason.name && s.error.kind == reason.error.kind;
                  });
            if (!seen)
                skipped->append(reason);
        }
    }
    return list;
}

// Works in three passes, over shrinking bodies, fixed boxes and tables. Each skips parts whose
// text was not set, so their autofit values and row heights remain as they were.
void Deck::beforeSave()
{
    for (const FittedBody &fitted : m_fitted) {
        if (!fitted.part->dirty())
            continue;
        const dml::Names &a = fitted.part->drawingNames();
        const Autofit current { fitted.fontScale, fitted.lineSpacingReduction };
        // Starts from the scale recorded at listing, not from the one now in the XML, so that
        // repeated saves do not shrink the text further each time. If the translation has since
        // become no longer than the source, fit equals current and the recorded values are written
        // back.
        const Autofit fit = fittedAutofit(fitted.sourceWidth, bodyWidth(a, fitted.body), current);
        pugi::xml_node autofit
            = fitted.body.child(a.qualified("bodyPr").c_str()).child(a.qualified("normAutofit").c_str());
        // A body that inherits its autofit says so itself once it has a scale of its own.
        if (!autofit && !(fit == current))
            autofit = normAutofitInserted(a, fitted.body.child(a.qualified("bodyPr").c_str()));
        auto set = [&autofit](const char *name, int value, int absent) {
            pugi::xml_attribute attribute = autofit.attribute(name);
            // A default value is not written where the attribute is absent, but one that is
            // present gets overwritten even with the default, which replaces what an earlier save
            // left. A body that inherits its autofit and needs no change has a null autofit node,
            // and both calls return here.
            if (value == absent && !attribute)
                return;
            if (!attribute)
                attribute = autofit.append_attribute(name);
            attribute.set_value(value);
        };
        set("fontScale", fit.fontScale, 100000);
        set("lnSpcReduction", fit.lineSpacingReduction, 0);
    }

    // Started anew on every save, so a box whose translation was shortened in the meantime drops
    // out.
    m_facts.overflowingBoxes.clear();
    for (const FixedBody &fixed : m_fixed) {
        if (!fixed.part->dirty())
            continue;
        const dml::Names &a = fixed.part->drawingNames();
        // Text no wider than the source is not reported, even if the estimate says that it
        // overflows the box.
        if (bodyWidth(a, fixed.body) <= fixed.sourceWidth)
            continue;
        // With both dimensions known, the estimate decides. If either is 0 there is nothing to
        // measure against, and a text wider than its source is reported. Each box adds its slide's
        // number, so a slide may appear repeatedly.
        if (fixed.width > 0 && fixed.height > 0 && textHeight(a, fixed.body, fixed.width) <= fixed.height)
            continue;
        m_facts.overflowingBoxes.append(fixed.slide);
    }

    // Rows grow by what their translation needs beyond what the source needed, and the frame with
    // them; worked out from the heights as listed, so that a second save writes the same.
    m_facts.tablesOffSlide.clear();
    for (const TableFrame &t : m_tables) {
        if (!t.part->dirty())
            continue;
        const dml::Names &a = t.part->drawingNames();
        const std::vector<long long> needs = rowHeightsNeeded(a, t.table);
        long long grown = 0;
        std::size_t i = 0;
        for (pugi::xml_node row = t.table.first_child(); row; row = row.next_sibling()) {
            if (!a.is(row, "tr"))
                continue;
            if (i < needs.size() && i < t.rowNeeds.size() && i < t.rowHeights.size()) {
                // Growth counts from the larger of the source's need and the written height. With
                // a height of 370840 and a source need of 365760, a translation needing 640080
                // grows the row by 269240. If the source already needed 640080, one needing 914400
                // adds 274320, giving 645160.
                const long long growth
                    = std::max(0LL, needs.at(i) - std::max(t.rowNeeds.at(i), t.rowHeights.at(i)));
                // The second condition covers a row that an earlier save made taller and that
                // needs less now: it goes back to its listed height. Rows that need no change are
                // not written at all.
                if (growth > 0 || row.attribute("h").as_llong(0) != t.rowHeights.at(i))
                    row.attribute("h").set_value(t.rowHeights.at(i) + growth);
                grown += growth;
            }
            // Counts a:tr elements alone, in step with the indexes of rowNeeds and rowHeights.
            ++i;
        }
        pugi::xml_attribute cy = t.extent.attribute("cy");
        // The frame's height is the listed one plus the growth of all rows, and is likewise put
        // back when that growth has gone.
        if (cy && (grown > 0 || cy.as_llong(0) != t.height))
            cy.set_value(t.height + grown);
        // Reports a table that ended on the slide before and no longer does. On a slide 6858000
        // high, a bottom edge at 6500000 with 400000 of growth reaches 6900000 and is reported; a
        // table that already extended past the edge is not.
        if (grown > 0 && m_slideHeight > 0 && t.top + t.height <= m_slideHeight
            && t.top + t.height + grown > m_slideHeight)
            m_facts.tablesOffSlide.append(t.slide);
    }
}

std::vector<const Part *> Deck::dirtyParts() const
{
    return m_parts.dirtyParts();
}

} // namespace ooxml::pml
