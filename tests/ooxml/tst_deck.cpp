// Presentations as the document layer reads and writes them: which paragraphs a deck lists, of
// which kind, in which order; what a written copy holds; what a broken deck gives.

#include "ooxml/errors.h"
#include "ooxml/presentationml/deck.h"
#include "ooxml/wordml/document.h"
#include "support/deckfixture.h"

#include <QTemporaryDir>
#include <QtTest>

using fixture::SlideSpec;

Q_DECLARE_METATYPE(fixture::SlideSpec)
Q_DECLARE_METATYPE(docx::Error::Kind)

namespace {

QByteArray kindAndText(const docx::StoryParagraph &story)
{
    return (docx::storyKindName(story.kind) + QLatin1Char(':') + story.paragraph.text()).toUtf8();
}

QByteArray group(const QByteArray &content)
{
    return "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"50\" name=\"Group\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
           "<p:grpSpPr/>"
        + content + "</p:grpSp>";
}

QByteArray table(const QList<QByteArray> &cells)
{
    QByteArray xml
        = "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"60\" name=\"Table\"/><p:cNvGraphicFramePr/>"
          "<p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/>"
          "</p:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\">"
          "<a:tbl><a:tblGrid><a:gridCol w=\"100\"/></a:tblGrid>";
    for (const QByteArray &cell : cells)
        xml += "<a:tr h=\"50\"><a:tc><a:txBody><a:bodyPr/><a:p>" + fixture::run(cell)
            + "</a:p></a:txBody></a:tc></a:tr>";
    return xml + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

const QByteArray kField
    = "<a:fld id=\"{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}\" type=\"slidenum\"><a:rPr lang=\"en-US\"/>"
      "<a:t>3</a:t></a:fld>";

} // namespace

class TestDeck : public QObject
{
    Q_OBJECT

private slots:
    void lists_data();
    void lists();
    void writesOnlyTheStoryParts();
    void refusesWhatIsNoPresentation_data();
    void refusesWhatIsNoPresentation();
    void namesAMissingSlide();
    void listsLayoutAndMasterTextButNotPrompts();
    void linkOnlyOnAWholeLink_data();
    void linkOnlyOnAWholeLink();
    void fitsALongerText_data();
    void fitsALongerText();
};

void TestDeck::lists_data()
{
    QTest::addColumn<QList<SlideSpec>>("slides");
    QTest::addColumn<QList<QByteArray>>("expected");

    using L = QList<QByteArray>;
    using S = QList<SlideSpec>;
    using fixture::run;
    using fixture::shape;

    QTest::newRow("title and body") << S {
        { shape({ run("Title") }) + shape({ run("First point"), run("Second point") }), {}, {}, {} }
    } << L { "slides:Title", "slides:First point", "slides:Second point" };
    QTest::newRow("slides in the presentation's order") << S { { shape({ run("One") }), {}, {}, {} },
        { shape({ run("Two") }), {}, {}, {} } } << L { "slides:One", "slides:Two" };
    QTest::newRow("groups at any depth")
        << S { { group(shape({ run("Outer") }) + group(group(shape({ run("Deep inside") })))), {}, {}, {} } }
        << L { "slides:Outer", "slides:Deep inside" };
    QTest::newRow("table cells") << S { { table({ "Cell A", "Cell B" }), {}, {}, {} } }
                                 << L { "tables:Cell A", "tables:Cell B" };
    QTest::newRow("speaker notes after the slides")
        << S { { shape({ run("On the slide") }), shape({ run("Say this") }), {}, {} },
               { shape({ run("Next slide") }), {}, {}, {} } }
        << L { "slides:On the slide", "slides:Next slide", "notes:Say this" };
    QTest::newRow("older comments") << S { { shape({ run("Slide") }), {},
        "<p:cm authorId=\"0\" idx=\"1\"><p:pos x=\"10\" y=\"10\"/><p:text>Check this figure</p:text></p:cm>",
        {} } } << L { "slides:Slide", "comments:Check this figure" };
    QTest::newRow("newer comments") << S { { shape({ run("Slide") }), {}, {},
        "<p188:cm id=\"{1}\" authorId=\"{2}\"><p188:txBody><a:bodyPr/><a:p>" + run("Too long")
            + "</a:p></p188:txBody></p188:cm>" } }
                                    << L { "slides:Slide", "comments:Too long" };
    QTest::newRow("alternative text")
        << S { { "<p:pic><p:nvPicPr><p:cNvPr id=\"7\" name=\"Picture\" descr=\"A red bicycle\"/><p:cNvPicPr/>"
                 "<p:nvPr/></p:nvPicPr><p:blipFill/><p:spPr/></p:pic>",
               {}, {}, {} } }
        << L { "alttext:A red bicycle" };
    QTest::newRow("fields read as their text")
        << S { { shape({ run("Slide ") + kField }), {}, {}, {} } } << L { "slides:Slide 3" };
    QTest::newRow("the other form of alternate content once") << S {
        { "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
          "<mc:Choice Requires=\"p14\">"
                + shape({ run("Shown") }) + "</mc:Choice><mc:Fallback>" + shape({ run("Shown") })
                + "</mc:Fallback></mc:AlternateContent>",
            {}, {}, {} }
    } << L { "slides:Shown" };
}

void TestDeck::lists()
{
    QFETCH(QList<SlideSpec>, slides);
    QFETCH(QList<QByteArray>, expected);
    QTemporaryDir dir;
    const QString path = fixture::writeDeck(dir.filePath(QStringLiteral("deck.pptx")), slides);
    QVERIFY(!path.isEmpty());
    docx::Error error;
    const std::unique_ptr<docx::Document> deck = docx::pml::openPresentation(path, &error);
    QVERIFY2(deck, qPrintable(error.code()));
    QList<docx::SkippedPart> skipped;
    QList<QByteArray> listed;
    for (const docx::StoryParagraph &story : deck->storyParagraphs(&skipped))
        listed.append(kindAndText(story));
    // Every deck of these rows has the title "Deck", listed last.
    QCOMPARE(listed, expected << "properties:Deck");
    QVERIFY(skipped.isEmpty());
    QVERIFY(deck->paragraphs().isEmpty());
}

void TestDeck::writesOnlyTheStoryParts()
{
    QTemporaryDir dir;
    const QString input = fixture::writeDeck(dir.filePath(QStringLiteral("deck.pptx")),
        { { fixture::shape({ fixture::run("Hello") }) + table({ "Cell" }),
              fixture::shape({ fixture::run("Note") }), {}, {} },
            { fixture::shape({ fixture::run("Untouched") }), {}, {}, {} } });
    const QByteArray before = fixture::readEntry(input, "ppt/slides/slide1.xml");
    const std::unique_ptr<docx::Document> deck
        = docx::pml::openPresentation(input, static_cast<docx::Error *>(nullptr));
    QVERIFY(deck);
    for (docx::StoryParagraph story : deck->storyParagraphs()) {
        if (story.paragraph.text() != QLatin1String("Untouched"))
            story.paragraph.setText(story.paragraph.text() + QStringLiteral("\nÜbersetzt"));
    }
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    docx::Error error;
    QVERIFY2(deck->save(output, &error), qPrintable(error.code()));

    QCOMPARE(fixture::readEntry(input, "ppt/slides/slide1.xml"), before); // the input is never written
    QCOMPARE(fixture::changedEntries(input, output),
        (QList<QByteArray> {
            "ppt/slides/slide1.xml", "ppt/notesSlides/notesSlide1.xml", "docProps/core.xml" }));
    const QByteArray slide = fixture::readEntry(output, "ppt/slides/slide1.xml");
    QCOMPARE(slide.count("<a:t>Übersetzt</a:t>"), 2); // the shape's paragraph and the cell's
    QCOMPARE(slide.count("<a:br"), 2);
    QVERIFY(fixture::readEntry(output, "ppt/notesSlides/notesSlide1.xml").contains("<a:t>Übersetzt</a:t>"));
}

void TestDeck::refusesWhatIsNoPresentation_data()
{
    QTest::addColumn<QByteArray>("presentation");
    QTest::addColumn<docx::Error::Kind>("kind");
    QTest::newRow("strict") << QByteArray(
        "<p:presentation xmlns:p=\"http://purl.oclc.org/ooxml/presentationml/main\"/>")
                            << docx::Error::Kind::StrictOoxml;
    QTest::newRow("a Word document's part") << QByteArray(
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>")
                                            << docx::Error::Kind::NotWordDocument;
    QTest::newRow("not well-formed") << QByteArray("<p:presentation") << docx::Error::Kind::BadXml;
}

void TestDeck::refusesWhatIsNoPresentation()
{
    QFETCH(QByteArray, presentation);
    QFETCH(docx::Error::Kind, kind);
    QList<fixture::Entry> entries
        = fixture::deckEntries({ { fixture::shape({ fixture::run("x") }), {}, {}, {} } });
    for (fixture::Entry &entry : entries) {
        if (entry.name == "ppt/presentation.xml")
            entry.data = presentation;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deck.pptx"));
    QVERIFY(fixture::writeZip(path, entries));
    docx::Error error;
    QVERIFY(!docx::pml::openPresentation(path, &error));
    QCOMPARE(error.kind, kind);
}

void TestDeck::namesAMissingSlide()
{
    QList<fixture::Entry> entries
        = fixture::deckEntries({ { fixture::shape({ fixture::run("Gone") }), {}, {}, {} },
            { fixture::shape({ fixture::run("Kept") }), {}, {}, {} } });
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                      [](const fixture::Entry &e) { return e.name == "ppt/slides/slide1.xml"; }),
        entries.end());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deck.pptx"));
    QVERIFY(fixture::writeZip(path, entries));
    const std::unique_ptr<docx::Document> deck
        = docx::pml::openPresentation(path, static_cast<docx::Error *>(nullptr));
    QVERIFY(deck);
    QList<docx::SkippedPart> skipped;
    QList<QByteArray> listed;
    for (const docx::StoryParagraph &story : deck->storyParagraphs(&skipped))
        listed.append(kindAndText(story));
    QCOMPARE(listed, (QList<QByteArray> { "slides:Kept", "properties:Deck" }));
    QCOMPARE(skipped,
        (QList<docx::SkippedPart> {
            { QStringLiteral("ppt/slides/slide1.xml"), docx::Error::Kind::PartMissing } }));
}

void TestDeck::listsLayoutAndMasterTextButNotPrompts()
{
    const QByteArray prompt
        = "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"title\"/>"
          "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p>"
        + fixture::run("Click to edit Master title style") + "</a:p></p:txBody></p:sp>";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deck.pptx"));
    QVERIFY(fixture::writeZip(path,
        fixture::deckEntries({ { fixture::shape({ fixture::run("One") }), {}, {}, {} },
                                 { fixture::shape({ fixture::run("Two") }), {}, {}, {} } },
            prompt + fixture::shape({ fixture::run("Company confidential") }),
            prompt + group(fixture::shape({ fixture::run("Logo text") })))));
    const std::unique_ptr<docx::Document> deck
        = docx::pml::openPresentation(path, static_cast<docx::Error *>(nullptr));
    QVERIFY(deck);
    QList<QByteArray> listed;
    for (const docx::StoryParagraph &story : deck->storyParagraphs())
        listed.append(kindAndText(story));
    // The layout and master that both slides share are listed once.
    QCOMPARE(listed,
        (QList<QByteArray> { "slides:One", "slides:Two", "masters:Company confidential", "masters:Logo text",
            "properties:Deck" }));
}

void TestDeck::linkOnlyOnAWholeLink_data()
{
    const QByteArray link
        = "<a:r><a:rPr lang=\"en-US\"><a:hlinkClick r:id=\"rId9\"/></a:rPr><a:t>our site</a:t></a:r>";
    QTest::addColumn<QByteArray>("paragraph");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<int>("links");
    QTest::newRow("a paragraph that is one link stays one") << link << QStringLiteral("unsere Seite") << 1;
    QTest::newRow("a link on some words is not spread over the translation")
        << link + fixture::run(" has more") << QStringLiteral("unsere Seite hat mehr") << 0;
    QTest::newRow("bilingual keeps the source's link, the translation gets none")
        << link + fixture::run(" has more") << QStringLiteral("our site has more\nunsere Seite hat mehr")
        << 1;
}

void TestDeck::linkOnlyOnAWholeLink()
{
    QFETCH(QByteArray, paragraph);
    QFETCH(QString, translation);
    QFETCH(int, links);
    QTemporaryDir dir;
    const QString input = fixture::writeDeck(
        dir.filePath(QStringLiteral("deck.pptx")), { { fixture::shape({ paragraph }), {}, {}, {} } });
    const std::unique_ptr<docx::Document> deck
        = docx::pml::openPresentation(input, static_cast<docx::Error *>(nullptr));
    QVERIFY(deck);
    QList<docx::StoryParagraph> stories = deck->storyParagraphs();
    stories[0].paragraph.setText(translation);
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    QVERIFY(deck->save(output, static_cast<docx::Error *>(nullptr)));
    const QByteArray slide = fixture::readEntry(output, "ppt/slides/slide1.xml");
    QCOMPARE(int(slide.count("<a:hlinkClick")), links);
}

void TestDeck::fitsALongerText_data()
{
    QTest::addColumn<QByteArray>("bodyProperties");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QByteArray>("written");

    // The source is "Hello world", 11 wide.
    QTest::newRow("twice as long shrinks to the square root")
        << QByteArray("<a:bodyPr><a:normAutofit/></a:bodyPr>") << QStringLiteral("Hello world, Hello world")
        << QByteArray("<a:bodyPr><a:normAutofit fontScale=\"67500\" lnSpcReduction=\"20000\"/></a:bodyPr>");
    QTest::newRow("from the scale the source had")
        << QByteArray("<a:bodyPr><a:normAutofit fontScale=\"90000\"/></a:bodyPr>")
        << QStringLiteral("Hello world Hello world Hello world Hello wo")
        << QByteArray("<a:bodyPr><a:normAutofit fontScale=\"45000\" lnSpcReduction=\"20000\"/></a:bodyPr>");
    QTest::newRow("wide characters count twice")
        << QByteArray("<a:bodyPr><a:normAutofit/></a:bodyPr>") << QStringLiteral("你好世界你好世界")
        << QByteArray("<a:bodyPr><a:normAutofit fontScale=\"82500\" lnSpcReduction=\"10000\"/></a:bodyPr>");
    QTest::newRow("a shorter text keeps the scale")
        << QByteArray("<a:bodyPr><a:normAutofit fontScale=\"92500\"/></a:bodyPr>") << QStringLiteral("Hi")
        << QByteArray("<a:bodyPr><a:normAutofit fontScale=\"92500\"/></a:bodyPr>");
    QTest::newRow("a shape that grows is left to grow")
        << QByteArray("<a:bodyPr><a:spAutoFit/></a:bodyPr>") << QStringLiteral("Hello world, Hello world")
        << QByteArray("<a:bodyPr><a:spAutoFit/></a:bodyPr>");
    QTest::newRow("a body of fixed size keeps it")
        << QByteArray("<a:bodyPr/>") << QStringLiteral("Hello world, Hello world")
        << QByteArray("<a:bodyPr/>");
}

void TestDeck::fitsALongerText()
{
    QFETCH(QByteArray, bodyProperties);
    QFETCH(QString, translation);
    QFETCH(QByteArray, written);
    QTemporaryDir dir;
    const QString input = fixture::writeDeck(dir.filePath(QStringLiteral("deck.pptx")),
        { { fixture::shape({ fixture::run("Hello world") }, bodyProperties), {}, {}, {} } });
    const std::unique_ptr<docx::Document> deck
        = docx::pml::openPresentation(input, static_cast<docx::Error *>(nullptr));
    QVERIFY(deck);
    QList<docx::StoryParagraph> stories = deck->storyParagraphs();
    QCOMPARE(stories.size(), 2); // the slide's paragraph and the deck's title
    stories[0].paragraph.setText(translation);
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    QVERIFY(deck->save(output, static_cast<docx::Error *>(nullptr)));
    // Saved twice, the same fit: it is worked out from the source as listed.
    QVERIFY(deck->save(dir.filePath(QStringLiteral("again.pptx")), static_cast<docx::Error *>(nullptr)));
    for (const QString &copy : { output, dir.filePath(QStringLiteral("again.pptx")) }) {
        const QByteArray slide = fixture::readEntry(copy, "ppt/slides/slide1.xml");
        const int start = slide.indexOf("<a:bodyPr");
        const int end = slide.indexOf("<a:lstStyle");
        QCOMPARE(slide.mid(start, end - start), written);
    }
}

QTEST_GUILESS_MAIN(TestDeck)
#include "tst_deck.moc"
