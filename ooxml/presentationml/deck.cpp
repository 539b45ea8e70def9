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

namespace docx::pml {

namespace {

    using xml::forEachElement;

    // The relationship of that id, or null.
    const opc::Relationship *relationshipOf(const std::vector<opc::Relationship> &rels, const char *id)
    {
        for (const opc::Relationship &r : rels) {
            if (r.id == id)
                return &r;
        }
        return nullptr;
    }

    // The value of the first attribute of node whose local name is local (r:id under any prefix).
    const char *prefixedAttribute(pugi::xml_node node, const char *local)
    {
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            if (std::strcmp(xml::localName(a.name()), local) == 0 && std::strchr(a.name(), ':'))
                return a.value();
        }
        return "";
    }

    constexpr const char *kAltTextAttributes[] = { "descr", "title" };

    // The width of a text body's paragraphs (see textWidth()).
    int bodyWidth(const dml::Names &a, pugi::xml_node body)
    {
        int width = 0;
        for (pugi::xml_node p = body.first_child(); p; p = p.next_sibling()) {
            if (a.is(p, "p"))
                width += textWidth(dml::paragraphText(a, p));
        }
        return width;
    }

    int intAttribute(pugi::xml_node node, const char *name, int fallback)
    {
        const pugi::xml_attribute attribute = node.attribute(name);
        return attribute ? attribute.as_int(fallback) : fallback;
    }

    constexpr const char *kAutofits[] = { "normAutofit", "spAutoFit", "noAutofit" };

    // The autofit element of a body's properties, of whichever kind; null when it has none.
    pugi::xml_node autofitOf(const dml::Names &a, pugi::xml_node bodyProperties)
    {
        for (const char *kind : kAutofits) {
            if (pugi::xml_node node = bodyProperties.child(a.qualified(kind).c_str()))
                return node;
        }
        return pugi::xml_node();
    }

    // The placeholder (p:ph) of a shape, or null.
    pugi::xml_node placeholderOf(const dml::Names &p, pugi::xml_node shape)
    {
        return shape.child(p.qualified("nvSpPr").c_str())
            .child(p.qualified("nvPr").c_str())
            .child(p.qualified("ph").c_str());
    }

    // A placeholder's type as layouts and masters match it: a title by type, every other body
    // (a subtitle, an object, no type) as the master's body.
    std::string placeholderClass(pugi::xml_node ph)
    {
        const std::string type = ph.attribute("type").value();
        if (type == "ctrTitle")
            return "title";
        if (type.empty() || type == "subTitle" || type == "obj")
            return "body";
        return type;
    }

} // namespace

QStringList presentationPatterns()
{
    return { QStringLiteral("*.pptx"), QStringLiteral("*.ppsx"), QStringLiteral("*.potx") };
}

bool isPresentationPath(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return presentationPatterns().contains(QStringLiteral("*.") + suffix);
}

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
    Error cause;
    std::unique_ptr<Part> part = readPart(zip, index, ns::kPresentation, "presentation", &cause);
    if (part)
        return part;
    if (cause.kind == Error::Kind::UnexpectedPart) {
        // Strict is told from the root's namespace, as for Word.
        std::unique_ptr<Part> strict = readPart(zip, index, ns::kStrictPresentation, "presentation", &cause);
        *error = strict ? Error::Kind::StrictOoxml : Error::Kind::NotWordDocument;
        return nullptr;
    }
    *error = cause;
    return nullptr;
}

Deck::Deck(const ZipReader &zip, Part &presentation)
    : m_zip(zip)
    , m_presentation(presentation)
{
}

Deck::~Deck() = default;

Part *Deck::parsed(
    const std::string &name, const char *rootNamespace, const char *root, QList<SkippedPart> &reasons)
{
    const long long index = m_zip.locate(name);
    for (const auto &p : m_parts) {
        if (index >= 0 ? p->index == index : p->name == name) {
            // A relationship that names a part of another kind (a layout whose master is itself, a
            // slide that is its own layout) leads nowhere: its target is not read as that kind.
            const bool sameKind
                = std::strcmp(p->rootNamespace, rootNamespace) == 0 && std::strcmp(p->root, root) == 0;
            if (!p->part || !sameKind)
                reasons.append(
                    { QString::fromStdString(p->name), sameKind ? p->error : Error::Kind::UnexpectedPart });
            return sameKind ? p->part.get() : nullptr;
        }
    }
    m_parts.push_back(
        std::unique_ptr<DeckPart>(new DeckPart { name, index, rootNamespace, root, nullptr, Error() }));
    DeckPart &deckPart = *m_parts.back();
    if (index < 0)
        deckPart.error = Error::Kind::PartMissing;
    else if (index == m_presentation.index())
        deckPart.error = Error::Kind::RelationshipCycle;
    else
        deckPart.part = readPart(m_zip, index, rootNamespace, root, &deckPart.error);
    if (!deckPart.part)
        reasons.append({ QString::fromStdString(name), deckPart.error });
    return deckPart.part.get();
}

Part *Deck::parsedComments(const std::string &name, QList<SkippedPart> &reasons, bool *modern)
{
    // The older form (p:cmLst of p:cm with a plain p:text) or the newer (its own namespace, each
    // comment's text a DrawingML body). Which one is told by reading the root first.
    const long long index = m_zip.locate(name);
    Error error;
    std::unique_ptr<Part> probe
        = index >= 0 ? readPart(m_zip, index, ns::kPresentation, "cmLst", &error) : nullptr;
    *modern = !probe && error.kind == Error::Kind::UnexpectedPart;
    return *modern ? parsed(name, ns::kModernComments, "cmLst", reasons)
                   : parsed(name, ns::kPresentation, "cmLst", reasons);
}

void Deck::collectShapes(Part *part, StoryKind kind, QList<StoryParagraph> &out, bool placeholders)
{
    const dml::Names &a = part->drawingNames();
    const dml::Names p(part->prefixOf(ns::kPresentation, "p"));
    forEachElement(part->root(), [&](pugi::xml_node n) {
        const char *local = xml::localName(n.name());
        if (!placeholders && p.is(n, "sp") && placeholderOf(p, n))
            return false;
        // A shape's text body (p:txBody) or a table cell's (a:txBody): its paragraphs.
        if (std::strcmp(local, "txBody") == 0) {
            const bool cell = a.is(n.parent(), "tc");
            pugi::xml_node autofit = autofitOf(a, n.child(a.qualified("bodyPr").c_str()));
            // A placeholder without its own takes its layout's or master's.
            const pugi::xml_node ph = placeholderOf(p, n.parent());
            if (!autofit && ph)
                autofit = inheritedAutofit(ph);
            if (!a.is(autofit, "normAutofit"))
                autofit = pugi::xml_node();
            if (autofit && !cell)
                m_fitted.push_back({ part, n, bodyWidth(a, n), intAttribute(autofit, "fontScale", 100000),
                    intAttribute(autofit, "lnSpcReduction", 0) });
            for (pugi::xml_node p = n.first_child(); p; p = p.next_sibling()) {
                if (a.is(p, "p"))
                    out.append({ cell ? StoryKind::Tables : kind,
                        HandleFactory::paragraph(part, p, TextModel::DrawingML), {} });
            }
            return false;
        }
        // What a reader of the other form shows is the same text: listed once.
        if (std::strcmp(local, "Fallback") == 0)
            return false;
        if (std::strcmp(local, "cNvPr") == 0) {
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

pugi::xml_node Deck::inheritedAutofit(pugi::xml_node ph) const
{
    const pugi::xml_attribute index = ph.attribute("idx");
    for (Part *part : m_placeholderParts) {
        const dml::Names &a = part->drawingNames();
        const dml::Names p(part->prefixOf(ns::kPresentation, "p"));
        pugi::xml_node byIndex, byClass;
        forEachElement(part->root(), [&](pugi::xml_node n) {
            if (!p.is(n, "sp"))
                return !byIndex;
            const pugi::xml_node other = placeholderOf(p, n);
            if (other && index && std::strcmp(other.attribute("idx").value(), index.value()) == 0)
                byIndex = n;
            else if (other && !byClass && placeholderClass(other) == placeholderClass(ph))
                byClass = n;
            return false;
        });
        const pugi::xml_node base = byIndex ? byIndex : byClass;
        const pugi::xml_node autofit
            = autofitOf(a, base.child(p.qualified("txBody").c_str()).child(a.qualified("bodyPr").c_str()));
        if (autofit)
            return autofit;
    }
    return pugi::xml_node();
}

std::vector<Part *> Deck::placeholderParts(
    const std::vector<opc::Relationship> &slideRels, QList<SkippedPart> &reasons)
{
    std::vector<Part *> parts;
    const std::string layout = opc::targetOf(slideRels, "slideLayout");
    Part *layoutPart = layout.empty() ? nullptr : parsed(layout, ns::kPresentation, "sldLayout", reasons);
    if (!layoutPart)
        return parts;
    parts.push_back(layoutPart);
    std::vector<opc::Relationship> layoutRels;
    opc::readRelationships(m_zip, layout, &layoutRels);
    const std::string master = opc::targetOf(layoutRels, "slideMaster");
    if (Part *masterPart = master.empty() ? nullptr : parsed(master, ns::kPresentation, "sldMaster", reasons))
        parts.push_back(masterPart);
    return parts;
}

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

void Deck::collectLayouts(
    const std::vector<opc::Relationship> &slideRels, QList<StoryParagraph> &out, QList<SkippedPart> &reasons)
{
    auto once = [this](const Part *part) {
        if (std::find(m_layoutsListed.begin(), m_layoutsListed.end(), part) != m_layoutsListed.end())
            return false;
        m_layoutsListed.push_back(part);
        return true;
    };
    for (const opc::Relationship &r : slideRels) {
        if (r.type != "slideLayout")
            continue;
        Part *layout = parsed(r.target, ns::kPresentation, "sldLayout", reasons);
        if (!layout || !once(layout))
            continue;
        collectShapes(layout, StoryKind::Masters, out, false);
        std::vector<opc::Relationship> layoutRels;
        opc::readRelationships(m_zip, r.target, &layoutRels);
        for (const opc::Relationship &m : layoutRels) {
            if (m.type != "slideMaster")
                continue;
            Part *master = parsed(m.target, ns::kPresentation, "sldMaster", reasons);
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
        const opc::Relationship *r = relationshipOf(rels, prefixedAttribute(id, "id"));
        if (r && r->type == "slide")
            slides.push_back(r->target);
        else
            reasons.append({ QString::fromUtf8(prefixedAttribute(id, "id")), Error::Kind::PartMissing });
    }

    m_fitted.clear();
    m_layoutsListed.clear();
    QList<StoryParagraph> list;
    QList<StoryParagraph> charts;
    QList<StoryParagraph> masters;
    QList<StoryParagraph> notes;
    QList<StoryParagraph> comments;
    for (const std::string &name : slides) {
        Part *slide = parsed(name, ns::kPresentation, "sld", reasons);
        if (!slide)
            continue;
        std::vector<opc::Relationship> slideRels;
        if (!opc::readRelationships(m_zip, name, &slideRels))
            reasons.append({ QString::fromStdString(opc::relationshipsPartName(name)), Error::Kind::BadXml });
        m_placeholderParts = placeholderParts(slideRels, reasons);
        collectShapes(slide, StoryKind::Slides, list);
        m_placeholderParts.clear();
        for (const opc::Relationship &r : slideRels) {
            if (r.type == "notesSlide") {
                if (Part *part = parsed(r.target, ns::kPresentation, "notes", reasons))
                    collectShapes(part, StoryKind::Notes, notes);
            } else if (r.type == "chart") {
                if (Part *part = parsed(r.target, ns::kChart, "chartSpace", reasons))
                    collectChartParagraphs(part, charts);
            } else if (r.type == "comments") {
                bool modern = false;
                if (Part *part = parsedComments(r.target, reasons, &modern))
                    collectComments(part, modern, comments);
            }
        }
        collectLayouts(slideRels, masters, reasons);
    }
    list += charts;
    list += masters;
    list += notes;
    list += comments;

    // The deck's title, subject, keywords and description.
    std::vector<opc::Relationship> packageRels;
    opc::readRelationships(m_zip, std::string(), &packageRels);
    const StoryKindInfo &properties = storyKind(StoryKind::Properties);
    for (const opc::Relationship &r : packageRels) {
        if (r.type == properties.relationshipType) {
            if (Part *part = parsed(r.target, properties.rootNamespace, properties.root, reasons))
                collectPropertyParagraphs(part, list);
        }
    }
    if (skipped) {
        // A part that many slides name (their one layout, say) is named once.
        skipped->clear();
        for (const SkippedPart &reason : qAsConst(reasons)) {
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

void Deck::beforeSave()
{
    for (const FittedBody &fitted : m_fitted) {
        if (!fitted.part->dirty())
            continue;
        const dml::Names &a = fitted.part->drawingNames();
        const Autofit current { fitted.fontScale, fitted.lineSpacingReduction };
        const Autofit fit = fittedAutofit(fitted.sourceWidth, bodyWidth(a, fitted.body), current);
        pugi::xml_node bodyProperties = fitted.body.child(a.qualified("bodyPr").c_str());
        pugi::xml_node autofit = bodyProperties.child(a.qualified("normAutofit").c_str());
        if (!autofit && fit == current)
            continue;
        // A body that shrinks as its placeholder on the layout says gets its own, where the schema
        // has it: after a preset warp, before the 3-D properties.
        if (!autofit) {
            const pugi::xml_node warp = bodyProperties.child(a.qualified("prstTxWarp").c_str());
            autofit = warp ? bodyProperties.insert_child_after(a.qualified("normAutofit").c_str(), warp)
                           : bodyProperties.prepend_child(a.qualified("normAutofit").c_str());
        }
        auto set = [&autofit](const char *name, int value, int absent) {
            pugi::xml_attribute attribute = autofit.attribute(name);
            if (value == absent && !attribute)
                return;
            if (!attribute)
                attribute = autofit.append_attribute(name);
            attribute.set_value(value);
        };
        set("fontScale", fit.fontScale, 100000);
        set("lnSpcReduction", fit.lineSpacingReduction, 0);
    }
}

std::vector<const Part *> Deck::dirtyParts() const
{
    std::vector<const Part *> dirty;
    for (const auto &p : m_parts) {
        if (p->part && p->part->dirty())
            dirty.push_back(p->part.get());
    }
    return dirty;
}

} // namespace docx::pml
