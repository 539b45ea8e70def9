// Layouts: several from one run (the same requests, the same bytes as one-layout runs), their file
// names, and the side-by-side layout written by the job, checked by its structure.

#include "engine/outputs/outputnames.h"
#include "engine/placement/layouts.h"
#include "engine/placement/unitid.h"
#include "engine/run/job.h"
#include "ooxml/wordml/document.h"
#include "service/languages.h"
#include "support/faketranslator.h"
#include "support/fixture.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <pugixml.hpp>

using Result = engine::DocumentReport::Result;
using engine::Layout;
// Qt Test stores data columns by meta type, so addColumn<Layout> and QFETCH(Layout, ...) in the
// proofing test need the type declared. The macro specialises a Qt template and has to stand at
// global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(QList<engine::Layout>)
Q_DECLARE_METATYPE(engine::Layout)

namespace {

// The docPr id matters here: sideBySide() collects it as "docPr4", so a layout that put the
// picture into both cells would show up as a duplicate.
const QString kDrawing = QStringLiteral(
    "<w:drawing><wp:inline "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
    "<wp:extent cx=\"9525\" cy=\"9525\"/><wp:docPr id=\"4\" name=\"Picture 4\"/></wp:inline></w:drawing>");
// A complex field: begin, instruction, separate, cached result, end. The instruction sits in
// w:instrText, which textOf() does not read, so the paragraph counts as "Page 3".
const QString kPageField = QStringLiteral(
    "<w:r><w:t xml:space=\"preserve\">Page </w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
    "<w:r><w:instrText xml:space=\"preserve\"> PAGE </w:instrText></w:r><w:r><w:fldChar "
    "w:fldCharType=\"separate\"/></w:r>"
    "<w:r><w:t>3</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>");

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

QStringList us(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// Content and pPr go in as raw XML. The properties come first because WordprocessingML wants w:pPr
// at the head of its paragraph.
QString p(const QString &content, const QString &pPr = QString())
{
    return QStringLiteral("<w:p>") + pPr + content + QStringLiteral("</w:p>");
}

// The text is not escaped, so it must hold no markup characters. xml:space="preserve" keeps edge
// spaces such as the one in "The ", which the joined row texts depend on.
QString r(const QString &text, const QString &rPr = QString())
{
    return QStringLiteral("<w:r>") + rPr + QStringLiteral("<w:t xml:space=\"preserve\">") + text
        + QStringLiteral("</w:t></w:r>");
}

// The elements of a tree in document order.
void collect(pugi::xml_node node, std::vector<pugi::xml_node> &out)
{
    // Pre-order walk: an element is pushed before its descendants, and the start node itself is
    // left out. Results are appended to `out`, which is not cleared first, so callers pass an
    // empty vector.
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) {
            out.push_back(c);
            collect(c, out);
        }
    }
}

// Joins w:t at any depth, so the text of a nested table or a text box is part of the text of the
// cell around it.
QString textOf(pugi::xml_node node)
{
    std::vector<pugi::xml_node> all;
    collect(node, all);
    QString text;
    for (pugi::xml_node n : all) {
        if (QByteArray(n.name()) == "w:t")
            text += QString::fromUtf8(n.text().get());
    }
    return text;
}

// What the side-by-side body holds: per table its rows (header left out) as "left|right" texts, a
// spanning row as "=text"; the tags of the translation cells; ids that stand twice.
struct SideBySide
{
    QStringList rows;
    // Counts only tables that are direct children of the body; a table nested in a cell does not
    // add to it.
    int tables = 0;
    QStringList tags;
    // Holds a key such as "w:ins9" once, however often the id is repeated.
    QStringList duplicates;
};

// Reads the body twice: first table by table for the rows, then as a whole for tags and ids. XML
// that fails to load, or has no w:body, gives empty pugixml handles, so the result is empty and
// the caller's comparison fails without a crash.
SideBySide sideBySide(const QByteArray &xml)
{
    SideBySide out;
    pugi::xml_document doc;
    doc.load_buffer(xml.constData(), xml.size());
    const pugi::xml_node body = doc.document_element().child("w:body");
    for (pugi::xml_node t = body.child("w:tbl"); t; t = t.next_sibling("w:tbl")) {
        ++out.tables;
        std::vector<pugi::xml_node> all;
        collect(t, all);
        for (pugi::xml_node tr : all) {
            // The header row is recognised by its w:tblHeader property and not by its text, so the
            // wording of the column titles does not matter to the tests.
            if (QByteArray(tr.name()) != "w:tr" || tr.child("w:trPr").child("w:tblHeader"))
                continue;
            // collect() also returns the rows of nested tables. The climb finds the nearest
            // enclosing table, and a row that belongs to an inner one is skipped, since its text
            // is already in the outer cell. The loop ends because `t` is itself an ancestor of
            // `tr`.
            pugi::xml_node owner = tr.parent();
            while (QByteArray(owner.name()) != "w:tbl")
                owner = owner.parent();
            if (owner != t)
                continue;
            QStringList cells;
            // Two plain cells "One." and "en:One." become "One.|en:One."; a single cell with
            // w:gridSpan becomes "=" plus its text, or a bare "=" when it holds only a picture.
            for (pugi::xml_node tc = tr.child("w:tc"); tc; tc = tc.next_sibling("w:tc"))
                cells.append(
                    (tc.child("w:tcPr").child("w:gridSpan") ? QStringLiteral("=") : QString()) + textOf(tc));
            out.rows.append(cells.join(QLatin1Char('|')));
        }
    }
    // The second pass starts at the body and not at the tables, so an id repeated outside a table
    // is found too.
    std::vector<pugi::xml_node> all;
    collect(body, all);
    QHash<QString, int> seen;
    for (pugi::xml_node n : all) {
        const QByteArray name = n.name();
        if (name == "w:tag")
            out.tags.append(QString::fromUtf8(n.attribute("w:val").value()));
        // The key starts with the kind of element because the kinds number their ids separately:
        // bookmark 0 and footnote reference 0 may stand in one document without a clash.
        QString key;
        if (name == "w:bookmarkStart" || name == "w:footnoteReference" || name == "w:ins")
            key = QString::fromUtf8(name) + QString::fromUtf8(n.attribute("w:id").value());
        else if (name == "wp:docPr")
            key = QStringLiteral("docPr") + QString::fromUtf8(n.attribute("id").value());
        else if (name == "w:id" && QByteArray(n.parent().name()) == "w:sdtPr")
            key = QStringLiteral("sdt") + QString::fromUtf8(n.attribute("w:val").value());
        // A new key starts at 0, so the count reaches 2 exactly once, at the second sighting; a
        // third copy adds no further entry.
        if (!key.isEmpty() && ++seen[key] == 2)
            out.duplicates.append(key);
    }
    return out;
}

// The source runs of the proofing fixture carry every slot of w:lang, none of them a target's tag.
const char kSourceLang[] = "<w:lang w:val=\"en-GB\" w:eastAsia=\"zh-HK\" w:bidi=\"he-IL\"/>";
// DrawingML runs have a single lang attribute in place of the three slots. The value must differ
// from the target tags in proofingLanguage_data(), or source and translation could not be told
// apart.
const char kSourceDrawingLang[] = "en-GB";

// The extra properties go before w:lang, which keeps the schema's order for an element such as
// w:b.
QByteArray sourceRun(const QByteArray &text, const QByteArray &rPr = QByteArray())
{
    return "<w:r><w:rPr>" + rPr + kSourceLang + "</w:rPr><w:t xml:space=\"preserve\">" + text
        + "</w:t></w:r>";
}

QByteArray sourceParagraph(const QByteArray &content, const QByteArray &pPr = QByteArray())
{
    return "<w:p>" + pPr + content + "</w:p>";
}

// `root` is given without its prefix: "hdr" yields a part whose root element is w:hdr, with the
// fixture's namespaces declared on it.
QByteArray wordPart(const char *root, const QByteArray &content)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:") + root
        + " " + QByteArray(fixture::kNamespaces) + ">" + content + "</w:" + root + ">";
}

// Each paragraph with text of a part as "source|translation": the text of its runs that keep the
// source's language tags, then of those tagged as written in the target (with its tag in `slot` of
// w:lang, every other slot as the source had it; in DrawingML, a:rPr/@lang). A run tagged otherwise
// is named in *wrong. The header row of a side-by-side table, which is no translation, is left out.
QStringList proofedParagraphs(
    const QByteArray &xml, const QString &slot, const QString &tag, QStringList *wrong)
{
    pugi::xml_document doc;
    // The added flag keeps text nodes made only of white space, which pugixml drops by default.
    // Without it a run holding a single space would read as empty and escape the tag check below.
    doc.load_buffer(
        xml.constData(), static_cast<size_t>(xml.size()), pugi::parse_default | pugi::parse_ws_pcdata);
    std::vector<pugi::xml_node> all;
    collect(doc, all);
    const QMap<QString, QString> source { { QStringLiteral("w:val"), QStringLiteral("en-GB") },
        { QStringLiteral("w:eastAsia"), QStringLiteral("zh-HK") },
        { QStringLiteral("w:bidi"), QStringLiteral("he-IL") } };
    QMap<QString, QString> target = source;
    // Only one slot changes. For "zh" the expected set is w:val en-GB, w:eastAsia zh-CN, w:bidi
    // he-IL, so a run that lost or altered one of the other slots does not match.
    target[QStringLiteral("w:") + slot] = tag;
    std::vector<pugi::xml_node> order;
    // Keyed by pugixml's internal node pointer, which identifies a paragraph while `doc` lives.
    // The hash has no useful order, so `order` keeps the paragraphs as their first counted run
    // appears.
    QHash<pugi::xml_node_struct *, QPair<QString, QString>> texts;
    for (pugi::xml_node run : all) {
        const QByteArray name = run.name();
        if (name != "w:r" && name != "a:r")
            continue;
        const bool drawing = name == "a:r";
        QString text;
        // Reads only the run's own text children. A run that contains a text box therefore does
        // not take in the text of the box, whose inner runs are visited by themselves.
        for (pugi::xml_node t = run.child(drawing ? "a:t" : "w:t"); t;
             t = t.next_sibling(drawing ? "a:t" : "w:t"))
            text += QString::fromUtf8(t.text().get());
        // Runs without text, such as a footnote reference or a separator, are not held to a
        // language tag.
        if (text.isEmpty())
            continue;
        // Climbs to the nearest paragraph, so a run inside a hyperlink counts towards the
        // paragraph around the link, while a run in a text box belongs to the box's own paragraph.
        pugi::xml_node paragraph = run.parent();
        while (paragraph && QByteArray(paragraph.name()) != (drawing ? "a:p" : "w:p"))
            paragraph = paragraph.parent();
        // Looks at all ancestors, because the header row may lie several levels above the
        // paragraph.
        bool heading = false;
        for (pugi::xml_node up = paragraph; up; up = up.parent())
            heading = heading || up.child("w:trPr").child("w:tblHeader");
        if (heading)
            continue;
        bool isSource = false;
        bool isTarget = false;
        if (drawing) {
            const QString lang = QString::fromUtf8(run.child("a:rPr").attribute("lang").value());
            isSource = lang == QLatin1String(kSourceDrawingLang);
            isTarget = lang == tag;
        } else {
            // The attributes are compared as a whole set: a missing w:lang gives an empty map,
            // which equals neither expectation and lands in *wrong.
            QMap<QString, QString> attributes;
            for (pugi::xml_attribute a : run.child("w:rPr").child("w:lang").attributes())
                attributes.insert(QString::fromUtf8(a.name()), QString::fromUtf8(a.value()));
            isSource = attributes == source;
            isTarget = attributes == target;
        }
        // A wrongly tagged run is reported by its text and left out of the pairs, so callers
        // should look at *wrong before comparing the result.
        if (!isSource && !isTarget) {
            wrong->append(text);
            continue;
        }
        // The check must come before the lookup below it, since operator[] inserts an entry and
        // contains() would then be true from the start.
        if (!texts.contains(paragraph.internal_object()))
            order.push_back(paragraph);
        // Texts are joined in document order within each half. A bilingual paragraph with the runs
        // "A note" (source tag) and "en:A note" (target tag) ends as "A note|en:A note".
        QPair<QString, QString> &pair = texts[paragraph.internal_object()];
        (isSource ? pair.first : pair.second) += text;
    }
    QStringList out;
    for (pugi::xml_node paragraph : order) {
        const QPair<QString, QString> &pair = texts.value(paragraph.internal_object());
        out.append(pair.first + QLatin1Char('|') + pair.second);
    }
    return out;
}

} // namespace

// Runs engine::Job over small documents built by the fixture, with FakeTranslator answering, then
// opens the saved copies and compares their names, bytes, table structure or language tags. A test
// writes its document with input() or the fixture's zip writer, builds the options with options(),
// waits in run() and reads job.reports(). Two temporary folders are shared: inputs stay for the
// whole run and are overwritten by name, while the output folder is emptied before each test and
// data row.
class TestLayouts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void table_data();
    void table();
    void severalLayoutsFromOneRun();
    void sideBySideCases_data();
    void sideBySideCases();
    void bodyThatCannotBeLaidOut();
    void proofingLanguage_data();
    void proofingLanguage();

private:
    QString input(const QString &name, const QString &bodyXml);
    bool run(engine::Job &job, const QStringList &paths);
    engine::JobOptions options(const QList<Layout> &layouts, const QString &dir) const;

    QTemporaryDir m_inputs;
    QTemporaryDir m_out;
};

// A failure here makes Qt Test skip the test functions, so they can take both folders as given.
void TestLayouts::initTestCase()
{
    QVERIFY(m_inputs.isValid());
    QVERIFY(m_out.isValid());
}

// Qt Test calls this before each data row as well. Rows reuse folder names such as "proofing", so
// without the clearing a copy left by the row before could be read as the result of this one.
void TestLayouts::init()
{
    QDir(m_out.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_out.path()));
}

// Returns an empty path when the document could not be written. A name used before is written to
// the same path again, as "case.docx" is for every side-by-side row.
QString TestLayouts::input(const QString &name, const QString &bodyXml)
{
    const QString path = m_inputs.filePath(name);
    return fixture::writeBody(path, bodyXml) ? path : QString();
}

// Creates the output folder before the job exists. The source language is left at its default,
// which the side-by-side test later expects to find as "auto" in the review tags.
engine::JobOptions TestLayouts::options(const QList<Layout> &layouts, const QString &dir) const
{
    engine::JobOptions options;
    options.outputDir = m_out.filePath(dir);
    options.layouts = layouts;
    options.to = QStringLiteral("en");
    QDir().mkpath(options.outputDir);
    return options;
}

// The spy has to be connected before start(), and wait() sees only signals that arrive while it
// spins the event loop. The result is false after 20 seconds without a signal, or when finished
// came more than once.
bool TestLayouts::run(engine::Job &job, const QStringList &paths)
{
    QSignalSpy finished(&job, &engine::Job::finished);
    job.start(paths);
    return finished.wait(20000) && finished.size() == 1;
}

void TestLayouts::table_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("names"); // of report.docx's copies

    // clang-format off
    QTest::newRow("one")        << u("single")                          << true  << us({ "translated-report.docx" });
    // With more than one layout the layout's name goes before the extension; a single layout keeps
    // the plain "translated-" name.
    QTest::newRow("two")        << u("single,side-by-side")             << true  << us({ "translated-report.single.docx", "translated-report.side-by-side.docx" });
    // A repeated layout counts once, at its first place: three items give two layouts and two
    // names.
    QTest::newRow("once each")  << u("bilingual,single,bilingual")      << true  << us({ "translated-report.bilingual.docx", "translated-report.single.docx" });
    QTest::newRow("unknown")    << u("bilingual,both")                  << false << QStringList();
    // A trailing comma leaves an empty last item, which makes the whole list fail and is not
    // ignored.
    QTest::newRow("empty item") << u("bilingual,")                      << false << QStringList();
    // clang-format on
}

void TestLayouts::table()
{
    QFETCH(QString, list);
    QFETCH(bool, ok);
    QFETCH(QStringList, names);
    QList<Layout> layouts;
    QString unknown;
    QCOMPARE(engine::parseLayouts(list, &layouts, &unknown), ok);
    // For rejected lists only the return value is checked, so their name column stays empty.
    if (!ok)
        return;
    QStringList actual;
    // The last argument asks whether there are several layouts. It is taken from the parsed list,
    // after repeats are gone, and not from the text of the option.
    for (Layout layout : layouts)
        actual.append(
            engine::layoutOutputName(QStringLiteral("/in/report.docx"), layout, layouts.size() > 1));
    QCOMPARE(actual, names);
    // Every row is named, labelled, and found again by its name.
    for (const engine::LayoutInfo &info : engine::layouts()) {
        Layout found = Layout::Single;
        QVERIFY(engine::layoutNamed(QString::fromLatin1(info.name), &found));
        QCOMPARE(found, info.layout);
        QVERIFY(!QString::fromUtf8(info.chinese).isEmpty());
    }
}

void TestLayouts::severalLayoutsFromOneRun()
{
    // Mixes a formatted span, two sentences in one paragraph, a paragraph of digits only and a
    // table cell, so the byte comparison below covers more than plain text.
    const QString body = p(r(QStringLiteral("Bold"), QStringLiteral("<w:rPr><w:b/></w:rPr>"))
                             + r(QStringLiteral(" text. Second sentence.")))
        + fixture::paragraphs({ QStringLiteral("2024"), QStringLiteral("Plain words") })
        + fixture::table({ { { QStringLiteral("Cell") } } });
    const QString path = input(QStringLiteral("report.docx"), body);

    // Declared before the job, which is given a pointer to it, so it is destroyed after the job.
    // Its recorded requests are the reference for the one-layout runs.
    FakeTranslator three;
    engine::Job job(
        options({ Layout::Bilingual, Layout::Single, Layout::SideBySide }, QStringLiteral("three")), &three,
        nullptr);
    QVERIFY(run(job, { path }));
    const engine::DocumentReport report = job.reports().value(0);
    QCOMPARE(report.result, Result::Saved);
    QCOMPARE(report.outputs.size(), 3);
    QStringList names;
    for (const engine::DocumentReport::LayoutOutput &output : report.outputs) {
        QVERIFY2(output.error.ok(), qPrintable(output.error.code()));
        QVERIFY(!output.overwritesInput && !output.notReread);
        names.append(QFileInfo(output.path).fileName());
    }
    // Outputs are expected in the order the layouts were asked for, and report.output is the first
    // of them.
    QCOMPARE(names,
        QStringList({ QStringLiteral("translated-report.bilingual.docx"),
            QStringLiteral("translated-report.single.docx"),
            QStringLiteral("translated-report.side-by-side.docx") }));
    QCOMPARE(report.output, report.outputs.first().path);

    // The same requests as one layout, and the same bytes as one-layout runs.
    for (const Layout layout : { Layout::Bilingual, Layout::Single }) {
        // A fresh translator per run starts with no recorded requests, so the counts can be
        // compared directly. The size check comes before the loop and keeps the indexed access
        // within range.
        FakeTranslator one;
        const QString dir = engine::layoutName(layout);
        engine::Job single(options({ layout }, dir), &one, nullptr);
        QVERIFY(run(single, { path }));
        QCOMPARE(one.requests.size(), three.requests.size());
        for (int i = 0; i < one.requests.size(); ++i)
            QCOMPARE(one.requests.at(i).texts, three.requests.at(i).texts);
        QFile a(single.reports().value(0).output);
        // The enum value serves as the index into outputs, so Bilingual and Single must have the
        // values 0 and 1, matching their places in the request above.
        QFile b(report.outputs.at(static_cast<int>(layout)).path);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // Compares the complete files, so anything in a saved copy that varied between runs or
        // with the number of layouts would fail here.
        QVERIFY2(a.readAll() == b.readAll(), qPrintable(dir));
    }
}

void TestLayouts::sideBySideCases_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("rows"); // "left|right", "=spanning", per table in order
    QTest::addColumn<int>("tables");

    const QString bold = QStringLiteral("<w:rPr><w:b/></w:rPr>");
    const QString link = QStringLiteral("<w:hyperlink w:anchor=\"top\">") + r(QStringLiteral("manual"))
        + QStringLiteral("</w:hyperlink>");
    // The empty paragraph after the inner table is needed because a table cell must end with a
    // paragraph.
    const QString nested = QStringLiteral("<w:tbl><w:tr><w:tc>") + fixture::paragraph(QStringLiteral("outer"))
        + fixture::table({ { { QStringLiteral("inner") } } })
        + QStringLiteral("<w:p/></w:tc></w:tr></w:tbl>");
    // A w:sectPr inside paragraph properties ends a section at that paragraph, so the text after
    // it belongs to another section.
    const QString landscape = QStringLiteral("<w:pPr><w:sectPr><w:pgSz w:w=\"16838\" w:h=\"11906\" "
                                             "w:orient=\"landscape\"/></w:sectPr></w:pPr>");
    const QString numbered
        = QStringLiteral("<w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>");

    // clang-format off
    QTest::newRow("plain paragraphs")  << fixture::paragraphs(us({ "One.", "Two." }))
                                       << us({ "One.|en:One.", "Two.|en:Two." }) << 1;
    QTest::newRow("bold span, link")   << p(r(u("The ")) + r(u("contract"), bold) + r(u(" and the ")) + link)
                                       << us({ "The contract and the manual|en:The contract and the manual" }) << 1;
    QTest::newRow("page field")        << p(kPageField)
                                       << us({ "Page 3|en:Page 3" }) << 1;
    QTest::newRow("numbered list")     << p(r(u("First")), numbered) + p(r(u("Second")), numbered)
                                       << us({ "First|en:First", "Second|en:Second" }) << 1;
    // A paragraph without text becomes one row across both columns. Its text is empty, hence the
    // bare "=", and it gets no translation cell.
    QTest::newRow("picture alone")     << p(u("<w:r>") + kDrawing + u("</w:r>")) + fixture::paragraph(u("After"))
                                       << us({ "=", "After|en:After" }) << 1;
    // A table stays in place in a spanning row and is translated bilingually inside its cells:
    // "outer", "en:outer", "inner" and "en:inner" run together.
    QTest::newRow("nested table")      << fixture::paragraph(u("Before")) + nested
                                       << us({ "Before|en:Before", "=outeren:outerinneren:inner" }) << 1;
    // One table is expected per section, so the landscape page size applies only to its own part:
    // two paragraphs, two tables.
    QTest::newRow("two sections")      << p(r(u("Portrait")), landscape) + fixture::paragraph(u("Wide"))
                                       << us({ "Portrait|en:Portrait", "Wide|en:Wide" }) << 2;
    // From here on the rows carry elements with ids. Their texts appear in both columns, but the
    // id may stand only once in the body, which the check for duplicates enforces.
    QTest::newRow("footnote mark")     << p(r(u("Noted")) + u("<w:r><w:footnoteReference w:id=\"2\"/></w:r>") + r(u(" here.")))
                                       << us({ "Noted here.|en:Noted here." }) << 1;
    QTest::newRow("bookmark")          << p(u("<w:bookmarkStart w:id=\"0\" w:name=\"b\"/>") + r(u("Marked")) + u("<w:bookmarkEnd w:id=\"0\"/>"))
                                       << us({ "Marked|en:Marked" }) << 1;
    QTest::newRow("tracked insertion") << p(r(u("Kept ")) + u("<w:ins w:id=\"9\" w:author=\"a\">") + r(u("inserted")) + u("</w:ins>"))
                                       << us({ "Kept inserted|en:Kept inserted" }) << 1;
    QTest::newRow("content control")   << u("<w:sdt><w:sdtPr><w:id w:val=\"12\"/></w:sdtPr><w:sdtContent>") + fixture::paragraph(u("Inside")) + u("</w:sdtContent></w:sdt>")
                                       << us({ "Inside|en:Inside" }) << 1;
    // clang-format on
}

void TestLayouts::sideBySideCases()
{
    QFETCH(QString, body);
    QFETCH(QStringList, rows);
    QFETCH(int, tables);
    const QString path = input(QStringLiteral("case.docx"), body);
    FakeTranslator translator;
    engine::JobOptions opts = options({ Layout::SideBySide }, QStringLiteral("case"));
    engine::Job job(opts, &translator, nullptr);
    QVERIFY(run(job, { path }));
    const engine::DocumentReport report = job.reports().value(0);
    QVERIFY2(report.result == Result::Saved, qPrintable(report.documentError.code()));
    QCOMPARE(QFileInfo(report.output).fileName(), QStringLiteral("translated-case.docx"));

    const SideBySide shape = sideBySide(fixture::readEntry(report.output, "word/document.xml"));
    QCOMPARE(shape.rows, rows);
    QCOMPARE(shape.tables, tables);
    QVERIFY2(shape.duplicates.isEmpty(), qPrintable(shape.duplicates.join(QLatin1Char(' '))));
    // One tag per translation cell, naming the body paragraph's unit.
    QStringList sources;
    // The expected tags are derived from the expected rows. Rows with a "|" have a translation
    // cell; spanning rows are passed over. For "picture alone" this leaves just "After", so one
    // tag is expected.
    for (const QString &row : rows) {
        if (row.contains(QLatin1Char('|')))
            sources.append(row.section(QLatin1Char('|'), 0, 0));
    }
    // Checked before the loop because the loop indexes both lists.
    QCOMPARE(shape.tags.size(), sources.size());
    for (int i = 0; i < shape.tags.size(); ++i) {
        const auto parsed = engine::parseReviewTag(shape.tags.at(i));
        QVERIFY2(parsed, qPrintable(shape.tags.at(i)));
        QCOMPARE(parsed->from, QStringLiteral("auto"));
        QCOMPARE(parsed->to, QStringLiteral("en"));
        // The unit id is computed again from the story kind and the left-hand text, which ties
        // each tag to its own row: tags in a different order would fail even if their number is
        // right.
        QCOMPARE(parsed->unit, engine::unitId(ooxml::StoryKind::Body, sources.at(i), 1));
    }
    // The saved document reads back.
    ooxml::Error error;
    QVERIFY2(ooxml::Document::open(report.output, &error), qPrintable(error.code()));
}

void TestLayouts::bodyThatCannotBeLaidOut()
{
    // The altChunk element is a direct child of the body that the side-by-side layout cannot
    // place. That layout is requested between the two others to show that its failure stops
    // neither the one before nor the one after.
    const QString path = input(QStringLiteral("odd.docx"),
        fixture::paragraph(QStringLiteral("Text"))
            + QStringLiteral(
                "<w:altChunk r:id=\"rId5\" "
                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"/>"));
    FakeTranslator translator;
    engine::Job job(options({ Layout::Bilingual, Layout::SideBySide, Layout::Single }, QStringLiteral("odd")),
        &translator, nullptr);
    QVERIFY(run(job, { path }));
    const engine::DocumentReport report = job.reports().value(0);
    // The document still counts as saved when one layout fails; the failure is recorded only in
    // that layout's entry, with an empty path and an error naming the element.
    QCOMPARE(report.result, Result::Saved);
    QCOMPARE(report.outputs.size(), 3);
    QVERIFY(QFile::exists(report.outputs.at(0).path));
    QVERIFY(report.outputs.at(1).path.isEmpty());
    QVERIFY2(report.outputs.at(1).error.detail.contains(QStringLiteral("altChunk")),
        qPrintable(report.outputs.at(1).error.detail));
    QCOMPARE(report.outputs.at(1).error.kind, ooxml::Error::Kind::UnplaceableContent);
    QVERIFY(report.outputs.at(0).error.ok());
    QVERIFY(QFile::exists(report.outputs.at(2).path));
    // Three layouts were asked for and two files are listed, so the failed one left no partial
    // copy in the folder.
    QCOMPARE(QDir(m_out.filePath(QStringLiteral("odd"))).entryList(QDir::Files).size(), 2);
}

void TestLayouts::proofingLanguage_data()
{
    QTest::addColumn<QString>("to");
    // The Chinese, Japanese and Korean targets use eastAsia, Arabic and Thai use bidi as complex
    // scripts, and the remaining ones use val.
    QTest::addColumn<QString>("slot"); // of w:lang that takes the tag
    QTest::addColumn<QString>("tag");
    QTest::addColumn<Layout>("layout");

    // clang-format off
    const QList<std::tuple<const char *, const char *, const char *>> targets = {
        { "en",  "val",      "en-US" },
        { "zh",  "eastAsia", "zh-CN" },
        { "cht", "eastAsia", "zh-TW" },
        { "jp",  "eastAsia", "ja-JP" },
        { "kor", "eastAsia", "ko-KR" },
        { "spa", "val",      "es-ES" },
        { "fra", "val",      "fr-FR" },
        { "de",  "val",      "de-DE" },
        { "ru",  "val",      "ru-RU" },
        { "ara", "bidi",     "ar-SA" },
        { "th",  "bidi",     "th-TH" },
    };
    // clang-format on
    for (const auto &[to, slot, tag] : targets) {
        // Eleven targets in three layouts give 33 rows, named by language code and layout, as in
        // "en single".
        for (const Layout layout : { Layout::Bilingual, Layout::Single, Layout::SideBySide })
            QTest::newRow(qPrintable(QString::fromLatin1(to) + QLatin1Char(' ') + engine::layoutName(layout)))
                << QString::fromLatin1(to) << QString::fromLatin1(slot) << QString::fromLatin1(tag) << layout;
    }
}

// The runs the translation wrote carry the target's proofing tag, in every layout and every story
// with runs; the source's runs (the source line of the bilingual layout, the left column, text left
// untranslated) keep theirs.
void TestLayouts::proofingLanguage()
{
    QFETCH(QString, to);
    QFETCH(QString, slot);
    QFETCH(QString, tag);
    QFETCH(Layout, layout);
    // Checks the service's own table first, so a wrong tag there is not mistaken for a fault in
    // the written runs.
    QCOMPARE(service::proofingTag(to), tag);

    const QByteArray section = R"(<w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rIdS1"/>)"
                               R"(<w:footerReference w:type="default" r:id="rIdS2"/></w:sectPr></w:pPr>)";
    // The box holds a paragraph inside a run of another paragraph. The outer text "Boxed" is
    // therefore met before "Inside the box" when the result is read.
    const QByteArray box = "<w:r><w:pict><v:shape><v:textbox><w:txbxContent>"
        + sourceParagraph(sourceRun("Inside the box"))
        + "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>";
    // Covers a formatted span and a link, digits that stay untranslated, a text box, a table cell
    // and a paragraph split by a footnote mark.
    const QByteArray body
        = sourceParagraph(sourceRun("The ") + sourceRun("contract", "<w:b/>") + sourceRun(" and the ")
              + "<w:hyperlink w:anchor=\"top\">" + sourceRun("manual") + "</w:hyperlink>")
        + sourceParagraph(sourceRun("2024")) + sourceParagraph(sourceRun("Boxed") + box)
        + "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr><w:tc>"
        + sourceParagraph(sourceRun("Cell words")) + "</w:tc></w:tr></w:tbl>"
        + sourceParagraph(
            sourceRun("Noted") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r>" + sourceRun(" here."),
            section);
    // The separator note has no text, so it adds no paragraph to the expected result.
    const QByteArray notes
        = R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p>)"
          R"(</w:footnote><w:footnote w:id="1">)"
        + sourceParagraph(sourceRun("A note")) + "</w:footnote>";
    QByteArray smartArt
        = fixture::diagramData({ { "{P1}", { QStringLiteral("Smart words") } } }, {}, QByteArray());
    QByteArray chart = fixture::chart(QStringLiteral("Chart title"), QStringLiteral("Axis title"), {}, {});
    // en-US is also the tag of the target "en". If the fixture's source runs kept it, untranslated
    // text would pass as translated in those rows.
    smartArt.replace("lang=\"en-US\"", QByteArray("lang=\"") + kSourceDrawingLang + '"');
    chart.replace("lang=\"en-US\"", QByteArray("lang=\"") + kSourceDrawingLang + '"');
    const QString path = m_inputs.filePath(QStringLiteral("proofing.docx"));
    QVERIFY(fixture::writeZip(path,
        fixture::storyPackage(fixture::documentXml(body),
            { { "header", "header1.xml", wordPart("hdr", sourceParagraph(sourceRun("Header words"))) },
                { "footer", "footer1.xml", wordPart("ftr", sourceParagraph(sourceRun("Footer words"))) },
                { "footnotes", "footnotes.xml", wordPart("footnotes", notes) },
                { "comments", "comments.xml",
                    wordPart("comments",
                        "<w:comment w:id=\"0\" w:author=\"A\">" + sourceParagraph(sourceRun("A comment"))
                            + "</w:comment>") },
                { "diagramData", "diagrams/data1.xml", smartArt },
                { "chart", "charts/chart1.xml", chart } })));

    FakeTranslator translator;
    engine::JobOptions opts = options({ layout }, QStringLiteral("proofing"));
    // Replaces the "en" set by options(), and has to happen before the job is constructed from
    // them.
    opts.to = to;
    engine::Job job(opts, &translator, nullptr);
    QVERIFY(run(job, { path }));
    const engine::DocumentReport report = job.reports().value(0);
    QVERIFY2(report.result == Result::Saved, qPrintable(report.documentError.code()));

    // What each part should hold, as "source|translation" per paragraph.
    const QString prefix = to + QLatin1Char(':');
    // For "de" and "A note" this gives "A note|de:A note": the source and the translation share
    // one paragraph, separated only by their tags.
    auto both = [&](const QString &text) -> QString { return text + QLatin1Char('|') + prefix + text; };
    // The single layout keeps no source text, so its left half is empty: "|de:A note". The
    // side-by-side layout falls into the other branch, since it handles content outside its two
    // columns bilingually.
    auto translated = [&](const QString &text) -> QString {
        return layout == Layout::Single ? QString(QLatin1Char('|') + prefix + text) : both(text);
    };
    QStringList bodyTexts;
    // Left and right cells are separate paragraphs, so a translated body paragraph gives two
    // entries with one half empty. "2024" has no entry for the right side because no translated
    // text is written there. The text box appears once, in the left cell, which places it between
    // "Boxed|" and its translation.
    if (layout == Layout::SideBySide) {
        // Each body paragraph on the left as it was, its translation on the right; the table and the
        // text box in place, bilingual.
        bodyTexts = QStringList { QStringLiteral("The contract and the manual|"),
            QStringLiteral("|") + prefix + QStringLiteral("The contract and the manual"),
            QStringLiteral("2024|"), QStringLiteral("Boxed|"), both(QStringLiteral("Inside the box")),
            QStringLiteral("|") + prefix + QStringLiteral("Boxed"), both(QStringLiteral("Cell words")),
            QStringLiteral("Noted here.|"), QStringLiteral("|") + prefix + QStringLiteral("Noted here.") };
    } else {
        // The digits keep the source tag even in the single layout, so this entry does not go
        // through translated().
        bodyTexts = QStringList { translated(QStringLiteral("The contract and the manual")),
            QStringLiteral("2024|"), translated(QStringLiteral("Boxed")),
            translated(QStringLiteral("Inside the box")), translated(QStringLiteral("Cell words")),
            translated(QStringLiteral("Noted here.")) };
    }
    // Stories other than the body are not split into columns, so one expectation per text is
    // enough in all three layouts.
    auto inPlace = [&](const QString &text) { return QStringList { translated(text) }; };
    const QList<QPair<const char *, QStringList>> parts = { { "word/document.xml", bodyTexts },
        { "word/header1.xml", inPlace(QStringLiteral("Header words")) },
        { "word/footer1.xml", inPlace(QStringLiteral("Footer words")) },
        { "word/footnotes.xml", inPlace(QStringLiteral("A note")) },
        { "word/comments.xml", inPlace(QStringLiteral("A comment")) },
        { "word/diagrams/data1.xml", inPlace(QStringLiteral("Smart words")) },
        { "word/charts/chart1.xml",
            QStringList {
                translated(QStringLiteral("Chart title")), translated(QStringLiteral("Axis title")) } } };
    for (const auto &part : parts) {
        QStringList wrong;
        const QStringList actual
            = proofedParagraphs(fixture::readEntry(report.output, part.first), slot, tag, &wrong);
        // Comes before the comparison because wrongly tagged runs are missing from `actual`; this
        // message names the part and the texts concerned.
        QVERIFY2(wrong.isEmpty(),
            qPrintable(
                QString::fromLatin1(part.first) + QStringLiteral(": ") + wrong.join(QLatin1Char(','))));
        QCOMPARE(actual, part.second);
    }
    // An independent reader opens the copy.
    QVERIFY(!fixture::dumpDocx(report.output).isEmpty());
}

// Sets up a QCoreApplication, which gives run() its event loop without needing a display. The moc
// file is included afterwards because a class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestLayouts)
#include "tst_layouts.moc"
