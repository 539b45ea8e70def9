// Word's kinds: the body and what stands beside it in a document's parts.

#include "ooxml/namespaces.h"
#include "ooxml/storykinds.h"

namespace ooxml {

// Builds the table on the first call and hands out the same one afterwards. Rows are filled by
// position, so a value's place decides its meaning; the two heading lines inside the table give
// the order, from the kind to the English name. The Headers row, for instance, pairs the
// relationship "header" with the root "hdr" and the paragraph "p". Body and Tables share the root
// "document" and differ in their container, "body" against "tc".
const StoryKindTable &wordStoryKinds()
{
    using K = StoryKind;
    using M = TextModel;
    using F = FoundBy;
    // Shared by the eight rows from Body to TextBoxes; SmartArt, Charts and Properties name
    // namespaces of their own. The rows read it only while the table is being initialised.
    const char *w = ns::kWordprocessingML;
    static const StoryKindTable kinds = {
        // kind         found by     relationship       root namespace        root          container
        //   paragraph  model     name          Chinese         English
        { K::Body, F::Inside, "", w, "document", "body", "p", M::WordprocessingML, "body", "正文", "body" },
        { K::Tables, F::Inside, "", w, "document", "tc", "p", M::WordprocessingML, "tables", "表格",
            "tables" },
        { K::Headers, F::MainPart, "header", w, "hdr", "", "p", M::WordprocessingML, "headers", "页眉",
            "headers" },
        { K::Footers, F::MainPart, "footer", w, "ftr", "", "p", M::WordprocessingML, "footers", "页脚",
            "footers" },
        { K::Footnotes, F::MainPart, "footnotes", w, "footnotes", "footnote", "p", M::WordprocessingML,
            "footnotes", "脚注", "footnotes" },
        { K::Endnotes, F::MainPart, "endnotes", w, "endnotes", "endnote", "p", M::WordprocessingML,
            "endnotes", "尾注", "endnotes" },
        { K::Comments, F::MainPart, "comments", w, "comments", "comment", "p", M::WordprocessingML,
            "comments", "批注", "comments" },
        { K::TextBoxes, F::Inside, "", w, "", "txbxContent", "p", M::WordprocessingML, "textboxes", "文本框",
            "text boxes" },
        { K::SmartArt, F::MainPart, "diagramData", ns::kDiagram, "dataModel", "t", "p", M::DrawingML,
            "smartart", "SmartArt 图形", "SmartArt" },
        { K::Charts, F::MainPart, "chart", ns::kChart, "chartSpace", "rich", "p", M::DrawingML, "charts",
            "图表", "charts" },
        { K::AltText, F::Inside, "", "", "", "docPr", "descr,title", M::Attribute, "alttext", "替代文字",
            "alternative text" },
        { K::Properties, F::Package, "core-properties", ns::kCoreProperties, "coreProperties", "",
            "title,subject,keywords,description", M::Property, "properties", "文档属性",
            "document properties" },
    };
    // The reference stays valid until the program's static objects are destroyed, so callers may
    // keep it without copying the table.
    return kinds;
}

} // namespace ooxml
