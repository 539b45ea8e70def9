// Presentations as the document layer reads and writes them: which paragraphs a deck lists, of
// which kind, in which order; what a written copy holds; what a broken deck gives.

#include "engine/placement/placement.h"
#include "ooxml/errors.h"
#include "ooxml/presentationml/deck.h"
#include "ooxml/wordml/document.h"
#include "support/deckfixture.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <pugixml.hpp>

using fixture::SlideSpec;

// Builds small presentations from XML snippets in a temporary directory, opens them, and compares
// what the document layer lists, writes and reports with fixed expectations. Data takes one path
// through most tests: a SlideSpec or zip entry becomes a .pptx, storyParagraphs hands out
// paragraphs, setText or writeComposed changes them, save writes a copy, and the slide's XML is
// read back from that copy. Fit and overflow results are read from slideFacts after a save. The
// three declarations here let slide specs, error kinds and layouts travel through Qt Test's data
// columns, including as QList<SlideSpec>.
Q_DECLARE_METATYPE(fixture::SlideSpec)
Q_DECLARE_METATYPE(ooxml::Error::Kind)
Q_DECLARE_METATYPE(engine::Layout)

namespace {

// Folds a paragraph into one UTF-8 string such as "slides:Title", so that a single list comparison
// checks kind, text and order together, and a failure prints something readable.
QByteArray kindAndText(const ooxml::StoryParagraph &story)
{
    return (ooxml::storyKindName(story.kind) + QLatin1Char(':') + story.paragraph.text()).toUtf8();
}

// "kind:text" of every paragraph the deck lists, in its order; the parts skipped into *skipped.
QList<QByteArray> listedOf(const ooxml::Document &deck, QList<ooxml::SkippedPart> *skipped = nullptr)
{
    // The paragraphs stay in the order storyParagraphs gives them. Nothing is sorted here, because
    // the order itself is part of what the tests expect.
    QList<QByteArray> listed;
    for (const ooxml::StoryParagraph &story : deck.storyParagraphs(skipped))
        listed.append(kindAndText(story));
    return listed;
}

// Wraps shapes in a group. The result is itself shape content, so calls can be nested to build
// groups within groups.
QByteArray group(const QByteArray &content)
{
    return "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"50\" name=\"Group\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
           "<p:grpSpPr/>"
        + content + "</p:grpSp>";
}

// A table of one column with a row for each cell, so the cells' order in the list is also their
// order from top to bottom. Two cells give two rows of 50, which add up to the frame's height of
// 100.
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

// A slide number field with "3" as its stored text. Listing reads that stored text, so "Slide "
// followed by this field is expected as "Slide 3", whatever the slide's real position.
const QByteArray kField
    = "<a:fld id=\"{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}\" type=\"slidenum\"><a:rPr lang=\"en-US\"/>"
      "<a:t>3</a:t></a:fld>";

// A run of text that is a link followed when the pointer rests on it (a:hlinkMouseOver).
QByteArray hoverRun(const QByteArray &text)
{
    return "<a:r><a:rPr lang=\"en-US\" dirty=\"0\"><a:hlinkMouseOver r:id=\"rIdLink\"/></a:rPr><a:t>" + text
        + "</a:t></a:r>";
}

// The children of the slide's first a:p, as a viewer tells them apart: "text" for a run, "[text]"
// for a link's run, "{type:text}" for a field, "/" for a line break; each with "@lang" when tagged
// otherwise than en-US, "~altLang" when it has one.
QByteArray paragraphPieces(const QByteArray &slide)
{
    pugi::xml_document doc;
    // Keeping whitespace-only text matters: pugixml's default drops it, and a run holding just a
    // space, as between a link and a field, would then come out as an empty piece.
    doc.load_buffer(
        slide.constData(), std::size_t(slide.size()), pugi::parse_default | pugi::parse_ws_pcdata);
    // The first a:p in document order is taken, so the paragraph under test has to come before any
    // other on its slide. A deck from oneParagraphDeck has no other shape.
    const pugi::xml_node paragraph = doc.select_node("//a:p").node();
    QList<QByteArray> pieces;
    // Each child gives at most one piece, and the pieces are joined with "|". "Slide ", a field
    // and " of 10" become "Slide |{slidenum:3}| of 10". Two neighbouring plain runs therefore show
    // up as two pieces, so the comparison also notices how the text is cut into runs.
    for (pugi::xml_node c = paragraph.first_child(); c; c = c.next_sibling()) {
        const pugi::xml_node properties = c.child("a:rPr");
        QByteArray piece;
        const QByteArray text = c.child("a:t").child_value();
        // The order of these cases decides what a mixed element counts as. A field is recognised
        // before its properties are searched for a link, so a field that also carries a link
        // prints as a field. Children that are neither break, field, link nor run, such as
        // paragraph properties, give no piece.
        if (std::strcmp(c.name(), "a:br") == 0)
            piece = "/";
        else if (std::strcmp(c.name(), "a:fld") == 0)
            piece = "{" + QByteArray(c.attribute("type").value()) + ":" + text + "}";
        else if (properties.child("a:hlinkClick") || properties.child("a:hlinkMouseOver"))
            piece = "[" + text + "]";
        else if (std::strcmp(c.name(), "a:r") == 0)
            piece = text;
        else
            continue;
        // en-US is left out because it is the usual tag of the test runs. An expected piece
        // without "@" therefore means either en-US or no language at all.
        const QByteArray lang = properties.attribute("lang").value();
        if (!lang.isEmpty() && lang != "en-US")
            piece += "@" + lang;
        // Tests whether the attribute exists, not whether it has a value: an empty altLang would
        // still print its "~".
        if (properties.attribute("altLang"))
            piece += QByteArray("~") + properties.attribute("altLang").value();
        pieces.append(piece);
    }
    return pieces.join('|');
}

// A deck of one slide with one shape of that paragraph, written in dir and opened.
std::unique_ptr<ooxml::Document> oneParagraphDeck(const QTemporaryDir &dir, const QByteArray &paragraph)
{
    // The shape's paragraph is listed first and the deck's title last, which is why callers can
    // take stories[0] as the paragraph under test. They declare dir before the deck, so the deck
    // is destroyed before the temporary directory removes its files.
    const QString input = fixture::writeDeck(
        dir.filePath(QStringLiteral("deck.pptx")), { { fixture::shape({ paragraph }), {}, {}, {} } });
    return ooxml::pml::openPresentation(input, static_cast<ooxml::Error *>(nullptr));
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test of its own: it fills the table of rows for its namesake, which then runs once per row. The
// class has no fields, and each test that needs files makes its own temporary directory, so no
// test depends on what another left behind.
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
    void fieldsAndLinksStayOnTheirWords_data();
    void fieldsAndLinksStayOnTheirWords();
    void tagsTheTranslationsLanguage_data();
    void tagsTheTranslationsLanguage();
    void smartArtWrittenInBothParts();
    void hiddenSlidesAreTranslatedAndCounted();
    void countsWhatMayNotFit_data();
    void countsWhatMayNotFit();
    void placeholdersInheritFromTheLayout_data();
    void placeholdersInheritFromTheLayout();
    void kindsNamedAlikeInEveryFormat();
};

void TestDeck::lists_data()
{
    // A SlideSpec is filled by position: shapes, speaker notes, older comments, newer comments,
    // the hidden flag, then a diagram's data and its drawing. An empty value leaves that piece out
    // of the slide.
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
    // "Deep inside" sits three groups down and "Outer" one. Listing has to descend through every
    // level and still keep document order.
    QTest::newRow("groups at any depth")
        << S { { group(shape({ run("Outer") }) + group(group(shape({ run("Deep inside") })))), {}, {}, {} } }
        << L { "slides:Outer", "slides:Deep inside" };
    QTest::newRow("table cells") << S { { table({ "Cell A", "Cell B" }), {}, {}, {} } }
                                 << L { "tables:Cell A", "tables:Cell B" };
    // The first slide's note comes after the second slide's text: notes are gathered behind all
    // the slides instead of following the slide they belong to.
    QTest::newRow("speaker notes after the slides")
        << S { { shape({ run("On the slide") }), shape({ run("Say this") }), {}, {} },
               { shape({ run("Next slide") }), {}, {}, {} } }
        << L { "slides:On the slide", "slides:Next slide", "notes:Say this" };
    // An older comment holds its words directly in p:text, without runs or paragraphs, while the
    // newer form in the next row has a text body with an a:p. Both are expected under the same
    // kind.
    QTest::newRow("older comments") << S { { shape({ run("Slide") }), {},
        "<p:cm authorId=\"0\" idx=\"1\"><p:pos x=\"10\" y=\"10\"/><p:text>Check this figure</p:text></p:cm>",
        {} } } << L { "slides:Slide", "comments:Check this figure" };
    QTest::newRow("newer comments") << S { { shape({ run("Slide") }), {}, {},
        "<p188:cm id=\"{1}\" authorId=\"{2}\"><p188:txBody><a:bodyPr/><a:p>" + run("Too long")
            + "</a:p></p188:txBody></p188:cm>" } }
                                    << L { "slides:Slide", "comments:Too long" };
    // A picture has no text body, so its description is the one thing listed for it. The name
    // "Picture" is not listed.
    QTest::newRow("alternative text")
        << S { { "<p:pic><p:nvPicPr><p:cNvPr id=\"7\" name=\"Picture\" descr=\"A red bicycle\"/><p:cNvPicPr/>"
                 "<p:nvPr/></p:nvPicPr><p:blipFill/><p:spPr/></p:pic>",
               {}, {}, {} } }
        << L { "alttext:A red bicycle" };
    // The same two points go into the data and the drawing, yet each text is expected once: the
    // drawing's version is attached to the data's paragraph as a copy. Were it listed separately,
    // "smartart:Plan" would appear twice.
    QTest::newRow("SmartArt after the slides' shapes, its drawing's texts as copies")
        << S { { shape({ run("Title") }), {}, {}, {}, false,
               fixture::diagramData(
                   { { "{1}", { QStringLiteral("Plan") } }, { "{2}", { QStringLiteral("Build") } } }, {},
                   "rId6"),
               fixture::diagramDrawing(
                   { { "{1}", { QStringLiteral("Plan") } }, { "{2}", { QStringLiteral("Build") } } }) } }
        << L { "slides:Title", "smartart:", "smartart:Plan",
               "smartart:Build" }; // the diagram's own point first
    // Without a drawing there is nothing to attach as a copy, but the texts of the data part must
    // still be listed.
    QTest::newRow("SmartArt without its drawing") << S { { {}, {}, {}, {}, false,
        fixture::diagramData({ { "{1}", { QStringLiteral("Plan") } } }, {}, "rId6"), {} } }
                                                  << L { "smartart:", "smartart:Plan" };
    QTest::newRow("fields read as their text")
        << S { { shape({ run("Slide ") + kField }), {}, {}, {} } } << L { "slides:Slide 3" };
    // Choice and Fallback hold the same shape for different readers. A walk that entered both
    // branches would list "Shown" twice.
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
    ooxml::Error error;
    const std::unique_ptr<ooxml::Document> deck = ooxml::pml::openPresentation(path, &error);
    QVERIFY2(deck, qPrintable(error.code()));
    QList<ooxml::SkippedPart> skipped;
    // Collecting the skipped parts lets the test tell a text that was not listed from a part that
    // could not be read. A skipped part would otherwise just shorten the list.
    const QList<QByteArray> listed = listedOf(*deck, &skipped);
    // Every deck of these rows has the title "Deck", listed last.
    QCOMPARE(listed, expected << "properties:Deck");
    QVERIFY(skipped.isEmpty());
    // A deck's text is reached through storyParagraphs. The plain paragraphs list stays empty for
    // a presentation, so code shared with Word documents must not rely on it here.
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
    const std::unique_ptr<ooxml::Document> deck
        = ooxml::pml::openPresentation(input, static_cast<ooxml::Error *>(nullptr));
    QVERIFY(deck);
    // The loop variable is a copy, yet setText on it reaches the deck: the later checks find the
    // new text in the saved file. A StoryParagraph acts as a handle to the paragraph, not as a
    // snapshot of it.
    for (ooxml::StoryParagraph story : deck->storyParagraphs()) {
        // The second slide's text is left alone, so its part must not appear among the changed
        // entries. The deck's title does get the addition, which is why docProps/core.xml is
        // expected there.
        if (story.paragraph.text() != QLatin1String("Untouched"))
            story.paragraph.setText(story.paragraph.text() + QStringLiteral("\nÜbersetzt"));
    }
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    ooxml::Error error;
    QVERIFY2(deck->save(output, &error), qPrintable(error.code()));

    QCOMPARE(fixture::readEntry(input, "ppt/slides/slide1.xml"), before); // the input is never written
    // The list is compared in order and as a whole. An extra entry, such as the second slide or
    // presentation.xml written again without need, fails the test just as a missing one does.
    QCOMPARE(fixture::changedEntries(input, output),
        (QList<QByteArray> {
            "ppt/slides/slide1.xml", "ppt/notesSlides/notesSlide1.xml", "docProps/core.xml" }));
    const QByteArray slide = fixture::readEntry(output, "ppt/slides/slide1.xml");
    // A line feed in the text becomes an a:br, and the words after it stand in an a:t of their
    // own. Two paragraphs of this slide were changed, hence two new texts here and two breaks on
    // the next line.
    QCOMPARE(slide.count("<a:t>Übersetzt</a:t>"), 2); // the shape's paragraph and the cell's
    QCOMPARE(slide.count("<a:br"), 2);
    QVERIFY(fixture::readEntry(output, "ppt/notesSlides/notesSlide1.xml").contains("<a:t>Übersetzt</a:t>"));
}

void TestDeck::refusesWhatIsNoPresentation_data()
{
    // Each row replaces just the presentation part of an otherwise complete deck, so the refusal
    // has to come from that part's content. The strict row has the same element name as a normal
    // deck and differs by its namespace. The Word and workbook roots are well-formed but belong to
    // other formats, and the last row stops inside a tag.
    QTest::addColumn<QByteArray>("presentation");
    QTest::addColumn<ooxml::Error::Kind>("kind");
    QTest::newRow("strict") << QByteArray(
        "<p:presentation xmlns:p=\"http://purl.oclc.org/ooxml/presentationml/main\"/>")
                            << ooxml::Error::Kind::StrictOoxml;
    QTest::newRow("a Word document's part") << QByteArray(
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>")
                                            << ooxml::Error::Kind::NotPresentation;
    QTest::newRow("a workbook's part")
        << QByteArray("<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>")
        << ooxml::Error::Kind::NotPresentation;
    QTest::newRow("not well-formed") << QByteArray("<p:presentation") << ooxml::Error::Kind::BadXml;
}

void TestDeck::refusesWhatIsNoPresentation()
{
    QFETCH(QByteArray, presentation);
    QFETCH(ooxml::Error::Kind, kind);
    QList<fixture::Entry> entries
        = fixture::deckEntries({ { fixture::shape({ fixture::run("x") }), {}, {}, {} } });
    for (fixture::Entry &entry : entries) {
        if (entry.name == "ppt/presentation.xml")
            entry.data = presentation;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deck.pptx"));
    QVERIFY(fixture::writeZip(path, entries));
    ooxml::Error error;
    // A refusal is a null document together with a filled error. The kind is compared next because
    // callers need the cause, not just the failure.
    QVERIFY(!ooxml::pml::openPresentation(path, &error));
    QCOMPARE(error.kind, kind);
}

void TestDeck::namesAMissingSlide()
{
    QList<fixture::Entry> entries
        = fixture::deckEntries({ { fixture::shape({ fixture::run("Gone") }), {}, {}, {} },
            { fixture::shape({ fixture::run("Kept") }), {}, {}, {} } });
    // Drops the slide's part but leaves everything that refers to it, so the presentation still
    // names a slide that the package does not hold.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                      [](const fixture::Entry &e) { return e.name == "ppt/slides/slide1.xml"; }),
        entries.end());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deck.pptx"));
    QVERIFY(fixture::writeZip(path, entries));
    const std::unique_ptr<ooxml::Document> deck
        = ooxml::pml::openPresentation(path, static_cast<ooxml::Error *>(nullptr));
    // Opening still succeeds. The missing part is reported when the paragraphs are listed, and the
    // remaining slide and the title are listed as usual, so one lost slide does not cost the user
    // the whole deck.
    QVERIFY(deck);
    QList<ooxml::SkippedPart> skipped;
    const QList<QByteArray> listed = listedOf(*deck, &skipped);
    QCOMPARE(listed, (QList<QByteArray> { "slides:Kept", "properties:Deck" }));
    // The skipped part is given by its name inside the package and with the cause, so a report can
    // say which slide is missing.
    QCOMPARE(skipped,
        (QList<ooxml::SkippedPart> {
            { QStringLiteral("ppt/slides/slide1.xml"), ooxml::Error::Kind::PartMissing } }));
}

void TestDeck::listsLayoutAndMasterTextButNotPrompts()
{
    // The p:ph element is what makes this shape a prompt. The other shapes given to the layout and
    // the master have none, and their text is expected in the list.
    const QByteArray prompt
        = "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"title\"/>"
          "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p>"
        + fixture::run("Click to edit Master title style") + "</a:p></p:txBody></p:sp>";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deck.pptx"));
    // The arguments after the slides are the shapes of the layout and of the master. Both get the
    // prompt and one real text, and the master's text sits in a group, so the prompt rule and the
    // descent into groups are checked together.
    QVERIFY(fixture::writeZip(path,
        fixture::deckEntries({ { fixture::shape({ fixture::run("One") }), {}, {}, {} },
                                 { fixture::shape({ fixture::run("Two") }), {}, {}, {} } },
            prompt + fixture::shape({ fixture::run("Company confidential") }),
            prompt + group(fixture::shape({ fixture::run("Logo text") })))));
    const std::unique_ptr<ooxml::Document> deck
        = ooxml::pml::openPresentation(path, static_cast<ooxml::Error *>(nullptr));
    QVERIFY(deck);
    const QList<QByteArray> listed = listedOf(*deck);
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
    // The link covers the whole source, so it can cover the whole translation. In the next row it
    // covers "our site" but not " has more", and setText alone cannot know which translated words
    // match, so the link is dropped rather than spread over the full sentence.
    QTest::newRow("a paragraph that is one link stays one") << link << QStringLiteral("unsere Seite") << 1;
    QTest::newRow("a link on some words is not spread over the translation")
        << link + fixture::run(" has more") << QStringLiteral("unsere Seite hat mehr") << 0;
    // The text starts with the source followed by a line feed. The source's part keeps its own
    // runs, link included, and the translation is added without one, which gives one link and not
    // two.
    QTest::newRow("bilingual keeps the source's link, the translation gets none")
        << link + fixture::run(" has more") << QStringLiteral("our site has more\nunsere Seite hat mehr")
        << 1;
    QTest::newRow("a paragraph that is one link on hovering stays one")
        << hoverRun("our site") << QStringLiteral("unsere Seite") << 1;
    QTest::newRow("a link on hovering on some words is not spread over the translation")
        << hoverRun("our site") + fixture::run(" has more") << QStringLiteral("unsere Seite hat mehr") << 0;
}

void TestDeck::linkOnlyOnAWholeLink()
{
    QFETCH(QByteArray, paragraph);
    QFETCH(QString, translation);
    QFETCH(int, links);
    QTemporaryDir dir;
    const std::unique_ptr<ooxml::Document> deck = oneParagraphDeck(dir, paragraph);
    QVERIFY(deck);
    QList<ooxml::StoryParagraph> stories = deck->storyParagraphs();
    stories[0].paragraph.setText(translation);
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    QVERIFY(deck->save(output, static_cast<ooxml::Error *>(nullptr)));
    const QByteArray slide = fixture::readEntry(output, "ppt/slides/slide1.xml");
    // Adds up both sorts of link, so turning a hover link into a click link would go unnoticed
    // here. The piece comparison in fieldsAndLinksStayOnTheirWords treats the two alike as well.
    QCOMPARE(int(slide.count("<a:hlinkClick") + slide.count("<a:hlinkMouseOver")), links);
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
    // The translation is 44 wide, and the root of 11/44 is 0.5. That factor applies to the 90 %
    // the source already had, not to full size: 0.5 times 90 gives 45000.
    QTest::newRow("from the scale the source had")
        << QByteArray("<a:bodyPr><a:normAutofit fontScale=\"90000\"/></a:bodyPr>")
        << QStringLiteral("Hello world Hello world Hello world Hello wo")
        << QByteArray("<a:bodyPr><a:normAutofit fontScale=\"45000\" lnSpcReduction=\"20000\"/></a:bodyPr>");
    // Eight characters counted twice are 16 wide. The root of 11/16 is 0.829, written as 82500.
    // Counted once they would be 8 wide, shorter than the source, and nothing would shrink.
    QTest::newRow("wide characters count twice")
        << QByteArray("<a:bodyPr><a:normAutofit/></a:bodyPr>") << QStringLiteral("你好世界你好世界")
        << QByteArray("<a:bodyPr><a:normAutofit fontScale=\"82500\" lnSpcReduction=\"10000\"/></a:bodyPr>");
    // The scale is never raised for a shorter text. "Hi" would have room at full size but keeps
    // the 92500 of the source.
    QTest::newRow("a shorter text keeps the scale")
        << QByteArray("<a:bodyPr><a:normAutofit fontScale=\"92500\"/></a:bodyPr>") << QStringLiteral("Hi")
        << QByteArray("<a:bodyPr><a:normAutofit fontScale=\"92500\"/></a:bodyPr>");
    QTest::newRow("a shape that grows is left to grow")
        << QByteArray("<a:bodyPr><a:spAutoFit/></a:bodyPr>") << QStringLiteral("Hello world, Hello world")
        << QByteArray("<a:bodyPr><a:spAutoFit/></a:bodyPr>");
    // Without an autofit element the body is written back unchanged: fitting adjusts a shrink
    // setting that exists and does not add one.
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
    const std::unique_ptr<ooxml::Document> deck
        = ooxml::pml::openPresentation(input, static_cast<ooxml::Error *>(nullptr));
    QVERIFY(deck);
    QList<ooxml::StoryParagraph> stories = deck->storyParagraphs();
    QCOMPARE(stories.size(), 2); // the slide's paragraph and the deck's title
    stories[0].paragraph.setText(translation);
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    QVERIFY(deck->save(output, static_cast<ooxml::Error *>(nullptr)));
    // Saved twice, the same fit: it is worked out from the source as listed.
    QVERIFY(deck->save(dir.filePath(QStringLiteral("again.pptx")), static_cast<ooxml::Error *>(nullptr)));
    // Both copies come from the same open deck. If the second save started from the scale the
    // first had written, 67.5 % would be multiplied by 0.677 again and end near 45 %.
    for (const QString &copy : { output, dir.filePath(QStringLiteral("again.pptx")) }) {
        const QByteArray slide = fixture::readEntry(copy, "ppt/slides/slide1.xml");
        // Cuts out the body properties as text, from their start tag up to the a:lstStyle that
        // follows them in the fixture's shape. Comparing the raw bytes also fixes the order of the
        // attributes.
        const int start = slide.indexOf("<a:bodyPr");
        const int end = slide.indexOf("<a:lstStyle");
        QCOMPARE(slide.mid(start, end - start), written);
    }
}

void TestDeck::fieldsAndLinksStayOnTheirWords_data()
{
    QTest::addColumn<QByteArray>("paragraph");
    QTest::addColumn<QString>("translation");
    // The expected value is in the notation of paragraphPieces: "|" between pieces, "/" for a line
    // break, braces for a field and square brackets for a link.
    QTest::addColumn<engine::Layout>("layout");
    QTest::addColumn<QByteArray>("written");

    using fixture::linkRun;
    using fixture::run;
    const QByteArray field = fixture::slideNumberField("3");
    const QString visit = QStringLiteral("Besuchen Sie heute unsere Seite");
    const auto single = engine::Layout::Single;
    const auto bilingual = engine::Layout::Bilingual;

    QTest::newRow("field first, single")
        << field + run(" is this slide") << QStringLiteral("3 ist diese Folie") << single
        << QByteArray("{slidenum:3}| ist diese Folie");
    QTest::newRow("field in the middle, single")
        << run("Slide ") + field + run(" of 10") << QStringLiteral("Folie 3 von 10") << single
        << QByteArray("Folie |{slidenum:3}| von 10");
    QTest::newRow("field last, single")
        << run("Slide ") + field << QStringLiteral("Folie 3") << single << QByteArray("Folie |{slidenum:3}");
    // The field is placed by where its text stands in the translation, not by its position in the
    // source. "3" closes the German sentence, so the field moves from the middle to the end and no
    // run follows it.
    QTest::newRow("field moved by the translation")
        << run("Slide ") + field + run(" of 10") << QStringLiteral("Von 10 ist dies 3") << single
        << QByteArray("Von 10 ist dies |{slidenum:3}");
    // The bilingual form keeps the source's pieces, adds a break and then the translation's
    // pieces. The field appears in both halves, so each half shows the current slide number.
    QTest::newRow("field in the middle, bilingual")
        << run("Slide ") + field + run(" of 10") << QStringLiteral("Folie 3 von 10") << bilingual
        << QByteArray("Slide |{slidenum:3}| of 10|/|Folie |{slidenum:3}| von 10");
    QTest::newRow("field last, bilingual") << run("Slide ") + field << QStringLiteral("Folie 3") << bilingual
                                           << QByteArray("Slide |{slidenum:3}|/|Folie |{slidenum:3}");
    // A link followed on a click (a:hlinkClick), and one followed when the pointer rests on its words
    // (a:hlinkMouseOver).
    const QList<QPair<QByteArray, QByteArray (*)(const QByteArray &)>> links { { "link", fixture::linkRun },
        { "link on hovering", hoverRun } };
    for (const auto &[name, link] : links) {
        // "our site" has its own answer, "unsere Seite", and those words are looked up in the
        // whole translation. They stand at its end, so the link moves there, while "Besuchen Sie
        // heute " stays plain.
        QTest::newRow(QByteArray(name + " on some words, single").constData())
            << run("Visit ") + link("our site") + run(" today") << visit << single
            << QByteArray("Besuchen Sie heute |[unsere Seite]");
        QTest::newRow(QByteArray(name + " on some words, bilingual").constData())
            << run("Visit ") + link("our site") + run(" today") << visit << bilingual
            << QByteArray("Visit |[our site]| today|/|Besuchen Sie heute |[unsere Seite]");
        QTest::newRow(QByteArray(name + " on every word, single").constData())
            << link("our site") << QStringLiteral("unsere Seite") << single << QByteArray("[unsere Seite]");
        QTest::newRow(QByteArray(name + " on every word, bilingual").constData())
            << link("our site") << QStringLiteral("unsere Seite") << bilingual
            << QByteArray("[our site]|/|[unsere Seite]");
    }
    // Both kinds of piece in one paragraph: "Slide" is a link whose own answer is "Folie", and the
    // field is found by its "3". The space between them stays a run of its own.
    QTest::newRow("link and field in one paragraph")
        << linkRun("Slide") + run(" ") + field << QStringLiteral("Folie 3") << single
        << QByteArray("[Folie]| |{slidenum:3}");
}

void TestDeck::fieldsAndLinksStayOnTheirWords()
{
    QFETCH(QByteArray, paragraph);
    QFETCH(QString, translation);
    QFETCH(engine::Layout, layout);
    QFETCH(QByteArray, written);
    QTemporaryDir dir;
    const std::unique_ptr<ooxml::Document> deck = oneParagraphDeck(dir, paragraph);
    QVERIFY(deck);
    QList<ooxml::StoryParagraph> stories = deck->storyParagraphs();
    // The words of links and fields with letters are sent on their own; the service's answers:
    const QHash<QString, QString> translations { { QStringLiteral("our site"),
                                                     QStringLiteral("unsere Seite") },
        { QStringLiteral("Slide"), QStringLiteral("Folie") } };
    // Placement works out which stretches of the translation belong to the paragraph's links and
    // fields, and writeComposed then writes the result in the chosen layout. The field's "3" has
    // no entry in the answers, since it has no letters to translate.
    const engine::Placed placed
        = engine::placedParagraph(stories[0].paragraph, translation, translations, true, true);
    engine::writeComposed(stories[0].paragraph, placed, layout);
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    QVERIFY(deck->save(output, static_cast<ooxml::Error *>(nullptr)));
    const QByteArray slide = fixture::readEntry(output, "ppt/slides/slide1.xml");
    QCOMPARE(paragraphPieces(slide), written);
    // A field copied into the translation gets an id of its own.
    pugi::xml_document doc;
    QVERIFY(doc.load_buffer(slide.constData(), std::size_t(slide.size())));
    // A set drops duplicates, so its size equals the number of fields just when all ids differ.
    // The bilingual rows with a field have two of them, the original and its copy, while the rows
    // with links alone compare 0 with 0.
    QSet<QByteArray> ids;
    const pugi::xpath_node_set fields = doc.select_nodes("//a:fld");
    for (const pugi::xpath_node &f : fields)
        ids.insert(f.node().attribute("id").value());
    QCOMPARE(ids.size(), int(fields.size()));
}

void TestDeck::tagsTheTranslationsLanguage_data()
{
    QTest::addColumn<QByteArray>("paragraph");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QByteArray>("written");

    const QByteArray english = fixture::run("Hello");
    // A run as an editor might leave it: Chinese text with English as the alternative language and
    // a spelling mark. The rows made from it show which of the three attributes survive a
    // translation.
    const QByteArray chinese
        = "<a:r><a:rPr lang=\"zh-CN\" altLang=\"en-US\" err=\"1\"/><a:t>你好</a:t></a:r>";
    // The target becomes the run's language and the source its alternative. The same words serve
    // in every row because the tags depend on the languages given, not on the text.
    QTest::newRow("into Chinese from English") << english << "zh"
                                               << "en" << QByteArray("译文@zh-CN~en-US");
    // lang is now en-US, which the notation leaves out, and the source's Chinese replaces the old
    // altLang of en-US.
    QTest::newRow("into English from Chinese") << chinese << "en"
                                               << "zh" << QByteArray("译文~zh-CN");
    // With "auto" there is no known source language to record, so the run keeps the altLang it had
    // instead of getting a guess.
    QTest::newRow("from a detected source altLang stays") << chinese << "en"
                                                          << "auto" << QByteArray("译文~en-US");
    // English and German share a script, so no alternative is set. The source run has no altLang,
    // and the written one has none either.
    QTest::newRow("one script: altLang stays") << english << "de"
                                               << "en" << QByteArray("译文@de-DE");
}

void TestDeck::tagsTheTranslationsLanguage()
{
    QFETCH(QByteArray, paragraph);
    QFETCH(QString, to);
    QFETCH(QString, from);
    QFETCH(QByteArray, written);
    QTemporaryDir dir;
    const std::unique_ptr<ooxml::Document> deck = oneParagraphDeck(dir, paragraph);
    QVERIFY(deck);
    QList<ooxml::StoryParagraph> stories = deck->storyParagraphs();
    ooxml::Paragraph &p = stories[0].paragraph;
    // The language is passed on writing and not on placing: placement deals with the words, and
    // writeComposed puts the tags on the runs it creates.
    engine::writeComposed(p, engine::placedParagraph(p, QStringLiteral("译文"), {}, true, false),
        engine::Layout::Single, engine::proofingLanguage(to, from));
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    QVERIFY(deck->save(output, static_cast<ooxml::Error *>(nullptr)));
    const QByteArray slide = fixture::readEntry(output, "ppt/slides/slide1.xml");
    QCOMPARE(paragraphPieces(slide), written);
    QVERIFY(!slide.contains("err=")); // the source's spelling mark is not the translation's
}

void TestDeck::smartArtWrittenInBothParts()
{
    QTemporaryDir dir;
    // One list of points feeds both parts, so the identifier "{1}" and the text agree between them
    // and the drawing's text can be recognised as a copy of the data's.
    const QList<fixture::DiagramPoint> points { { "{1}", { QStringLiteral("Plan") } } };
    const QString input = fixture::writeDeck(dir.filePath(QStringLiteral("deck.pptx")),
        { { {}, {}, {}, {}, false, fixture::diagramData(points, {}, "rId6"),
            fixture::diagramDrawing(points) } });
    const std::unique_ptr<ooxml::Document> deck
        = ooxml::pml::openPresentation(input, static_cast<ooxml::Error *>(nullptr));
    QVERIFY(deck);
    QList<ooxml::StoryParagraph> stories = deck->storyParagraphs();
    QCOMPARE(stories.size(), 3); // the diagram's own (empty) point, "Plan", the title
    // The diagram's empty point comes first, so "Plan" is at index 1. The reference points into
    // stories, which has to outlive it.
    ooxml::StoryParagraph &plan = stories[1];
    QCOMPARE(plan.paragraph.text(), QStringLiteral("Plan"));
    QCOMPARE(plan.copies.size(), 1);
    engine::writeComposed(plan.paragraph,
        engine::placedParagraph(plan.paragraph, QStringLiteral("Entwurf"), {}, true, true),
        engine::Layout::Single);
    // A copy is a paragraph in another part and is written here by a call of its own, placed
    // against its own runs. The check below asks for the new text in both parts.
    for (ooxml::Paragraph copy : plan.copies)
        engine::writeComposed(copy, engine::placedParagraph(copy, QStringLiteral("Entwurf"), {}, true, true),
            engine::Layout::Single);
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    QVERIFY(deck->save(output, static_cast<ooxml::Error *>(nullptr)));
    // What PowerPoint shows (the drawing) and what it draws anew from (the data) say the same.
    for (const char *part : { "ppt/diagrams/data1.xml", "ppt/diagrams/drawing1.xml" }) {
        const QByteArray xml = fixture::readEntry(output, part);
        // Also asks that the old text is gone, since a single layout replaces the source. The
        // part's name is the message, which tells which of the two was left behind.
        QVERIFY2(xml.contains("<a:t>Entwurf</a:t>") && !xml.contains("<a:t>Plan</a:t>"), part);
    }
}

void TestDeck::hiddenSlidesAreTranslatedAndCounted()
{
    QTemporaryDir dir;
    SlideSpec hidden { fixture::shape({ fixture::run("Backup slide") }), {}, {}, {} };
    // The flag is set by name, and the slide is placed between two visible ones. Its position in
    // the list then shows that hidden slides keep their place and are not moved to the end.
    hidden.hidden = true;
    const QString path = fixture::writeDeck(dir.filePath(QStringLiteral("deck.pptx")),
        { { fixture::shape({ fixture::run("Shown") }), {}, {}, {} }, hidden,
            { fixture::shape({ fixture::run("Shown too") }), {}, {}, {} } });
    const std::unique_ptr<ooxml::Document> deck
        = ooxml::pml::openPresentation(path, static_cast<ooxml::Error *>(nullptr));
    QVERIFY(deck);
    const QList<QByteArray> listed = listedOf(*deck);
    QCOMPARE(listed,
        (QList<QByteArray> { "slides:Shown", "slides:Backup slide", "slides:Shown too", "properties:Deck" }));
    // Slides are counted from 1: the hidden one is second, so it is reported as 2. No save is
    // needed before this fact is read.
    QCOMPARE(deck->slideFacts().hiddenSlides, QList<int> { 2 });
}

void TestDeck::countsWhatMayNotFit_data()
{
    QTest::addColumn<QByteArray>("shapes");
    QTest::addColumn<QString>("translation");
    // These two columns hold slide numbers counted from 1. Every row has a single slide, so the
    // result is either empty or { 1 }.
    QTest::addColumn<QList<int>>("overflowing");
    QTest::addColumn<QList<int>>("offSlide");
    QTest::addColumn<QByteArray>("rowHeights"); // of the first table, as written

    using fixture::run;
    using fixture::shape;
    // The fixture's box is 5 by 1 inches: three lines of 38 Latin letters at 18 pt.
    const QString twoLines = QString(60, QLatin1Char('x'));
    const QString fourLines = QString(120, QLatin1Char('x'));
    const QString threeLines = QString(100, QLatin1Char('x'));
    // A placeholder without a frame of its own: p:spPr is empty, so its size is not stated on the
    // slide.
    const QByteArray noFrame
        = "<p:sp><p:nvSpPr><p:cNvPr id=\"9\" name=\"Body\"/><p:cNvSpPr/><p:nvPr><p:ph idx=\"1\"/></p:nvPr>"
          "</p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p>"
        + run("Hello") + "</a:p></p:txBody></p:sp>";
    const QList<int> none;

    QTest::newRow("a longer text that still fits")
        << shape({ run("Hello world") }) << twoLines << none << none << QByteArray();
    QTest::newRow("a text that no longer fits")
        << shape({ run("Hello world") }) << fourLines << QList<int> { 1 } << none << QByteArray();
    // The same 120 letters that overflow in the row before. Here the type can shrink, so the slide
    // is not reported.
    QTest::newRow("a body that shrinks its text is fitted, not counted")
        << shape({ run("Hello world") }, "<a:bodyPr><a:normAutofit/></a:bodyPr>") << fourLines << none << none
        << QByteArray();
    QTest::newRow("a body that grows its shape is not counted")
        << shape({ run("Hello world") }, "<a:bodyPr><a:spAutoFit/></a:bodyPr>") << fourLines << none << none
        << QByteArray();
    QTest::newRow("a shorter text is not counted")
        << shape({ run("Hello world") }) << QStringLiteral("Hallo") << none << none << QByteArray();
    // The same 60 letters fit in the framed shape of the first row. Here no size is known to count
    // lines against, so being longer than "Hello" is enough to be reported.
    QTest::newRow("a placeholder's inherited frame: longer counts")
        << noFrame << twoLines << QList<int> { 1 } << none << QByteArray();
    // Both cells receive the 100 letters, so both rows grow to 914400, which is one inch in the
    // format's units. The table still ends above the slide's bottom, so neither list names the
    // slide.
    QTest::newRow("a table's rows grow") << fixture::tableFrame(457200, { "One", "Two" }) << threeLines
                                         << none << none << QByteArray("914400,914400");
    // "Eins" is hardly longer than "One" and fits in the height the row already has, so the height
    // stays at 370840. A row grows when its text needs more room, not whenever the text changes.
    QTest::newRow("a row's room is used first")
        << fixture::tableFrame(457200, { "One" }) << QStringLiteral("Eins") << none << none
        << QByteArray("370840");
    // The table starts at 6400000, and its grown row takes it to 7314400, past the bottom edge. It
    // is reported as a table off the slide and not as an overflowing box, because the row itself
    // did grow to hold its text.
    QTest::newRow("a table that grows past the slide's bottom") << fixture::tableFrame(6400000,
        { "One" }) << threeLines << none << QList<int> { 1 } << QByteArray("914400");
}

void TestDeck::countsWhatMayNotFit()
{
    QFETCH(QByteArray, shapes);
    QFETCH(QString, translation);
    QFETCH(QList<int>, overflowing);
    QFETCH(QList<int>, offSlide);
    QFETCH(QByteArray, rowHeights);
    QTemporaryDir dir;
    const QString input
        = fixture::writeDeck(dir.filePath(QStringLiteral("deck.pptx")), { { shapes, {}, {}, {} } });
    const std::unique_ptr<ooxml::Document> deck
        = ooxml::pml::openPresentation(input, static_cast<ooxml::Error *>(nullptr));
    QVERIFY(deck);
    for (ooxml::StoryParagraph story : deck->storyParagraphs()) {
        // The title is left alone because it stands in no box. Everything else on the slide gets
        // the same translation, including each cell of a table.
        if (story.kind != ooxml::StoryKind::Properties)
            story.paragraph.setText(translation);
    }
    // Saved twice, the same: the fit is worked out from the deck as listed.
    for (const QString &name : { QStringLiteral("out.pptx"), QStringLiteral("again.pptx") }) {
        QVERIFY(deck->save(dir.filePath(name), static_cast<ooxml::Error *>(nullptr)));
        // Read after each save, so the second round also shows that the lists start afresh. If
        // they were added to, the second save would give the slide twice.
        QCOMPARE(deck->slideFacts().overflowingBoxes, overflowing);
        QCOMPARE(deck->slideFacts().tablesOffSlide, offSlide);
        pugi::xml_document doc;
        const QByteArray slide = fixture::readEntry(dir.filePath(name), "ppt/slides/slide1.xml");
        QVERIFY(doc.load_buffer(slide.constData(), std::size_t(slide.size())));
        QList<QByteArray> heights;
        long long total = 0;
        // Sums the rows while collecting their heights, for the comparison with the frame below.
        // This takes in the rows of the whole slide, which is right as long as a row of data has
        // at most one table.
        for (const pugi::xpath_node &row : doc.select_nodes("//a:tr")) {
            heights.append(row.node().attribute("h").value());
            total += row.node().attribute("h").as_llong();
        }
        // Without a table the joined list is empty and equals the empty QByteArray of those rows,
        // so the same line also checks that no table rows appear.
        QCOMPARE(heights.join(','), rowHeights);
        // The frame grows with its rows.
        if (!heights.isEmpty())
            QCOMPARE(
                doc.select_node("//p:graphicFrame/p:xfrm/a:ext").node().attribute("cy").as_llong(), total);
    }
}

void TestDeck::placeholdersInheritFromTheLayout_data()
{
    QTest::addColumn<QByteArray>("layoutBody");
    QTest::addColumn<QByteArray>("layoutFrame");
    QTest::addColumn<QList<int>>("overflowing");
    QTest::addColumn<QByteArray>("bodyProperties"); // the slide's, as written

    // 4572000 by 914400 is 5 by 1 inches, at 914400 to the inch. The large frame below is 9 inches
    // wide and nearly 5 high, so the same text overflows the first and fits the second.
    const QByteArray small = "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"4572000\" cy=\"914400\"/></a:xfrm>";
    const QByteArray large
        = "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"8229600\" cy=\"4525963\"/></a:xfrm>";
    // The setting comes from the layout, but the scale is written on the slide's own body, which
    // had no autofit before. The text grows from 11 to 120 wide, and the root of 11/120 is 0.303,
    // written as 30000.
    QTest::newRow("the layout shrinks the text: fitted")
        << QByteArray("<a:bodyPr><a:normAutofit/></a:bodyPr>") << small << QList<int>()
        << QByteArray("<a:bodyPr><a:normAutofit fontScale=\"30000\" "
                      "lnSpcReduction=\"20000\"/></a:bodyPr>");
    // Nothing is added to the slide: its body keeps inheriting the growing shape, and a shape that
    // grows is not counted as overflowing.
    QTest::newRow("the layout grows the shape") << QByteArray("<a:bodyPr><a:spAutoFit/></a:bodyPr>") << small
                                                << QList<int>() << QByteArray("<a:bodyPr/>");
    // The layout gives no autofit here, just the frame. The 120 letters need four lines where
    // three fit, so the inherited size is enough to report the slide.
    QTest::newRow("the layout's small frame: counted")
        << QByteArray("<a:bodyPr/>") << small << QList<int> { 1 } << QByteArray("<a:bodyPr/>");
    QTest::newRow("the layout's large frame: it fits")
        << QByteArray("<a:bodyPr/>") << large << QList<int>() << QByteArray("<a:bodyPr/>");
}

void TestDeck::placeholdersInheritFromTheLayout()
{
    QFETCH(QByteArray, layoutBody);
    QFETCH(QByteArray, layoutFrame);
    QFETCH(QList<int>, overflowing);
    QFETCH(QByteArray, bodyProperties);
    // A body placeholder (index 1) that says nothing of its frame or autofit, on the slide; the
    // layout's of the same index.
    auto placeholder
        = [](const QByteArray &frame, const QByteArray &body, const QByteArray &text) -> QByteArray {
        return "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Content\"/><p:cNvSpPr/><p:nvPr><p:ph idx=\"1\"/>"
               "</p:nvPr></p:nvSpPr><p:spPr>"
            + frame + "</p:spPr><p:txBody>" + body + "<a:p>" + fixture::run(text)
            + "</a:p></p:txBody></p:sp>";
    };
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("deck.pptx"));
    // The slide's shape and the layout's are linked by the same index, 1. The slide's has an empty
    // frame and a bare body, so the values that decide the outcome can only come from the layout.
    QVERIFY(fixture::writeZip(input,
        fixture::deckEntries({ { placeholder({}, "<a:bodyPr/>", "Hello world"), {}, {}, {} } },
            placeholder(layoutFrame, layoutBody, "Click to edit Master text styles"))));
    const std::unique_ptr<ooxml::Document> deck
        = ooxml::pml::openPresentation(input, static_cast<ooxml::Error *>(nullptr));
    QVERIFY(deck);
    for (ooxml::StoryParagraph story : deck->storyParagraphs()) {
        // Chooses the slide's text by kind, so the title is not overwritten with the long text.
        if (story.kind == ooxml::StoryKind::Slides)
            story.paragraph.setText(QString(120, QLatin1Char('x')));
    }
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    QVERIFY(deck->save(output, static_cast<ooxml::Error *>(nullptr)));
    QCOMPARE(deck->slideFacts().overflowingBoxes, overflowing);
    const QByteArray slide = fixture::readEntry(output, "ppt/slides/slide1.xml");
    const int start = slide.indexOf("<a:bodyPr");
    // This placeholder has no a:lstStyle, so the cut ends at the first paragraph instead, unlike
    // the one in fitsALongerText.
    QCOMPARE(slide.mid(start, slide.indexOf("<a:p>") - start), bodyProperties);
}

void TestDeck::kindsNamedAlikeInEveryFormat()
{
    // Reports, the memory's unit ids and --parts name a kind the same whatever its format.
    for (const ooxml::StoryKindTable *table : ooxml::formatTables()) {
        for (const ooxml::StoryKindInfo &row : *table) {
            // The shared lookup by kind is the reference. A kind that stands in several formats'
            // tables is compared with the same entry each time, so a name changed in one table
            // alone fails here.
            const ooxml::StoryKindInfo &named = ooxml::storyKind(row.kind);
            QCOMPARE(QLatin1String(row.name), QLatin1String(named.name));
            QCOMPARE(QString::fromUtf8(row.chinese), QString::fromUtf8(named.chinese));
            QCOMPARE(QLatin1String(row.english), QLatin1String(named.english));
        }
    }
    // A deck's own kinds are in its table, not in Word's.
    for (const ooxml::StoryKind kind :
        { ooxml::StoryKind::Slides, ooxml::StoryKind::Notes, ooxml::StoryKind::Masters }) {
        // Looks in one format's table at a time. The second check keeps the deck's kinds out of
        // Word's table, where the shared lookup above would not reveal them.
        QVERIFY(ooxml::storyKindIn(ooxml::presentationStoryKinds(), kind));
        QVERIFY(!ooxml::storyKindIn(ooxml::wordStoryKinds(), kind));
    }
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included after it because
// the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestDeck)
#include "tst_deck.moc"
