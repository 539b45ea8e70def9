// A document's stories read a stretch at a time list what the document opened whole lists, in the
// same order with the same texts and the same parts left out, however small the stretches; and a
// document the whole reading refuses is refused with the same error.

#include "ooxml/errors.h"
#include "ooxml/wordml/document.h"
#include "ooxml/wordml/storystretches.h"
#include "support/fixture.h"
#include "testconfig.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// "Kind:text" per story, and a line per part left out.
QStringList listed(const QList<ooxml::StoryParagraph> &stories, const QList<ooxml::SkippedPart> &skipped)
{
    // Stories come first and parts left out after them, one line each, so the first stories.size()
    // lines are the stories and the rest are the parts. sameStories cuts the list at that point.
    QStringList lines;
    for (const ooxml::StoryParagraph &story : stories)
        lines.append(
            QString::number(static_cast<int>(story.kind)) + QLatin1Char(':') + story.paragraph.text());
    for (const ooxml::SkippedPart &part : skipped)
        lines.append(QStringLiteral("skipped ") + part.name + QLatin1Char(' ')
            + QString::number(static_cast<int>(part.error.kind)));
    return lines;
}

const QByteArray kImage
    = R"(<w:r><w:drawing><wp:inline><wp:extent cx="9525" cy="9525"/><wp:docPr id="1" name="P" descr="A described picture"/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:nvPicPr><pic:cNvPr id="1" name="p.png" descr="A described picture"/></pic:nvPicPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)";
// The shape has words in two places: its alt attribute, and a paragraph of its own nested inside a
// run of the paragraph that holds it.
const QByteArray kTextBox
    = R"(<w:r><w:pict><v:shape alt="Words of a shape"><v:textbox><w:txbxContent><w:p><w:r><w:t>boxed</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r>)";

// The text goes in as it stands, with nothing escaped, so a caller can pass an entity, a CDATA
// section or broken bytes. What is given as more must be whole runs, since it lands between the
// text's run and the end of the paragraph.
QByteArray para(const QByteArray &text, const QByteArray &more = QByteArray())
{
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>" + more + "</w:p>";
}

} // namespace

class TestStretches : public QObject
{
    Q_OBJECT

private slots:
    void sameStories_data();
    void sameStories();
    void sameRefusal_data();
    void sameRefusal();

private:
    // The data functions put only paths into their rows, so the files must outlive them. As a
    // member the directory lasts until the last test has run.
    QTemporaryDir m_dir;
};

void TestStretches::sameStories_data()
{
    QTest::addColumn<QString>("path");
    int n = 0;
    // QVERIFY returns from the lambda alone, so a file that can't be written fails the test and
    // adds no row, while the rows after it are still built.
    const auto add = [&](const char *name, const QList<fixture::Entry> &entries) {
        const QString path = m_dir.filePath(QStringLiteral("built%1.docx").arg(++n));
        QVERIFY(fixture::writeZip(path, entries));
        QTest::newRow(name) << path;
    };
    const QByteArray table
        = fixture::table({ { { QStringLiteral("a1") }, { QStringLiteral("b1"), QStringLiteral("b2") } } })
              .toUtf8();
    // The > inside the comment ends no tag, and the processing instruction stands between two
    // blocks. Both are places where a reader looking for the ends of blocks could cut wrongly.
    add("paragraphs, a table, whitespace and comments between blocks",
        fixture::packageEntries(fixture::documentXml(para("One") + "\n  <!-- a > b -->\n" + table + "<?pi x?>"
            + para("Two &amp; <![CDATA[three]]>") + "\n" + para("Four", kImage))));
    // The first picture stands in the first block, so with a block to a stretch its words are met
    // before the later paragraphs are read, and still have to be listed where the whole reading
    // lists them.
    add("pictures' and shapes' words after the body's paragraphs",
        fixture::packageEntries(fixture::documentXml(
            para("Before", kImage) + para("Middle") + para("Boxed", kTextBox) + para("After", kImage))));
    // XML allows > and / unescaped in an attribute's value, so neither may be taken for the end of
    // the tag. The w:p that closes itself is a whole block with no end tag to wait for.
    add("an attribute holding markup characters",
        fixture::packageEntries(fixture::documentXml(
            "<w:p w:rsidR=\"a>b/c\"><w:r><w:t>Quoted</w:t></w:r></w:p><w:p/>" + para("Last"))));
    const QByteArray header
        = R"(<w:hdr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:p><w:r><w:t>)";
    // The second header is referred to first, by a section early in the body.
    const auto section = [](const QByteArray &id) -> QByteArray {
        return "<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"" + id
            + "\"/></w:sectPr></w:pPr></w:p>";
    };
    // Fifty paragraphs keep the two references apart, so small stretches meet them at different
    // times. The body names rIdH2 first although header1.xml comes first in the package.
    QByteArray body = para("Section one") + section("rIdH2");
    for (int i = 0; i < 50; ++i)
        body += para("Filler " + QByteArray::number(i));
    body += section("rIdH1");
    add("headers in the order the sections refer to them, a part missing",
        fixture::storyPackage(fixture::documentXml(body),
            { { "header", "header1.xml", header + "First header</w:t></w:r></w:p></w:hdr>", "rIdH1" },
                { "header", "header2.xml", header + "Second header</w:t></w:r></w:p></w:hdr>", "rIdH2" },
                { "footer", "missing.xml", QByteArray(), "rIdF" } }));
    // Documents of the corpus that don't open are rows too: sameStories then compares the refusals
    // instead of the stories.
    const QDir corpus(QStringLiteral(TEST_CORPUS_DIR));
    for (const QString &name : corpus.entryList({ QStringLiteral("*.docx") }, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(name)) << corpus.filePath(name);
}

void TestStretches::sameStories()
{
    QFETCH(QString, path);
    ooxml::Error error;
    const std::unique_ptr<ooxml::Document> document = ooxml::Document::open(path, &error);
    if (!document) {
        ooxml::Error stretched;
        QVERIFY(!ooxml::StoryStretches::open(path, &stretched, 1));
        QCOMPARE(stretched.kind, error.kind);
        return;
    }
    QList<ooxml::SkippedPart> skipped;
    const QList<ooxml::StoryParagraph> stories = document->storyParagraphs(&skipped);
    const QStringList expected = listed(stories, skipped);
    // Every block a stretch of its own, and the stretches as the review reads them.
    for (const std::size_t bytes : { std::size_t(1), ooxml::StoryStretches::kStretchBytes }) {
        const std::unique_ptr<ooxml::StoryStretches> stretches
            = ooxml::StoryStretches::open(path, &error, bytes);
        QVERIFY(stretches);
        QList<ooxml::StoryParagraph> all;
        // Stretches are taken in order from 0, because the number of stories gathered so far is
        // what places the next stretch in the expected list.
        for (int i = 0; i < stretches->count(); ++i) {
            QList<ooxml::StoryParagraph> part = stretches->stretch(i, &error);
            // Texts are read while the stretch is held.
            for (const ooxml::StoryParagraph &story : part)
                all.append(story);
            const QStringList lines = listed(part, {});
            QVERIFY(lines.size() == part.size());
            QCOMPARE(lines, expected.mid(all.size() - part.size(), part.size()));
        }
        QCOMPARE(listed({}, stretches->skipped()), expected.mid(stories.size()));
        // The comparisons in the loop would also pass if the stretches ended early. The total
        // shows that no story is missing at the end.
        QCOMPARE(all.size(), stories.size());
    }
}

void TestStretches::sameRefusal_data()
{
    QTest::addColumn<QByteArray>("documentXml");
    const QByteArray good = para("First");
    // The fault comes after two good paragraphs, so a reader that takes a block at a time has
    // already passed sound blocks before it meets the open one.
    QTest::newRow("a paragraph left open in the last block")
        << fixture::documentXml(good + good + "<w:p><w:r><w:t>open</w:t></w:r>");
    QTest::newRow("a wrong end tag") << fixture::documentXml(good + "<w:p></w:r>" + good);
    // The byte C3 starts a two-byte character, and 28 is an opening parenthesis, which can't
    // continue it.
    QTest::newRow("invalid UTF-8 late") << fixture::documentXml(good + para("bad \xC3\x28 byte"));
    // The document is taken from its root element on, which drops its own XML declaration: a
    // declaration may stand only at the very start, and the document type has to come between it
    // and the root.
    QTest::newRow("a document type")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY e \"x\">]>")
            + fixture::documentXml(good).mid(fixture::documentXml(good).indexOf("<w:document"));
    QTest::newRow("no body") << QByteArray(
        "<?xml version=\"1.0\"?><w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>");
}

void TestStretches::sameRefusal()
{
    QFETCH(QByteArray, documentXml);
    const QString path = fixture::writeDocx(m_dir.filePath(QStringLiteral("refused.docx")), documentXml);
    QVERIFY(!path.isEmpty());
    ooxml::Error whole;
    const std::unique_ptr<ooxml::Document> document = ooxml::Document::open(path, &whole);
    ooxml::Error stretched;
    const std::unique_ptr<ooxml::StoryStretches> stretches = ooxml::StoryStretches::open(path, &stretched, 1);
    // What is asked is agreement: both readings give a document or both give none, and the error
    // kinds match in either case.
    QCOMPARE(!stretches, !document);
    QCOMPARE(stretched.kind, whole.kind);
}

QTEST_GUILESS_MAIN(TestStretches)
#include "tst_stretches.moc"
