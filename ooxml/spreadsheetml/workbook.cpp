/*
 * Opens a workbook, lists its texts as paragraphs and brings the markup that depends on them into
 * line before it is saved. list() parses the parts, gathers what formulas, validations and pivot
 * caches rely on, and holds back the cell texts that must stay as they are. It also fills the
 * members that beforeSave() works from: tables, formula nodes, sheets, strings, styles and which
 * texts had a line break. So list() has to run before the paragraphs are changed, and beforeSave()
 * after. beforeSave() first renames table columns after their header cells and then gives cells
 * with a new line break a wrapping format.
 */
#include "ooxml/spreadsheetml/workbook.h"

#include "ooxml/drawingml/textmodel.h"
#include "ooxml/namespaces.h"
#include "ooxml/opc/package.h"
#include "ooxml/opc/relationships.h"
#include "ooxml/spreadsheetml/formulas.h"
#include "ooxml/spreadsheetml/text/headerfooter.h"
#include "ooxml/spreadsheetml/text/richstring.h"
#include "ooxml/wordml/handles.h"
#include "ooxml/wordml/part.h"
#include "ooxml/wordml/stories.h"
#include "ooxml/xml.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cstring>

namespace ooxml::sml {

namespace {

    using xml::forEachElement;

    constexpr const char *kValidationAttributes[] = { "promptTitle", "prompt", "errorTitle", "error" };
    constexpr const char *kAltTextAttributes[] = { "descr", "title" };

    // How a text is compared by the formulas of a workbook: Excel ignores case, and a list's values
    // are matched without the spaces around them.
    QString comparedForm(const QString &text)
    {
        // Both sides of a comparison have to pass through here: " YES " in a cell and "yes" in a
        // formula meet as yes.
        return text.trimmed().toCaseFolded();
    }

    // A table's range on its sheet, and how many of its first rows are headers.
    struct TableRange
    {
        // Columns count from 0, rows from 1, and both ends belong to the range. The defaults put
        // the last before the first, so an unread range contains no cell.
        int firstColumn = 0;
        int lastColumn = -1;
        int firstRow = 0;
        int lastRow = -1;
        int headerRows = 0;
        bool contains(int column, int row) const
        {
            return column >= firstColumn && column <= lastColumn && row >= firstRow && row <= lastRow;
        }
        bool inHeader(int column, int row) const
        {
            return contains(column, row) && row < firstRow + headerRows;
        }
    };

    // Reads the table's ref, such as B2:D9, which gives columns 1 to 3 and rows 2 to 9. A ref that
    // is not two corners makes it return false and leaves *range alone. A missing headerRowCount
    // means one header row, while 0 means the table has none.
    bool tableRangeOf(pugi::xml_node table, TableRange *range)
    {
        const QStringList corners = QString::fromUtf8(table.attribute("ref").value()).split(QLatin1Char(':'));
        int c0 = 0;
        int r0 = 0;
        int c1 = 0;
        int r1 = 0;
        if (corners.size() != 2 || !parseCellReference(corners.at(0), &c0, &r0)
            || !parseCellReference(corners.at(1), &c1, &r1))
            return false;
        *range = { c0, c1, r0, r1, qMax(0, table.attribute("headerRowCount").as_int(1)) };
        return true;
    }

    // A column's name as the table part writes it: a control character as _xHHHH_, and an underscore
    // that would start such a code as _x005F_.
    bool isEscapeAt(const QString &text, int i)
    {
        // The code is seven characters long, as in _x000A_: the size check comes first so that
        // at(i + 6) stays inside the text.
        if (i + 7 > text.size() || text.at(i) != QLatin1Char('_') || text.at(i + 1) != QLatin1Char('x')
            || text.at(i + 6) != QLatin1Char('_'))
            return false;
        bool hex = false;
        text.mid(i + 2, 4).toUShort(&hex, 16);
        return hex;
    }

    // Works character by character: a line feed becomes _x000A_, and a name that literally reads
    // _x000A_ becomes _x005F_x000A_, so that decodedName() gives back the same text. toUpper() is
    // there for the hex digits but raises the x as well, hence the replacement after it.
    QString encodedName(const QString &text)
    {
        QString out;
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c.unicode() < 0x20 || isEscapeAt(text, i))
                out += QStringLiteral("_x%1_")
                           .arg(c.unicode(), 4, 16, QLatin1Char('0'))
                           .toUpper()
                           .replace(QStringLiteral("_X"), QStringLiteral("_x"));
            else
                out += c;
        }
        return out;
    }

    QString decodedName(const QString &name)
    {
        QString out;
        for (int i = 0; i < name.size(); ++i) {
            if (isEscapeAt(name, i)) {
                out += QChar(name.mid(i + 2, 4).toUShort(nullptr, 16));
                // Six here and one from the loop pass over the whole code. What a code decodes to
                // is not looked at again, so _x005F_x000A_ ends as the text _x000A_ and not as a
                // line feed.
                i += 6;
            } else {
                out += name.at(i);
            }
        }
        return out;
    }

} // namespace

QStringList workbookPatterns()
{
    return { QStringLiteral("*.xlsx"), QStringLiteral("*.xltx") };
}

bool isWorkbookPath(const QString &path)
{
    // The suffix is lowered before it is looked up, so Book.XLSX counts too. The lookup uses
    // workbookPatterns(), which keeps the two from disagreeing.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return workbookPatterns().contains(QStringLiteral("*.") + suffix);
}

std::unique_ptr<Document> openWorkbook(const QString &path, Error *error)
{
    // The general Document::open() is given two hooks: how to read the main part, and how to build
    // the Workbook that lists and saves the texts around it.
    PackageFormat format;
    format.readMain = readWorkbook;
    format.stories = [](const ZipReader &zip, Part &main) -> std::unique_ptr<PackageStories> {
        return std::make_unique<Workbook>(zip, main);
    };
    return Document::open(path, format, error);
}

std::unique_ptr<Part> readWorkbook(const ZipReader &zip, long long index, Error *error)
{
    return readMainPart(
        zip, index, ns::kSpreadsheet, ns::kStrictSpreadsheet, "workbook", Error::Kind::NotWorkbook, error);
}

Workbook::Workbook(const ZipReader &zip, Part &workbook)
    : m_zip(zip)
    , m_workbook(workbook)
    , m_parts(zip, workbook)
{
}

Workbook::~Workbook() = default;

// Works in passes, since a formula on the last sheet may compare with a string shown on the first:
// names and pivot caches, then the sheets with their tables, then which columns may follow their
// headers, and only then which cell texts are listed. A part that cannot be read is noted in
// skipped and the rest goes on.
QList<StoryParagraph> Workbook::list(QList<SkippedPart> *skipped)
{
    QList<SkippedPart> reasons;
    // A relationships part that fails to read is noted under its own name. The caller goes on with
    // whatever rels holds.
    auto readRels = [&](const std::string &source, std::vector<opc::Relationship> *rels) {
        if (!opc::readRelationships(m_zip, source, rels))
            reasons.append(
                { QString::fromStdString(opc::relationshipsPartName(source)), Error::Kind::BadXml });
    };
    std::vector<opc::Relationship> rels;
    readRels(m_workbook.name(), &rels);
    m_sheets.clear();
    const dml::Names s(m_workbook.prefixOf(ns::kSpreadsheet, ""));

    // What the formulas compare, in comparedForm(): a cell showing one of these texts stays as it is.
    QSet<QString> compared;
    // Literals are collected from the whole workbook into one set, without regard to which cells a
    // formula points at. One ="Yes" comparison on one sheet therefore keeps each cell text Yes on
    // the others.
    auto addLiterals = [&compared](const QString &formula) {
        for (const QString &literal : formulaTextLiterals(formula))
            compared.insert(comparedForm(literal));
    };
    // The formulas that may name a table's column, and whether each reference they hold is
    // understood: a column follows its header cell only when every one is.
    m_tables.clear();
    m_formulas.clear();
    bool referencesUnderstood = true;
    // A formula without a bracket cannot hold a structured reference and is dropped. So is a
    // missing node, whose child_value() is empty. table is the index in m_tables of the table the
    // formula stands in, or -1, and later resolves references such as [@Column] that name no
    // table.
    auto addSite = [&](Part *part, pugi::xml_node node, int table) {
        if (std::strchr(node.child_value(), '['))
            m_formulas.push_back({ part, node, table });
    };
    const pugi::xml_node definedNames = m_workbook.root().child(s.qualified("definedNames").c_str());
    for (pugi::xml_node n = definedNames.first_child(); n; n = n.next_sibling()) {
        if (s.is(n, "definedName")) {
            addLiterals(QString::fromUtf8(n.child_value()));
            addSite(&m_workbook, n, -1);
        }
    }
    // Slicers and timelines name columns in parts of their own: no column follows its cell then.
    forEachElement(m_workbook.root(), [&](pugi::xml_node n) {
        // Compared by local name, so the elements are found under whatever prefix the workbook
        // gives them.
        const char *local = xml::localName(n.name());
        if (std::strcmp(local, "slicerCache") == 0 || std::strcmp(local, "timelineCacheRef") == 0)
            referencesUnderstood = false;
        return true;
    });
    // Pivot caches name their source's columns: a table they read from keeps its header.
    QSet<QString> pivotSources;
    const pugi::xml_node pivotCaches = m_workbook.root().child(s.qualified("pivotCaches").c_str());
    for (pugi::xml_node n = pivotCaches.first_child(); n; n = n.next_sibling()) {
        const opc::Relationship *r = opc::relationshipOf(rels, xml::prefixedAttribute(n, "id"));
        QList<SkippedPart> ignored; // the cache is not read for its text
        Part *cache
            = r ? m_parts.parsed(r->target, ns::kSpreadsheet, "pivotCacheDefinition", ignored) : nullptr;
        // A cache that cannot be read might draw on a table in the workbook, so no column at all
        // may be renamed.
        if (!cache) {
            referencesUnderstood = false;
            continue;
        }
        forEachElement(cache->root(), [&](pugi::xml_node e) {
            if (std::strcmp(xml::localName(e.name()), "worksheetSource") == 0)
                pivotSources.insert(QString::fromUtf8(e.attribute("name").value()).toCaseFolded());
            return true;
        });
    }
    // Per table of m_tables: each column's header cell as the sheets hold it.
    struct HeaderCell
    {
        // At most one of the two is set. Neither is set when the header cell is missing, holds a
        // formula or is no string, and such a column keeps its name.
        long long string = -1; // a shared string's index
        pugi::xml_node item; // an inline string's is
    };
    // Runs parallel to m_tables, and each inner vector to that table's columns. Pointers to its
    // elements are kept while later sheets add tables: growing the outer vector moves the inner
    // ones, whose elements stay where they are in memory.
    std::vector<std::vector<HeaderCell>> headerCells;

    // The shared strings, and how many cells show each.
    std::vector<pugi::xml_node> items;
    Part *strings = nullptr;
    const std::string stringsName = opc::targetOf(rels, "sharedStrings");
    if (!stringsName.empty())
        strings = m_parts.parsed(stringsName, ns::kSpreadsheet, "sst", reasons);
    if (strings) {
        const dml::Names ss(strings->prefixOf(ns::kSpreadsheet, ""));
        // Only si elements are counted, so the position in items is the index that a cell's v
        // holds.
        for (pugi::xml_node n = strings->root().first_child(); n; n = n.next_sibling()) {
            if (ss.is(n, "si"))
                items.push_back(n);
        }
    }
    // Counts cells whose own value is the string. Cells with a formula are left out, and a string
    // that stays at 0 is not listed.
    std::vector<int> shownBy(items.size(), 0);
    std::vector<int> headerOf(items.size(), 0); // of those cells, table headers

    struct Inline
    {
        Part *sheet;
        pugi::xml_node cell;
        pugi::xml_node item;
        const HeaderCell *header; // when it is a table's header
    };
    std::vector<Inline> inlines;
    // These texts are met in the middle of the sheet walk but belong after the cells' texts, which
    // can be judged only once the walk is over. They wait here and are joined to the list at the
    // end.
    QList<StoryParagraph> comments;
    QList<StoryParagraph> validation;
    QList<StoryParagraph> pageHeaders;
    QList<StoryParagraph> drawings;
    QList<StoryParagraph> charts;

    // Lists the text boxes and alternative texts of one drawing, then the charts it relates to.
    // Worksheets and chart sheets share it. Returning false from the walk keeps it out of an
    // element that has been dealt with.
    auto collectDrawing = [&](const std::string &name) {
        Part *drawing = m_parts.parsed(name, ns::kSpreadsheetDrawing, "wsDr", reasons);
        if (!drawing)
            return;
        const dml::Names &a = drawing->drawingNames();
        forEachElement(drawing->root(), [&](pugi::xml_node n) {
            const char *local = xml::localName(n.name());
            if (std::strcmp(local, "txBody") == 0) {
                for (pugi::xml_node p = n.first_child(); p; p = p.next_sibling()) {
                    if (a.is(p, "p"))
                        drawings.append({ StoryKind::TextBoxes,
                            HandleFactory::paragraph(drawing, p, TextModel::DrawingML), {} });
                }
                return false;
            }
            // What a reader of the other form shows is the same text: listed once.
            if (std::strcmp(local, "Fallback") == 0)
                return false;
            if (std::strcmp(local, "cNvPr") == 0) {
                for (const char *attributeName : kAltTextAttributes) {
                    const pugi::xml_attribute attribute = n.attribute(attributeName);
                    if (attribute && *attribute.value())
                        drawings.append({ StoryKind::AltText,
                            HandleFactory::attributeParagraph(drawing, n, attribute), {} });
                }
                return false;
            }
            return true;
        });
        // Charts are parts of their own that the drawing reaches through its relationships, so
        // they are looked up there and not in its markup.
        std::vector<opc::Relationship> drawingRels;
        readRels(name, &drawingRels);
        for (const opc::Relationship &r : drawingRels) {
            if (r.type != "chart")
                continue;
            if (Part *chart = m_parts.parsed(r.target, ns::kChart, "chartSpace", reasons))
                collectChartParagraphs(chart, charts);
        }
    };

    const pugi::xml_node sheets = m_workbook.root().child(s.qualified("sheets").c_str());
    for (pugi::xml_node sheetEntry = sheets.first_child(); sheetEntry;
         sheetEntry = sheetEntry.next_sibling()) {
        if (!s.is(sheetEntry, "sheet"))
            continue;
        const opc::Relationship *r = opc::relationshipOf(rels, xml::prefixedAttribute(sheetEntry, "id"));
        // A sheet entry without a relationship is reported under its id, and the remaining sheets
        // are still read.
        if (!r) {
            reasons.append(
                { QString::fromUtf8(xml::prefixedAttribute(sheetEntry, "id")), Error::Kind::PartMissing });
            continue;
        }
        std::vector<opc::Relationship> sheetRels;
        // A chart sheet has no cells: only its drawings are read, and it does not enter m_sheets,
        // which beforeSave() walks for cells.
        if (r->type == "chartsheet") {
            if (!m_parts.parsed(r->target, ns::kSpreadsheet, "chartsheet", reasons))
                continue;
            readRels(r->target, &sheetRels);
            for (const opc::Relationship &d : sheetRels) {
                if (d.type == "drawing")
                    collectDrawing(d.target);
            }
            continue;
        }
        if (r->type != "worksheet")
            continue; // a dialog or macro sheet: not read
        Part *sheet = m_parts.parsed(r->target, ns::kSpreadsheet, "worksheet", reasons);
        if (!sheet)
            continue;
        m_sheets.push_back(sheet);
        readRels(r->target, &sheetRels);
        const dml::Names w(sheet->prefixOf(ns::kSpreadsheet, ""));

        // The tables first, so that the cells are walked once.
        std::vector<std::pair<TableRange, int>> tables; // and its index in m_tables
        for (const opc::Relationship &t : sheetRels) {
            if (t.type != "table")
                continue;
            TableRange range;
            // A table left out here is missing from m_tables. A structured reference that names it
            // then counts as not understood, which keeps the columns of the other tables unchanged
            // too.
            Part *table = m_parts.parsed(t.target, ns::kSpreadsheet, "table", reasons);
            if (!table || !tableRangeOf(table->root(), &range))
                continue;
            const dml::Names tn(table->prefixOf(ns::kSpreadsheet, ""));
            TableColumns columns;
            columns.name = QString::fromUtf8(table->root().attribute("displayName").value());
            columns.part = table;
            columns.sheet = sheet;
            // Taken before the push_back() below, so it is the place the table is about to get.
            // The column formulas need it as the table they stand in.
            const int index = static_cast<int>(m_tables.size());
            for (pugi::xml_node c : table->root().child(tn.qualified("tableColumns").c_str()).children()) {
                if (!tn.is(c, "tableColumn"))
                    continue;
                columns.columns.push_back(c);
                // Decoded, so that it can be compared with a cell's text: a name stored as
                // Unit_x000A_price equals a header with a line feed between the two words.
                columns.names.push_back(decodedName(QString::fromUtf8(c.attribute("name").value())));
                for (const char *formula : { "calculatedColumnFormula", "totalsRowFormula" }) {
                    const pugi::xml_node f = c.child(tn.qualified(formula).c_str());
                    addLiterals(QString::fromUtf8(f.child_value()));
                    addSite(table, f, index);
                }
            }
            // cells is filled while the sheet's cells are walked, following once the whole
            // workbook has been read. Both have one entry per column from the start, so that an
            // index fits all the vectors.
            columns.cells.assign(columns.columns.size(), pugi::xml_node());
            columns.following.assign(columns.columns.size(), false);
            m_tables.push_back(columns);
            headerCells.emplace_back(columns.columns.size());
            tables.emplace_back(range, index);
        }
        // The table a cell stands in, and the column whose header it is (-1 when it is none).
        auto tableAt = [&tables](int column, int row, int *header) {
            *header = -1;
            // For a table over B2:D9 with one header row, cell C2 gives the table and header 1,
            // while C5 gives the table and -1. The table matters for body cells too, since their
            // formulas may say [@Column]. Of several header rows only the first is taken to name
            // the columns.
            for (const auto &[range, index] : tables) {
                if (range.contains(column, row)) {
                    if (range.inHeader(column, row) && row == range.firstRow)
                        *header = column - range.firstColumn;
                    return index;
                }
            }
            return -1;
        };

        const QString sheetName = QString::fromStdString(r->target);
        forEachElement(sheet->root(), [&](pugi::xml_node n) {
            const char *local = xml::localName(n.name());
            if (w.is(n, "sheetData")) {
                int rowNumber = 0;
                for (pugi::xml_node row = n.first_child(); row; row = row.next_sibling()) {
                    if (!w.is(row, "row"))
                        continue;
                    // The r attribute is optional: a row without it comes right after the one
                    // before. Cells do the same with their column below, so a cell without r after
                    // B5 is taken as column 2, which is C.
                    rowNumber = row.attribute("r").as_int(rowNumber + 1);
                    int column = -1;
                    for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
                        if (!w.is(c, "c"))
                            continue;
                        int parsedColumn = 0;
                        int parsedRow = 0;
                        column = parseCellReference(
                                     QString::fromUtf8(c.attribute("r").value()), &parsedColumn, &parsedRow)
                            ? parsedColumn
                            : column + 1;
                        int headerColumn = -1;
                        const int table = tableAt(column, rowNumber, &headerColumn);
                        HeaderCell *headerCell = nullptr;
                        // The table's ref may span more columns than it has tableColumn elements.
                        // Without this check the index would run past cells.
                        if (headerColumn >= 0
                            && headerColumn
                                < static_cast<int>(m_tables[static_cast<std::size_t>(table)].cells.size())) {
                            m_tables[static_cast<std::size_t>(table)]
                                .cells[static_cast<std::size_t>(headerColumn)]
                                = c;
                            headerCell = &headerCells[static_cast<std::size_t>(table)]
                                                     [static_cast<std::size_t>(headerColumn)];
                        }
                        const pugi::xml_node formula = c.child(w.qualified("f").c_str());
                        // Comes before the look at the cell's type, so that a string computed by a
                        // formula is neither listed nor counted. A header cell with a formula gets
                        // no HeaderCell data either, and its column does not follow.
                        if (formula) {
                            addLiterals(QString::fromUtf8(formula.child_value()));
                            addSite(sheet, formula, table);
                            continue; // its value is the formula's result
                        }
                        const char *type = c.attribute("t").value();
                        if (std::strcmp(type, "s") == 0) {
                            const char *value = c.child(w.qualified("v").c_str()).child_value();
                            char *end = nullptr;
                            const long long index = std::strtoll(value, &end, 10);
                            // The index must be a whole number within the shared strings: an empty
                            // value, trailing characters, a negative number or one past the end is
                            // reported with the cell's reference, and the cell is passed over.
                            // renameColumns() relies on this check.
                            if (!*value || *end || index < 0
                                || index >= static_cast<long long>(items.size())) {
                                reasons.append({ sheetName,
                                    Error(Error::Kind::StringOutOfRange,
                                        QString::fromUtf8(c.attribute("r").value())) });
                                continue;
                            }
                            // Counted per cell, because the number of kept texts is reported in
                            // cells and not in strings.
                            ++shownBy[static_cast<std::size_t>(index)];
                            if (headerCell)
                                headerCell->string = index;
                        } else if (std::strcmp(type, "inlineStr") == 0) {
                            if (pugi::xml_node is = c.child(w.qualified("is").c_str())) {
                                inlines.push_back({ sheet, c, is, headerCell });
                                if (headerCell)
                                    headerCell->item = is;
                            }
                        }
                    }
                }
                // The cells are done. Walking on into them would meet each f again in the branch
                // for formulas below and record it a second time, without its table.
                return false;
            }
            if (w.is(n, "dataValidation")) {
                for (const char *attributeName : kValidationAttributes) {
                    const pugi::xml_attribute attribute = n.attribute(attributeName);
                    if (attribute && *attribute.value())
                        validation.append({ StoryKind::Validation,
                            HandleFactory::attributeParagraph(sheet, n, attribute), {} });
                }
                // A list's values are what its cells must hold; other formulas compare like any.
                const QString formula1
                    = QString::fromUtf8(n.child(w.qualified("formula1").c_str()).child_value());
                // For the literal list "Yes,No" this adds Yes and No one by one, whereas
                // addLiterals() sees a single literal, the whole list.
                for (const QString &value : validationListValues(formula1))
                    compared.insert(comparedForm(value));
                addLiterals(formula1);
                addLiterals(QString::fromUtf8(n.child(w.qualified("formula2").c_str()).child_value()));
                addSite(sheet, n.child(w.qualified("formula1").c_str()), -1);
                addSite(sheet, n.child(w.qualified("formula2").c_str()), -1);
                return false;
            }
            if (w.is(n, "headerFooter")) {
                for (pugi::xml_node part = n.first_child(); part; part = part.next_sibling()) {
                    if (part.type() != pugi::node_element)
                        continue;
                    // One paragraph per piece, found again by its index when it is written. That
                    // works because withHeaderFooterPiece() leaves a piece alone when given an
                    // empty text, so the later indexes do not shift.
                    const int count = headerFooterPieces(plain::elementText(part)).size();
                    for (int i = 0; i < count; ++i)
                        pageHeaders.append({ StoryKind::SheetHeaders,
                            HandleFactory::headerFooterPiece(sheet, part, i), {} });
                }
                return false;
            }
            if (w.is(n, "cfRule")) {
                // The text that a conditional format looks for is kept like a formula's literal.
                // The walk goes on into the rule, since its formula elements hold literals and
                // references of their own.
                if (const char *text = n.attribute("text").value(); *text)
                    compared.insert(comparedForm(QString::fromUtf8(text)));
                return true;
            }
            // Conditional formats' formulas, and those of the newer data validations (xm:f).
            if (std::strcmp(local, "formula") == 0 || std::strcmp(local, "f") == 0) {
                addLiterals(QString::fromUtf8(n.child_value()));
                addSite(sheet, n, -1);
                return false;
            }
            return true;
        });

        for (const opc::Relationship &d : sheetRels) {
            if (d.type == "comments") {
                Part *part = m_parts.parsed(d.target, ns::kSpreadsheet, "comments", reasons);
                if (!part)
                    continue;
                const dml::Names c(part->prefixOf(ns::kSpreadsheet, ""));
                forEachElement(part->root(), [&](pugi::xml_node n) {
                    if (c.is(n, "text")) {
                        // The whole text element is one paragraph, with its runs read by the
                        // string model that cells use. A threaded comment's text below has no runs
                        // and is taken as a plain value.
                        comments.append({ StoryKind::Comments,
                            HandleFactory::paragraph(part, n, TextModel::SpreadsheetML), {} });
                        return false;
                    }
                    return true;
                });
            } else if (d.type == "threadedComment") {
                Part *part = m_parts.parsed(d.target, ns::kThreadedComments, "ThreadedComments", reasons);
                if (!part)
                    continue;
                forEachElement(part->root(), [&](pugi::xml_node n) {
                    if (std::strcmp(xml::localName(n.name()), "text") == 0) {
                        comments.append(
                            { StoryKind::Comments, HandleFactory::paragraph(part, n, TextModel::Value), {} });
                        return false;
                    }
                    return true;
                });
            } else if (d.type == "drawing") {
                collectDrawing(d.target);
            }
        }
    }

    // Which columns follow their header cells: every reference understood and naming a known table,
    // the table no pivot cache's source nor a query's, the cell a string that the column is named.
    // A defined name keeps the columns it names: LibreOffice reads no line break in a defined name's
    // reference, which the bilingual layout's header would bring.
    QSet<QString> namedByNames; // table and column, case folded
    auto columnKey = [](const QString &table, const QString &column) {
        // The control character between the two parts keeps different pairs apart: table ab with
        // column c and table a with column bc would otherwise give the same key. Folding the whole
        // key makes the lookup ignore case.
        return QString(table + QChar(0x1F) + column).toCaseFolded();
    };
    // One formula that cannot be parsed is enough to stop renaming everywhere: it might name any
    // column, and a reference left with the old name would break.
    for (const FormulaSite &site : m_formulas) {
        QList<ColumnReference> references;
        if (!columnReferences(QString::fromUtf8(site.node.child_value()), &references)) {
            referencesUnderstood = false;
            break;
        }
        for (const ColumnReference &reference : references) {
            // A reference without a table means the table its formula stands in. Outside a table
            // the name stays empty, matches no ordinary table name and so counts as not
            // understood.
            const QString name = reference.table.isEmpty() && site.table >= 0
                ? m_tables[static_cast<std::size_t>(site.table)].name
                : reference.table;
            if (site.part == &m_workbook)
                namedByNames.insert(columnKey(name, reference.column));
            referencesUnderstood = referencesUnderstood
                && std::any_of(m_tables.begin(), m_tables.end(), [&name](const TableColumns &t) {
                       return t.name.compare(name, Qt::CaseInsensitive) == 0;
                   });
        }
    }
    // A shared string that heads a kept column must not change in any cell, so the flag belongs to
    // the string. An inline string belongs to a single cell, and its HeaderCell address in
    // keptHeaders is enough.
    std::vector<bool> stringFollows(items.size(), true); // false once a header of a kept column
    std::vector<const HeaderCell *> keptHeaders;
    for (std::size_t t = 0; t < m_tables.size(); ++t) {
        TableColumns &table = m_tables[t];
        const dml::Names tn(table.part->prefixOf(ns::kSpreadsheet, ""));
        // A table without a tableType is an ordinary worksheet table. Other types, such as a
        // query's, get their columns from elsewhere and keep their names.
        const bool safe = referencesUnderstood && !pivotSources.contains(table.name.toCaseFolded())
            && QByteArray(table.part->root().attribute("tableType").as_string("worksheet")) == "worksheet";
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            const HeaderCell &cell = headerCells[t][i];
            QString text;
            if (cell.string >= 0)
                text = stringText(dml::Names(strings->prefixOf(ns::kSpreadsheet, "")),
                    items[static_cast<std::size_t>(cell.string)]);
            else if (cell.item)
                text = stringText(dml::Names(table.sheet->prefixOf(ns::kSpreadsheet, "")), cell.item);
            // The header has to match the column's name exactly, or the link between the two is
            // already broken and is left so. A header that a formula compares with stays as it is,
            // and a column that a defined name refers to keeps its name; both then count as kept.
            table.following[i] = safe && (cell.string >= 0 || cell.item) && table.names[i] == text
                && !compared.contains(comparedForm(text))
                && !namedByNames.contains(columnKey(table.name, text));
            if (table.following[i])
                continue;
            if (cell.string >= 0)
                stringFollows[static_cast<std::size_t>(cell.string)] = false;
            else if (cell.item)
                keptHeaders.push_back(&cell);
        }
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The string is one text for all its cells and cannot change for some only. If five cells
        // show it and one of them is a kept header, all five count as kept.
        if (!stringFollows[i])
            headerOf[i] = shownBy[i];
    }

    // The cell text, less what the workbook depends on.
    KeptText byFormulas { KeptText::Reason::FormulaCompared, 0 };
    // byFormulas and byTables count cells, not strings, and become m_kept when they are above
    // zero.
    KeptText byTables { KeptText::Reason::TableHeader, 0 };
    // Only texts with a letter count: the others are not sent whatever happens.
    auto keep = [&](const QString &text, int cells, int headerCells) {
        // A text such as 12.50 is listed but left out of the counts, even where a formula compares
        // it.
        if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }))
            return false;
        // Asked before the header check, so a header that a formula also compares counts once,
        // under the formulas.
        if (compared.contains(comparedForm(text))) {
            byFormulas.count += cells;
            return true;
        }
        if (headerCells > 0) {
            byTables.count += cells;
            return true;
        }
        return false;
    };
    QList<StoryParagraph> list;
    m_strings = strings;
    // Remembers which strings had a line break before anything was changed. beforeSave() wraps
    // only cells whose break is new and so leaves the author's own formats alone.
    m_brokenBefore.assign(items.size(), false);
    m_inlineCells.clear();
    m_inlineBrokenBefore.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (shownBy[i] == 0)
            continue; // no cell shows it
        const Paragraph paragraph = HandleFactory::paragraph(strings, items[i], TextModel::SpreadsheetML);
        // Set before the string may be held back, since the vector has to match the si elements
        // one by one.
        m_brokenBefore[i] = paragraph.text().contains(QLatin1Char('\n'));
        if (!keep(paragraph.text(), shownBy[i], headerOf[i]))
            list.append({ StoryKind::Cells, paragraph, {} });
    }
    for (const Inline &cell : inlines) {
        const Paragraph paragraph = HandleFactory::paragraph(cell.sheet, cell.item, TextModel::SpreadsheetML);
        // Kept cells are recorded as well, and the two vectors grow together: beforeSave() reads
        // them by the same index.
        m_inlineCells.emplace_back(cell.sheet, cell.cell);
        m_inlineBrokenBefore.push_back(paragraph.text().contains(QLatin1Char('\n')));
        // header is null for a cell that heads no table column. keptHeaders holds only addresses
        // of real entries, so null is not found in it.
        const bool keptHeader
            = std::find(keptHeaders.begin(), keptHeaders.end(), cell.header) != keptHeaders.end();
        if (!keep(paragraph.text(), 1, keptHeader ? 1 : 0))
            list.append({ StoryKind::Cells, paragraph, {} });
    }
    list += comments;
    list += validation;
    list += pageHeaders;
    list += drawings;
    list += charts;

    // The workbook's title, subject, keywords and description.
    std::vector<opc::Relationship> packageRels;
    // The empty source name stands for the package itself. A failure to read these relationships
    // is not reported; the properties are then just not listed.
    opc::readRelationships(m_zip, std::string(), &packageRels);
    const StoryKindInfo &properties = storyKind(StoryKind::Properties);
    for (const opc::Relationship &r : packageRels) {
        if (r.type == properties.relationshipType) {
            if (Part *part = m_parts.parsed(r.target, properties.rootNamespace, properties.root, reasons))
                collectPropertyParagraphs(part, list);
        }
    }
    const std::string stylesName = opc::targetOf(rels, "styles");
    // The styles hold no listed text but are parsed now for beforeSave(). Without them m_styles is
    // null and no cell is given a wrapping format.
    m_styles
        = stylesName.empty() ? nullptr : m_parts.parsed(stylesName, ns::kSpreadsheet, "styleSheet", reasons);
    // The remembered format indexes belong to the styles of an earlier call.
    m_wrapping.clear();
    m_kept.clear();
    for (const KeptText &kept : { byFormulas, byTables }) {
        if (kept.count > 0)
            m_kept.append(kept);
    }
    // The caller may pass null. Otherwise its list is replaced, not added to.
    if (skipped)
        *skipped = reasons;
    return list;
}

// Gives the index of a cell format like the given one but with wrapped text, adding it to cellXfs
// where needed. m_styles must not be null. Each index is worked out once and remembered, so a
// thousand cells of format 3 share a single copy.
int Workbook::wrappingFormat(int index)
{
    for (const auto &known : m_wrapping) {
        if (known.first == index)
            return known.second;
    }
    const dml::Names s(m_styles->prefixOf(ns::kSpreadsheet, ""));
    pugi::xml_node formats = m_styles->root().child(s.qualified("cellXfs").c_str());
    std::vector<pugi::xml_node> xfs;
    for (pugi::xml_node xf = formats.first_child(); xf; xf = xf.next_sibling()) {
        if (s.is(xf, "xf"))
            xfs.push_back(xf);
    }
    // The same index comes back when the format wraps already or the index is out of range. The
    // caller takes that as nothing to change.
    int copy = index;
    if (index >= 0 && index < static_cast<int>(xfs.size())) {
        const pugi::xml_node xf = xfs[static_cast<std::size_t>(index)];
        const pugi::xml_node alignment = xf.child(s.qualified("alignment").c_str());
        if (!alignment.attribute("wrapText").as_bool()) {
            // Appended after the last format, because cells refer to formats by position and an
            // insertion further up would shift them. With ten formats, 0 to 9, the copy of format
            // 3 becomes 10 and count 11.
            pugi::xml_node added = formats.insert_copy_after(xf, xfs.back());
            pugi::xml_node align = added.child(s.qualified("alignment").c_str());
            // The schema wants alignment before the other children of xf, so a new one goes first.
            if (!align)
                align = added.prepend_child(s.qualified("alignment").c_str());
            (align.attribute("wrapText") ? align.attribute("wrapText") : align.append_attribute("wrapText"))
                .set_value("1");
            (added.attribute("applyAlignment") ? added.attribute("applyAlignment")
                                               : added.append_attribute("applyAlignment"))
                .set_value("1");
            // xfs was read before the copy was added, so its size is the copy's index.
            copy = static_cast<int>(xfs.size());
            if (pugi::xml_attribute count = formats.attribute("count"))
                count.set_value(copy + 1);
            m_styles->setDirty();
        }
    }
    m_wrapping.emplace_back(index, copy);
    return copy;
}

// Gives each following column the text its header cell has now, and rewrites the structured
// references to match. It works on what list() found, in three steps: names and cells table by
// table, then the formulas, then the remembered names.
void Workbook::renameColumns()
{
    // New names, table by table: the kept columns' first, then each following column's cell text,
    // numbered where it repeats a name of the table (Excel compares them ignoring case).
    std::vector<std::vector<QString>> renamed(m_tables.size());
    for (std::size_t t = 0; t < m_tables.size(); ++t) {
        const TableColumns &table = m_tables[t];
        QSet<QString> taken;
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            // A kept column cannot give way, so its name is reserved before any following column
            // picks one, even if it stands further right.
            if (!table.following[i])
                taken.insert(table.names[i].toCaseFolded());
        }
        renamed[t].resize(table.columns.size());
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            if (!table.following[i])
                continue;
            const pugi::xml_node cell = table.cells[i];
            const dml::Names w(table.sheet->prefixOf(ns::kSpreadsheet, ""));
            // Which kind of string the cell holds is read from the cell again. A shared one is
            // looked up by counting si elements up to its index, an inline one is the cell's own
            // is element.
            const bool shared = std::strcmp(cell.attribute("t").value(), "s") == 0;
            pugi::xml_node item = cell.child(w.qualified("is").c_str());
            std::size_t index = 0;
            if (shared) {
                // The list found the index in range.
                index = std::strtoull(cell.child(w.qualified("v").c_str()).child_value(), nullptr, 10);
                item = pugi::xml_node();
                std::size_t at = 0;
                for (pugi::xml_node n = m_strings->root().first_child(); n; n = n.next_sibling()) {
                    if (dml::Names(m_strings->prefixOf(ns::kSpreadsheet, "")).is(n, "si") && at++ == index) {
                        item = n;
                        break;
                    }
                }
            }
            // Prefixes differ from part to part: the item's elements are matched with those of the
            // part that holds it, the cell's with the sheet's.
            const dml::Names itemNames((shared ? m_strings : table.sheet)->prefixOf(ns::kSpreadsheet, ""));
            const QString text = stringText(itemNames, item);
            QString name = text;
            // If two headers of a table now both read Total, the second column becomes Total2, or
            // Total3 when total2 is taken as well.
            for (int n = 2; taken.contains(name.toCaseFolded()); ++n)
                name = text + QString::number(n);
            taken.insert(name.toCaseFolded());
            renamed[t][i] = name;
            if (name != text) {
                // The cell says what its column is named: a string of its own.
                if (shared) {
                    // The shared string may be shown by other cells, so it is not edited. A new
                    // plain string goes at the end, where it shifts no existing index, and only
                    // this cell is pointed to it.
                    pugi::xml_node own = m_strings->root().append_child(itemNames.qualified("si").c_str());
                    setStringText(itemNames, own, name);
                    std::size_t count = 0;
                    for (pugi::xml_node n = m_strings->root().first_child(); n; n = n.next_sibling())
                        count += itemNames.is(n, "si") ? 1 : 0;
                    if (pugi::xml_attribute unique = m_strings->root().attribute("uniqueCount"))
                        unique.set_value(static_cast<unsigned long long>(count));
                    // The count was taken after the append, so the new string's index is one less.
                    cell.child(w.qualified("v").c_str())
                        .text()
                        .set(static_cast<unsigned long long>(count - 1));
                    // Keeps m_brokenBefore in step with the si elements. With false, a line break
                    // in the new string counts as new, and beforeSave() wraps this cell too.
                    m_brokenBefore.push_back(false);
                    m_strings->setDirty();
                } else {
                    setStringText(itemNames, item, name);
                }
                table.sheet->setDirty();
            }
            const QByteArray written = encodedName(name).toUtf8();
            // Compared in the encoded form, so that a part whose names stay the same is not marked
            // as changed.
            if (std::strcmp(table.columns[i].attribute("name").value(), written.constData()) != 0) {
                table.columns[i].attribute("name").set_value(written.constData());
                table.part->setDirty();
            }
        }
    }
    // The references that name a renamed column.
    auto newName = [&](const QString &tableName, const QString &column) {
        // Looks the column up by its old name, which is what the formulas still say. For a kept or
        // unknown column the result is empty, and withColumnsRenamed() then leaves the reference
        // as it stands.
        for (std::size_t t = 0; t < m_tables.size(); ++t) {
            if (m_tables[t].name.compare(tableName, Qt::CaseInsensitive) != 0)
                continue;
            for (std::size_t i = 0; i < m_tables[t].columns.size(); ++i) {
                if (m_tables[t].following[i]
                    && m_tables[t].names[i].compare(column, Qt::CaseInsensitive) == 0)
                    return renamed[t][i];
            }
        }
        return QString();
    };
    for (const FormulaSite &site : m_formulas) {
        const QString formula = QString::fromUtf8(site.node.child_value());
        QList<ColumnReference> references;
        if (!columnReferences(formula, &references) || references.isEmpty())
            continue;
        const QString rewritten = withColumnsRenamed(formula, references, [&](const ColumnReference &r) {
            // An unnamed table is resolved as in list(), by the table the formula stands in. Both
            // have to agree, or a column would be judged by one table and renamed by another.
            return newName(r.table.isEmpty() && site.table >= 0
                    ? m_tables[static_cast<std::size_t>(site.table)].name
                    : r.table,
                r.column);
        });
        if (rewritten != formula) {
            site.node.text().set(rewritten.toUtf8().constData());
            site.part->setDirty();
        }
    }
    // What the references say now, should the workbook be written again.
    for (std::size_t t = 0; t < m_tables.size(); ++t) {
        // Has to wait until the formulas are done, since newName() searches these names. After
        // Price became Cost the formulas say Cost, and a second save would not find the column
        // under Price.
        for (std::size_t i = 0; i < m_tables[t].columns.size(); ++i) {
            if (m_tables[t].following[i])
                m_tables[t].names[i] = renamed[t][i];
        }
    }
}

void Workbook::beforeSave()
{
    // Comes first, because it may add shared strings with line breaks and point cells to them,
    // which the wrapping below has to see. It is needed without styles too, hence before the
    // check.
    renameColumns();
    if (!m_styles)
        return;
    auto wrap = [this](Part *sheet, pugi::xml_node cell) {
        // A cell without an s attribute uses format 0. If that has to wrap, the attribute is
        // added.
        const int format = cell.attribute("s").as_int(0);
        const int wrapping = wrappingFormat(format);
        if (wrapping == format)
            return;
        (cell.attribute("s") ? cell.attribute("s") : cell.append_attribute("s")).set_value(wrapping);
        sheet->setDirty();
    };
    // The shared strings given a line break, and the cells that show them.
    std::vector<bool> broken(m_brokenBefore.size(), false);
    bool any = false;
    // Strings that were not touched cannot have gained a line break, so the search and the walk
    // over all cells are spared.
    if (m_strings && m_strings->dirty()) {
        const dml::Names ss(m_strings->prefixOf(ns::kSpreadsheet, ""));
        std::size_t i = 0;
        // i counts si elements only and stays below the size of broken, which matches
        // m_brokenBefore after renameColumns() has extended it.
        for (pugi::xml_node n = m_strings->root().first_child(); n && i < broken.size();
             n = n.next_sibling()) {
            if (!ss.is(n, "si"))
                continue;
            broken[i] = !m_brokenBefore[i]
                && HandleFactory::paragraph(m_strings, n, TextModel::SpreadsheetML)
                       .text()
                       .contains(QLatin1Char('\n'));
            any = any || broken[i];
            ++i;
        }
    }
    if (any) {
        // A shared string does not know its cells, so the cells of the worksheets are searched for
        // the indexes marked in broken. Formula cells are passed over, as in list().
        for (Part *sheet : m_sheets) {
            const dml::Names w(sheet->prefixOf(ns::kSpreadsheet, ""));
            const pugi::xml_node data = sheet->root().child(w.qualified("sheetData").c_str());
            for (pugi::xml_node row = data.first_child(); row; row = row.next_sibling()) {
                for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
                    if (!w.is(c, "c") || std::strcmp(c.attribute("t").value(), "s") != 0
                        || c.child(w.qualified("f").c_str()))
                        continue;
                    const long long index
                        = std::strtoll(c.child(w.qualified("v").c_str()).child_value(), nullptr, 10);
                    // list() reported cells with an index out of range but left them in the sheet,
                    // so the range is checked again here.
                    if (index >= 0 && index < static_cast<long long>(broken.size())
                        && broken[static_cast<std::size_t>(index)])
                        wrap(sheet, c);
                }
            }
        }
    }
    // An inline string sits in its own cell, which list() remembered, so no search is needed. Its
    // text is read afresh and compared with how it was before: only a break that is new leads to a
    // wrapping format.
    for (std::size_t i = 0; i < m_inlineCells.size(); ++i) {
        const auto &[sheet, cell] = m_inlineCells[i];
        const dml::Names w(sheet->prefixOf(ns::kSpreadsheet, ""));
        if (!m_inlineBrokenBefore[i]
            && HandleFactory::paragraph(
                sheet, cell.child(w.qualified("is").c_str()), TextModel::SpreadsheetML)
                   .text()
                   .contains(QLatin1Char('\n')))
            wrap(sheet, cell);
    }
}

std::vector<const Part *> Workbook::dirtyParts() const
{
    return m_parts.dirtyParts();
}

} // namespace ooxml::sml
