/*
 * One table says, for each kind of story, how its parts are found, which elements hold its
 * paragraphs, how their text is modelled and what the kind is called. The lookups after it read
 * the same rows: two take the enum value as the row index, one searches the rows by name. Rows
 * must therefore stand in the order of the enum, and a new kind needs its row at the matching
 * place.
 */
#include "ooxml/wordml/storykinds.h"

#include "ooxml/namespaces.h"
#include "ooxml/wordml/names.h"

namespace docx {

const std::vector<StoryKindInfo> &storyKinds()
{
    using K = StoryKind;
    using M = TextModel;
    using F = FoundBy;
    const char *w = wml::kTransitionalNamespace;
    // Built on the first call and never changed, so references into it stay valid while the
    // program runs. The paragraph column can list several names, joined by commas without spaces,
    // as in descr,title. Rows found through the main part or the package also give the
    // relationship that leads there.
    static const std::vector<StoryKindInfo> kinds = {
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
        // A presentation's stories are found by ooxml/presentationml/deck.h, slide by slide.
        { K::Slides, F::Inside, "", ns::kPresentation, "sld", "txBody", "p", M::DrawingML, "slides", "幻灯片",
            "slides" },
        { K::Notes, F::Inside, "", ns::kPresentation, "notes", "txBody", "p", M::DrawingML, "notes",
            "演讲者备注", "speaker notes" },
        { K::Masters, F::Inside, "", ns::kPresentation, "sldLayout", "txBody", "p", M::DrawingML, "masters",
            "版式和母版", "layouts and masters" },
        // A workbook's stories are found by ooxml/spreadsheetml/workbook.h, sheet by sheet.
        { K::Cells, F::Inside, "", ns::kSpreadsheet, "sst", "si", "si,is", M::SpreadsheetML, "cells",
            "单元格", "cells" },
        { K::Validation, F::Inside, "", ns::kSpreadsheet, "worksheet", "dataValidation",
            "promptTitle,prompt,errorTitle,error", M::Attribute, "validation", "数据验证提示",
            "data validation messages" },
        { K::SheetHeaders, F::Inside, "", ns::kSpreadsheet, "worksheet", "headerFooter",
            "oddHeader,oddFooter,evenHeader,evenFooter,firstHeader,firstFooter", M::HeaderFooterPiece,
            "sheetheaders", "工作表页眉页脚", "sheet headers and footers" },
    };
    return kinds;
}

const StoryKindInfo &storyKind(StoryKind kind)
{
    // at() throws std::out_of_range for a value past the last row, where storyKindName() returns a
    // null string instead.
    return storyKinds().at(static_cast<std::size_t>(kind));
}

QString storyKindName(StoryKind kind)
{
    // A negative value becomes a huge index in this cast, so the single comparison below covers
    // both ends.
    const std::size_t i = static_cast<std::size_t>(kind);
    return i < storyKinds().size() ? QLatin1String(storyKinds()[i].name) : QString();
}

// Matches the short name exactly, case included: textboxes finds StoryKind::TextBoxes, while its
// English label, text boxes, finds nothing. kind is written only on a match, so after false the
// caller's value is as it was.
bool storyKindNamed(const QString &name, StoryKind *kind)
{
    for (const StoryKindInfo &row : storyKinds()) {
        if (name == QLatin1String(row.name)) {
            *kind = row.kind;
            return true;
        }
    }
    return false;
}

} // namespace docx
