#include "support/workbookfixture.h"

namespace fixture {

namespace {

    const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray kRelationshipNamespace
        = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const QByteArray kType = kRelationshipNamespace + "/";

    QByteArray relationships(const QList<QList<QByteArray>> &rows)
    {
        QByteArray xml = kDeclaration
            + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        for (const QList<QByteArray> &row : rows)
            xml += "<Relationship Id=\"" + row.at(0) + "\" Type=\"" + row.at(1) + "\" Target=\"" + row.at(2)
                + "\"/>";
        return xml + "</Relationships>";
    }

    QByteArray override(const QByteArray &part, const QByteArray &type)
    {
        return "<Override PartName=\"" + part + "\" ContentType=\"application/vnd.openxmlformats-" + type
            + "\"/>";
    }

} // namespace

QByteArray stringCell(const QByteArray &reference, int index)
{
    return "<c r=\"" + reference + "\" t=\"s\"><v>" + QByteArray::number(index) + "</v></c>";
}

QByteArray inlineCell(const QByteArray &reference, const QByteArray &text)
{
    return "<c r=\"" + reference + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

QByteArray numberCell(const QByteArray &reference, const QByteArray &value)
{
    return "<c r=\"" + reference + "\"><v>" + value + "</v></c>";
}

QByteArray formulaCell(
    const QByteArray &reference, const QByteArray &formula, const QByteArray &cached, const QByteArray &type)
{
    return "<c r=\"" + reference + "\"" + (type.isEmpty() ? QByteArray() : " t=\"" + type + "\"") + "><f>"
        + formula + "</f><v>" + cached + "</v></c>";
}

QByteArray row(int number, const QByteArray &cells)
{
    return "<row r=\"" + QByteArray::number(number) + "\">" + cells + "</row>";
}

QList<Entry> workbookEntries(const WorkbookSpec &spec)
{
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
        const QByteArray n = QByteArray::number(i + 1);
        const QByteArray name = "sheet" + n + ".xml";
        types += override("/xl/worksheets/" + name, "officedocument.spreadsheetml.worksheet+xml");
        sheets += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        workbookRels.append({ "rId" + n, kType + "worksheet", "worksheets/" + name });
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
            tail += "<tableParts count=\"1\"><tablePart r:id=\"rIdT\"/></tableParts>";
            entries.append({ "xl/tables/table" + n + ".xml", kDeclaration + sheet.table });
        }
        entries.append({ "xl/worksheets/" + name,
            kDeclaration + "<worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" + kRelationshipNamespace
                + "\"><sheetData>" + sheet.rows + "</sheetData>" + sheet.after + tail + "</worksheet>" });
        if (!sheetRels.isEmpty())
            entries.append({ "xl/worksheets/_rels/" + name + ".rels", relationships(sheetRels) });
    }
    workbookRels.append({ "rIdS", kType + "sharedStrings", "sharedStrings.xml" });
    workbookRels.append({ "rIdY", kType + "styles", "styles.xml" });
    QByteArray strings = kDeclaration + "<sst xmlns=\"" + kMain + "\" count=\""
        + QByteArray::number(spec.strings.size()) + "\" uniqueCount=\""
        + QByteArray::number(spec.strings.size()) + "\">";
    for (const QByteArray &item : spec.strings)
        strings += "<si>" + item + "</si>";
    strings += "</sst>";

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

} // namespace fixture
