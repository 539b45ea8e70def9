/*
 * Builds small xlsx packages in memory as a list of named zip entries and hands the list to
 * writeZip(). The cell and row helpers return XML fragments, and workbookEntries() wraps such
 * fragments in complete parts while it gathers the content types and relationships that tie the
 * parts together. Text is pasted in unescaped throughout, so callers pass ready XML.
 * writeWorkbook() writes the list as it stands; writeLongWorkbook() writes the same list but lets
 * a libzip callback produce the first sheet's bytes, with extra rows made on demand.
 */
#include "support/workbookfixture.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <zip.h>

namespace fixture {

namespace {

    const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray kRelationshipNamespace
        = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // A relationship type is this prefix and a short word, as in kType + "drawing". It is built
    // from the constant above, so it has to stay below it: constants of one file are initialised
    // in the order of their definition.
    const QByteArray kType = kRelationshipNamespace + "/";

    // Each row is an id, a type and a target, in that order. Targets are relative to the folder of
    // the part that owns the relationships, hence "../drawings/..." for a sheet but
    // "worksheets/..." for the workbook.
    QByteArray relationships(const QList<QList<QByteArray>> &rows)
    {
        return fixture::relationshipsXml(rows);
    }

    // The part name starts with a slash here, while the same part's zip entry name has none. Parts
    // without an override fall back to the plain application/xml default, which doesn't tell a
    // reader what they hold.
    QByteArray override(const QByteArray &part, const QByteArray &type)
    {
        return "<Override PartName=\"" + part + "\" ContentType=\"application/vnd.openxmlformats-" + type
            + "\"/>";
    }

} // namespace

// The index counts from 0 in WorkbookSpec::strings and isn't checked against its size:
// stringCell("B2", 0) shows the first string.
QByteArray stringCell(const QByteArray &reference, int index)
{
    return "<c r=\"" + reference + "\" t=\"s\"><v>" + QByteArray::number(index) + "</v></c>";
}

// The text stays in the cell itself and needs no entry in the shared strings. An ampersand or a
// less-than sign has to arrive escaped.
QByteArray inlineCell(const QByteArray &reference, const QByteArray &text)
{
    return "<c r=\"" + reference + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// With no type attribute the cell is numeric by default. The value is taken as bytes, so a test
// decides its exact spelling: "1.50" is not shortened to 1.5.
QByteArray numberCell(const QByteArray &reference, const QByteArray &value)
{
    return "<c r=\"" + reference + "\"><v>" + value + "</v></c>";
}

// An empty type leaves the attribute out, which makes the cached result a number; the default
// "str" makes it a string.
QByteArray formulaCell(
    const QByteArray &reference, const QByteArray &formula, const QByteArray &cached, const QByteArray &type)
{
    return "<c r=\"" + reference + "\"" + (type.isEmpty() ? QByteArray() : " t=\"" + type + "\"") + "><f>"
        + formula + "</f><v>" + cached + "</v></c>";
}

// Row numbers count from 1. The number has to agree with the references inside the cells, as
// nothing here compares them.
QByteArray row(int number, const QByteArray &cells)
{
    return "<row r=\"" + QByteArray::number(number) + "\">" + cells + "</row>";
}

QList<Entry> workbookEntries(const WorkbookSpec &spec)
{
    // This element stays open while the loop adds an override for each sheet, drawing, comments
    // part and table; it is closed when the entry is made near the end.
    QByteArray types = kDeclaration
        + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" "
          "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        + override("/xl/workbook.xml", "officedocument.spreadsheetml.sheet.main+xml")
        + override("/xl/sharedStrings.xml", "officedocument.spreadsheetml.sharedStrings+xml")
        + override("/xl/styles.xml", "officedocument.spreadsheetml.styles+xml")
        + override("/docProps/core.xml", "package.core-properties+xml");
    QList<Entry> entries;
    QByteArray sheets;
    QList<QList<QByteArray>> workbookRels;
    for (int i = 0; i < spec.sheets.size(); ++i) {
        const SheetSpec &sheet = spec.sheets.at(i);
        // One number ties a sheet's names together: for i = 0 it gives sheet1.xml, the name
        // Sheet1, sheetId 1 and rId1. The rId in the workbook and the one in its relationships
        // must be equal, or the sheet can't be found.
        const QByteArray n = QByteArray::number(i + 1);
        const QByteArray name = "sheet" + n + ".xml";
        types += override("/xl/worksheets/" + name, "officedocument.spreadsheetml.worksheet+xml");
        sheets += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        workbookRels.append({ "rId" + n, kType + "worksheet", "worksheets/" + name });
        // Relationship ids are local to one sheet's own file, so every sheet can reuse rIdD, rIdC
        // and rIdT.
        QList<QList<QByteArray>> sheetRels;
        QByteArray tail;
        if (!sheet.drawing.isEmpty()) {
            types += override("/xl/drawings/drawing" + n + ".xml", "officedocument.drawing+xml");
            sheetRels.append({ "rIdD", kType + "drawing", "../drawings/drawing" + n + ".xml" });
            tail += "<drawing r:id=\"rIdD\"/>";
            entries.append({ "xl/drawings/drawing" + n + ".xml",
                kDeclaration
                    + "<xdr:wsDr "
                      "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
                    + sheet.drawing + "</xdr:wsDr>" });
        }
        // Nothing goes into the tail here: the sheet's XML doesn't mention its comments, which are
        // reached through the relationship alone. There is one author, so a comment's authorId has
        // to be 0.
        if (!sheet.comments.isEmpty()) {
            types += override("/xl/comments" + n + ".xml", "officedocument.spreadsheetml.comments+xml");
            sheetRels.append({ "rIdC", kType + "comments", "../comments" + n + ".xml" });
            entries.append({ "xl/comments" + n + ".xml",
                kDeclaration + "<comments xmlns=\"" + kMain
                    + "\"><authors><author>A</author></authors><commentList>" + sheet.comments
                    + "</commentList></comments>" });
        }
        if (!sheet.table.isEmpty()) {
            types += override("/xl/tables/table" + n + ".xml", "officedocument.spreadsheetml.table+xml");
            sheetRels.append({ "rIdT", kType + "table", "../tables/table" + n + ".xml" });
            // The schema puts tableParts after drawing, so this block has to follow the drawing
            // block.
            tail += "<tableParts count=\"1\"><tablePart r:id=\"rIdT\"/></tableParts>";
            entries.append({ "xl/tables/table" + n + ".xml", kDeclaration + sheet.table });
        }
        // The schema fixes the order of what follows the rows: elements such as dataValidations
        // and headerFooter come before drawing and tableParts, so sheet.after precedes the tail.
        // writeLongWorkbook() finds its place by the closing sheetData tag written here.
        entries.append({ "xl/worksheets/" + name,
            kDeclaration + "<worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" + kRelationshipNamespace
                + "\"><sheetData>" + sheet.rows + "</sheetData>" + sheet.after + tail + "</worksheet>" });
        if (!sheetRels.isEmpty())
            entries.append({ "xl/worksheets/_rels/" + name + ".rels", relationships(sheetRels) });
    }
    // Ids ending in a letter can't collide with the numbered ids of the sheets.
    workbookRels.append({ "rIdS", kType + "sharedStrings", "sharedStrings.xml" });
    workbookRels.append({ "rIdY", kType + "styles", "styles.xml" });
    QByteArray strings = kDeclaration + "<sst xmlns=\"" + kMain + "\" count=\""
        + QByteArray::number(spec.strings.size()) + "\" uniqueCount=\""
        + QByteArray::number(spec.strings.size()) + "\">";
    for (const QByteArray &item : spec.strings)
        strings += "<si>" + item + "</si>";
    strings += "</sst>";

    // The prepends run backwards: the last one ends up first. The list thus becomes content types,
    // package relationships, workbook relationships, workbook, then the sheets with their parts.
    entries.prepend({ "xl/workbook.xml",
        kDeclaration + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRelationshipNamespace + "\"><sheets>"
            + sheets + "</sheets>"
            + (spec.definedNames.isEmpty() ? QByteArray()
                                           : "<definedNames>" + spec.definedNames + "</definedNames>")
            + "</workbook>" });
    entries.prepend({ "xl/_rels/workbook.xml.rels", relationships(workbookRels) });
    entries.prepend({ "_rels/.rels",
        relationships({ { "rId1", kType + "officeDocument", "xl/workbook.xml" },
            { "rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                "docProps/core.xml" } }) });
    entries.prepend({ "[Content_Types].xml", types + "</Types>" });
    entries.append({ "xl/sharedStrings.xml", strings });
    // The one cell format has index 0, which is what cells without a style attribute use, as those
    // of the helpers above.
    entries.append({ "xl/styles.xml",
        kDeclaration + "<styleSheet xmlns=\"" + kMain
            + "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
              "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
              "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
              "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
              "borderId=\"0\"/></cellStyleXfs>"
              "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
              "xfId=\"0\"/></cellXfs>"
              "</styleSheet>" });
    entries.append({ "docProps/core.xml",
        kDeclaration
            + "<cp:coreProperties "
              "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
              "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Book</dc:title></"
              "cp:coreProperties>" });
    return entries;
}

QString writeWorkbook(const QString &path, const WorkbookSpec &spec)
{
    return writeZip(path, workbookEntries(spec)) ? path : QString();
}

namespace {

    // The bytes of a sheet made as they are read: its head, the rows one by one, its tail.
    struct RowStream
    {
        // The sheet's XML up to, but without, the closing sheetData tag, so rows already in the
        // spec come before the streamed ones.
        QByteArray head;
        QByteArray tail;
        int rowCount = 0;
        std::function<QByteArray(int)> row;
        int next = 0; // 0: the head; 1 ... rowCount: that row; rowCount + 1: the tail
        // Bytes made but not yet handed out, since a piece seldom ends where a read does.
        QByteArray pending;
        zip_error_t error;
    };

    // The source callback of libzip. With rowCount = 2, next goes 0 (head), 1, 2 (rows), 3 (tail)
    // and rests at 4, when nothing is left to make.
    zip_int64_t streamRows(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto *stream = static_cast<RowStream *>(state);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            // Going back to the head lets the source deliver the whole sheet again each time it is
            // opened.
            stream->next = 0;
            stream->pending.clear();
            return 0;
        case ZIP_SOURCE_READ: {
            // Makes only as many pieces as the read needs, which keeps memory at about one read
            // plus one piece. Past the head, a read of 8192 bytes with rows of 100 bytes makes 82
            // rows, hands out 8192 bytes and keeps 8.
            while (stream->pending.size() < static_cast<qsizetype>(length)
                && stream->next <= stream->rowCount + 1) {
                stream->pending += stream->next == 0   ? stream->head
                    : stream->next <= stream->rowCount ? stream->row(stream->next)
                                                       : stream->tail;
                ++stream->next;
            }
            // Once the tail is handed out, pending is empty and n is 0, which tells libzip that
            // the data has ended.
            const auto n = std::min<zip_uint64_t>(length, static_cast<zip_uint64_t>(stream->pending.size()));
            std::memcpy(data, stream->pending.constData(), n);
            stream->pending.remove(0, static_cast<int>(n));
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        // Only the time is marked valid. The size is not known until the rows have been made, so
        // it isn't given. The fixed time keeps the entry's date the same from run to run.
        case ZIP_SOURCE_STAT: {
            auto *stat = static_cast<zip_stat_t *>(data);
            zip_stat_init(stat);
            stat->mtime = 1700000000;
            stat->valid |= ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&stream->error, data, length);
        case ZIP_SOURCE_FREE:
            // The source owns the stream, and this is libzip's last call with it.
            delete stream;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // The list has to end with -1. Seeking isn't among the commands, so the data can only
            // be read forwards.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&stream->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

} // namespace

// row() gets 1 ... rowCount, not the row's number in the sheet. If the spec's first sheet already
// has one row, row(1) has to write row 2 itself.
QString writeLongWorkbook(
    const QString &path, const WorkbookSpec &spec, int rowCount, const std::function<QByteArray(int)> &row)
{
    QList<Entry> entries = workbookEntries(spec); // the archive reads them when it closes
    // The fastest deflate: the long sheet's rows repeat, and the test is not about the archive.
    for (Entry &e : entries)
        e.level = 1;
    const auto streamed = [&](zip_t *archive, const Entry &e) -> zip_source_t * {
        // The cut falls just before the closing tag, so head and tail joined are the original
        // sheet, with the new rows between them. Every entry but the first sheet gets a null
        // source.
        const int rowsEnd = e.data.indexOf("</sheetData>");
        if (e.name != "xl/worksheets/sheet1.xml" || rowsEnd < 0)
            return nullptr;
        auto *stream = new RowStream;
        stream->head = e.data.left(rowsEnd);
        stream->tail = e.data.mid(rowsEnd);
        stream->rowCount = rowCount;
        stream->row = row;
        zip_error_init(&stream->error);
        zip_source_t *source = zip_source_function(archive, streamRows, stream);
        // Without a source there will be no ZIP_SOURCE_FREE call, so the stream is deleted here;
        // otherwise it belongs to the source.
        if (!source)
            delete stream;
        return source;
    };
    return writeZip(path, entries, streamed) ? path : QString();
}

} // namespace fixture
