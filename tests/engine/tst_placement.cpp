// Inline formatting through translation: spans found in the paragraph's translation and written in
// their run properties and links, in both modes, without a network.

#include "engine/placement/matching.h"
#include "engine/placement/placement.h"
#include "engine/run/plan.h"
#include "ooxml/spreadsheetml/workbook.h"
#include "ooxml/wordml/document.h"
#include "support/fakeservice.h"
#include "support/fixture.h"
#include "support/workbookfixture.h"

#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using WordOrder = FakeService::WordOrder;
// addColumn and QFETCH carry values in a QVariant, so the types used as columns have to be known
// to Qt's meta-type system. The macro must stand at global scope, outside the anonymous namespace
// below.
Q_DECLARE_METATYPE(WordOrder)
Q_DECLARE_METATYPE(QList<engine::Placement>)
Q_DECLARE_METATYPE(engine::Layout)

namespace {

QString operator""_s(const char *text, std::size_t size)
{
    return QString::fromUtf8(text, static_cast<int>(size));
}

// Written by link() and looked up by describe(), so the relationship id is matched by namespace
// and not by the prefix a saved document happens to use.
const QString kRelNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// Builds one run of raw WordprocessingML. The text is escaped but rPr goes in as markup, so
// callers pass whole elements such as kBold; an empty rPr leaves out the properties element. The
// xml:space attribute marks edge blanks as meaningful, so that the one at the end of "This is "
// still parts it from the next run.
QString run(const QString &text, const QString &rPr = QString())
{
    return QStringLiteral("<w:r>")
        + (rPr.isEmpty() ? QString() : QStringLiteral("<w:rPr>") + rPr + QStringLiteral("</w:rPr>"))
        + QStringLiteral("<w:t xml:space=\"preserve\">") + text.toHtmlEscaped()
        + QStringLiteral("</w:t></w:r>");
}

// Wraps ready-made runs in a hyperlink. It declares the r prefix on the element itself, so the
// fragment stays well formed whatever prefixes the enclosing document declares. It adds no
// relationship for the id; the tests compare the id alone.
QString link(const QString &id, const QString &runs)
{
    return QStringLiteral("<w:hyperlink xmlns:r=\"") + kRelNs + QStringLiteral("\" r:id=\"") + id
        + QStringLiteral("\">") + runs + QStringLiteral("</w:hyperlink>");
}

const QString kBold = QStringLiteral("<w:b/>");
const QString kItalic = QStringLiteral("<w:i/>");
const QString kLinkLook = QStringLiteral("<w:rStyle w:val=\"Hyperlink\"/>");

// Each body paragraph of document.xml as its runs read: plain text as it stands, a run with a look or
// in a link as [look:text] (b, i, u, sup, sub, style=..., link=<r:id>), neighbours of one look merged;
// a line break is "\n", a bookmark "{" and "}", a note reference "^", a field character "|".
QStringList describe(const QByteArray &xml)
{
    // Reads the XML as a stream on two levels: text gathers the characters of the current look,
    // and pieces holds the finished stretches of the paragraph. Run properties come before the
    // text inside a run, so props is complete when the first t or br arrives.
    QStringList paragraphs;
    QList<QPair<QString, QString>> pieces; // look, text; a look of "#" is a marker
    QString linkId, look, text;
    // Closes the gathered text. Runs of one look are joined here and not while reading: each run's
    // end flushes, and text whose look equals the last piece's is appended to it, so italic "very
    // " and italic "fine" come out as [i:very fine]. A marker in between has the look "#" and
    // stops the joining.
    auto flush = [&]() {
        if (!text.isEmpty()) {
            if (!pieces.isEmpty() && pieces.last().first == look)
                pieces.last().second += text;
            else
                pieces.append({ look, text });
        }
        text.clear();
    };
    // Text read before the mark has to be closed first, or the mark would be listed ahead of the
    // words it follows.
    auto marker = [&](const char *m) {
        flush();
        pieces.append({ QStringLiteral("#"), QLatin1String(m) });
    };
    QStringList props;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        const QStringRef name = r.name();
        if (r.isStartElement()) {
            const QString val = r.attributes().value(QStringLiteral("w:val")).toString();
            if (name == QLatin1String("p"))
                pieces.clear();
            else if (name == QLatin1String("hyperlink"))
                linkId = r.attributes().value(kRelNs, QStringLiteral("id")).toString();
            else if (name == QLatin1String("r"))
                props.clear();
            else if (name == QLatin1String("b") || name == QLatin1String("i") || name == QLatin1String("u"))
                props.append(name.toString());
            else if (name == QLatin1String("vertAlign"))
                props.append(
                    val == QLatin1String("superscript") ? QStringLiteral("sup") : QStringLiteral("sub"));
            else if (name == QLatin1String("rStyle"))
                props.append(QStringLiteral("style=") + val);
            else if (name == QLatin1String("t") || name == QLatin1String("br")) {
                // The look is the run's properties in document order, then the link, so bold text
                // in rId1 reads "b,link=rId1". The order is part of the key: "b,i" and "i,b" would
                // count as two looks.
                QStringList all = props;
                if (!linkId.isEmpty())
                    all.append(QStringLiteral("link=") + linkId);
                // Text gathered under the old look has to be flushed before look changes, since
                // flush() files it under the current value.
                if (all.join(QLatin1Char(',')) != look) {
                    flush();
                    look = all.join(QLatin1Char(','));
                }
                // readElementText() moves the reader on to the closing tag, so the loop gets no
                // separate characters or end event for a t element.
                text += name == QLatin1String("t") ? r.readElementText() : QStringLiteral("\n");
            } else if (name == QLatin1String("bookmarkStart"))
                marker("{");
            else if (name == QLatin1String("bookmarkEnd"))
                marker("}");
            else if (name == QLatin1String("footnoteReference"))
                marker("^");
            else if (name == QLatin1String("fldChar"))
                marker("|");
        } else if (r.isEndElement()) {
            if (name == QLatin1String("hyperlink"))
                linkId.clear();
            else if (name == QLatin1String("r"))
                flush();
            else if (name == QLatin1String("p")) {
                flush();
                QString out;
                // Plain pieces and markers are written bare, the others in brackets with their
                // look. An empty paragraph still adds an empty string, so the indexes of later
                // ones do not shift.
                for (const auto &piece : pieces) {
                    if (piece.first.isEmpty() || piece.first == QLatin1String("#"))
                        out += piece.second;
                    else
                        out += QLatin1Char('[') + piece.first + QLatin1Char(':') + piece.second
                            + QLatin1Char(']');
                }
                paragraphs.append(out);
            }
        }
    }
    return paragraphs;
}

// A document of one body paragraph holding runs, written at path and opened; null when that fails.
std::unique_ptr<ooxml::Document> oneParagraph(const QString &path, const QString &runs)
{
    ooxml::Error error;
    if (!fixture::writeBody(path, QStringLiteral("<w:p>") + runs + QStringLiteral("</w:p>")))
        return nullptr;
    return ooxml::Document::open(path, &error);
}

// A complex field's runs: begin, its code (pieces of code split by "\n" at a line break), separate,
// the result, end.
QString field(const QString &code, const QString &result)
{
    // The pieces of the code share one run: " QUOTE\n\"x\" " gives two instrText elements with a
    // br between them. An empty result writes no result run, so separate is followed directly by
    // end.
    QString runs = QStringLiteral("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r>");
    const QStringList lines = code.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            runs += QStringLiteral("<w:br/>");
        runs += QStringLiteral("<w:instrText xml:space=\"preserve\">") + lines.at(i).toHtmlEscaped()
            + QStringLiteral("</w:instrText>");
    }
    runs += QStringLiteral("</w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>");
    if (!result.isEmpty())
        runs += run(result);
    return runs + QStringLiteral("<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>");
}

QString simpleField(const QString &code, const QString &result)
{
    return QStringLiteral("<w:fldSimple w:instr=\"") + code.toHtmlEscaped() + QStringLiteral("\">")
        + run(result) + QStringLiteral("</w:fldSimple>");
}

// Each body paragraph of document.xml with its objects: a complex field as «code|result», a simple
// field the same, a note reference "^", a comment reference "#", a comment range "[" and "]", a
// symbol "@"; a line break (in text or code) "\n". Formatting is not shown.
QStringList describeObjects(const QByteArray &xml)
{
    // An element listed here prints its mark; marks.value() gives an empty string for others, so
    // run properties, links and drawings leave no trace in the output. The br entry serves text
    // and field codes alike, which is how a line break inside a code becomes visible.
    static const QHash<QString, QString> marks { { QStringLiteral("br"), QStringLiteral("\n") },
        { QStringLiteral("footnoteReference"), QStringLiteral("^") },
        { QStringLiteral("commentReference"), QStringLiteral("#") },
        { QStringLiteral("commentRangeStart"), QStringLiteral("[") },
        { QStringLiteral("commentRangeEnd"), QStringLiteral("]") },
        { QStringLiteral("sym"), QStringLiteral("@") } };
    QStringList paragraphs;
    QString out;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        const QString name = r.name().toString();
        if (r.isStartElement()) {
            // Empty for elements other than fldChar. Of the field characters, begin prints «,
            // separate prints |, and whatever is left prints », so the order of these signs shows
            // whether a field is still whole.
            const QString type = r.attributes().value(QStringLiteral("w:fldCharType")).toString();
            if (name == QLatin1String("p"))
                out.clear();
            else if (name == QLatin1String("fldChar"))
                out += type == QLatin1String("begin")   ? QStringLiteral("«")
                    : type == QLatin1String("separate") ? QStringLiteral("|")
                                                        : QStringLiteral("»");
            else if (name == QLatin1String("fldSimple"))
                out += QStringLiteral("«") + r.attributes().value(QStringLiteral("w:instr")).toString()
                    + QStringLiteral("|");
            else if (name == QLatin1String("t") || name == QLatin1String("instrText"))
                out += r.readElementText();
            else
                out += marks.value(name);
        } else if (r.isEndElement()) {
            if (name == QLatin1String("fldSimple"))
                out += QStringLiteral("»");
            else if (name == QLatin1String("p"))
                paragraphs.append(out);
        }
    }
    return paragraphs;
}

// What a service that translates in context answers for each text a paragraph sends (the paragraph,
// its spans, its fields' results, the words before its marks): word by word, a text of a few words
// alone in another form than inside its paragraph (FakeService::inContext).
QHash<QString, QString> inContextTranslations(
    const ooxml::Paragraph &paragraph, const QString &to, FakeService::WordOrder order, bool spaced)
{
    const QString text = paragraph.text();
    const QString sent = engine::sentParagraphText(text, paragraph.objects());
    QStringList texts = QStringList { sent } + engine::sentSpanTexts(text, paragraph.spans())
        + engine::sentFieldTexts(text, paragraph.objects()) + engine::anchorTexts(text, paragraph.objects());
    QHash<QString, QString> translations;
    for (const QString &t : texts) {
        // The paragraph is keyed exactly as sent, because the tests look it up by that string,
        // while shorter texts are keyed without edge blanks. A span that is the whole paragraph
        // equals sent and shares its entry, so both get the same answer.
        const QString key = t == sent ? t : engine::trimmedText(t);
        translations.insert(
            key, FakeService::inContext(key, FakeService::wordByWord(key, to, order, spaced)));
    }
    return translations;
}

} // namespace

// Exercises placement from the search for stretches up to saved files. The tests that write
// documents share one path: build runs as XML, write and open a file, make up the service's
// answers from FakeService and overrides, call writeFormatted(), save, then read the part back and
// compare its flattened form or count its elements. Several repeat this in both layouts: Single
// replaces the source text, Bilingual keeps it and adds the translation after a line break. The
// counts writeFormatted() returns are checked beside the text, since the same text can be reached
// by different ways of matching.
class TestInline : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a _data slot first and then its partner once for each row, so a column's name
    // and type must match the QFETCH in the partner.
    void placeSpans_data();
    void placeSpans();
    void spansOfAParagraph_data();
    void spansOfAParagraph();
    void writtenRuns_data();
    void writtenRuns();
    void stretchesOutOfPlace();
    void richStrings_data();
    void richStrings();
    void objectsKeepTheirPlaces_data();
    void objectsKeepTheirPlaces();
    void sentencePlace_data();
    void sentencePlace();
    void inContext_data();
    void inContext();
    void anchoredMarks_data();
    void anchoredMarks();
    void mends_data();
    void mends();

private:
    // One folder for the whole test object, removed with it. File names are reused from row to
    // row, so a test writes its input again before opening it, and nothing may rely on what an
    // earlier row left.
    QTemporaryDir m_dir;
};

void TestInline::placeSpans_data()
{
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QStringList>("needles");
    QTest::addColumn<bool>("spaced");
    QTest::addColumn<QStringList>("found"); // per needle, the stretch of the translation; empty: none

    // clang-format off
    QTest::newRow("exact")             << "Das ist wichtig hier"_s << QStringList { "wichtig"_s }  << true  << QStringList { "wichtig"_s };
    QTest::newRow("case")              << "Das ist Wichtig hier"_s << QStringList { "wichtig"_s }  << true  << QStringList { "Wichtig"_s };
    // Folding covers width as well as case: the half-width "abc" finds the full-width capitals,
    // and the stretch returned is the translation's own text.
    QTest::newRow("full width")        << "Call ＡＢＣ now"_s        << QStringList { "abc"_s }      << true  << QStringList { "ＡＢＣ"_s };
    // Blanks are left out of the comparison, so a needle without any still matches across two of
    // them. The returned length covers them: 8 characters for a needle of 6.
    QTest::newRow("whitespace")        << "see the  big  dog"_s    << QStringList { "bigdog"_s }   << true  << QStringList { "big  dog"_s };
    QTest::newRow("punctuation")       << "one, second, the"_s  << QStringList { "one second"_s } << true << QStringList { "one, second"_s };
    QTest::newRow("not inside a word") << "this is it"_s           << QStringList { "is"_s }       << true  << QStringList { "is"_s };
    // With spaced set, a letter beside the stretch rules it out, so "is" in "this" gives none. A
    // digit or a superscript mark beside it does not, as the two Freeman rows show.
    QTest::newRow("inside a word")     << "this"_s                 << QStringList { "is"_s }       << true  << QStringList { ""_s };
    QTest::newRow("glued to a digit")  << "Freeman1 wrote it"_s    << QStringList { "Freeman"_s }  << true  << QStringList { "Freeman"_s };
    QTest::newRow("glued to a mark")   << "see Freeman¹, p. 3"_s   << QStringList { "Freeman"_s }  << true  << QStringList { "Freeman"_s };
    // The boundary works from the number's side too: a letter may follow 12, while another digit
    // beside a number rules it out, as the row for 第21页 shows.
    QTest::newRow("number glued")      << "page 12b here"_s        << QStringList { "12"_s }       << true  << QStringList { "12"_s };
    QTest::newRow("cjk substring")     << "这是重要的文字"_s          << QStringList { "重要"_s }      << false << QStringList { "重要"_s };
    // Numbers are held whole even without blanks between words. The needle "1" comes first and
    // must pass over the 1 in 10, taking the one in 第1页 and leaving 10 for the second needle.
    QTest::newRow("whole numbers")     << "共10页，第1页"_s           << QStringList { "1"_s, "10"_s } << false << QStringList { "1"_s, "10"_s };
    QTest::newRow("no number inside")  << "第21页"_s                  << QStringList { "1"_s }      << false << QStringList { ""_s };
    QTest::newRow("each stretch once") << "go and go"_s            << QStringList { "go"_s, "go"_s } << true  << QStringList { "go"_s, "go"_s };
    // An exact match is preferred to one that needs case folding, so "go" passes over the earlier
    // "Go", which the second needle then takes.
    QTest::newRow("exact before fold") << "Go and go"_s            << QStringList { "go"_s, "Go"_s } << true  << QStringList { "go"_s, "Go"_s };
    // The result keeps the order of the needles though their places run the other way, as happens
    // when a translation turns words round.
    QTest::newRow("later in order")    << "b then a"_s             << QStringList { "a"_s, "b"_s }   << true  << QStringList { "a"_s, "b"_s };
    // Nothing found and nothing to look for are told the same way, by a negative begin.
    QTest::newRow("missing")           << "nothing here"_s         << QStringList { "else"_s, ""_s } << true  << QStringList { ""_s, ""_s };
    // clang-format on
}

void TestInline::placeSpans()
{
    QFETCH(QString, translation);
    QFETCH(QStringList, needles);
    QFETCH(bool, spaced);
    QFETCH(QStringList, found);
    const QList<engine::Placement> placed = engine::placeSpans(translation, needles, spaced);
    QCOMPARE(placed.size(), needles.size());
    QStringList stretches;
    QList<int> begins;
    for (const engine::Placement &p : placed) {
        stretches.append(p.begin < 0 ? QString() : translation.mid(p.begin, p.length));
        begins.append(p.begin);
    }
    QCOMPARE(stretches, found);
    // Each stretch once: the same text twice stands at two places.
    if (needles.size() == 2 && !found.at(0).isEmpty())
        QVERIFY(begins.at(0) != begins.at(1));
}

void TestInline::spansOfAParagraph_data()
{
    QTest::addColumn<QString>("runs");
    QTest::addColumn<QStringList>("spans");

    // Differences that must not make a span: the font and language for East Asian text, and in the
    // next constant the proofing mark and language tag. They leave the emphasis of the words as it
    // is, so a run that differs only in them counts as its neighbours do.
    const QString cjkFont = QStringLiteral("<w:rFonts w:eastAsia=\"SimSun\"/><w:lang w:eastAsia=\"zh-CN\"/>");
    const QString rsid = QStringLiteral("<w:noProof/><w:lang w:val=\"en-GB\"/>");
    // clang-format off
    QTest::newRow("bold word")      << run("a plain "_s) + run("bold"_s, kBold) + run(" word"_s)            << QStringList { "bold"_s };
    QTest::newRow("not differences")<< run("same "_s, cjkFont) + run("look"_s, rsid) + run(" here"_s)     << QStringList {};
    // A property switched off with a w:val of 0 equals not having it, so this run looks like its
    // neighbours.
    QTest::newRow("off is base")    << run("a "_s) + run("b"_s, "<w:b w:val=\"0\"/>"_s) + run(" c"_s)        << QStringList {};
    // The base look need not be plain: here 20 bold characters stand against 3 plain ones, so bold
    // is the base and the plain "but" becomes the span.
    QTest::newRow("mostly bold")    << run("All of this is bold "_s, kBold) + run("but"_s)              << QStringList { "but"_s };
    QTest::newRow("one look merged")<< run("It was a "_s) + run("very "_s, kItalic) + run("fine"_s, kItalic) + run(" day today"_s) << QStringList { "very fine"_s };
    QTest::newRow("blank span")     << run("x"_s) + run("  "_s, kBold) + run("y"_s)                         << QStringList {};
    // A link is one span whatever looks its runs have, so the bold "doc" does not split it. The
    // next row shows that a link is a span even when it fills the paragraph.
    QTest::newRow("link is one")    << run("see "_s) + link("rId1"_s, run("the "_s, kLinkLook) + run("doc"_s, kLinkLook + kBold)) + run(" now"_s) << QStringList { "the doc"_s };
    QTest::newRow("all one link")   << link("rId1"_s, run("Home page"_s, kLinkLook))                      << QStringList { "Home page"_s };
    // clang-format on
}

void TestInline::spansOfAParagraph()
{
    QFETCH(QString, runs);
    QFETCH(QStringList, spans);
    const QString path = m_dir.filePath(QStringLiteral("spans.docx"));
    QVERIFY(fixture::writeBody(path, QStringLiteral("<w:p>") + runs + QStringLiteral("</w:p>")));
    ooxml::Error error;
    const auto doc = ooxml::Document::open(path, &error);
    QVERIFY2(doc, qPrintable(error.code()));
    const ooxml::Paragraph paragraph = doc->paragraphs().value(0);
    QStringList texts;
    for (const ooxml::Span &span : paragraph.spans()) {
        // The offsets count in paragraph.text(). Text and spans are handed on together, to
        // sentSpanTexts() for one, so a span's stored text and the stretch its offsets cut out
        // have to agree.
        QCOMPARE(paragraph.text().mid(span.begin, span.length), span.text);
        texts.append(span.text);
    }
    QCOMPARE(texts, spans);
}

void TestInline::writtenRuns_data()
{
    QTest::addColumn<QString>("runs"); // the paragraph's content
    QTest::addColumn<QString>("to");
    QTest::addColumn<WordOrder>("order");
    QTest::addColumn<QStringList>("overrides"); // source, translation, ...: in place of word by word
    QTest::addColumn<bool>("inlineOn");
    QTest::addColumn<QString>("single");
    QTest::addColumn<QString>("bilingual");
    QTest::addColumn<int>("placed");
    QTest::addColumn<int>("spans");

    const WordOrder kept = WordOrder::Kept;
    const QString sup = QStringLiteral("<w:vertAlign w:val=\"superscript\"/>");
    const QString bookmark = QStringLiteral("<w:bookmarkStart w:id=\"0\" w:name=\"m\"/>");
    const QString note = QStringLiteral("<w:r><w:footnoteReference w:id=\"1\"/></w:r>");

    // The word by word answer puts "de:" before each word, so the span's own answer "de:important"
    // stands once in the paragraph's answer, and the bold goes there. Bilingual keeps the source
    // line with its look, then a break and the same translation.
    QTest::newRow("bold word in the middle")
        << run("This is "_s) + run("important"_s, kBold) + run(" text"_s) << "de"_s << kept << QStringList()
        << true << "de:This de:is [b:de:important] de:text"_s
        << "This is [b:important] text\nde:This de:is [b:de:important] de:text"_s << 1 << 1;
    QTest::newRow("bold start") << run("Note:"_s, kBold) + run(" the rest is plain"_s) << "de"_s << kept
                                << QStringList() << true << "[b:de:Note:] de:the de:rest de:is de:plain"_s
                                << "[b:Note:] the rest is plain\n[b:de:Note:] de:the de:rest de:is de:plain"_s
                                << 1 << 1;
    QTest::newRow("italic phrase of two words")
        << run("It was a "_s) + run("very fine"_s, kItalic) + run(" day today"_s) << "de"_s << kept
        << QStringList() << true << "de:It de:was de:a [i:de:very de:fine] de:day de:today"_s
        << "It was a [i:very fine] day today\nde:It de:was de:a [i:de:very de:fine] de:day de:today"_s << 1
        << 1;
    // Paragraph and span are both reversed, so "very fine" comes back as "de:fine de:very" and is
    // still one unbroken stretch of the reversed sentence.
    QTest::newRow("italic phrase, words reversed")
        << run("It was a "_s) + run("very fine"_s, kItalic) + run(" day today"_s) << "de"_s
        << WordOrder::Reversed << QStringList() << true
        << "de:today de:day [i:de:fine de:very] de:a de:was de:It"_s
        << "It was a [i:very fine] day today\nde:today de:day [i:de:fine de:very] de:a de:was de:It"_s << 1
        << 1;
    QTest::newRow("two links")
        << run("See "_s) + link("rId1"_s, run("manual"_s, kLinkLook)) + run(" and "_s)
            + link("rId2"_s, run("guide"_s, kLinkLook)) + run(" now"_s)
        << "de"_s << kept << QStringList() << true
        << "de:See [style=Hyperlink,link=rId1:de:manual] de:and [style=Hyperlink,link=rId2:de:guide] de:now"_s
        << "See [style=Hyperlink,link=rId1:manual] and [style=Hyperlink,link=rId2:guide] now\nde:See "_s
           "[style=Hyperlink,link=rId1:de:manual] de:and [style=Hyperlink,link=rId2:de:guide] de:now"_s
        << 2 << 2;
    // The break between the two lines belongs to neither link. It keeps the link's character
    // style, the only look this paragraph has, but stands outside, so the translation opens a
    // second hyperlink with the same id.
    QTest::newRow("paragraph that is one link")
        << link("rId3"_s, run("Home page"_s, kLinkLook)) << "de"_s << kept << QStringList() << true
        << "[style=Hyperlink,link=rId3:de:Home de:page]"_s
        << "[style=Hyperlink,link=rId3:Home page][style=Hyperlink:\n][style=Hyperlink,link=rId3:de:Home "_s
           "de:page]"_s
        << 1 << 1;
    QTest::newRow("superscript") << run("see "_s) + run("ref"_s, sup) + run(" there"_s) << "de"_s << kept
                                 << QStringList() << true << "de:see [sup:de:ref] de:there"_s
                                 << "see [sup:ref] there\nde:see [sup:de:ref] de:there"_s << 1 << 1;
    // The span's answer "wichtig" is not in the translation as a whole word, but "wichtiger" is
    // close enough. The look covers the whole inflected word and not just its first seven letters.
    QTest::newRow("translation inflected")
        << run("This is "_s) + run("important"_s, kBold) + run(" text"_s) << "de"_s << kept
        << QStringList { "This is important text"_s, "Das ist ein wichtiger Text"_s, "important"_s,
               "wichtig"_s }
        << true << "Das ist ein [b:wichtiger] Text"_s
        << "This is [b:important] text\nDas ist ein [b:wichtiger] Text"_s << 1 << 1;
    // No word is close enough to "wichtig", so the translation is written in the base look, 0 of 1
    // placed. The emphasis is dropped rather than put on another word.
    QTest::newRow("translation not found")
        << run("This is "_s) + run("important"_s, kBold) + run(" text"_s) << "de"_s << kept
        << QStringList { "This is important text"_s, "Das ist ein bedeutender Text"_s, "important"_s,
               "wichtig"_s }
        << true << "Das ist ein bedeutender Text"_s
        << "This is [b:important] text\nDas ist ein bedeutender Text"_s << 0 << 1;
    // Unlike bold, a link is not dropped when its words cannot be found: its own answer is added
    // in brackets at the end, so the link survives. It still counts as not placed, 0 of 1.
    QTest::newRow("link not found is added")
        << run("See the "_s) + link("rId9"_s, run("manual"_s, kLinkLook)) + run("."_s) << "de"_s << kept
        << QStringList { "See the manual."_s, "Siehe die Anleitung."_s, "manual"_s, "Handbuch"_s } << true
        << "Siehe die Anleitung. ([style=Hyperlink,link=rId9:Handbuch])"_s
        << "See the [style=Hyperlink,link=rId9:manual].\nSiehe die Anleitung. ([style=Hyperlink,link=rId9:Handbuch])"_s
        << 0 << 1;
    // The span's answer "Beispiel.org" is missing from the translation, but the source's own
    // "example.org" stands there and is taken instead. The prefix "de:" stays outside the link.
    QTest::newRow("kept as it stands")
        << run("Visit "_s) + link("rId4"_s, run("example.org"_s, kLinkLook)) + run(" today"_s) << "de"_s
        << kept << QStringList { "example.org"_s, "Beispiel.org"_s } << true
        << "de:Visit de:[style=Hyperlink,link=rId4:example.org] de:today"_s
        << "Visit [style=Hyperlink,link=rId4:example.org] today\nde:Visit de:[style=Hyperlink,link=rId4:example.org] de:today"_s
        << 1 << 1;
    // A look on part of a word finds no match: "li" stands only inside "italic", and German asks
    // for whole words. The span is counted, 0 of 1, but no bold is written on the translation.
    QTest::newRow("inside a word: not sent, kept as it stands")
        << run("Some "_s) + run("ita"_s) + run("li"_s, kBold) + run("c words"_s) << "de"_s << kept
        << QStringList() << true << "de:Some de:italic de:words"_s
        << "Some ita[b:li]c words\nde:Some de:italic de:words"_s << 0 << 1;
    QTest::newRow("cjk target") << run("This is "_s) + run("important"_s, kBold) + run(" text"_s) << "zh"_s
                                << kept << QStringList() << true << "zh:Thiszh:is[b:zh:important]zh:text"_s
                                << "This is [b:important] text\nzh:Thiszh:is[b:zh:important]zh:text"_s << 1
                                << 1;
    // Two equal needles: each has to take its own "de:go", or the second place would stay plain
    // and the count would be 1.
    QTest::newRow("same word bold twice")
        << run("go"_s, kBold) + run(" and "_s) + run("go"_s, kBold) + run(" home"_s) << "de"_s << kept
        << QStringList() << true << "[b:de:go] de:and [b:de:go] de:home"_s
        << "[b:go] and [b:go] home\n[b:de:go] de:and [b:de:go] de:home"_s << 2 << 2;
    QTest::newRow("span of digits") << run("Call "_s) + run("110"_s, kBold) + run(" at once"_s) << "de"_s
                                    << kept << QStringList() << true << "de:Call [b:110] de:at de:once"_s
                                    << "Call [b:110] at once\nde:Call [b:110] de:at de:once"_s << 1 << 1;
    // In single mode the text is replaced and the objects stay at its two ends. In bilingual they
    // stay in the source line and are not repeated, since a second bookmark start or note
    // reference would carry the same id as the first.
    QTest::newRow("bookmark and note reference keep their places")
        << bookmark + run("This is "_s) + run("bold"_s, kBold) + run(" text"_s) + note << "de"_s << kept
        << QStringList() << true << "{de:This de:is [b:de:bold] de:text^"_s
        << "{This is [b:bold] text^\nde:This de:is [b:de:bold] de:text"_s << 1 << 1;
    // With inline formatting off, the whole translation takes the base look and the spans are not
    // even counted, hence 0 of 0. The source line in bilingual keeps its bold.
    QTest::newRow("off: base formatting only")
        << run("Note:"_s, kBold) + run(" the rest is plain"_s) << "de"_s << kept << QStringList() << false
        << "de:Note: de:the de:rest de:is de:plain"_s
        << "[b:Note:] the rest is plain\nde:Note: de:the de:rest de:is de:plain"_s << 0 << 0;
}

void TestInline::writtenRuns()
{
    QFETCH(QString, runs);
    QFETCH(QString, to);
    QFETCH(WordOrder, order);
    QFETCH(QStringList, overrides);
    QFETCH(bool, inlineOn);
    QFETCH(QString, single);
    QFETCH(QString, bilingual);
    QFETCH(int, placed);
    QFETCH(int, spans);

    const bool spaced = engine::spacedLanguage(to);
    for (const engine::Layout mode : { engine::Layout::Single, engine::Layout::Bilingual }) {
        const QString output = m_dir.filePath(QStringLiteral("out.docx"));
        // Written and opened afresh for each layout, because writeFormatted() changes the
        // paragraph in place and a second pass over the same document would start from a
        // translation.
        const auto doc = oneParagraph(m_dir.filePath(QStringLiteral("in.docx")), runs);
        QVERIFY(doc);
        ooxml::Error error;
        ooxml::Paragraph paragraph = doc->paragraphs().value(0);

        // What the service would answer for the paragraph and each of its spans.
        QHash<QString, QString> translations;
        QStringList texts { paragraph.text() };
        for (const ooxml::Span &span : paragraph.spans())
            texts.append(engine::trimmedText(span.text));
        for (const QString &text : texts)
            translations.insert(text, FakeService::wordByWord(text, to, order, spaced));
        // Put in last, so that an override replaces the word by word answer under the same key.
        // The bound i + 1 leaves out a source that has no translation after it.
        for (int i = 0; i + 1 < overrides.size(); i += 2)
            translations.insert(overrides.at(i), overrides.at(i + 1));

        const engine::PlacementCounts count = engine::writeFormatted(
            paragraph, translations.value(paragraph.text()), translations, mode, inlineOn, spaced);
        QCOMPARE(count.spansPlaced(), placed);
        QCOMPARE(count.spans, spans);
        QVERIFY2(doc->save(output, &error), qPrintable(error.code()));
        const QByteArray xml = fixture::readEntry(output, "word/document.xml");
        const QStringList written = describe(xml);
        // A link written anew takes the old one's place: no hyperlink more or less in single mode.
        if (mode == engine::Layout::Single)
            QCOMPARE(xml.count("<w:hyperlink "), runs.count(QStringLiteral("<w:hyperlink ")));
        QCOMPARE(written.value(0), mode == engine::Layout::Single ? single : bilingual);
    }
}

// A workbook's rich string: its bold or italic words stay so on their translation, in both layouts.
void TestInline::richStrings_data()
{
    QTest::addColumn<QByteArray>("item"); // the si's content
    QTest::addColumn<QStringList>("translations"); // text, translation, ...
    QTest::addColumn<QByteArray>("single");
    QTest::addColumn<QByteArray>("bilingual");
    QTest::addColumn<int>("placed");

    const QByteArray bold = "<rPr><b/><sz val=\"11\"/></rPr>";
    const QByteArray plain = "<rPr><sz val=\"11\"/></rPr>";
    // The base look of this string is plain, since " and plain" has 10 characters against 4 for
    // "Bold"; the bold run is the one span.
    const QByteArray rich
        = "<r>" + bold + "<t>Bold</t></r><r>" + plain + "<t xml:space=\"preserve\"> and plain</t></r>";
    // The xml:space attribute is expected on texts with a blank or break at an edge: " und
    // schlicht" and the line break have it, "Fett" does not. In bilingual the break is a run of
    // its own because the bold word after it has another look; in the row for a missing span it
    // shares a run with the text.
    QTest::newRow("a bold word first")
        << rich << QStringList { "Bold and plain"_s, "Fett und schlicht"_s, "Bold"_s, "Fett"_s }
        << "<si><r>" + bold + "<t>Fett</t></r><r>" + plain
            + "<t xml:space=\"preserve\"> und schlicht</t></r></si>"
        << "<si>" + rich + "<r>" + plain + "<t xml:space=\"preserve\">\n</t></r><r>" + bold
            + "<t>Fett</t></r><r>" + plain + "<t xml:space=\"preserve\"> und schlicht</t></r></si>"
        << 1;
    // Arial and Calibri count as one look here, so only the italic word is a span. The translated
    // base text takes the properties of the first base run, Arial, and "hallo" keeps its own at
    // its new place at the end. No bilingual form is given, so that layout is skipped.
    QTest::newRow("an italic word inside, another font alike")
        << QByteArray("<r><rPr><rFont val=\"Arial\"/></rPr><t xml:space=\"preserve\">Say </t></r><r><rPr><i/>"
                      "<rFont val=\"Calibri\"/></rPr><t>hello</t></r><r><rPr><rFont val=\"Calibri\"/></rPr>"
                      "<t xml:space=\"preserve\"> now</t></r>")
        << QStringList { "Say hello now"_s, "Sag jetzt hallo"_s, "hello"_s, "hallo"_s }
        << QByteArray(
               "<si><r><rPr><rFont val=\"Arial\"/></rPr><t xml:space=\"preserve\">Sag jetzt </t></r><r><rPr>"
               "<i/><rFont val=\"Calibri\"/></rPr><t>hallo</t></r></si>")
        << QByteArray() << 1;
    QTest::newRow("a span the translation lacks: all in the base look")
        << rich << QStringList { "Bold and plain"_s, "Ganz anders"_s, "Bold"_s, "Fett"_s }
        << "<si><r>" + plain + "<t>Ganz anders</t></r></si>"
        << "<si>" + rich + "<r>" + plain + "<t xml:space=\"preserve\">\nGanz anders</t></r></si>" << 0;
    // A string without runs gets none: the break goes inside the one t element, and no properties
    // are made up for it.
    QTest::newRow("a plain string stays plain")
        << QByteArray("<t>Hello</t>") << QStringList { "Hello"_s, "Hallo"_s }
        << QByteArray("<si><t>Hallo</t></si>")
        << QByteArray("<si><t xml:space=\"preserve\">Hello\nHallo</t></si>") << 0;
}

void TestInline::richStrings()
{
    QFETCH(QByteArray, item);
    QFETCH(QStringList, translations);
    QFETCH(QByteArray, single);
    QFETCH(QByteArray, bilingual);
    QFETCH(int, placed);
    QHash<QString, QString> answers;
    for (int i = 0; i + 1 < translations.size(); i += 2)
        answers.insert(translations.at(i), translations.at(i + 1));
    for (const engine::Layout mode : { engine::Layout::Single, engine::Layout::Bilingual }) {
        const QByteArray expected = mode == engine::Layout::Single ? single : bilingual;
        if (expected.isEmpty())
            continue;
        const QString input = fixture::writeWorkbook(m_dir.filePath(QStringLiteral("in.xlsx")),
            { { item }, { { fixture::row(1, fixture::stringCell("A1", 0)), {}, {}, {}, {} } }, {} });
        ooxml::Error error;
        const std::unique_ptr<ooxml::Document> book = ooxml::sml::openWorkbook(input, &error);
        QVERIFY2(book, qPrintable(error.code()));
        ooxml::Paragraph paragraph = book->storyParagraphs().value(0).paragraph;
        const engine::PlacementCounts count
            = engine::writeFormatted(paragraph, answers.value(paragraph.text()), answers, mode, true, true);
        QCOMPARE(count.spansPlaced(), placed);
        const QString output = m_dir.filePath(QStringLiteral("out.xlsx"));
        QVERIFY2(book->save(output, &error), qPrintable(error.code()));
        const QByteArray strings = fixture::readEntry(output, "xl/sharedStrings.xml");
        // The whole si element is compared as bytes, so attribute order and the split into runs
        // count too, while what the part holds around it does not.
        QVERIFY2(strings.contains(expected), strings.constData());
    }
}

// Stretches that overlap, run past the text or name no span leave their text in the base formatting.
void TestInline::stretchesOutOfPlace()
{
    const QString input = m_dir.filePath(QStringLiteral("stretches.docx"));
    const QString output = m_dir.filePath(QStringLiteral("stretches-out.docx"));
    QVERIFY(fixture::writeBody(input,
        QStringLiteral("<w:p>") + run("one "_s) + run("two"_s, kBold) + run(" three"_s)
            + QStringLiteral("</w:p>")));
    ooxml::Error error;
    const auto doc = ooxml::Document::open(input, &error);
    QVERIFY2(doc, qPrintable(error.code()));
    ooxml::Paragraph paragraph = doc->paragraphs().value(0);
    // Below, span index 0 is valid and 7 is not, because the paragraph has exactly one span.
    QCOMPARE(paragraph.spans().size(), 1);
    // Each stretch is begin, length and span index, over a text of ten characters. { 2, 2, 0 }
    // covers "bb" and is used. { 3, 4, 0 } starts inside it, { 8, 5, 0 } would end at 13, and { 5,
    // 2, 7 } names a span that does not exist, so what these three cover gets no look from them.
    paragraph.setFormattedText(
        QStringLiteral("a bb cc dd"), { { 2, 2, 0 }, { 3, 4, 0 }, { 8, 5, 0 }, { 5, 2, 7 } });
    QVERIFY2(doc->save(output, &error), qPrintable(error.code()));
    QCOMPARE(describe(fixture::readEntry(output, "word/document.xml")).value(0), "a [b:bb] cc dd"_s);
}

void TestInline::objectsKeepTheirPlaces_data()
{
    QTest::addColumn<QString>("runs"); // the paragraph's content, in a footer
    QTest::addColumn<QStringList>("overrides"); // source, translation, ...: in place of word by word
    QTest::addColumn<QString>("single");
    QTest::addColumn<QString>("bilingual");
    QTest::addColumn<int>("live"); // fields whose result is found and stays live
    QTest::addColumn<int>("kept"); // fields that keep their source result

    const QString note = QStringLiteral("<w:r><w:footnoteReference w:id=\"1\"/></w:r>");
    const QString sym = QStringLiteral("<w:r><w:sym w:font=\"Wingdings\" w:char=\"F04A\"/></w:r>");
    const QString rangeStart = QStringLiteral("<w:commentRangeStart w:id=\"0\"/>");
    const QString rangeEnd = QStringLiteral("<w:commentRangeEnd w:id=\"0\"/>");
    const QString comment = QStringLiteral("<w:r><w:commentReference w:id=\"0\"/></w:r>");

    // Both results are part of the text sent and come back unchanged, so each is found and becomes
    // the result of its own field again. Fields, unlike note marks, appear in both lines in
    // bilingual mode.
    QTest::newRow("two references")
        << run("See section "_s) + field(" REF _Ref1 \\h "_s, "3.2"_s) + run(" on page "_s)
            + field(" PAGEREF _Ref1 \\h "_s, "17"_s) + run(" for the details."_s)
        << QStringList()
        << "de:See de:section « REF _Ref1 \\h |3.2» de:on de:page « PAGEREF _Ref1 \\h |17» de:for de:the de:details."_s
        << "See section « REF _Ref1 \\h |3.2» on page « PAGEREF _Ref1 \\h |17» for the details.\n"_s
           "de:See de:section « REF _Ref1 \\h |3.2» de:on de:page « PAGEREF _Ref1 \\h |17» de:for de:the de:details."_s
        << 2 << 0;
    // Two equal results have to go back to their fields in order, or PAGE and NUMPAGES would
    // change places. One field is complex and the other simple, and both count as live.
    QTest::newRow("page x of y")
        << run("Page "_s) + field(" PAGE "_s, "2"_s) + run(" of "_s) + simpleField(" NUMPAGES "_s, "2"_s)
        << QStringList() << "de:Page « PAGE |2» de:of « NUMPAGES |2»"_s
        << "Page « PAGE |2» of « NUMPAGES |2»\nde:Page « PAGE |2» de:of « NUMPAGES |2»"_s << 2 << 0;
    // A result made of words is translated along with the sentence. The field is live because its
    // own answer, "de:Design de:Goals", stands in the translation, and that stretch becomes the
    // displayed result.
    QTest::newRow("result with letters")
        << run("As shown in "_s) + field(" REF _Ref2 \\h "_s, "Design Goals"_s) + run(" above."_s)
        << QStringList() << "de:As de:shown de:in « REF _Ref2 \\h |de:Design de:Goals» de:above."_s
        << "As shown in « REF _Ref2 \\h |Design Goals» above.\nde:As de:shown de:in « REF _Ref2 \\h |de:Design de:Goals» de:above."_s
        << 1 << 0;
    // The translation writes the number as a word, so "4" has no place. The field is then placed
    // like a mark: it stood in mid-sentence, so it goes to the end of the text with its source
    // result.
    QTest::newRow("result not found")
        << run("See table "_s) + field(" SEQ Table "_s, "4"_s) + run(" below. It lists all."_s)
        << QStringList { "See table 4 below. It lists all."_s,
               "Siehe Tabelle vier unten. Sie nennt alles."_s }
        << "Siehe Tabelle vier unten. Sie nennt alles.« SEQ Table |4»"_s
        << "See table « SEQ Table |4» below. It lists all.\nSiehe Tabelle vier unten. Sie nennt alles.« SEQ Table |4»"_s
        << 0 << 1;
    // A result glued to letters cannot be found in the translation, so it is not sent: the field keeps
    // it, placed by the sentence rule, and no frozen copy stands in the translation.
    QTest::newRow("date glued to cjk text at the start")
        << field(" DATE "_s, "2020/3/3 00:07"_s) + run("哈哈结束。"_s) << QStringList()
        << "« DATE |2020/3/3 00:07»de:哈哈结束。"_s
        << "« DATE |2020/3/3 00:07»哈哈结束。\n« DATE |2020/3/3 00:07»de:哈哈结束。"_s << 0 << 1;
    // Only "会议于召开。" is sent. The date stood in mid-sentence, for which the sentence rule has no
    // matching place, so it lands after the stop. In the row before, it stood ahead of the first
    // letter and keeps that place.
    QTest::newRow("date glued to cjk text mid-sentence")
        << run("会议于"_s) + field(" DATE "_s, "2020/3/3"_s) + run("召开。"_s) << QStringList()
        << "de:会议于召开。« DATE |2020/3/3»"_s
        << "会议于« DATE |2020/3/3»召开。\nde:会议于召开。« DATE |2020/3/3»"_s << 0 << 1;
    // A number standing as a token of its own, beside punctuation or blanks, is sent and found.
    QTest::newRow("page number before a comma")
        << run("See page "_s) + field(" PAGEREF _Ref1 \\h "_s, "5"_s) + run(", then go on."_s)
        << QStringList() << "de:See de:page « PAGEREF _Ref1 \\h |5», de:then de:go de:on."_s
        << "See page « PAGEREF _Ref1 \\h |5», then go on.\nde:See de:page « PAGEREF _Ref1 \\h |5», de:then de:go de:on."_s
        << 1 << 0;
    QTest::newRow("page number between cjk words and blanks")
        << run("第 "_s) + field(" PAGE "_s, "3"_s) + run(" 页"_s) << QStringList()
        << "de:第 « PAGE |3» de:页"_s
        << "第 « PAGE |3» 页\nde:第 « PAGE |3» de:页"_s << 1 << 0;
    // This test supplies no answers for the words before marks, so a mid-sentence mark falls to
    // the end of the text, here after "de:Third.", while the first one stands at a sentence's end
    // and stays there. anchoredMarks() covers the case where those answers exist.
    QTest::newRow("note marks at a sentence end and mid-sentence")
        << run("First point."_s) + note + run(" Second"_s) + note + run(" goes on. Third."_s) << QStringList()
        << "de:First de:point.^ de:Second de:goes de:on. de:Third.^"_s
        << "First point.^ Second^ goes on. Third.\nde:First de:point. de:Second de:goes de:on. de:Third."_s
        << 0 << 0;
    QTest::newRow("note mark before the first letter")
        << note + run(" Footnote text here."_s) << QStringList() << "^de:Footnote de:text de:here."_s
        << "^ Footnote text here.\nde:Footnote de:text de:here."_s << 0 << 0;
    QTest::newRow("symbol between words")
        << run("Now is the "_s) + sym + run(" time."_s) << QStringList() << "de:Now de:is de:the de:time.@"_s
        << "Now is the @ time.\nde:Now de:is de:the de:time."_s << 0 << 0;
    // The range's start stays at the front. Its end and the reference stood in mid-sentence and
    // move to the end of the text in their old order, so the range still closes before the
    // comment's mark. The code with its line break comes through unchanged.
    QTest::newRow("comment with a line break in a field's code")
        << rangeStart + run("Check the "_s) + field(" QUOTE\n\"x\" "_s, "value"_s) + rangeEnd + comment
            + run(" now."_s)
        << QStringList() << "[de:Check de:the « QUOTE\n\"x\" |de:value» de:now.]#"_s
        << "[Check the « QUOTE\n\"x\" |value»]# now.\nde:Check de:the « QUOTE\n\"x\" |de:value» de:now."_s
        << 1 << 0;
    // A paragraph with nothing but a page number is left as it is: in both layouts the output
    // equals the source and both counts are 0.
    QTest::newRow("only a page field") << field(" PAGE "_s, "3"_s) << QStringList() << "« PAGE |3»"_s
                                       << "« PAGE |3»"_s << 0 << 0;
}

// Fields stay live (begin, code, separate, result, end in order, the result the translation's) and
// marks keep their places, in both modes; what stands in a field's code is never changed.
void TestInline::objectsKeepTheirPlaces()
{
    QFETCH(QString, runs);
    QFETCH(QStringList, overrides);
    QFETCH(QString, single);
    QFETCH(QString, bilingual);
    QFETCH(int, live);
    QFETCH(int, kept);

    for (const engine::Layout mode : { engine::Layout::Single, engine::Layout::Bilingual }) {
        const QString output = m_dir.filePath(QStringLiteral("objects-out.docx"));
        const auto doc = oneParagraph(m_dir.filePath(QStringLiteral("objects.docx")), runs);
        QVERIFY(doc);
        ooxml::Error error;
        ooxml::Paragraph paragraph = doc->paragraphs().value(0);
        const QString text = paragraph.text();

        QHash<QString, QString> translations;
        // Differs from text when a result is glued to letters, since that result is left out. The
        // lookup below must use this form, as the paragraph's answer is keyed by it.
        const QString sent = engine::sentParagraphText(text, paragraph.objects());
        QStringList texts = QStringList { sent } + engine::sentFieldTexts(text, paragraph.objects());
        for (const QString &t : texts)
            translations.insert(t == sent ? t : engine::trimmedText(t),
                FakeService::wordByWord(t, "de"_s, WordOrder::Kept, true));
        for (int i = 0; i + 1 < overrides.size(); i += 2)
            translations.insert(overrides.at(i), overrides.at(i + 1));

        // A paragraph of field results alone is not sent, so never written.
        engine::PlacementCounts count;
        // The paragraph is judged as one of a footer. When it is not sent, count keeps its zeros,
        // which is what the row with only a page field expects.
        if (engine::leaveReason(sent, paragraph.onlyFieldResults(), ooxml::StoryKind::Footers)
            == engine::Leave::Sent)
            count
                = engine::writeFormatted(paragraph, translations.value(sent), translations, mode, true, true);
        QCOMPARE(count.fieldsLive, live);
        QCOMPARE(count.fieldsKept, kept);
        QVERIFY2(doc->save(output, &error), qPrintable(error.code()));
        const QByteArray xml = fixture::readEntry(output, "word/document.xml");
        QCOMPARE(describeObjects(xml).value(0), mode == engine::Layout::Single ? single : bilingual);
        // The source's objects are moved, never lost or doubled, in single mode.
        if (mode == engine::Layout::Single) {
            // The commentRange prefix matches starts and ends together, and instrText matches each
            // piece of a broken code. The input's own count is the measure, so the rows need no
            // column for it.
            for (const char *element : { "<w:fldChar ", "<w:instrText", "<w:footnoteReference", "<w:sym ",
                     "<w:commentRange", "<w:fldSimple" })
                QCOMPARE(xml.count(element), runs.toUtf8().count(element));
        }
    }
}

void TestInline::sentencePlace_data()
{
    QTest::addColumn<QString>("source"); // "^" marks the object
    QTest::addColumn<QString>("translation"); // "^" marks where it must go
    QTest::addColumn<bool>("byRule");

    // clang-format off
    QTest::newRow("before the first letter")  << "^ 1. Point one."_s          << "^ 1. Punkt eins."_s        << true;
    QTest::newRow("after the last letter")    << "Point one.^"_s               << "Punkt eins.^"_s            << true;
    // A mark before the closing stop stays before it, index 4 in the source and 6 in the
    // translation. In the next row the translation has no stop, and the mark goes to the very end.
    QTest::newRow("before the closing stop")  << "Ouch^."_s                    << "Autsch^."_s                << true;
    QTest::newRow("stop not in translation")  << "Ouch^."_s                    << "Autsch^"_s                 << true;
    // Sentence ends are paired by number: both texts have three and the mark follows the first, so
    // it goes after the first end, index 4 in the source and 5 in the translation.
    QTest::newRow("end of sentence one")      << "One.^ Two. Three."_s         << "Eins.^ Zwei. Drei."_s      << true;
    QTest::newRow("end of sentence two")      << "One. Two!^ Three?"_s         << "Eins. Zwei!^ Drei?"_s      << true;
    QTest::newRow("full-width ends")          << "One.^ Two."_s                << "一。^二。"_s                 << true;
    // A closing quote after the stop belongs to the sentence, so the mark goes behind both.
    QTest::newRow("quote after the end")      << "He said \"go.\"^ Then left."_s << "Er sagte \"geh.\"^ Dann ging er."_s << true;
    // Three ends against two cannot be paired, so the mark goes to the end of the text and the
    // rule is reported as not used.
    QTest::newRow("counts differ")            << "One.^ Two. Three."_s         << "Eins, zwei. Drei.^"_s      << false;
    QTest::newRow("mid-sentence")             << "One^ two. Three."_s          << "Eins zwei. Drei.^"_s       << false;
    // The point inside 3.2 is no sentence end, and the mark stands in mid-sentence, so it goes to
    // the end of the text.
    QTest::newRow("a number is no end")       << "See 3.2^ here. Then."_s      << "Siehe 3.2 hier. Dann.^"_s  << false;
    QTest::newRow("after a full-width ；")     << "第一句；^第二句。"_s           << "First one;^ second one."_s << true;
    QTest::newRow("after an ellipsis")        << "Wait…^ Then go."_s           << "Warte…^ Dann geh."_s       << true;
    // clang-format on
}

void TestInline::sentencePlace()
{
    QFETCH(QString, source);
    QFETCH(QString, translation);
    QFETCH(bool, byRule);
    const int at = source.indexOf(QLatin1Char('^'));
    const int expected = translation.indexOf(QLatin1Char('^'));
    // Set to the opposite of what is expected, so the check below fails if sentencePlace() leaves
    // it alone.
    bool rule = !byRule;
    QCOMPARE(engine::sentencePlace(source.remove(at, 1), at, at, translation.remove(expected, 1), &rule),
        expected);
    QCOMPARE(rule, byRule);
}

void TestInline::inContext_data()
{
    QTest::addColumn<QString>("runs");
    QTest::addColumn<QString>("to");
    QTest::addColumn<WordOrder>("order");
    QTest::addColumn<QString>("single");
    QTest::addColumn<QString>("bilingual");
    QTest::addColumn<int>("exact");
    QTest::addColumn<int>("nearest");

    const WordOrder kept = WordOrder::Kept;
    // The span alone comes back in another form than inside the paragraph, so there is no exact
    // match and the closest stretch is taken: exact 0, nearest 1. The expected text is the same as
    // in writtenRuns_data(), where the span's answer matched as it was.
    QTest::newRow("bold word") << run("This is "_s) + run("important"_s, kBold) + run(" text"_s) << "de"_s
                               << kept << "de:This de:is [b:de:important] de:text"_s
                               << "This is [b:important] text\nde:This de:is [b:de:important] de:text"_s << 0
                               << 1;
    QTest::newRow("italic phrase, words reversed")
        << run("It was a "_s) + run("very fine"_s, kItalic) + run(" day today"_s) << "de"_s
        << WordOrder::Reversed << "de:today de:day [i:de:fine de:very] de:a de:was de:It"_s
        << "It was a [i:very fine] day today\nde:today de:day [i:de:fine de:very] de:a de:was de:It"_s << 0
        << 1;
    QTest::newRow("two links")
        << run("See "_s) + link("rId1"_s, run("manual"_s, kLinkLook)) + run(" and "_s)
            + link("rId2"_s, run("guide"_s, kLinkLook)) + run(" now"_s)
        << "de"_s << kept
        << "de:See [style=Hyperlink,link=rId1:de:manual] de:and [style=Hyperlink,link=rId2:de:guide] de:now"_s
        << "See [style=Hyperlink,link=rId1:manual] and [style=Hyperlink,link=rId2:guide] now\nde:See "_s
           "[style=Hyperlink,link=rId1:de:manual] de:and [style=Hyperlink,link=rId2:de:guide] de:now"_s
        << 0 << 2;
    QTest::newRow("cjk target") << run("This is "_s) + run("important"_s, kBold) + run(" text"_s) << "zh"_s
                                << kept << "zh:Thiszh:is[b:zh:important]zh:text"_s
                                << "This is [b:important] text\nzh:Thiszh:is[b:zh:important]zh:text"_s << 0
                                << 1;
    QTest::newRow("same word bold twice")
        << run("go"_s, kBold) + run(" and "_s) + run("go"_s, kBold) + run(" home"_s) << "de"_s << kept
        << "[b:de:go] de:and [b:de:go] de:home"_s
        << "[b:go] and [b:go] home\n[b:de:go] de:and [b:de:go] de:home"_s << 0 << 2;
    // A paragraph of a few words comes back in its other form too; the one link takes all of it.
    QTest::newRow("paragraph that is one link")
        << link("rId3"_s, run("Home page"_s, kLinkLook)) << "de"_s << kept
        << "[style=Hyperlink,link=rId3:De:Home de:pagee]"_s
        << "[style=Hyperlink,link=rId3:Home page][style=Hyperlink:\n][style=Hyperlink,link=rId3:De:Home "_s
           "de:pagee]"_s
        << 1 << 0;
}

// A service that translates a span alone in another form than inside its sentence: the span's
// formatting still lands on its own words, found as the stretch most like its translation, in both
// modes.
void TestInline::inContext()
{
    QFETCH(QString, runs);
    QFETCH(QString, to);
    QFETCH(WordOrder, order);
    QFETCH(QString, single);
    QFETCH(QString, bilingual);
    QFETCH(int, exact);
    QFETCH(int, nearest);

    const bool spaced = engine::spacedLanguage(to);
    for (const engine::Layout mode : { engine::Layout::Single, engine::Layout::Bilingual }) {
        const QString output = m_dir.filePath(QStringLiteral("context-out.docx"));
        const auto doc = oneParagraph(m_dir.filePath(QStringLiteral("context.docx")), runs);
        QVERIFY(doc);
        ooxml::Paragraph paragraph = doc->paragraphs().value(0);
        const QHash<QString, QString> translations = inContextTranslations(paragraph, to, order, spaced);
        const engine::PlacementCounts count = engine::writeFormatted(
            paragraph, translations.value(paragraph.text()), translations, mode, true, spaced);
        QCOMPARE(count.spansExact, exact);
        QCOMPARE(count.spansNearest, nearest);
        QCOMPARE(count.spansBase(), 0);
        ooxml::Error error;
        QVERIFY2(doc->save(output, &error), qPrintable(error.code()));
        const QByteArray xml = fixture::readEntry(output, "word/document.xml");
        QCOMPARE(describe(xml).value(0), mode == engine::Layout::Single ? single : bilingual);
    }
}

void TestInline::anchoredMarks_data()
{
    QTest::addColumn<QString>("runs");
    QTest::addColumn<QString>("single");
    QTest::addColumn<QString>("bilingual");
    QTest::addColumn<int>("anchored"); // in single mode

    const QString note = QStringLiteral("<w:r><w:footnoteReference w:id=\"1\"/></w:r>");
    const QString sym = QStringLiteral("<w:r><w:sym w:font=\"Wingdings\" w:char=\"F04A\"/></w:r>");

    // The words before the mark are translated as a text of their own, and the mark goes right
    // behind the stretch found for them. Without that answer it would go to the end of the text,
    // as in objectsKeepTheirPlaces().
    QTest::newRow("mid-sentence footnote")
        << run("The result"_s) + note + run(" was good."_s) << "de:The de:result^ de:was de:good."_s
        << "The result^ was good.\nde:The de:result de:was de:good."_s << 1;
    QTest::newRow("two marks in one sentence")
        << run("One"_s) + note + run(" and two"_s) + note + run(" more here."_s)
        << "de:One^ de:and de:two^ de:more de:here."_s
        << "One^ and two^ more here.\nde:One de:and de:two de:more de:here."_s << 2;
    // The source has a blank before the symbol and one after it. In the translation the mark is
    // put directly behind "de:the", and the one blank there follows it.
    QTest::newRow("symbol between words")
        << run("Now is the "_s) + sym + run(" time."_s) << "de:Now de:is de:the@ de:time."_s
        << "Now is the @ time.\nde:Now de:is de:the de:time."_s << 1;
    // A paragraph of a few words comes back in its other form.
    QTest::newRow("mark after the last word")
        << run("Point one"_s) + note + run("."_s) << "De:Point de:onee^."_s
        << "Point one^.\nDe:Point de:onee."_s << 0;
    // A sentence's end is matched by the sentence rule, so no anchor is needed: the count is 0
    // though the mark is placed.
    QTest::newRow("mark at a sentence's end")
        << run("First point."_s) + note + run(" Second goes on."_s)
        << "de:First de:point.^ de:Second de:goes de:on."_s
        << "First point.^ Second goes on.\nde:First de:point. de:Second de:goes de:on."_s << 0;
}

// A mark in the middle of a sentence follows the words it followed, found in the translation like a
// span; in bilingual mode it stays in the source line.
void TestInline::anchoredMarks()
{
    QFETCH(QString, runs);
    QFETCH(QString, single);
    QFETCH(QString, bilingual);
    QFETCH(int, anchored);

    for (const engine::Layout mode : { engine::Layout::Single, engine::Layout::Bilingual }) {
        const QString output = m_dir.filePath(QStringLiteral("anchored-out.docx"));
        const auto doc = oneParagraph(m_dir.filePath(QStringLiteral("anchored.docx")), runs);
        QVERIFY(doc);
        ooxml::Paragraph paragraph = doc->paragraphs().value(0);
        const QHash<QString, QString> translations
            = inContextTranslations(paragraph, "de"_s, WordOrder::Kept, true);
        const engine::PlacementCounts count = engine::writeFormatted(paragraph,
            translations.value(engine::sentParagraphText(paragraph.text(), paragraph.objects())),
            translations, mode, true, true);
        // In bilingual mode the marks stay in the source line, so nothing is anchored. They still
        // count as placed, which the next check asks of both layouts.
        QCOMPARE(count.marksAnchored, mode == engine::Layout::Single ? anchored : 0);
        QCOMPARE(count.marksPlaced, count.marks);
        ooxml::Error error;
        QVERIFY2(doc->save(output, &error), qPrintable(error.code()));
        const QByteArray xml = fixture::readEntry(output, "word/document.xml");
        QCOMPARE(describeObjects(xml).value(0), mode == engine::Layout::Single ? single : bilingual);
        if (mode == engine::Layout::Single) {
            for (const char *element : { "<w:footnoteReference", "<w:sym " })
                QCOMPARE(xml.count(element), runs.toUtf8().count(element));
        }
    }
}

void TestInline::mends_data()
{
    QTest::addColumn<QString>("runs");
    QTest::addColumn<QStringList>("overrides"); // source, translation, ...: in place of word by word
    QTest::addColumn<engine::Layout>("layout");
    QTest::addColumn<QByteArray>("needle"); // in the written document.xml
    QTest::addColumn<int>("count");

    // A field with a bookmark between its runs, as a word processor leaves _GoBack.
    const QString fieldWithBookmark
        = QStringLiteral("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                         "<w:r><w:instrText xml:space=\"preserve\"> PAGEREF _Ref1 \\h </w:instrText></w:r>"
                         "<w:bookmarkStart w:id=\"7\" w:name=\"_GoBack\"/>"
                         "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>5</w:t></w:r>"
                         "<w:bookmarkEnd w:id=\"7\"/><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>");
    const QString sup = QStringLiteral("<w:vertAlign w:val=\"superscript\"/>");
    const QStringList glued { "See Freeman1 for it."_s, "Siehe Freeman1 dazu."_s, "Freeman"_s, "Freeman"_s };

    // Bilingual copies the field into the translation, and a bookmark copied with it would give a
    // second start with the same id. The count of 1 asks that only one stays; the next row asks
    // the same of the end.
    QTest::newRow("a bookmark in a copied field: one start")
        << run("See page "_s) + fieldWithBookmark + run(" for more."_s) << QStringList()
        << engine::Layout::Bilingual << QByteArray("<w:bookmarkStart") << 1;
    QTest::newRow("a bookmark in a copied field: one end")
        << run("See page "_s) + fieldWithBookmark + run(" for more."_s) << QStringList()
        << engine::Layout::Bilingual << QByteArray("<w:bookmarkEnd") << 1;
    // The link's words have to be found beside the digit. If they were not, the link would be
    // added in brackets and "Freeman" would stand there twice.
    QTest::newRow("a link glued to a digit is found, not added")
        << run("See "_s) + link("rId5"_s, run("Freeman"_s, kLinkLook)) + run("1"_s, sup) + run(" for it."_s)
        << glued << engine::Layout::Single << QByteArray("Freeman") << 1;
    // A form field whose result is five en-spaces, as forms leave a blank to fill in.
    const QString formField = QStringLiteral(
        "<w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"Text1\"/><w:enabled/>"
        "<w:calcOnExit w:val=\"0\"/><w:textInput/></w:ffData></w:fldChar></w:r>"
        "<w:r><w:instrText xml:space=\"preserve\"> FORMTEXT </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
        "<w:r><w:rPr><w:noProof/></w:rPr><w:t>\u2002\u2002\u2002\u2002\u2002</w:t></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>");
    const QByteArray enSpace = QStringLiteral("\u2002").toUtf8();
    // Five is the field's own blank. If it were also taken for text of the sentence, it would be
    // written a second time and the count would be 10.
    QTest::newRow("a blank form field's result is not also text: single")
        << run("Location:"_s) + formField << QStringList() << engine::Layout::Single << enSpace << 5;
    QTest::newRow("a blank form field's result is not also text: bilingual")
        << run("Location:"_s) + formField << QStringList() << engine::Layout::Bilingual << enSpace << 5;
    QTest::newRow("a blank form field in a sentence")
        << run("Name: "_s) + formField + run(" and date"_s) << QStringList() << engine::Layout::Single
        << enSpace << 5;
    // Objects inside a link's words stay inside its one hyperlink.
    const QString note = QStringLiteral("<w:r><w:footnoteReference w:id=\"1\"/></w:r>");
    // The note splits the link's words into two runs. One hyperlink must hold both, so closing it
    // before the mark and opening another after it would give 2.
    QTest::newRow("a note mark inside a link: one hyperlink")
        << run("See "_s) + link("rId5"_s, run("the"_s, kLinkLook) + note + run(" manual"_s, kLinkLook))
            + run(" for more."_s)
        << QStringList() << engine::Layout::Single << QByteArray("<w:hyperlink ") << 1;
    QTest::newRow("a field inside a link: one hyperlink") << run("See "_s)
            + link("rId5"_s,
                run("Chapter "_s, kLinkLook) + field(" SEQ Chapter "_s, "3"_s)
                    + run(" overview"_s, kLinkLook))
            + run(" below."_s) << QStringList() << engine::Layout::Single
                                                          << QByteArray("<w:hyperlink ") << 1;
    QTest::newRow("a comment range inside a link: one hyperlink") << run("See "_s)
            + link("rId5"_s,
                run("the"_s, kLinkLook) + "<w:commentRangeStart w:id=\"1\"/>"_s + run(" manual"_s, kLinkLook))
            + "<w:commentRangeEnd w:id=\"1\"/><w:r><w:commentReference w:id=\"1\"/></w:r>"_s
            + run(" for more."_s) << QStringList() << engine::Layout::Single
                                                                  << QByteArray("<w:hyperlink ") << 1;
    // A link around a mark alone moves with it.
    const QString picture = QStringLiteral(
        "<w:r><w:drawing><wp:inline "
        "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
        "<wp:extent cx=\"9525\" cy=\"9525\"/><wp:docPr id=\"4\" name=\"Picture "
        "4\"/></wp:inline></w:drawing></w:r>");
    // A link without text has no words to look for in the translation, so it has to travel with
    // the picture it wraps.
    QTest::newRow("a linked picture keeps its hyperlink")
        << run("A picture "_s) + link("rId5"_s, picture) + run(" in the text."_s) << QStringList()
        << engine::Layout::Single << QByteArray("<w:hyperlink ") << 1;
    QTest::newRow("a note mark that is a link keeps its hyperlink")
        << run("Noted"_s) + link("rId5"_s, note) + run(" in the text."_s) << QStringList()
        << engine::Layout::Single << QByteArray("<w:hyperlink ") << 1;
    // A link and a HYPERLINK field, one inside the other, stay so.
    const QString site = link("rId5"_s, run("our site"_s, kLinkLook));
    // Stops after the separate character, and fieldEnd below closes it, so a row can choose what
    // stands between as the result: a link, or plain runs with the link around the whole field.
    const QString hyperlinkField = QStringLiteral(
        "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> HYPERLINK "
        "\"https://example.org/\" </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>");
    const QString fieldEnd = QStringLiteral("<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>");
    QTest::newRow("a link in a field's result keeps its hyperlink")
        << run("Visit "_s) + hyperlinkField + site + fieldEnd + run(" today."_s) << QStringList()
        << engine::Layout::Single << QByteArray("<w:hyperlink ") << 1;
    // The nesting is the other way round here: the field stands inside the link, and rewriting its
    // result must not lose the element around it.
    QTest::newRow("a link around a field keeps its hyperlink")
        << run("Visit "_s) + link("rId5"_s, hyperlinkField + run("our site"_s, kLinkLook) + fieldEnd)
            + run(" today."_s)
        << QStringList() << engine::Layout::Single << QByteArray("<w:hyperlink ") << 1;
    QTest::newRow("a link in a simple field's result keeps its hyperlink")
        << run("Visit "_s) + "<w:fldSimple w:instr=\" HYPERLINK &quot;https://example.org/&quot; \">"_s + site
            + "</w:fldSimple>"_s + run(" today."_s)
        << QStringList() << engine::Layout::Single << QByteArray("<w:hyperlink ") << 1;
    // The same input as the earlier Freeman row, but counting links: one added beside the old one
    // would give 2.
    QTest::newRow("a link glued to a digit keeps its one hyperlink")
        << run("See "_s) + link("rId5"_s, run("Freeman"_s, kLinkLook)) + run("1"_s, sup) + run(" for it."_s)
        << glued << engine::Layout::Single << QByteArray("<w:hyperlink ") << 1;
}

// Faults a sweep of real documents found: each shown by what the written document holds.
void TestInline::mends()
{
    QFETCH(QString, runs);
    QFETCH(QStringList, overrides);
    QFETCH(engine::Layout, layout);
    QFETCH(QByteArray, needle);
    QFETCH(int, count);

    const QString output = m_dir.filePath(QStringLiteral("mends-out.docx"));
    const auto doc = oneParagraph(m_dir.filePath(QStringLiteral("mends.docx")), runs);
    QVERIFY(doc);
    ooxml::Paragraph paragraph = doc->paragraphs().value(0);
    const QString text = paragraph.text();
    const QString sent = engine::sentParagraphText(text, paragraph.objects());
    QHash<QString, QString> translations;
    // As the job sends them in single mode: the words before each mark too.
    for (const QString &t : QStringList { sent } + engine::sentSpanTexts(text, paragraph.spans())
            + engine::sentFieldTexts(text, paragraph.objects())
            + engine::anchorTexts(text, paragraph.objects()))
        translations.insert(t == sent ? t : engine::trimmedText(t),
            FakeService::wordByWord(t, "de"_s, WordOrder::Kept, true));
    for (int i = 0; i + 1 < overrides.size(); i += 2)
        translations.insert(overrides.at(i), overrides.at(i + 1));
    // The counts returned are not used. These rows look at the written bytes alone, since a count
    // of placed spans would not show an element that is doubled or lost.
    engine::writeFormatted(paragraph, translations.value(sent), translations, layout, true, true);
    ooxml::Error error;
    QVERIFY2(doc->save(output, &error), qPrintable(error.code()));
    const QByteArray xml = fixture::readEntry(output, "word/document.xml");
    QCOMPARE(xml.count(needle), count);
}

QTEST_GUILESS_MAIN(TestInline)
#include "tst_placement.moc"
