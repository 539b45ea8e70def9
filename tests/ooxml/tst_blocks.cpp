// Writing blocks: the side-by-side layout of a body on small packages, checked by its structure
// (tables, rows, spans, content controls, ids) as pugixml reads the saved part.

#include "ooxml/wordml/blocks.h"
#include "ooxml/wordml/document.h"
#include "support/fixture.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <pugixml.hpp>

using ooxml::Document;

namespace {

const QByteArray kWord2010 = "http://schemas.microsoft.com/office/word/2010/wordml";

// The bodies below use w14:paraId, which needs its prefix declared on the root element. The search
// text ends in a space, so the declaration lands in front of the attributes already there; if the
// tag isn't found, the XML comes back unchanged.
QByteArray documentWith(const QByteArray &body)
{
    QByteArray xml = fixture::documentXml(body);
    xml.replace("<w:document ", "<w:document xmlns:w14=\"" + kWord2010 + "\" ");
    return xml;
}

// The drawing carries id 7, so a paragraph copied with this picture repeats the id unless the
// writer gives the copy another one.
const QByteArray kPicture
    = R"(<w:r><w:drawing><wp:inline><wp:extent cx="9525" cy="9525"/><wp:docPr id="7" name="Picture 7"/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:nvPicPr><pic:cNvPr id="7" name="p.png"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="rId2"/></pic:blipFill><pic:spPr/></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)";

// One definition, number 0, and one list, number 1. The next free numbers are therefore 1 and 2,
// which numberedCopiesCountOnTheirOwn() looks for.
const QByteArray kNumbering = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:abstractNum w:abstractNumId="0"><w:nsid w:val="1234ABCD"/><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>)";

// The extra text goes inside the start tag and so must begin with a space. Paragraph properties
// come before the run, as the schema requires. Nothing is escaped, so the text must already be
// valid XML.
QByteArray para(const QByteArray &text, const QByteArray &extra = QByteArray(), const QByteArray &pPr = {})
{
    return "<w:p" + extra + ">" + pPr + "<w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// What a laid-out body holds.
struct Shape
{
    int tables = 0; // at body level
    QList<int> rows; // per table, header row left out
    // Counted by w:gridSpan elements, so the number holds as long as nothing else in the body uses
    // one.
    int spanning = 0; // rows of one cell over both columns
    int tagged = 0; // content controls tagged "t<n>"
    int headers = 0; // rows marked to repeat
    int sections = 0; // w:sectPr anywhere
    int sectionsInTables = 0;
    // Starts true and is only ever combined with "and", so one bad cell anywhere settles it.
    bool cellsEndWithParagraph = true;
    QStringList duplicates; // ids that stand twice
};

// Depth first, so the list is in document order. The starting node itself isn't added, and text
// nodes are passed over.
void collect(pugi::xml_node node, QList<pugi::xml_node> &out)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) {
            out.append(c);
            collect(c, out);
        }
    }
}

// Starts at the parent, so a table isn't inside a table unless another one encloses it.
bool inTable(pugi::xml_node node)
{
    for (pugi::xml_node n = node.parent(); n; n = n.parent()) {
        if (QByteArray(n.name()) == "w:tbl")
            return true;
    }
    return false;
}

// Works in two passes. The first takes the tables directly under the body and counts their rows;
// the second goes through every element of the body, nested ones included, for spans, tags,
// sections, cell endings and ids.
Shape shapeOf(const QByteArray &xml)
{
    Shape shape;
    pugi::xml_document doc;
    doc.load_buffer(xml.constData(), xml.size());
    const pugi::xml_node body = doc.document_element().child("w:body");
    // Only direct children of the body, so a table nested in a cell never adds an entry to the row
    // counts.
    for (pugi::xml_node t = body.child("w:tbl"); t; t = t.next_sibling("w:tbl")) {
        ++shape.tables;
        QList<pugi::xml_node> all;
        collect(t, all);
        int rows = 0;
        for (pugi::xml_node n : all) {
            if (QByteArray(n.name()) != "w:tr" || n.parent() == pugi::xml_node())
                continue;
            // Rows of this table only, not of tables nested in its cells.
            pugi::xml_node owner = n.parent();
            // Climbs to the nearest enclosing table instead of testing the direct parent, so a row
            // wrapped in a content control still counts for its table.
            while (owner && QByteArray(owner.name()) != "w:tbl")
                owner = owner.parent();
            if (owner != t)
                continue;
            // The element's presence is enough; its value isn't read.
            if (n.child("w:trPr").child("w:tblHeader"))
                ++shape.headers;
            else
                ++rows;
        }
        shape.rows.append(rows);
    }
    QList<pugi::xml_node> all;
    collect(body, all);
    QHash<QString, int> seen;
    for (pugi::xml_node n : all) {
        const QByteArray name = n.name();
        if (name == "w:gridSpan")
            ++shape.spanning;
        // Only the first letter is compared, so "t0" counts and so does "tag".
        if (name == "w:tag" && QByteArray(n.attribute("w:val").value()).startsWith("t"))
            ++shape.tagged;
        if (name == "w:sectPr") {
            ++shape.sections;
            // A section break has to stand between tables, so sideBySide() expects this to stay 0.
            shape.sectionsInTables += inTable(n) ? 1 : 0;
        }
        if (name == "w:tc") {
            pugi::xml_node last = n.last_child();
            // Steps back over trailing text nodes to the last element. In an empty cell this ends
            // on a null node, whose name is empty, and the cell fails the test.
            while (last && last.type() != pugi::node_element)
                last = last.previous_sibling();
            // A translated paragraph sits in a content control, so the ending to judge is the last
            // node inside it. One level is opened, no deeper.
            if (QByteArray(last.name()) == "w:sdt")
                last = last.child("w:sdtContent").last_child();
            shape.cellsEndWithParagraph = shape.cellsEndWithParagraph && QByteArray(last.name()) == "w:p";
        }
        // The prefix keeps the id spaces apart: bookmark 1 and footnote reference 1 may stand in
        // one document without clashing. Range ends are left out because they share the id of
        // their start.
        QString key;
        if (name == "w:bookmarkStart" || name == "w:commentRangeStart" || name == "w:footnoteReference")
            key = QString::fromUtf8(name) + QString::fromUtf8(n.attribute("w:id").value());
        else if (name == "wp:docPr")
            key = QStringLiteral("docPr") + QString::fromUtf8(n.attribute("id").value());
        else if (name == "w:id" && QByteArray(n.parent().name()) == "w:sdtPr")
            key = QStringLiteral("sdt") + QString::fromUtf8(n.attribute("w:val").value());
        else if (name == "w:p" && n.attribute("w14:paraId"))
            key = QStringLiteral("paraId") + QString::fromUtf8(n.attribute("w14:paraId").value());
        // A new key starts at 0, so the count reaches 2 once, and an id found three times is still
        // reported a single time.
        if (!key.isEmpty() && ++seen[key] == 2)
            shape.duplicates.append(key);
    }
    return shape;
}

} // namespace

// Each test builds a small package, opens it, writes the two-column layout and examines the saved
// file. The layout test runs once per data row and reads the result back through the library too.
class TestBlocks : public QObject
{
    Q_OBJECT

private slots:
    void sideBySide_data();
    void sideBySide();
    void copyDropsWhatStandsOnce();
    void numberedCopiesCountOnTheirOwn();
    void unusualBodyIsLeftAlone();

private:
    // Shared by all tests and rows, so the file names differ from test to test while the rows of
    // sideBySide() overwrite the same two files.
    QTemporaryDir m_dir;
};

// The expected row count is one for each translated paragraph plus one for each block that spans
// both columns.
void TestBlocks::sideBySide_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<int>>("translated"); // indexes into Document::paragraphs()
    QTest::addColumn<QList<int>>("rows"); // per table
    QTest::addColumn<int>("spanning");
    QTest::addColumn<int>("sections");

    const QByteArray landscape
        = R"(<w:pPr><w:sectPr><w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/><w:pgMar w:left="1440" w:right="1440"/></w:sectPr></w:pPr>)";
    const QByteArray nested = "<w:tbl><w:tr><w:tc>" + para("cell") + "<w:tbl><w:tr><w:tc>" + para("inner")
        + "</w:tc></w:tr></w:tbl><w:p/></w:tc></w:tr></w:tbl>";
    // clang-format off
    QTest::newRow("plain paragraphs")   << para("one") + para("two")                    << QList<int>{0, 1}   << QList<int>{2}    << 0 << 1;
    // Only "one" is translated; the empty paragraph and "3" each take a spanning row, giving 3
    // rows with 2 spanning.
    QTest::newRow("untranslated spans") << para("one") + "<w:p/>" + para("3")           << QList<int>{0}      << QList<int>{3}    << 2 << 1;
    // The picture's paragraph is index 0 and has no translation, so it spans, while "x" at index 1
    // gets a pair of cells.
    QTest::newRow("picture alone")      << "<w:p>" + kPicture + "</w:p>" + para("x")    << QList<int>{1}      << QList<int>{2}    << 1 << 1;
    // Paragraphs inside table cells aren't in paragraphs(), so "b" is index 1. The whole table
    // takes one spanning row, whose cell must still end with a paragraph.
    QTest::newRow("nested table")       << para("a") + nested + para("b")               << QList<int>{0, 1}   << QList<int>{3}    << 1 << 1;
    // The break held by "wide" closes the first section, so "portrait" and "wide" share a table of
    // 2 rows and "last" gets a table of its own. The break itself must end up outside both.
    QTest::newRow("two sections")       << para("portrait", {}, QByteArray()) + "<w:p>" + landscape + "<w:r><w:t>wide</w:t></w:r></w:p>" + para("last")
                                        << QList<int>{0, 1, 2} << QList<int>{2, 1} << 0 << 2;
    // The control's two paragraphs get a row each, and its id 5 must not appear twice in the
    // output.
    QTest::newRow("content control")    << "<w:sdt><w:sdtPr><w:id w:val=\"5\"/></w:sdtPr><w:sdtContent>" + para("inside") + para("too") + "</w:sdtContent></w:sdt>" + para("after")
                                        << QList<int>{0, 1, 2} << QList<int>{3}    << 0 << 1;
    QTest::newRow("one in a control")  << "<w:sdt><w:sdtPr><w:id w:val=\"5\"/></w:sdtPr><w:sdtContent>" + para("alone") + "</w:sdtContent></w:sdt>" + para("after")
                                        << QList<int>{0, 1}    << QList<int>{2}    << 0 << 1;
    // The bookmark's start and end stand between paragraphs, and neither may take a row.
    QTest::newRow("bookmark between")   << para("a") + "<w:bookmarkStart w:id=\"3\" w:name=\"b\"/>" + para("b") + "<w:bookmarkEnd w:id=\"3\"/>"
                                        << QList<int>{0, 1}    << QList<int>{2}    << 0 << 1;
    // Even with nothing to lay out, one table with just its header row is expected.
    QTest::newRow("empty body")         << QByteArray()                                  << QList<int>{}       << QList<int>{0}    << 0 << 1;
    // clang-format on
}

void TestBlocks::sideBySide()
{
    QFETCH(QByteArray, body);
    QFETCH(QList<int>, translated);
    QFETCH(QList<int>, rows);
    QFETCH(int, spanning);
    QFETCH(int, sections);

    const QString input = fixture::writeDocx(m_dir.filePath(QStringLiteral("in.docx")), documentWith(body));
    QVERIFY(!input.isEmpty());
    ooxml::Error error;
    auto document = Document::open(input, &error);
    QVERIFY2(document, qPrintable(error.code()));
    ooxml::SideBySide layout { QStringLiteral("原文"), QStringLiteral("译文"), {} };
    const QList<ooxml::Paragraph> paragraphs = document->paragraphs();
    // The index goes into both the translation and the tag, so "T1" and "t1" can be traced to
    // paragraph 1.
    for (int i : translated)
        layout.cells.append(
            { paragraphs.at(i), QStringLiteral("T%1").arg(i), {}, {}, QStringLiteral("t%1").arg(i) });
    const ooxml::SideBySideResult result = document->writeSideBySide(layout);
    QVERIFY2(result.ok, qPrintable(result.error.code()));
    QCOMPARE(result.translated, translated.size());
    const QString output = m_dir.filePath(QStringLiteral("out.docx"));
    QVERIFY2(document->save(output, &error), qPrintable(error.code()));

    const QByteArray xml = fixture::readEntry(output, "word/document.xml");
    const Shape shape = shapeOf(xml);
    QCOMPARE(shape.rows, rows);
    QCOMPARE(shape.tables, rows.size());
    // One repeating header row per table, so a body split by a section break shows the headings
    // again in its second table.
    QCOMPARE(shape.headers, rows.size());
    QCOMPARE(shape.spanning, spanning);
    QCOMPARE(shape.tagged, translated.size());
    QCOMPARE(shape.sections, sections);
    QCOMPARE(shape.sectionsInTables, 0);
    QVERIFY(shape.cellsEndWithParagraph);
    QVERIFY2(shape.duplicates.isEmpty(), qPrintable(shape.duplicates.join(QLatin1Char(' '))));

    // The saved document reads back: each translated paragraph's source and translation, in order.
    auto reread = Document::open(output, &error);
    QVERIFY2(reread, qPrintable(error.code()));
    QStringList texts;
    for (const ooxml::StoryParagraph &story : reread->storyParagraphs())
        texts.append(story.paragraph.text());
    for (int i : translated) {
        // Finds the first paragraph with the source's text, so texts within a data row must
        // differ. The translation must come directly after it; value() yields an empty string past
        // the end, which fails the comparison instead of asserting.
        const int source = texts.indexOf(paragraphs.at(i).text());
        QVERIFY2(source >= 0, qPrintable(paragraphs.at(i).text()));
        QCOMPARE(texts.value(source + 1), QStringLiteral("T%1").arg(i));
    }
}

void TestBlocks::copyDropsWhatStandsOnce()
{
    // One paragraph with everything that must stand once, and a tracked insertion and deletion.
    const QByteArray body
        = R"(<w:p w14:paraId="11111111" w14:textId="22222222"><w:bookmarkStart w:id="1" w:name="mark"/><w:commentRangeStart w:id="2"/><w:r><w:t xml:space="preserve">Text </w:t></w:r><w:ins w:id="4" w:author="a"><w:r><w:t xml:space="preserve">added </w:t></w:r></w:ins><w:del w:id="5" w:author="a"><w:r><w:delText>gone</w:delText></w:r></w:del><w:r><w:footnoteReference w:id="1"/></w:r><w:commentRangeEnd w:id="2"/><w:r><w:commentReference w:id="2"/></w:r><w:bookmarkEnd w:id="1"/>)"
        + kPicture + "</w:p>";
    const QString input = fixture::writeDocx(m_dir.filePath(QStringLiteral("once.docx")), documentWith(body));
    ooxml::Error error;
    auto document = Document::open(input, &error);
    QVERIFY2(document, qPrintable(error.code()));
    const ooxml::Paragraph source = document->paragraphs().first();
    // Inserted text counts as part of the paragraph and deleted text doesn't: "Text " and "added "
    // are joined, "gone" is left out.
    QCOMPARE(source.text(), QStringLiteral("Text added "));
    const ooxml::SideBySideResult result = document->writeSideBySide({ QStringLiteral("L"),
        QStringLiteral("R"), { { source, QStringLiteral("Texte ajouté"), {}, {}, QStringLiteral("tag") } } });
    QVERIFY2(result.ok, qPrintable(result.error.code()));
    const QString output = m_dir.filePath(QStringLiteral("once-out.docx"));
    QVERIFY2(document->save(output, &error), qPrintable(error.code()));
    const QByteArray xml = fixture::readEntry(output, "word/document.xml");
    const Shape shape = shapeOf(xml);
    QVERIFY2(shape.duplicates.isEmpty(), qPrintable(shape.duplicates.join(QLatin1Char(' '))));
    // Once each: in the source cell.
    const QStringList once = { QStringLiteral("bookmarkStart"), QStringLiteral("bookmarkEnd"),
        QStringLiteral("commentRangeStart"), QStringLiteral("commentRangeEnd"),
        QStringLiteral("commentReference"), QStringLiteral("footnoteReference"), QStringLiteral("del"),
        QStringLiteral("ins") };
    // A count of 2 would mean the copy took the element along, and 0 that the source lost it.
    for (int count : fixture::countElements(xml, once))
        QCOMPARE(count, 1);
    // The picture is in both cells, with two drawing ids; the copy's paragraph ids are new.
    QCOMPARE(fixture::countElements(xml, { QStringLiteral("docPr") }).value(0), 2);
    // Two in all, one of them the source's 11111111, which leaves exactly one for the copy.
    QCOMPARE(xml.count("w14:paraId="), 2);
    QCOMPARE(xml.count("w14:paraId=\"11111111\""), 1);

    auto reread = Document::open(output, &error);
    QVERIFY2(reread, qPrintable(error.code()));
    QStringList texts;
    for (const ooxml::StoryParagraph &story : reread->storyParagraphs())
        texts.append(story.paragraph.text());
    QVERIFY2(texts.contains(QStringLiteral("Texte ajouté")), qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY(texts.contains(QStringLiteral("Text added ")));
}

// If the copies stayed in the source's list, the numbering would run through both columns: source
// 1, copy 2, source 3, copy 4. With a list of their own, each column reads 1, 2.
void TestBlocks::numberedCopiesCountOnTheirOwn()
{
    const QByteArray numbered
        = "<w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>";
    const QByteArray body = para("first", {}, numbered) + para("second", {}, numbered);
    const QString input = m_dir.filePath(QStringLiteral("list.docx"));
    // The package is put together by hand here because the list definitions need a numbering part
    // beside the main document.
    QVERIFY(fixture::writeZip(
        input, fixture::storyPackage(documentWith(body), { { "numbering", "numbering.xml", kNumbering } })));
    ooxml::Error error;
    auto document = Document::open(input, &error);
    QVERIFY2(document, qPrintable(error.code()));
    ooxml::SideBySide layout { QStringLiteral("L"), QStringLiteral("R"), {} };
    for (const ooxml::Paragraph &p : document->paragraphs())
        layout.cells.append({ p, QStringLiteral("x"), {}, {}, QStringLiteral("t") });
    QVERIFY(document->writeSideBySide(layout).ok);
    const QString output = m_dir.filePath(QStringLiteral("list-out.docx"));
    QVERIFY2(document->save(output, &error), qPrintable(error.code()));

    const QByteArray xml = fixture::readEntry(output, "word/document.xml");
    QCOMPARE(xml.count("<w:numId w:val=\"1\"/>"), 2); // the sources
    QCOMPARE(xml.count("<w:numId w:val=\"2\"/>"), 2); // the copies, in one list of their own
    pugi::xml_document numbering;
    const QByteArray numberingXml = fixture::readEntry(output, "word/numbering.xml");
    QVERIFY(numbering.load_buffer(numberingXml.constData(), numberingXml.size()));
    const pugi::xml_node root = numbering.document_element();
    // List 2 must point to the copied definition, number 1, and not back to definition 0, which
    // the sources use.
    QCOMPARE(root.find_child_by_attribute("w:num", "w:numId", "2")
                 .child("w:abstractNumId")
                 .attribute("w:val")
                 .value(),
        "1");
    const pugi::xml_node copy = root.find_child_by_attribute("w:abstractNum", "w:abstractNumId", "1");
    QVERIFY(copy);
    // The nsid identifies a list definition, so a copy that kept it could be taken for the
    // original list.
    QVERIFY(QByteArray(copy.child("w:nsid").attribute("w:val").value()) != "1234ABCD");
    // Schema order: every abstractNum before the first num.
    QCOMPARE(QByteArray(root.first_child().next_sibling().name()), QByteArray("w:abstractNum"));
}

// An altChunk directly in the body has no place in the layout, so the whole write is refused,
// although the paragraph before it could have been placed.
void TestBlocks::unusualBodyIsLeftAlone()
{
    const QByteArray body = para("a") + "<w:altChunk r:id=\"rId9\"/>" + para("b");
    const QString input = fixture::writeDocx(m_dir.filePath(QStringLiteral("odd.docx")), documentWith(body));
    ooxml::Error error;
    auto document = Document::open(input, &error);
    QVERIFY2(document, qPrintable(error.code()));
    const ooxml::SideBySideResult result
        = document->writeSideBySide({ QStringLiteral("L"), QStringLiteral("R"),
            { { document->paragraphs().first(), QStringLiteral("x"), {}, {}, QStringLiteral("t") } } });
    QVERIFY(!result.ok);
    QCOMPARE(result.error.kind, ooxml::Error::Kind::UnplaceableContent);
    QVERIFY2(result.error.detail.contains(QStringLiteral("altChunk")), qPrintable(result.error.detail));
    const QString output = m_dir.filePath(QStringLiteral("odd-out.docx"));
    QVERIFY2(document->save(output, &error), qPrintable(error.code()));
    // The empty difference shows that a refused write changes nothing: saving afterwards gives the
    // input's content again.
    QCOMPARE(fixture::rawDifference(input, output, QList<QByteArray>()), QString());
}

// Runs without a GUI application, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestBlocks)
#include "tst_blocks.moc"
