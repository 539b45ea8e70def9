// The fast job's pure steps: which texts are sent, how they are cut, packed and put back together.

#include "engine/run/jobprogress.h"
#include "engine/run/plan.h"

#include <QtTest>

// QTest::addColumn and QFETCH carry values inside QVariant, which accepts a type from outside Qt
// only after Q_DECLARE_METATYPE. Without the declaration, an addColumn of such a type does not
// compile.
Q_DECLARE_METATYPE(engine::Leave)
Q_DECLARE_METATYPE(engine::Join)
Q_DECLARE_METATYPE(ooxml::StoryKind)
Q_DECLARE_METATYPE(QList<QStringList>)
Q_DECLARE_METATYPE(QList<engine::Join>)

namespace {

// One code point above U+FFFF, so two QChars in a QString. It tells a count of characters apart
// from QString::size(), and a cut between its halves would leave broken surrogates.
const QString kEmoji = QString::fromUcs4(U"\U0001F600");

// A run of one letter with no blank and no sentence end, so a splitter can cut it only by count.
QString word(int n, QChar c = QLatin1Char('a'))
{
    return QString(n, c);
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data first fills the table for the
// test of the same name, which then runs once per row. A failed QCOMPARE or QVERIFY returns from
// the function it stands in, so the later checks of that row are not reached.
class TestPlan : public QObject
{
    Q_OBJECT

private slots:
    void queryChars_data();
    void queryChars();
    void splitLong_data();
    void splitLong();
    void cutAndJoin_data();
    void cutAndJoin();
    void leaveReason_data();
    void leaveReason();
    void fieldResultsSent_data();
    void fieldResultsSent();
    void planDocumentDeduplicates();
    void spansPlannedAsSegments();
    void segmentTranslationsNeedEveryPiece();
    void estimateSeconds_data();
    void estimateSeconds();
    void secondsLeft_data();
    void secondsLeft();
};

void TestPlan::queryChars_data()
{
    // Row values are streamed in column order and must have the column's exact type, hence
    // qint64(0) in the rows instead of a plain 0.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<qint64>("chars");

    // Line feeds stand between texts, so neither an empty list nor a single text has one; the
    // count must not drop to -1 for the empty list.
    QTest::newRow("nothing") << QStringList {} << qint64(0);
    QTest::newRow("one empty text") << QStringList { QString() } << qint64(0);
    // 2 for "ab", 1 for the line feed between the texts and 1 for "c" make 4.
    QTest::newRow("joining line feeds count")
        << QStringList { QStringLiteral("ab"), QStringLiteral("c") } << qint64(4);
    QTest::newRow("CJK counts one each") << QStringList { QStringLiteral("中文字") } << qint64(3);
    // Counted by code point this is 2 + 1 + 1 = 4. Counted by QString::size() it would be 4 + 1 +
    // 2 = 7.
    QTest::newRow("emoji count one each") << QStringList { kEmoji + kEmoji, kEmoji } << qint64(4);
}

void TestPlan::queryChars()
{
    QFETCH(QStringList, texts);
    QFETCH(qint64, chars);
    QCOMPARE(engine::queryChars(texts), chars);
}

void TestPlan::splitLong_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QStringList>("parts");
    // One entry per part: how that part was separated from the one before it. The first part has
    // nothing before it and is J::Kept.
    QTest::addColumn<QList<engine::Join>>("joins");

    using J = engine::Join;
    // The line is exactly 9 characters long, so the limit is inclusive: a line that just fits is
    // not cut.
    QTest::newRow("within the limit") << QStringLiteral("One. Two.") << 9
                                      << QStringList { QStringLiteral("One. Two.") } << QList<J> { J::Kept };
    // Sentence ends fall after 4 and after 9 characters, both within 11, and the later one wins.
    // The blank at the cut belongs to neither part, which leaves "Three four." at exactly 11.
    QTest::newRow("at the last sentence end that fits")
        << QStringLiteral("One. Two. Three four.") << 11
        << QStringList { QStringLiteral("One. Two."), QStringLiteral("Three four.") }
        << QList<J> { J::Kept, J::Sentence };
    // "Pi is 3." is 8 characters and would fit, but its dot has a digit right after it. The cut
    // falls back to the last blank within the limit, after "Pi is".
    QTest::newRow("a dot inside a number is no sentence end")
        << QStringLiteral("Pi is 3.14 ok") << 8
        << QStringList { QStringLiteral("Pi is"), QStringLiteral("3.14 ok") }
        << QList<J> { J::Kept, J::Space };
    // Each sentence is 4 characters with its mark, so two of them fill the limit of 8 and the
    // third starts the next part with no blank dropped.
    QTest::newRow("CJK sentence ends need no blank")
        << QStringLiteral("第一句。第二句！第三句？") << 8
        << QStringList { QStringLiteral("第一句。第二句！"), QStringLiteral("第三句？") }
        << QList<J> { J::Kept, J::Sentence };
    // The dot is character 12 and the quote 13, both within 14. Cutting straight after the dot
    // would open the next part with a stray quote.
    QTest::newRow("closing quote stays with its sentence")
        << QStringLiteral("He said \"go.\" Then left.") << 14
        << QStringList { QStringLiteral("He said \"go.\""), QStringLiteral("Then left.") }
        << QList<J> { J::Kept, J::Sentence };
    // The limit of 8 reaches the second blank, so the first part is the 7 characters before it and
    // the blank itself is dropped. J::Space records that a blank stood there.
    QTest::newRow("at whitespace when no sentence ends")
        << QStringLiteral("aaa bbb ccc") << 8
        << QStringList { QStringLiteral("aaa bbb"), QStringLiteral("ccc") } << QList<J> { J::Kept, J::Space };
    // 10 letters with a limit of 4 give 4 + 4 + 2. J::Hard marks a cut inside a word, where
    // nothing was dropped.
    QTest::newRow("hard, when there is neither") << word(10) << 4 << QStringList { word(4), word(4), word(2) }
                                                 << QList<J> { J::Kept, J::Hard, J::Hard };
    // Five emoji are ten QChars. A limit counted in QChars would allow one emoji per part; counted
    // in code points it allows two, giving 2 + 2 + 1.
    QTest::newRow("hard cut never halves an emoji")
        << kEmoji.repeated(5) << 2 << QStringList { kEmoji.repeated(2), kEmoji.repeated(2), kEmoji }
        << QList<J> { J::Kept, J::Hard, J::Hard };
}

void TestPlan::splitLong()
{
    QFETCH(QString, line);
    QFETCH(int, maxChars);
    QFETCH(QStringList, parts);
    QFETCH(QList<engine::Join>, joins);

    // Filled by splitLong through the pointer, in step with the returned parts.
    QList<engine::Join> gotJoins;
    const QStringList got = engine::splitLong(line, maxChars, &gotJoins);
    QCOMPARE(got, parts);
    QCOMPARE(gotJoins, joins);
    // The limit is checked again in code points, not by size(): two emoji have a size of 4 under a
    // limit of 2. This also catches a row whose expected parts were themselves written too long.
    for (const QString &part : got)
        QVERIFY(engine::codePoints(part) <= maxChars);
}

void TestPlan::cutAndJoin_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<bool>("spaced");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("joined"); // with each piece translated as "T(" + piece + ")"

    QTest::newRow("one line") << QStringLiteral("Hello") << 100 << true
                              << QStringList { QStringLiteral("Hello") } << QStringLiteral("T(Hello)");
    // Pieces are trimmed, but what is trimmed is not lost: the two leading blanks, the blank
    // before the first line feed and the empty line all come back around the translations.
    QTest::newRow("line feeds split lines; blanks kept")
        << QStringLiteral("  Lead\nsecond line \n\nthird") << 100 << true
        << QStringList { QStringLiteral("Lead"), QStringLiteral("second line"), QStringLiteral("third") }
        << QStringLiteral("  T(Lead)\nT(second line) \n\nT(third)");
    // A tab separates pieces just as a line feed does, and comes back between the two
    // translations.
    QTest::newRow("tabs split fields") << QStringLiteral("Name:\tJohn") << 100 << true
                                       << QStringList { QStringLiteral("Name:"), QStringLiteral("John") }
                                       << QStringLiteral("T(Name:)\tT(John)");
    // "1.2.3" has no letters, so it yields no piece and is put back untranslated together with its
    // line feed.
    QTest::newRow("a line without letters is kept")
        << QStringLiteral("1.2.3\nStep one") << 100 << true << QStringList { QStringLiteral("Step one") }
        << QStringLiteral("1.2.3\nT(Step one)");
    // Nine characters against a limit of 5 are cut at the sentence end. The blank dropped there is
    // written again on joining because the target language is spaced.
    QTest::newRow("long line joined by a blank into a spaced language")
        << QStringLiteral("One. Two.") << 5 << true
        << QStringList { QStringLiteral("One."), QStringLiteral("Two.") }
        << QStringLiteral("T(One.) T(Two.)");
    // The same cut as in the row above; with spaced false the two translations meet without a
    // blank.
    QTest::newRow("long line joined directly into Chinese")
        << QStringLiteral("One. Two.") << 5 << false
        << QStringList { QStringLiteral("One."), QStringLiteral("Two.") } << QStringLiteral("T(One.)T(Two.)");
    // Here spaced is true and still no blank is added, since a hard cut falls inside a word where
    // the source had none.
    QTest::newRow("hard cuts joined directly")
        << word(6) << 3 << true << QStringList { word(3), word(3) }
        << QStringLiteral("T(") + word(3) + QStringLiteral(")T(") + word(3) + QLatin1Char(')');
}

// Cuts the text, checks the pieces, then joins twice: with the pieces as their own translations,
// which must restore the text, and with each piece marked as T(piece), which shows where each
// translation lands. The first join is skipped for texts that were cut within a line, because
// joining without blanks would not restore those.
void TestPlan::cutAndJoin()
{
    QFETCH(QString, text);
    QFETCH(int, maxChars);
    QFETCH(bool, spaced);
    QFETCH(QStringList, pieces);
    QFETCH(QString, joined);

    const engine::Cut cut = engine::cutSegment(text, maxChars);
    QCOMPARE(cut.pieces, pieces);
    // The kept texts surround the pieces: one before the first, one between each two and one after
    // the last. Two pieces therefore have three kept texts.
    QCOMPARE(cut.kept.size(), pieces.size() + 1);
    for (const QString &piece : cut.pieces) {
        // Texts are counted as joined by line feeds (see queryChars), so a line feed inside a
        // piece could not be told from one between two pieces.
        QVERIFY(!piece.contains(QLatin1Char('\n')));
        QVERIFY(engine::codePoints(piece) <= maxChars);
    }
    // Translated as themselves, the pieces give the text back where no line was cut apart.
    if (!text.contains(QStringLiteral(". ")) && engine::codePoints(text) <= maxChars)
        QCOMPARE(engine::joinCut(cut, cut.pieces, spaced), text);

    // joinCut takes one translation per piece, in the order of cut.pieces.
    QStringList translations;
    for (const QString &piece : cut.pieces)
        translations.append(QStringLiteral("T(") + piece + QLatin1Char(')'));
    QCOMPARE(engine::joinCut(cut, translations, spaced), joined);
}

void TestPlan::leaveReason_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("onlyFields");
    QTest::addColumn<ooxml::StoryKind>("kind");
    QTest::addColumn<engine::Leave>("leave");

    using K = ooxml::StoryKind;
    using L = engine::Leave;
    QTest::newRow("words") << QStringLiteral("Hello") << false << K::Body << L::Sent;
    QTest::newRow("CJK letters") << QStringLiteral("你好") << false << K::Tables << L::Sent;
    // The ideographic space U+3000 counts as blank too, along with tab and line feed.
    QTest::newRow("blank") << QStringLiteral(" \t\u3000\n") << false << K::Body << L::Blank;
    QTest::newRow("digits and punctuation")
        << QStringLiteral("3.14 - (2)") << false << K::Body << L::NoLetters;
    // Symbols such as the arrow and the check mark are no letters, so a text of digits and symbols
    // stays unsent.
    QTest::newRow("symbols") << QStringLiteral("© 2024 → ✓") << false << K::Body << L::NoLetters;
    // Text from fields alone that is just a number counts as a page number in a footer. The same
    // kind of text in the body, two rows down, is reported as L::Fields.
    QTest::newRow("page number in a footer") << QStringLiteral("7") << true << K::Footers << L::PageNumbers;
    // "May 3" has letters and would be sent as plain text. That it stands wholly in fields decides
    // first, and its letters keep it from being taken for a page number.
    QTest::newRow("date field in a header") << QStringLiteral("May 3") << true << K::Headers << L::Fields;
    // "12" has no letters either, but the field reason comes before L::NoLetters.
    QTest::newRow("field in the body") << QStringLiteral("12") << true << K::Body << L::Fields;
}

void TestPlan::leaveReason()
{
    QFETCH(QString, text);
    QFETCH(bool, onlyFields);
    QFETCH(ooxml::StoryKind, kind);
    QFETCH(engine::Leave, leave);
    QCOMPARE(engine::leaveReason(text, onlyFields, kind), leave);
}

void TestPlan::fieldResultsSent_data()
{
    QTest::addColumn<QString>("marked"); // the paragraph's text, each field's result in [ ]
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<QString>("sent"); // the text sent
    QTest::addColumn<QStringList>("segments"); // results sent as segments of their own

    // A result with a blank or the paragraph's edge on each side is sent in place.
    QTest::newRow("page number between blanks")
        << QStringLiteral("Page [3] of [10]") << false << QStringLiteral("Page 3 of 10") << QStringList();
    // Punctuation after the result is as good a boundary as a blank.
    QTest::newRow("number before a comma") << QStringLiteral("see page [5], then") << false
                                           << QStringLiteral("see page 5, then") << QStringList();
    // Both paragraph edges count as boundaries, so the result alone is the text sent.
    QTest::newRow("whole paragraph") << QStringLiteral("[12]") << false << QStringLiteral("12")
                                     << QStringList();
    // The result runs straight into a letter, so it could not be told from the words around it; it
    // is dropped and the rest is sent.
    QTest::newRow("date glued to cjk at the start") << QStringLiteral("[2020/3/3 00:07]哈哈结束。") << false
                                                    << QStringLiteral("哈哈结束。") << QStringList();
    QTest::newRow("date glued to cjk mid-sentence") << QStringLiteral("会议于[2020/3/3]召开。") << false
                                                    << QStringLiteral("会议于召开。") << QStringList();
    QTest::newRow("number glued to a latin word") << QStringLiteral("Figure[1] shows it") << false
                                                  << QStringLiteral("Figure shows it") << QStringList();
    // A digit next to the result glues it as a letter would: "07" would read as one number.
    QTest::newRow("number glued to a digit")
        << QStringLiteral("call 0[7] now") << false << QStringLiteral("call 0 now") << QStringList();
    // A result with letters is sent twice over: inside its paragraph, and as a segment of its own,
    // so that its translation can be known by itself.
    QTest::newRow("result with letters at word boundaries")
        << QStringLiteral("As in [Design Goals] above") << false << QStringLiteral("As in Design Goals above")
        << QStringList { QStringLiteral("Design Goals") };
    // Letters alone are not enough. Glued on both sides, "der" leaves the paragraph's text and is
    // not sent as a segment either.
    QTest::newRow("result with letters inside a word")
        << QStringLiteral("un[der]stood it") << false << QStringLiteral("unstood it") << QStringList();
    // A fixed field is left out even between blanks. Removing it leaves "before", two blanks and
    // "after", and one of those blanks goes with it.
    QTest::newRow("fixed field, one blank of two goes")
        << QStringLiteral("before [7] after") << true << QStringLiteral("before after") << QStringList();
}

// The plan sends a field's result inside its paragraph's text only where it can be found again in the
// translation; elsewhere the result is left out, so no copy of it can stand beside the field.
void TestPlan::fieldResultsSent()
{
    QFETCH(QString, marked);
    QFETCH(bool, fixed);
    QFETCH(QString, sent);
    QFETCH(QStringList, segments);

    // Turns the marked text into plain text and field objects. A [ opens a field at the current
    // length of the text; the ] sets its length and result. In "Page [3] of [10]" the fields begin
    // at 5 and 10 with lengths 1 and 2. Brackets must be paired and not nested, since ] completes
    // the last object.
    QString text;
    QList<ooxml::InlineObject> objects;
    for (const QChar c : marked) {
        if (c == QLatin1Char('[')) {
            objects.append(
                { ooxml::InlineObject::Kind::Field, text.size(), 0, {}, QStringLiteral("fldChar"), fixed });
        } else if (c == QLatin1Char(']')) {
            objects.last().length = text.size() - objects.last().begin;
            objects.last().text = text.mid(objects.last().begin);
        } else {
            text.append(c);
        }
    }
    QCOMPARE(engine::sentParagraphText(text, objects), sent);
    QCOMPARE(engine::sentFieldTexts(text, objects), segments);
    // The expected match is read off the text sent, which works as long as no row has a dropped
    // result that also stands elsewhere in its sent text.
    for (const ooxml::InlineObject &object : objects)
        QCOMPARE(engine::isMatchedField(text, object), sent.contains(object.text) && !fixed);
}

void TestPlan::planDocumentDeduplicates()
{
    using K = ooxml::StoryKind;
    const QList<engine::PlanInput> inputs { { QStringLiteral("Hello"), K::Body, false },
        { QStringLiteral("42"), K::Body, false }, { QStringLiteral("Hello"), K::Tables, false },
        { QStringLiteral("Hello\nWorld"), K::Body, false }, { QString(), K::Body, false },
        { QStringLiteral("Hello"), K::Footers, true } };
    const engine::DocumentPlan plan = engine::planDocument(inputs, 100);

    // An input that is not sent has -1: "42" for want of letters, the empty text, and the footer
    // text that comes from fields. The other "Hello" inputs share segment 0, whatever part of the
    // document they stand in.
    QCOMPARE(plan.segmentOf, (QList<int> { 0, -1, 0, 1, -1, -1 }));
    QCOMPARE(plan.segments, (QStringList { QStringLiteral("Hello"), QStringLiteral("Hello\nWorld") }));
    // "Hello" stands three times but is sent once.
    QCOMPARE(plan.pieces, (QStringList { QStringLiteral("Hello"), QStringLiteral("World") }));
    QCOMPARE(plan.leave.at(1), engine::Leave::NoLetters);
    // The text has letters, so even in a footer it is given as a field and not as a page number.
    QCOMPARE(plan.leave.at(5), engine::Leave::Fields);
}

// Each input's last member lists its spans. The first paragraph's span "important " is trimmed to
// a new segment, "110" is dropped for want of letters, and the third span equals the paragraph,
// which is a segment already.
void TestPlan::spansPlannedAsSegments()
{
    const QList<engine::PlanInput> inputs {
        { QStringLiteral("This is important text"), ooxml::StoryKind::Body, false,
            { QStringLiteral("important "), QStringLiteral("110"),
                QStringLiteral("This is important text") } },
        { QStringLiteral("Important"), ooxml::StoryKind::Body, false, { QStringLiteral("important") } },
        { QStringLiteral("2024"), ooxml::StoryKind::Body, false, { QStringLiteral("bold") } },
    };
    const engine::DocumentPlan plan = engine::planDocument(inputs, 1000);
    // Trimmed, deduplicated with each other and with paragraphs; digits and unsent paragraphs' spans
    // are not sent.
    QCOMPARE(plan.segments,
        QStringList({ QStringLiteral("This is important text"), QStringLiteral("important"),
            QStringLiteral("Important") }));
    // Counted per input, and a span that shares an existing segment counts too: the first has
    // "important" and the whole text, the second shares "important". The third is 0 because its
    // paragraph "2024" is not sent.
    QCOMPARE(plan.spansSent, QList<int>({ 2, 1, 0 }));
    // "important" and "Important" differ in case and remain two pieces.
    QCOMPARE(plan.pieces.size(), 3);
}

// Only "World" has a translation here. The segment "Hello\nWorld" lacks its other piece and is
// left out whole instead of coming back half translated, while the segment "World" is complete.
void TestPlan::segmentTranslationsNeedEveryPiece()
{
    const engine::DocumentPlan plan
        = engine::planDocument({ { QStringLiteral("Hello\nWorld"), ooxml::StoryKind::Body, false },
                                   { QStringLiteral("World"), ooxml::StoryKind::Body, false } },
            100);
    const QHash<QString, QString> pieces { { QStringLiteral("World"), QStringLiteral("世界") } };
    const QHash<QString, QString> segments = engine::segmentTranslations(plan, pieces, false);
    QCOMPARE(segments.size(), 1);
    QCOMPARE(segments.value(QStringLiteral("World")), QStringLiteral("世界"));
}

void TestPlan::estimateSeconds_data()
{
    QTest::addColumn<int>("requests");
    QTest::addColumn<double>("qps");
    QTest::addColumn<double>("roundTrip");
    QTest::addColumn<double>("seconds");

    // The check's answer, then the requests one pace apart from a pace after it, never more than the
    // rate's a window within 1.02 s (the check counting from its answer), then the last answer.
    // clang-format off
    QTest::newRow("nothing to send")            << 0   << 1.0  << 1.0  << 0.0;
    // The check is number 0 and request n stands n / qps windows later. At one a second, request
    // 10 leaves 10 windows of 1.02 s after the check's answer, and its own answer takes another
    // second: 12.2 s.
    QTest::newRow("standard tier")              << 10  << 1.0  << 1.0  << 1 + 10 * 1.02 + 1.0;
    QTest::newRow("standard, short round trip") << 16  << 1.0  << 0.15 << 0.15 + 16 * 1.02 + 0.15;
    // The check and nine requests in the first window, then ten in each of the next nine.
    QTest::newRow("advanced tier")              << 100 << 10.0 << 1.0  << 1 + 10 * 1.02 + 1.0;
    // The first two windows hold 9 and 10 requests. The remaining 6 open the third window, so the
    // last of them leaves five paces of 0.1 s into it: 1 + 2.04 + 0.5 + 1 = 4.54 s.
    QTest::newRow("advanced, part of a window") << 25  << 10.0 << 1.0  << 1 + 2 * 1.02 + 5 * 0.1 + 1.0;
    QTest::newRow("advanced, 100,000 requests") << 100000 << 10.0 << 1.0 << 1 + 10000 * 1.02 + 1.0;
    // One pace after the check's answer, then its own round trip: 2.1 s.
    QTest::newRow("one request")                << 1   << 10.0 << 1.0  << 1 + 0.1 + 1.0;
    // At 100 a second, request 200 opens the third window, two windows of 1.02 s after the check.
    QTest::newRow("premium, short round trip")  << 200 << 100.0 << 0.15 << 0.15 + 2 * 1.02 + 0.15;
    // 100 a second with a round trip of 1 s: 24 on their way, then each waits for an answer.
    QTest::newRow("premium, long round trip")   << 100 << 100.0 << 1.0 << 1 + 0.01 + 4 * 1.0 + 3 * 0.01 + 1.0;
    // clang-format on
}

void TestPlan::estimateSeconds()
{
    QFETCH(int, requests);
    QFETCH(double, qps);
    QFETCH(double, roundTrip);
    QFETCH(double, seconds);
    // The expected values are sums of decimal fractions, so they are compared within a tolerance,
    // not for equality.
    QVERIFY2(qAbs(engine::estimateSeconds(requests, qps, roundTrip) - seconds) < 1e-9,
        qPrintable(QString::number(engine::estimateSeconds(requests, qps, roundTrip))));
}

void TestPlan::secondsLeft_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<int>("requestsDone");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("qps");
    QTest::addColumn<double>("perRequest");
    QTest::addColumn<double>("seconds");

    // The requests left one pace apart from now (the check is behind), a window's worth within
    // 1.02 s, then the last answer's round trip (1 s).
    // clang-format off
    QTest::newRow("nothing left")                   << 5000LL << 5 << 5000LL   << 10.0 << 6000.0 << 0.0;
    // 20,000 characters at 6,000 a request need 4 requests. The first leaves now, so three paces
    // pass before the last: 0.3 + 1 = 1.3 s.
    QTest::newRow("start, full requests")           << 0LL    << 0 << 20000LL  << 10.0 << 6000.0 << 3 * 0.1 + 1;
    // Before any request is done, the size passed in decides: 2,000 characters each make 10
    // requests and nine paces.
    QTest::newRow("start, the dry run's packing")   << 0LL    << 0 << 20000LL  << 10.0 << 2000.0 << 9 * 0.1 + 1;
    // Answers so far carried 500 characters each: ten requests left.
    QTest::newRow("packing so far")                 << 5000LL << 10 << 10000LL << 10.0 << 6000.0 << 9 * 0.1 + 1;
    // 120,000 / 6,000 = 20 requests: ten fill the first window, the eleventh opens the next at
    // 1.02 s and the twentieth leaves nine paces later.
    QTest::newRow("a window's worth and more")      << 0LL    << 0 << 120000LL << 10.0 << 6000.0 << 1.02 + 9 * 0.1 + 1;
    // 2,500 characters at 1,000 each round up to 3 requests, the last one two windows from now.
    QTest::newRow("standard")                       << 0LL    << 0 << 2500LL   << 1.0  << 1000.0 << 2 * 1.02 + 1;
    // clang-format on
}

void TestPlan::secondsLeft()
{
    QFETCH(qint64, done);
    QFETCH(int, requestsDone);
    QFETCH(qint64, total);
    QFETCH(double, qps);
    QFETCH(double, perRequest);
    QFETCH(double, seconds);
    engine::Progress progress;
    progress.charactersDone = done;
    progress.requestsDone = requestsDone;
    progress.charactersTotal = total;
    const double left = engine::secondsLeft(progress, total, qps, perRequest);
    QVERIFY2(qAbs(left - seconds) < 1e-9, qPrintable(QString::number(left)));
    // At a run's start, what is left is the estimate but the check's round trip and the first pace.
    if (done == 0) {
        // Adding 0.49999 before rounding makes this a ceiling: 3.33 becomes 3.83 and rounds to 4,
        // while an exact 20 becomes 20.49999 and stays 20.
        const int requests = qRound(total / perRequest + 0.49999);
        const double estimate = engine::estimateSeconds(requests, qps);
        // In the estimate the check takes the first place of the first window, so each request
        // stands one place later. That can push the last one over a window's edge, which costs
        // 1.02 s instead of ten paces of 0.1 s: hence the 0.02 s of play. For 20 requests it is
        // 4.04 against 2.92, a difference of 1.12.
        QVERIFY2(estimate - left >= engine::kRoundTripSeconds + 1 / qps - 1e-9
                && estimate - left <= engine::kRoundTripSeconds + 1 / qps + 0.02 + 1e-9,
            qPrintable(QStringLiteral("%1 against %2").arg(left).arg(estimate)));
    }
}

// Starts a QCoreApplication, so the test needs no display. The .moc include after it is required
// because a class with Q_OBJECT is defined in this .cpp.
QTEST_GUILESS_MAIN(TestPlan)
#include "tst_plan.moc"
