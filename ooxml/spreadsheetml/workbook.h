#pragma once

// A workbook's stories: the cell text first (the shared strings that cells show, each once however
// many cells show it, then each sheet's inline strings), then sheet by sheet the notes and threaded
// comments, the data validation titles and messages, the page headers and footers (the text between
// their &-codes, piece by piece), the drawings' text boxes and shapes with the pictures' alternative
// text, and the charts; then the workbook's properties.
//
// Never listed, since the workbook depends on them as they stand: formulas and the cached values of
// formula cells, numbers, dates, booleans and errors, sheet names and defined names, data
// validation lists, conditional formats, pivot caches; and cells whose text a formula, a validation
// list or a conditional format of the workbook compares (Excel compares text ignoring case), and
// the tables' header cells whose column names cannot follow them safely: those are counted (kept()).
//
// A table's column name must match its header cell. So a header cell is listed where its column can
// be renamed with it: the cell holds a string (no formula, no number) equal to the column's name, no
// defined name names the column, the table feeds no pivot cache, slicer or query, and every
// structured reference of the workbook's
// formulas (cells, defined names, conditional formats, validation, the tables' own) is understood,
// so that beforeSave() renames the column after its translated cell, unique within the table (a
// second "Nom" is "Nom2", and its cell says so), and rewrites the references that name it.
// Internal to ooxml/.

#include "ooxml/errors.h"
#include "ooxml/wordml/document.h"
#include "ooxml/wordml/paragraph.h"
#include "ooxml/wordml/part.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

namespace ooxml {

class Part;
class ZipReader;

namespace sml {

    // The file names of workbooks that the fast job reads: "*.xlsx", "*.xltx".
    QStringList workbookPatterns();
    // Whether path names one of them, by its suffix (any case).
    bool isWorkbookPath(const QString &path);

    // Opens a workbook as Document::open() opens a Word document: the same checks of the file, the
    // same byte-for-byte saving, a Workbook's stories.
    std::unique_ptr<Document> openWorkbook(const QString &path, Error *error);

    // The main part of a workbook (workbook) at index of zip; null with *error set when it cannot
    // be read. A Strict OOXML workbook is refused as StrictOoxml, any other root as NotWorkbook.
    std::unique_ptr<Part> readWorkbook(const ZipReader &zip, long long index, Error *error);

    class Workbook : public PackageStories
    {
    public:
        // zip and workbook must outlive the object.
        Workbook(const ZipReader &zip, Part &workbook);
        ~Workbook() override;

        // Every paragraph of the workbook, each once (see the file's comment). A part that a
        // relationship names but that cannot be read is left out and named in *skipped with the
        // cause; so is a cell that names a shared string the workbook lacks (the cell stays as it
        // is). Parsed parts are kept, so the handles of a second call equal those of the first.
        QList<StoryParagraph> list(QList<SkippedPart> *skipped) override;
        std::vector<const Part *> dirtyParts() const override;
        QList<KeptText> kept() const override { return m_kept; }
        // Renames the columns that follow their header cells and rewrites the references to them (see
        // the file's comment); then turns on text wrapping for each cell whose string was given a line break
        // that it did not have (the bilingual layout's), so that the grid shows both lines: by a copy of the
        // cell's format with wrapping, appended to the styles' cell formats, which the others keep.
        void beforeSave() override;

    private:
        // The format index of a copy of format `index` that wraps text, added once.
        int wrappingFormat(int index);
        void renameColumns();

        // A table as list() found it: its columns and their header cells, and whether each column
        // follows its cell.
        struct TableColumns
        {
            QString name; // displayName
            Part *part = nullptr;
            Part *sheet = nullptr;
            std::vector<pugi::xml_node> columns; // tableColumn
            std::vector<QString> names; // their names as the formulas know them (decoded)
            std::vector<pugi::xml_node> cells; // the header cells (c), null where there is none
            std::vector<bool> following;
        };
        // A formula that names a table's column: its element (f, formula, definedName ...) and the
        // table it stands in (for a reference without a table's name).
        struct FormulaSite
        {
            Part *part = nullptr;
            pugi::xml_node node;
            int table = -1;
        };

        const ZipReader &m_zip;
        Part &m_workbook;
        // As list() found them: the worksheets, the shared strings and whether each held a line
        // break then, the inline strings likewise, the styles.
        std::vector<Part *> m_sheets;
        Part *m_strings = nullptr;
        std::vector<bool> m_brokenBefore;
        std::vector<std::pair<Part *, pugi::xml_node>> m_inlineCells; // c elements
        std::vector<bool> m_inlineBrokenBefore;
        Part *m_styles = nullptr;
        std::vector<std::pair<int, int>> m_wrapping; // format index, its wrapping copy
        std::vector<TableColumns> m_tables;
        std::vector<FormulaSite> m_formulas;
        PartCache m_parts;
        QList<KeptText> m_kept;
    };

} // namespace sml

} // namespace ooxml
