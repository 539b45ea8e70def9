// A workbook's kinds, in the order a workbook lists them: the cell text, the drawings' text boxes
// and alternative text, the validation messages, the sheets' page headers and footers, the notes
// and threaded comments, the charts and the workbook's properties.
// ooxml/spreadsheetml/workbook.h finds them sheet by sheet.

#include "ooxml/namespaces.h"
#include "ooxml/storykinds.h"

namespace ooxml {

const StoryKindTable &workbookStoryKinds()
{
    using K = StoryKind;
    using M = TextModel;
    using F = FoundBy;
    const char *s = ns::kSpreadsheet;
    static const StoryKindTable kinds = {
        // kind         found by     relationship       root namespace        root          container
        //   paragraph  model     name          Chinese         English
        { K::Cells, F::Inside, "", s, "sst", "si", "si,is", M::SpreadsheetML, "cells", "单元格", "cells" },
        { K::TextBoxes, F::Inside, "", ns::kSpreadsheetDrawing, "wsDr", "txBody", "p", M::DrawingML,
            "textboxes", "文本框", "text boxes" },
        { K::AltText, F::Inside, "", "", "", "cNvPr", "descr,title", M::Attribute, "alttext", "替代文字",
            "alternative text" },
        { K::Validation, F::Inside, "", s, "worksheet", "dataValidation",
            "promptTitle,prompt,errorTitle,error", M::Attribute, "validation", "数据验证提示",
            "data validation messages" },
        { K::SheetHeaders, F::Inside, "", s, "worksheet", "headerFooter",
            "oddHeader,oddFooter,evenHeader,evenFooter,firstHeader,firstFooter", M::HeaderFooterPiece,
            "sheetheaders", "工作表页眉页脚", "sheet headers and footers" },
        // The older notes (comments, their text a rich string); threaded comments hold plain text.
        { K::Comments, F::Inside, "comments", s, "comments", "comment", "text", M::SpreadsheetML, "comments",
            "批注", "comments" },
        { K::Charts, F::Inside, "chart", ns::kChart, "chartSpace", "rich", "p", M::DrawingML, "charts",
            "图表", "charts" },
        { K::Properties, F::Package, "core-properties", ns::kCoreProperties, "coreProperties", "",
            "title,subject,keywords,description", M::Property, "properties", "文档属性",
            "document properties" },
    };
    return kinds;
}

} // namespace ooxml
