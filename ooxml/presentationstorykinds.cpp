// A presentation's kinds, in the order a deck lists them: the slides (their shapes, tables, charts
// and SmartArt), what layouts and masters show, the speaker notes, the comments, the alternative
// text and the deck's properties. ooxml/presentationml/deck.h finds them slide by slide.

#include "ooxml/namespaces.h"
#include "ooxml/storykinds.h"

namespace ooxml {

const StoryKindTable &presentationStoryKinds()
{
    using K = StoryKind;
    using M = TextModel;
    using F = FoundBy;
    const char *p = ns::kPresentation;
    static const StoryKindTable kinds = {
        // kind         found by     relationship       root namespace        root          container
        //   paragraph  model     name          Chinese         English
        { K::Slides, F::Inside, "", p, "sld", "txBody", "p", M::DrawingML, "slides", "幻灯片", "slides" },
        { K::Tables, F::Inside, "", p, "sld", "tc", "p", M::DrawingML, "tables", "表格", "tables" },
        { K::Charts, F::Slide, "chart", ns::kChart, "chartSpace", "rich", "p", M::DrawingML, "charts", "图表",
            "charts" },
        { K::SmartArt, F::Slide, "diagramData", ns::kDiagram, "dataModel", "t", "p", M::DrawingML, "smartart",
            "SmartArt 图形", "SmartArt" },
        { K::Masters, F::Inside, "", p, "sldLayout", "txBody", "p", M::DrawingML, "masters", "版式和母版",
            "layouts and masters" },
        { K::Notes, F::Slide, "notesSlide", p, "notes", "txBody", "p", M::DrawingML, "notes", "演讲者备注",
            "speaker notes" },
        // The older form (p:text, plain); the newer one holds a DrawingML body in its own namespace.
        { K::Comments, F::Slide, "comments", p, "cmLst", "cm", "text", M::Value, "comments", "批注",
            "comments" },
        { K::AltText, F::Inside, "", "", "", "cNvPr", "descr,title", M::Attribute, "alttext", "替代文字",
            "alternative text" },
        { K::Properties, F::Package, "core-properties", ns::kCoreProperties, "coreProperties", "",
            "title,subject,keywords,description", M::Property, "properties", "文档属性",
            "document properties" },
    };
    return kinds;
}

} // namespace ooxml
