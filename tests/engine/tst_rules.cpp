// The text rules the engine's steps share: one sentence-end rule for planning, placement and review.

#include "engine/text/rules.h"

#include <QtTest>

// Asks engine::sentenceEndsBefore about positions in short texts, each of which marks its position
// with one "|". The test takes the mark out and passes the index it stood at, so "One.| Two"
// becomes position 4 in "One. Two". Every row is asked twice, as UTF-16 text and as code points,
// and both answers must match.
class TestRules : public QObject
{
    Q_OBJECT

private slots:
    void sentenceEndsBefore_data();
    void sentenceEndsBefore();
};

void TestRules::sentenceEndsBefore_data()
{
    QTest::addColumn<QString>("text"); // "|" marks the position asked about
    QTest::addColumn<bool>("ends");

    // clang-format off
    QTest::newRow("full stop, blank")          << "One.| Two"       << true;
    QTest::newRow("full stop, end of text")    << "One.|"           << true;
    QTest::newRow("full stop in a number")     << "3.|2"            << false;
    QTest::newRow("question and exclamation")  << "Why?!| No"       << true;
    // Between two marks the sentence has not ended yet; the row above puts the end after the last
    // of them.
    QTest::newRow("first of two marks")        << "Why?|! No"       << false;
    QTest::newRow("ASCII semicolon, blank")    << "one;| two"       << true;
    QTest::newRow("ASCII semicolon, glued")    << "one;|two"        << false;
    // Unlike the ASCII marks, the ideographic and full-width ones and the ellipsis need no blank
    // after them.
    QTest::newRow("ideographic full stop")     << "一。|二"          << true;
    QTest::newRow("full-width semicolon")      << "一；|二"          << true;
    QTest::newRow("ellipsis")                  << "Wait…|then"      << true;
    QTest::newRow("full-width full stop")      << "一．|二"          << true;
    QTest::newRow("comma")                     << "one,| two"       << false;
    QTest::newRow("before the closing quote")  << "said \"go.|\" Then" << false;
    QTest::newRow("after the closing quote")   << "said \"go.\"| Then" << true;
    QTest::newRow("before a corner bracket")   << "「好。|」他"       << false;
    QTest::newRow("after a corner bracket")    << "「好。」|他"       << true;
    // Closers count only behind an end mark; alone they end nothing.
    QTest::newRow("only closers before")       << ")\"| a"          << false;
    QTest::newRow("at the start")              << "|. a"            << false;
    // clang-format on
}

void TestRules::sentenceEndsBefore()
{
    QFETCH(QString, text);
    QFETCH(bool, ends);
    // Each row needs its mark: without one this would be -1, which is no position.
    const int pos = text.indexOf(QLatin1Char('|'));
    text.remove(pos, 1);
    QCOMPARE(engine::sentenceEndsBefore(text, pos), ends);
    // The planner asks over code points: the same answer (every row is in the BMP).
    QCOMPARE(engine::sentenceEndsBefore(text.toUcs4(), pos), ends);
}

QTEST_GUILESS_MAIN(TestRules)
#include "tst_rules.moc"
