// Workbooks as the document layer reads and writes them: which texts a workbook lists, of which
// kind, in which order, and which it keeps for its formulas and tables; what a written copy holds;
// what a broken workbook gives; the formula reader on its own.

#include "ooxml/errors.h"
#include "ooxml/spreadsheetml/formulas.h"
#include "ooxml/spreadsheetml/text/headerfooter.h"
#include "ooxml/spreadsheetml/workbook.h"
#include "ooxml/wordml/document.h"
#include "support/workbookfixture.h"

#include <QTemporaryDir>
#include <QtTest>

using fixture::SheetSpec;
using fixture::WorkbookSpec;

// The data tables hold their values as meta types, and QFETCH checks the type it fetches against
// the column's. The macro has to stand outside any namespace and before the first use of the type.
Q_DECLARE_METATYPE(fixture::WorkbookSpec)
Q_DECLARE_METATYPE(ooxml::Error::Kind)

namespace {

// The kind is written by its name and the text as UTF-8, so the expected rows can be plain
// literals such as "cells:Price list".
QByteArray kindAndText(const ooxml::StoryParagraph &story)
{
    return (ooxml::storyKindName(story.kind) + QLatin1Char(':') + story.paragraph.text()).toUtf8();
}

// Two runs that differ only in bold, read together as "Bold and plain". The second begins with a
// space, which xml:space keeps. The tests of writing use the difference to tell whose look a new
// run takes.
const QByteArray kRich = "<r><rPr><b/><sz val=\"11\"/></rPr><t>Bold</t></r><r><rPr><sz val=\"11\"/></rPr>"
                         "<t xml:space=\"preserve\"> and plain</t></r>";

// A table part over the cells of ref, whose first row is the header row. The names are given apart
// from the header cells, so that a test can make the two differ.
QByteArray table(const QByteArray &ref, const QList<QByteArray> &columns)
{
    QByteArray xml = "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"1\" "
                     "name=\"Table1\" displayName=\"Table1\" ref=\""
        + ref + "\"><tableColumns count=\"" + QByteArray::number(columns.size()) + "\">";
    // A column given as name|formula has that calculated column formula.
    for (int i = 0; i < columns.size(); ++i) {
        // "Double|Table1[[#This Row],[Price]]*2" becomes a column named Double with the formula
        // after the bar. Only the first two parts are used, so a formula given here can't hold a
        // bar itself.
        const QList<QByteArray> parts = columns.at(i).split('|');
        xml += "<tableColumn id=\"" + QByteArray::number(i + 1) + "\" name=\"" + parts.at(0) + "\""
            + (parts.size() > 1
                    ? "><calculatedColumnFormula>" + parts.at(1) + "</calculatedColumnFormula></tableColumn>"
                    : QByteArray("/>"));
    }
    return xml + "</tableColumns></table>";
}

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// An empty list and a list of one empty text are different results: list({}) has no entries and
// list({ "" }) has one. The rows of formulaLiterals_data use both.
QStringList list(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *text : texts)
        out.append(u(text));
    return out;
}

// The error goes to the test's log, so a QVERIFY on the result says that the book didn't open and
// the line above it says why. Tests that check the error itself call openWorkbook directly.
std::unique_ptr<ooxml::Document> open(const QString &path)
{
    ooxml::Error error;
    std::unique_ptr<ooxml::Document> book = ooxml::sml::openWorkbook(path, &error);
    if (!book)
        qWarning("%s", qPrintable(error.code()));
    return book;
}

} // namespace

// Tests that need files make a temporary directory of their own, so no row sees what another has
// written and the same file names can be used again.
class TestWorkbook : public QObject
{
    Q_OBJECT

private slots:
    void lists_data();
    void lists();
    void writesSingleAndBilingual_data();
    void writesSingleAndBilingual();
    void cutsAtTheCellLimit();
    void renamesColumnsAfterTheirHeaders_data();
    void renamesColumnsAfterTheirHeaders();
    void columnReferences_data();
    void columnReferences();
    void aMillionRows();
    void namesAStringOutOfRange();
    void refusesWhatIsNoWorkbook_data();
    void refusesWhatIsNoWorkbook();
    void refusesATruncatedWorkbook();
    void formulaLiterals_data();
    void formulaLiterals();
    void listValues_data();
    void listValues();
    void headerFooterPieces_data();
    void headerFooterPieces();
    void headerFooterPieceSet_data();
    void headerFooterPieceSet();
    void patterns();
};

void TestWorkbook::lists_data()
{
    // A spec holds the shared strings, the sheets and the defined names. The rows below fill a
    // sheet's five parts with its rows, the elements that follow the rows, its comments, its table
    // and its drawing.
    QTest::addColumn<WorkbookSpec>("spec");
    QTest::addColumn<QList<QByteArray>>("expected");
    QTest::addColumn<int>("comparedCells");
    // The two counts are of cells whose text is kept from the list: comparedCells because a
    // formula compares the text, headerCells because a table's column depends on it.
    QTest::addColumn<int>("headerCells");

    using L = QList<QByteArray>;
    using fixture::formulaCell;
    using fixture::inlineCell;
    using fixture::numberCell;
    using fixture::row;
    using fixture::stringCell;

    // The number given to stringCell is the place of a shared string, counted from 0: A1 shows
    // "Price list" and B1 the rich one.
    QTest::newRow("plain and rich shared strings")
        << WorkbookSpec { { "<t>Price list</t>", kRich },
               { { row(1, stringCell("A1", 0) + stringCell("B1", 1)), {}, {}, {}, {} } }, {} }
        << L { "cells:Price list", "cells:Bold and plain" } << 0 << 0;
    // Both cells point at string 0, so there is one text to change and both cells show the change.
    QTest::newRow("a string shared by cells, once") << WorkbookSpec { { "<t>Yes please</t>" },
        { { row(1, stringCell("A1", 0)) + row(2, stringCell("A2", 0)), {}, {}, {}, {} } }, {} }
                                                    << L { "cells:Yes please" } << 0 << 0;
    // A1 points at string 1. No cell points at string 0, so it is not listed although it stands in
    // the workbook's strings.
    QTest::newRow("strings no cell shows are left") << WorkbookSpec { { "<t>Unused</t>", "<t>Used</t>" },
        { { row(1, stringCell("A1", 1)), {}, {}, {}, {} } }, {} }
                                                    << L { "cells:Used" } << 0 << 0;
    // A1 comes before B1 in the row, yet B1's text is listed first: the order goes by where a text
    // is stored, not by the cell that shows it.
    QTest::newRow("inline strings after the shared ones") << WorkbookSpec { { "<t>Shared</t>" },
        { { row(1, inlineCell("A1", "Inline") + stringCell("B1", 0)), {}, {}, {}, {} } }, {} }
                                                          << L { "cells:Shared", "cells:Inline" } << 0 << 0;
    // C1 and D1 hold results that are calculated again from their formulas, so "LABEL" and "Label"
    // are not taken from them. The one text listed is the string A1 shows.
    QTest::newRow("numbers, formulas and their cached text never") << WorkbookSpec { { "<t>Label</t>" },
        { { row(1,
                stringCell("A1", 0) + numberCell("B1", "42") + formulaCell("C1", "UPPER(A1)", "LABEL")
                    + formulaCell("D1", "A1", "Label", "s")),
            {}, {}, {}, {} } },
        {} } << L { "cells:Label" } << 0 << 0;
    QTest::newRow("a formula-looking text stays text")
        << WorkbookSpec { { "<t>=1+1</t>" }, { { row(1, stringCell("A1", 0)), {}, {}, {}, {} } }, {} }
        << L { "cells:=1+1" } << 0 << 0;
    // Were "Yes" changed, IF(A1="yes",1,0) would turn from 1 to 0, as Excel compares texts without
    // regard to case. The count is of cells, not of strings: A1 and A2 share one string and make
    // 2.
    QTest::newRow("a text a formula compares is kept, ignoring case")
        << WorkbookSpec { { "<t>Yes</t>", "<t>Answer</t>" },
               { { row(1, stringCell("A1", 0) + stringCell("B1", 1)) + row(2, stringCell("A2", 0))
                       + row(3, formulaCell("A3", "IF(A1=\"yes\",1,0)", "1", {})),
                   {}, {}, {}, {} } },
               {} }
        << L { "cells:Answer" } << 2 << 0;
    // Single quotes enclose a sheet's name and double quotes a text, so 'Totals' does not hold
    // back the cell that happens to say Totals.
    QTest::newRow("a sheet name in quotes is no literal") << WorkbookSpec { { "<t>Totals</t>" },
        { { row(1, stringCell("A1", 0) + formulaCell("B1", "'Totals'!A1", "0", {})), {}, {}, {}, {} } }, {} }
                                                          << L { "cells:Totals" } << 0 << 0;
    // No cell has a formula here. The literal in the defined name is enough to keep the cell,
    // since formulas can use it through that name.
    QTest::newRow("a defined name's literal is compared too")
        << WorkbookSpec { { "<t>Open</t>" }, { { row(1, stringCell("A1", 0)), {}, {}, {}, {} } },
               "<definedName name=\"State\">\"Open\"</definedName>" }
        << L {} << 1 << 0;
    // "Low,High" gives the values Low and High, so the cell that says High is kept: changed, it
    // would no longer be one of the values allowed. The four messages are free text and are listed
    // after the cells, prompts before errors.
    QTest::newRow("validation messages, not the list values") << WorkbookSpec { { "<t>High</t>",
                                                                                    "<t>Choose a level</t>" },
        { { row(1, stringCell("A1", 0) + stringCell("B1", 1)),
            "<dataValidations count=\"1\"><dataValidation type=\"list\" sqref=\"A1\" promptTitle=\"Level\" "
            "prompt=\"Pick one\" errorTitle=\"Wrong\" error=\"Not a level\"><formula1>\"Low,High\"</formula1>"
            "</dataValidation></dataValidations>",
            {}, {}, {} } },
        {} }
                                                              << L { "cells:Choose a level",
                                                                     "validation:Level",
                                                                     "validation:Pick one",
                                                                     "validation:Wrong",
                                                                     "validation:Not a level" }
                                                              << 1 << 0;
    // The word stands in both the rule's attribute and its formula, but one cell shows it, so the
    // count is 1. The cell's "Late" matches "late", again ignoring case.
    QTest::newRow("a conditional format's text is compared") << WorkbookSpec { { "<t>Late</t>" },
        { { row(1, stringCell("A1", 0)),
            "<conditionalFormatting sqref=\"A1:A9\"><cfRule type=\"containsText\" priority=\"1\" "
            "operator=\"containsText\" text=\"late\"><formula>NOT(ISERROR(SEARCH(\"late\",A1)))</formula>"
            "</cfRule></conditionalFormatting>",
            {}, {}, {} } },
        {} } << L {} << 1 << 0;
    // A1 is a shared string and B1 an inline one, so in the rows below "Colour" is listed after
    // "Red" although it stands in the first row.
    const QByteArray tableRows = row(1, stringCell("A1", 0) + inlineCell("B1", "Colour"))
        + row(2, stringCell("A2", 1) + stringCell("B2", 2));
    // Both header cells say just what their columns are called, so they are listed like other
    // cells and nothing is kept. renamesColumnsAfterTheirHeaders shows the columns following them
    // in the written copy.
    QTest::newRow("a table's header cells, which their columns follow")
        << WorkbookSpec { { "<t>Name</t>", "<t>Apple</t>", "<t>Red</t>" },
               { { tableRows, {}, {}, table("A1:B2", { "Name", "Colour" }), {} } }, {} }
        << L { "cells:Name", "cells:Apple", "cells:Red", "cells:Colour" } << 0 << 0;
    // The cell says "Name" and its column is called "Label", so that header is held back and
    // counted with the headers. The second column agrees with its cell and is listed.
    QTest::newRow("a header that is not its column's name is kept")
        << WorkbookSpec { { "<t>Name</t>", "<t>Apple</t>", "<t>Red</t>" },
               { { tableRows, {}, {}, table("A1:B2", { "Label", "Colour" }), {} } }, {} }
        << L { "cells:Apple", "cells:Red", "cells:Colour" } << 0 << 1;
    // The header is counted once, under the compared texts. That reason comes before the one for
    // headers, so the counts are 1 and 0 and not 1 and 1.
    QTest::newRow("a header a formula compares is kept")
        << WorkbookSpec { { "<t>Name</t>", "<t>Apple</t>", "<t>Red</t>" },
               { { tableRows + row(3, formulaCell("A3", "MATCH(\"name\",A1:B1,0)", "1", {})), {}, {},
                   table("A1:B2", { "Name", "Colour" }), {} } },
               {} }
        << L { "cells:Apple", "cells:Red", "cells:Colour" } << 1 << 0;
    // A1 gets its text from a formula, so no cell shows string 0 and "Name" is not listed. Neither
    // count rises for such a cell, and the other header is still free to change.
    QTest::newRow("a header cell that is a formula stays, the others follow")
        << WorkbookSpec { { "<t>Name</t>", "<t>Apple</t>", "<t>Red</t>" },
               { { row(1, formulaCell("A1", "\"Na\"&\"me\"", "Name") + inlineCell("B1", "Colour"))
                       + row(2, stringCell("A2", 1) + stringCell("B2", 2)),
                   {}, {}, table("A1:B2", { "Name", "Colour" }), {} } },
               {} }
        << L { "cells:Apple", "cells:Red", "cells:Colour" } << 0 << 0;
    // The bar between the two names is no separator the reader knows. It can't tell which columns
    // the formula means, so both headers are kept rather than one of them guessed.
    QTest::newRow("a reference not understood keeps every header")
        << WorkbookSpec { { "<t>Name</t>", "<t>Apple</t>", "<t>Red</t>" },
               { { tableRows + row(3, formulaCell("A3", "COUNTA(Table1[[Name]|[Colour]])", "2", {})), {}, {},
                   table("A1:B2", { "Name", "Colour" }), {} } },
               {} }
        << L { "cells:Apple", "cells:Red" } << 0 << 2;
    // A reference in a defined name holds back the column it names and no other: Name is counted
    // as kept, while Colour is still listed. References in cells and conditional formats are
    // rewritten instead.
    QTest::newRow("a column a defined name names keeps its header")
        << WorkbookSpec { { "<t>Name</t>", "<t>Apple</t>", "<t>Red</t>" },
               { { tableRows, {}, {}, table("A1:B2", { "Name", "Colour" }), {} } },
               "<definedName name=\"Names\">Table1[Name]</definedName>" }
        << L { "cells:Apple", "cells:Red", "cells:Colour" } << 0 << 1;
    // The workbook has no table called Other, so the reference can't be matched to a column, and
    // both headers are kept as for a reference that can't be read.
    QTest::newRow("a reference to an unknown table keeps every header")
        << WorkbookSpec { { "<t>Name</t>", "<t>Apple</t>", "<t>Red</t>" },
               { { tableRows, {}, {}, table("A1:B2", { "Name", "Colour" }), {} } },
               "<definedName name=\"Names\">Other[Name]</definedName>" }
        << L { "cells:Apple", "cells:Red" } << 0 << 2;
    // The two runs of the note are joined into one text, "A:" and " check", with the space that
    // xml:space keeps.
    QTest::newRow("notes after the cells") << WorkbookSpec { { "<t>Cell</t>" },
        { { row(1, stringCell("A1", 0)), {},
            "<comment ref=\"A1\" authorId=\"0\"><text><r><rPr><b/></rPr><t>A:</t></r><r><t "
            "xml:space=\"preserve\"> check</t></r></text></comment>",
            {}, {} } },
        {} } << L { "cells:Cell", "comments:A: check" }
                                           << 0 << 0;
    // One shape gives two texts. Its description is listed before the words inside it, under a
    // kind of its own.
    QTest::newRow("text boxes and alternative text in drawings") << WorkbookSpec { {},
        { { {}, {}, {}, {},
            "<xdr:twoCellAnchor><xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"2\" name=\"Box\" descr=\"A box\"/>"
            "<xdr:cNvSpPr txBox=\"1\"/></xdr:nvSpPr><xdr:spPr/><xdr:txBody><a:bodyPr/><a:p><a:r><a:t>In the "
            "box</a:t>"
            "</a:r></a:p></xdr:txBody></xdr:sp><xdr:clientData/></xdr:twoCellAnchor>" } },
        {} } << L { "alttext:A box", "textboxes:In the box" } << 0
                                                                 << 0;
    // Without the XML escapes the header reads &L&"Arial,Bold"Report&RPage &P of &N. The codes cut
    // it into three texts, which keep the spaces beside the page numbers. In the footer the
    // doubled ampersand stands for one, so "R&&D" is listed as "R&D" and not cut.
    QTest::newRow("header and footer text between the codes") << WorkbookSpec { {},
        { { {},
            "<headerFooter><oddHeader>&amp;L&amp;\"Arial,Bold\"Report&amp;RPage &amp;P of &amp;N</oddHeader>"
            "<oddFooter>&amp;CR&amp;&amp;D</oddFooter></headerFooter>",
            {}, {}, {} } },
        {} } << L { "sheetheaders:Report", "sheetheaders:Page ", "sheetheaders: of ", "sheetheaders:R&D" }
                                                              << 0 << 0;
    QTest::newRow("a sheet without cells beside one with") << WorkbookSpec { { "<t>Text</t>" },
        { { {}, {}, {}, {}, {} }, { row(1, stringCell("A1", 0)), {}, {}, {}, {} } }, {} }
                                                           << L { "cells:Text" } << 0 << 0;
    // The reading in rPh says how the text is pronounced. Were it taken in, the text would hold
    // the word twice.
    QTest::newRow("phonetic runs are no text") << WorkbookSpec {
        { "<t>東京</t><rPh sb=\"0\" eb=\"2\"><t>トウキョウ</t></rPh><phoneticPr fontId=\"1\"/>" },
        { { row(1, stringCell("A1", 0)), {}, {}, {}, {} } }, {}
    } << L { "cells:東京" } << 0 << 0;
}

void TestWorkbook::lists()
{
    QFETCH(WorkbookSpec, spec);
    QFETCH(QList<QByteArray>, expected);
    QFETCH(int, comparedCells);
    QFETCH(int, headerCells);
    QTemporaryDir dir;
    const QString path = fixture::writeWorkbook(dir.filePath(QStringLiteral("book.xlsx")), spec);
    QVERIFY(!path.isEmpty());
    const std::unique_ptr<ooxml::Document> book = open(path);
    QVERIFY(book);
    QList<ooxml::SkippedPart> skipped;
    QList<QByteArray> listed;
    for (const ooxml::StoryParagraph &story : book->storyParagraphs(&skipped))
        listed.append(kindAndText(story));
    // Every workbook of these rows has the title "Book", listed last.
    QCOMPARE(listed, expected << "properties:Book");
    QVERIFY(skipped.isEmpty());
    int compared = 0;
    int headers = 0;
    // A kept text comes with the number of cells that show it, and the numbers are added up by
    // reason. A reason other than FormulaCompared falls to the headers.
    for (const ooxml::KeptText &kept : book->keptTexts())
        (kept.reason == ooxml::KeptText::Reason::FormulaCompared ? compared : headers) += kept.count;
    QCOMPARE(compared, comparedCells);
    QCOMPARE(headers, headerCells);
}

void TestWorkbook::writesSingleAndBilingual_data()
{
    // The item is what stands inside a shared string's si element, while what is looked for in the
    // written copy is the whole element.
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<bool>("bilingual");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("plain, single") << QByteArray("<t>Hello</t>") << false
                                   << QByteArray("<si><t>Hallo</t></si>");
    // The text now holds a line break, and xml:space is written with it so that the white space is
    // kept.
    QTest::newRow("plain, bilingual") << QByteArray("<t>Hello</t>") << true
                                      << QByteArray("<si><t xml:space=\"preserve\">Hello\nHallo</t></si>");
    QTest::newRow("rich, single: one run in the first run's look")
        << kRich << false << QByteArray("<si><r><rPr><b/><sz val=\"11\"/></rPr><t>Hallo</t></r></si>");
    // The new run takes the bold look of the first run, although the run just before it is plain.
    // The line break belongs to the new run, so the source's two runs stay as they were.
    QTest::newRow("rich, bilingual: the source's runs stay") << kRich << true
                                                             << "<si>" + kRich
            + "<r><rPr><b/><sz val=\"11\"/></rPr><t xml:space=\"preserve\">\nHallo</t></r></si>";
    // The phonetic run spells the old text and its sb and eb count characters of it, so it can't
    // stay beside a new one. The phonetic settings stay.
    QTest::newRow("phonetic runs go with the old text")
        << QByteArray("<t>東京</t><rPh sb=\"0\" eb=\"2\"><t>トウキョウ</t></rPh><phoneticPr fontId=\"1\"/>")
        << false << QByteArray("<si><t>Hallo</t><phoneticPr fontId=\"1\"/></si>");
}

void TestWorkbook::writesSingleAndBilingual()
{
    QFETCH(QByteArray, item);
    QFETCH(bool, bilingual);
    QFETCH(QByteArray, written);
    QTemporaryDir dir;
    const QString input = fixture::writeWorkbook(dir.filePath(QStringLiteral("book.xlsx")),
        { { item }, { { fixture::row(1, fixture::stringCell("A1", 0)), {}, {}, {}, {} } }, {} });
    const std::unique_ptr<ooxml::Document> book = open(input);
    QVERIFY(book);
    QList<ooxml::StoryParagraph> stories = book->storyParagraphs();
    QVERIFY(!stories.isEmpty());
    const QString source = stories[0].paragraph.text();
    // The bilingual text is the story's own text, a line break and the translation. The source has
    // to be repeated unchanged at the front for its runs to be kept.
    stories[0].paragraph.setText(bilingual ? source + QStringLiteral("\nHallo") : QStringLiteral("Hallo"));
    const QString output = dir.filePath(QStringLiteral("out.xlsx"));
    ooxml::Error error;
    QVERIFY2(book->save(output, &error), qPrintable(error.code()));
    const QByteArray strings = fixture::readEntry(output, "xl/sharedStrings.xml");
    QVERIFY2(strings.contains(written), strings.constData());
    if (!bilingual) {
        // Only the shared strings changed; the sheet and every other entry stay byte for byte.
        QCOMPARE(fixture::changedEntries(input, output), QList<QByteArray> { "xl/sharedStrings.xml" });
        return;
    }
    // The cell shows both lines: it takes a copy of its format that wraps text, added after the others.
    QCOMPARE(fixture::changedEntries(input, output),
        (QList<QByteArray> { "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml" }));
    // Formats are counted from 0. The workbook has one, so the added copy is number 1, which is
    // what the cell now names.
    QVERIFY(fixture::readEntry(output, "xl/worksheets/sheet1.xml").contains("<c r=\"A1\" t=\"s\" s=\"1\">"));
    const QByteArray styles = fixture::readEntry(output, "xl/styles.xml");
    // The first format is still there unchanged, in its old place: cells name formats by number,
    // so moving one would change the look of other cells.
    QVERIFY2(
        styles.contains("<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
                        "xfId=\"0\"/><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
                        "applyAlignment=\"1\"><alignment wrapText=\"1\"/></xf></cellXfs>"),
        styles.constData());
}

void TestWorkbook::cutsAtTheCellLimit()
{
    QTemporaryDir dir;
    const QString input = fixture::writeWorkbook(dir.filePath(QStringLiteral("book.xlsx")),
        { { "<t>Short</t>" }, { { fixture::row(1, fixture::stringCell("A1", 0)), {}, {}, {}, {} } }, {} });
    const std::unique_ptr<ooxml::Document> book = open(input);
    QVERIFY(book);
    QList<ooxml::StoryParagraph> stories = book->storyParagraphs();
    stories[0].paragraph.setText(QString(40000, QLatin1Char('x')));
    // Excel allows 32767 characters in a cell. The text is cut as soon as it is set, so reading
    // the story back shows what will be written.
    QCOMPARE(stories[0].paragraph.text().size(), 32767);
    // A pair of surrogates is never cut in half.
    stories[0].paragraph.setText(QString(32766, QLatin1Char('x')) + QString::fromUtf8("😀"));
    // The emoji takes two UTF-16 units, which makes 32768 in all, and the limit falls between
    // them. Both are dropped, which leaves 32766 and not 32767.
    QCOMPARE(stories[0].paragraph.text().size(), 32766);
}

void TestWorkbook::renamesColumnsAfterTheirHeaders_data()
{
    QTest::addColumn<QStringList>("translations"); // source=translation
    QTest::addColumn<QByteArray>("formula"); // in C2, inside the table
    QTest::addColumn<QByteArray>("conditional"); // a conditional format's formula
    QTest::addColumn<QList<QByteArray>>("expected"); // found in the written table, sheet and workbook

    using L = QList<QByteArray>;
    // Price is named in the cell's formula, in the conditional format and in the formula of the
    // table's third column. All three have to change with the header, or they would name a column
    // that is gone.
    QTest::newRow("a reference and a conditional format")
        << list({ "Name=Nombre", "Price=Precio" }) << QByteArray("Table1[[#This Row],[Price]]*2")
        << QByteArray("SUM(Table1[Price])")
        << L { "name=\"Nombre\"", "name=\"Precio\"", "<f>Table1[[#This Row],[Precio]]*2</f>",
               "<formula>SUM(Table1[Precio])</formula>",
               "<calculatedColumnFormula>Table1[[#This Row],[Precio]]*2</calculatedColumnFormula>" };
    // Column names in a table must differ, so the second Nom becomes Nom2 and the formula that
    // named Price follows it. The header cell has to say the same, so the string "Nom2" is added
    // after the strings 0 to 2 and B1 points at number 3.
    QTest::newRow("a name that repeats another is numbered, and its cell says so")
        << list({ "Name=Nom", "Price=Nom" }) << QByteArray("[@Price]")
        << QByteArray("Table1[[#Headers],[Name]]")
        << L { "name=\"Nom\"", "name=\"Nom2\"", "<f>[@Nom2]</f>",
               "<formula>Table1[[#Headers],[Nom]]</formula>", "<si><t>Nom2</t></si>",
               "<c r=\"B1\" t=\"s\"><v>3</v></c>" };
    // In a formula a bracket inside a name is escaped with an apostrophe, so Unit [net] is written
    // Unit '[net'] and set in brackets of its own: Table1[Price] becomes Table1[[Unit '[net']]].
    // The name in the table part takes no such escape.
    QTest::newRow("a name with spaces and brackets gets brackets of its own")
        << list({ "Price=Unit [net]" }) << QByteArray("Table1[Price]+1") << QByteArray("Table1[@Price]")
        << L { "name=\"Unit [net]\"", "<f>Table1[[Unit '[net']]]+1</f>",
               "<formula>Table1[@[Unit '[net']]]</formula>" };
    // The same line break is written in two ways: as _x000A_ in the table's name attribute and as
    // the character itself in formulas. Table1[Price] also gains a second pair of brackets,
    // because the name is no longer a plain one.
    QTest::newRow("the bilingual layout's line break, escaped in the name")
        << list({ "Price=Price\nPrecio" }) << QByteArray("Table1[[#This Row],[Price]]")
        << QByteArray("Table1[Price]")
        << L { "name=\"Price_x000A_Precio\"", "<f>Table1[[#This Row],[Price\nPrecio]]</f>",
               "<formula>Table1[[Price\nPrecio]]</formula>" };
}

void TestWorkbook::renamesColumnsAfterTheirHeaders()
{
    QFETCH(QStringList, translations);
    QFETCH(QByteArray, formula);
    QFETCH(QByteArray, conditional);
    QFETCH(QList<QByteArray>, expected);
    QTemporaryDir dir;
    // The table covers A1 to C2. Its third column has a calculated formula that names Price, so a
    // new name for Price has to reach the table part as well as the sheet.
    const QString input = fixture::writeWorkbook(dir.filePath(QStringLiteral("book.xlsx")),
        { { "<t>Name</t>", "<t>Price</t>", "<t>Apple</t>" },
            { { fixture::row(1, fixture::stringCell("A1", 0) + fixture::stringCell("B1", 1))
                    + fixture::row(2,
                        fixture::stringCell("A2", 2) + fixture::numberCell("B2", "3")
                            + fixture::formulaCell("C2", formula, "6", {})),
                "<conditionalFormatting sqref=\"A2\"><cfRule type=\"expression\" priority=\"1\"><formula>"
                    + conditional + "</formula></cfRule></conditionalFormatting>",
                {}, table("A1:C2", { "Name", "Price", "Double|Table1[[#This Row],[Price]]*2" }), {} } },
            {} });
    const std::unique_ptr<ooxml::Document> book = open(input);
    QVERIFY(book);
    // References in a cell, a conditional format and a calculated column hold no header back,
    // since they can be rewritten. If one were kept, its translation below would never be set.
    QVERIFY(book->keptTexts().isEmpty());
    // The list is a temporary, yet the texts set here are in the copy that the document saves:
    // setting a story's text changes the document it came from.
    for (ooxml::StoryParagraph &story : book->storyParagraphs()) {
        for (const QString &pair : translations) {
            // The pair is split at its first equals sign. The second section takes all that
            // follows, so a translation could hold an equals sign itself.
            if (pair.section(QLatin1Char('='), 0, 0) == story.paragraph.text())
                story.paragraph.setText(pair.section(QLatin1Char('='), 1));
        }
    }
    const QString output = dir.filePath(QStringLiteral("out.xlsx"));
    ooxml::Error error;
    QVERIFY2(book->save(output, &error), qPrintable(error.code()));
    // The parts are joined so that one search covers them all. An expected piece may therefore
    // come from any of the four.
    const QByteArray written = fixture::readEntry(output, "xl/tables/table1.xml")
        + fixture::readEntry(output, "xl/worksheets/sheet1.xml")
        + fixture::readEntry(output, "xl/workbook.xml") + fixture::readEntry(output, "xl/sharedStrings.xml");
    for (const QByteArray &part : expected)
        QVERIFY2(written.contains(part), QByteArray(part + " not in " + written).constData());
}

void TestWorkbook::columnReferences_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<bool>("understood");
    // Each entry is the table's name and the column's, joined by a colon. A reference written
    // without a table, as a formula inside the table may do, leaves the first part empty, as in
    // ":Price".
    QTest::addColumn<QStringList>("columns"); // table:column

    QTest::newRow("none") << u("SUM(A1:A9)") << true << list({});
    QTest::newRow("a column") << u("SUM(Table1[Price])") << true << list({ "Table1:Price" });
    QTest::newRow("this row") << u("[@Price]*Table1[@[Unit cost]]") << true
                              << list({ ":Price", "Table1:Unit cost" });
    // Items that begin with # choose rows of the table and are no columns. A range gives its two
    // ends, which are the names that stand in the formula.
    QTest::newRow("special items and a range")
        << u("Table1[[#Headers],[#Data],[A]:[B]]") << true << list({ "Table1:A", "Table1:B" });
    // Empty brackets and #All mean the whole table. They are understood but name no column, which
    // is different from a reference that could not be read.
    QTest::newRow("the whole table") << u("ROWS(T[])+ROWS(T[#All])") << true << list({});
    // The names come back without their escapes: '[ and '] are brackets, and two apostrophes are
    // one.
    QTest::newRow("escapes") << u("T[[Size '[cm']]]+T[It''s]") << true << list({ "T:Size [cm]", "T:It's" });
    QTest::newRow("brackets in literals and sheet names") << u("\"[x]\"&'[s]'!A1") << true << list({});
    // A bracketed number before a sheet's name or an exclamation mark points at another workbook,
    // so it must not be read as a column called 1 or 2.
    QTest::newRow("another workbook") << u("[1]Sheet1!A1+[2]!Rate") << true << list({});
    // For this row and the next the reader says that it did not understand. lists_data shows what
    // follows from that: the headers of the tables are kept.
    QTest::newRow("unclosed") << u("T[Price") << false << list({});
    QTest::newRow("an unknown separator") << u("T[[A]|[B]]") << false << list({});
}

void TestWorkbook::columnReferences()
{
    QFETCH(QString, formula);
    QFETCH(bool, understood);
    QFETCH(QStringList, columns);
    QList<ooxml::sml::ColumnReference> references;
    QCOMPARE(ooxml::sml::columnReferences(formula, &references), understood);
    // A formula that was not understood has no list of columns to rely on, so nothing more is
    // checked.
    if (!understood)
        return;
    QStringList found;
    for (const ooxml::sml::ColumnReference &reference : references) {
        found.append(reference.table + QLatin1Char(':') + reference.column);
        // Where the name stands, as the formula writes it.
        QCOMPARE(
            formula.mid(reference.begin, reference.length), ooxml::sml::escapedColumnName(reference.column));
    }
    QCOMPARE(found, columns);
}

// A sheet of a million rows that show one string: the string is listed once, and the written copy
// changes the shared strings alone, the sheet copied as it stands.
void TestWorkbook::aMillionRows()
{
    QTemporaryDir dir;
    const int rows = 1000000;
    // The sheet's rows are left empty in the spec and come from the function instead, which is
    // given the row's number. Column A shows string 0 in each row and column B holds the number
    // itself.
    const QString input = fixture::writeLongWorkbook(dir.filePath(QStringLiteral("long.xlsx")),
        { { "<t>Row</t>" }, { { {}, {}, {}, {}, {} } }, {} }, rows, [](int n) {
            const QByteArray number = QByteArray::number(n);
            return fixture::row(
                n, fixture::stringCell("A" + number, 0) + fixture::numberCell("B" + number, number));
        });
    QVERIFY(!input.isEmpty());
    const std::unique_ptr<ooxml::Document> book = open(input);
    QVERIFY(book);
    QList<ooxml::SkippedPart> skipped;
    QList<ooxml::StoryParagraph> stories = book->storyParagraphs(&skipped);
    QVERIFY(skipped.isEmpty());
    QCOMPARE(stories.size(), 2); // the string and the title
    QCOMPARE(stories[0].paragraph.text(), QStringLiteral("Row"));
    stories[0].paragraph.setText(QStringLiteral("Reihe"));
    const QString output = dir.filePath(QStringLiteral("out.xlsx"));
    ooxml::Error error;
    QVERIFY2(book->save(output, &error), qPrintable(error.code()));
    // The cells hold the string's number and not its text, so a new text for string 0 changes what
    // a million cells show without touching the sheet.
    QCOMPARE(fixture::changedEntries(input, output), QList<QByteArray> { "xl/sharedStrings.xml" });
    QVERIFY(fixture::readEntry(output, "xl/sharedStrings.xml").contains("<si><t>Reihe</t></si>"));
    const QByteArray sheet = fixture::readEntry(output, "xl/worksheets/sheet1.xml");
    // The end of the sheet shows that the last row was written and the elements closed, so the
    // copy was not cut short on the way.
    QVERIFY(sheet.endsWith(
        "<row r=\"1000000\"><c r=\"A1000000\" t=\"s\"><v>0</v></c><c r=\"B1000000\"><v>1000000</v></c>"
        "</row></sheetData></worksheet>"));
}

void TestWorkbook::namesAStringOutOfRange()
{
    QTemporaryDir dir;
    // A1 points at string 0, the one there is, and B1 at string 7, which does not exist.
    const QString path = fixture::writeWorkbook(dir.filePath(QStringLiteral("book.xlsx")),
        { { "<t>Only</t>" },
            { { fixture::row(1, fixture::stringCell("A1", 0) + fixture::stringCell("B1", 7)), {}, {}, {},
                {} } },
            {} });
    const std::unique_ptr<ooxml::Document> book = open(path);
    QVERIFY(book);
    QList<ooxml::SkippedPart> skipped;
    const QList<ooxml::StoryParagraph> stories = book->storyParagraphs(&skipped);
    QCOMPARE(stories.size(), 2); // the cell that can be read, and the title
    // The sheet is named among the skipped parts although its other cell was listed. The error
    // carries the cell's address, so the message can say where the trouble is.
    QCOMPARE(skipped.size(), 1);
    QCOMPARE(skipped.at(0).name, QStringLiteral("xl/worksheets/sheet1.xml"));
    QCOMPARE(skipped.at(0).error, ooxml::Error(ooxml::Error::Kind::StringOutOfRange, QStringLiteral("B1")));
}

void TestWorkbook::refusesWhatIsNoWorkbook_data()
{
    QTest::addColumn<QByteArray>("workbook");
    QTest::addColumn<ooxml::Error::Kind>("kind");
    // The root element has the right name but the namespace of the strict form of the standard, so
    // the file is told apart from one that is no workbook at all.
    QTest::newRow("strict") << QByteArray(
        "<workbook xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"/>")
                            << ooxml::Error::Kind::StrictOoxml;
    // Here it is the other way round: the namespace is the usual one and the root is a sheet's.
    QTest::newRow("another root") << QByteArray(
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>")
                                  << ooxml::Error::Kind::NotWorkbook;
    QTest::newRow("not XML") << QByteArray("<workbook") << ooxml::Error::Kind::BadXml;
}

void TestWorkbook::refusesWhatIsNoWorkbook()
{
    QFETCH(QByteArray, workbook);
    QFETCH(ooxml::Error::Kind, kind);
    // The package is a sound one with a blank sheet, and only the workbook part is replaced, so
    // the error can come from nothing else.
    QList<fixture::Entry> entries = fixture::workbookEntries({ {}, { {} }, {} });
    for (fixture::Entry &entry : entries) {
        if (entry.name == "xl/workbook.xml")
            entry.data = workbook;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    QVERIFY(fixture::writeZip(path, entries));
    ooxml::Error error;
    QVERIFY(!ooxml::sml::openWorkbook(path, &error));
    QCOMPARE(error.kind, kind);
}

void TestWorkbook::refusesATruncatedWorkbook()
{
    QTemporaryDir dir;
    const QString whole = fixture::writeWorkbook(dir.filePath(QStringLiteral("whole.xlsx")),
        { { "<t>Text</t>" }, { { fixture::row(1, fixture::stringCell("A1", 0)), {}, {}, {}, {} } }, {} });
    QFile in(whole);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const QString cut = dir.filePath(QStringLiteral("cut.xlsx"));
    QFile out(cut);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // A zip file keeps its directory of entries at the end. The first half has lost it, so the
    // file is refused as a damaged package before any part is read.
    out.write(bytes.left(bytes.size() / 2));
    // The file is closed before it is opened as a workbook, because bytes still in the buffer
    // would not be on the disk yet.
    out.close();
    ooxml::Error error;
    QVERIFY(!ooxml::sml::openWorkbook(cut, &error));
    QCOMPARE(error.kind, ooxml::Error::Kind::Damaged);
}

void TestWorkbook::formulaLiterals_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QStringList>("literals");
    QTest::newRow("none") << u("SUM(A1:A9)") << list({});
    QTest::newRow("one") << u("IF(A2=\"Yes\",1,0)") << list({ "Yes" });
    // Two double quotes inside a literal stand for one, so the text is say "hi" and the literal
    // ends at the last quote.
    QTest::newRow("doubled quotes") << u("A1=\"say \"\"hi\"\"\"") << list({ "say \"hi\"" });
    QTest::newRow("empty") << u("IF(A1=\"\",0,1)") << list({ "" });
    // The double quotes here belong to the sheet's name, inside single quotes. Read as a literal,
    // sales would hold back cells that no formula compares.
    QTest::newRow("a sheet in quotes") << u("'Q1 \"sales\"'!A1&\"x\"") << list({ "x" });
    // The doubled apostrophe does not end the sheet's name. If it did, the rest of the formula
    // would be read from the wrong side of the quotes.
    QTest::newRow("a sheet with a doubled apostrophe") << u("'Bob''s'!B2=\"ok\"") << list({ "ok" });
    // Quotes inside the brackets are part of the column's name, so "so" is found once, as the
    // second argument.
    QTest::newRow("a structured reference") << u("COUNTIF(Table1[Say \"so\"],\"so\")") << list({ "so" });
    QTest::newRow("lookup keys") << u("VLOOKUP(\"Apple\",A:B,2,FALSE)&MATCH(\"Pear\",A:A,0)")
                                 << list({ "Apple", "Pear" });
    // A literal that is never closed runs to the end of the formula and is still given, so a
    // broken formula keeps a text back rather than letting it change.
    QTest::newRow("unclosed") << u("A1=\"open") << list({ "open" });
}

void TestWorkbook::formulaLiterals()
{
    QFETCH(QString, formula);
    QFETCH(QStringList, literals);
    QCOMPARE(ooxml::sml::formulaTextLiterals(formula), literals);
}

void TestWorkbook::listValues_data()
{
    QTest::addColumn<QString>("formula1");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("a literal list") << u("\"Low,High\"") << list({ "Low", "High" });
    // The space after the comma is no part of the value. Left in, " High" would not match a cell
    // that says High.
    QTest::newRow("spaces around") << u("\"Low, High\"") << list({ "Low", "High" });
    // Without quotes the formula refers to cells, here by a range and in the next row by a name,
    // so it holds no values itself.
    QTest::newRow("a range") << u("$A$1:$A$3") << list({});
    QTest::newRow("a name") << u("Levels") << list({});
}

void TestWorkbook::listValues()
{
    QFETCH(QString, formula1);
    QFETCH(QStringList, values);
    QCOMPARE(ooxml::sml::validationListValues(formula1), values);
}

void TestWorkbook::headerFooterPieces_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("sections") << u("&LLeft&CCentre&RRight") << list({ "Left", "Centre", "Right" });
    QTest::newRow("fields") << u("&CPage &P of &N") << list({ "Page ", " of " });
    // The quoted font and the digits straight after the ampersand are both codes: &14Title is the
    // size 14 and then the text Title.
    QTest::newRow("a font and a size") << u("&\"Times New Roman,Bold\"&14Title") << list({ "Title" });
    // A colour is either six hexadecimal digits or a theme's number with a sign and three digits.
    // The text begins right after it, so "Red" loses no letter and " theme" keeps its space.
    QTest::newRow("colours") << u("&KFF0000Red&K01+000 theme") << list({ "Red", " theme" });
    QTest::newRow("an ampersand") << u("&CR&&D dept") << list({ "R&D dept" });
    // Codes that follow one another leave no empty pieces between them, so the numbers of the
    // pieces count texts alone.
    QTest::newRow("only codes") << u("&L&P&R&D") << list({});
    QTest::newRow("plain text") << u("Confidential") << list({ "Confidential" });
}

void TestWorkbook::headerFooterPieces()
{
    QFETCH(QString, value);
    QFETCH(QStringList, pieces);
    QCOMPARE(ooxml::sml::headerFooterPieces(value), pieces);
}

void TestWorkbook::headerFooterPieceSet_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    // The index counts pieces from 0 in the order headerFooterPieces gives them: "Page " is 0 and
    // " of " is 1. The codes around the piece are left as they are.
    QTest::newRow("codes stay") << u("&CPage &P of &N") << 1 << u(" von ") << u("&CPage &P von &N");
    // A single ampersand would start a code, so it is doubled on the way in. Reading the value
    // back gives "A & B" again.
    QTest::newRow("an ampersand doubled") << u("&LTerms") << 0 << u("A & B") << u("&LA && B");
    // Set straight after the code, the text would make &142024 and its digits would be read as
    // part of the size. A space keeps the two apart.
    QTest::newRow("digits kept from a size") << u("&14Title") << 0 << u("2024") << u("&14 2024");
    QTest::newRow("no such piece") << u("&P") << 0 << u("x") << u("&P");
    // An empty text changes nothing. Were the piece emptied, "B" would move from index 1 to 0, and
    // a later change by number would miss it.
    QTest::newRow("empty leaves the piece") << u("&LA&RB") << 0 << u("") << u("&LA&RB");
}

void TestWorkbook::headerFooterPieceSet()
{
    QFETCH(QString, value);
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QString, written);
    QCOMPARE(ooxml::sml::withHeaderFooterPiece(value, index, text), written);
}

void TestWorkbook::patterns()
{
    // The files named here need not exist: the answer comes from the path's ending, without regard
    // to case. A template counts as a workbook, while one with macros does not.
    QVERIFY(ooxml::sml::isWorkbookPath(QStringLiteral("/a/Book.XLSX")));
    QVERIFY(ooxml::sml::isWorkbookPath(QStringLiteral("plan.xltx")));
    QVERIFY(!ooxml::sml::isWorkbookPath(QStringLiteral("macros.xlsm")));
    QVERIFY(!ooxml::sml::isWorkbookPath(QStringLiteral("deck.pptx")));
}

QTEST_GUILESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
