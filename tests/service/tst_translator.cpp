// A request's errors as values: what the checks of a reply find, with the numbers the front ends
// word, and the words of both front ends for each of them.

#include "batch/words.h"
#include "cli/words.h"
#include "service/translator.h"

#include <QtTest>

using Cause = service::TranslateError::Cause;
using Kind = service::TranslateError::Kind;

// Lets QTest keep a Cause in a data column. Kind has no such declaration here, which is why
// causesWorded_data() carries it as an int.
Q_DECLARE_METATYPE(Cause)

class TranslatorTest : public QObject
{
    Q_OBJECT

private slots:
    void replyChecks_data();
    void replyChecks();
    void causesWorded_data();
    void causesWorded();
};

void TranslatorTest::replyChecks_data()
{
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("sources"); // the reply's own sources; empty: none given
    QTest::addColumn<QStringList>("translations");
    QTest::addColumn<Cause>("cause");
    // Counted from one, as a user would count; 0 goes with a reply that has no error.
    QTest::addColumn<int>("line");

    const QStringList two { QStringLiteral("One line."), QStringLiteral("Two lines.") };
    // clang-format off
    QTest::newRow("answered")      << two << two << QStringList { QStringLiteral("Eins."), QStringLiteral("Zwei.") } << Cause::None      << 0;
    QTest::newRow("another line")  << two << QStringList { two.at(0), QStringLiteral("Three.") }
                                   << QStringList { QStringLiteral("Eins."), QStringLiteral("Drei.") }            << Cause::OtherLine << 2;
    // Without sources there is nothing to compare with the lines sent, and the empty second
    // translation is what gets reported.
    QTest::newRow("empty entry")   << two << QStringList() << QStringList { QStringLiteral("Eins."), QString() } << Cause::EmptyLine << 2;
    // clang-format on
}

void TranslatorTest::replyChecks()
{
    QFETCH(QStringList, sent);
    QFETCH(QStringList, sources);
    QFETCH(QStringList, translations);
    QFETCH(Cause, cause);
    QFETCH(int, line);

    const service::TranslateError error = service::entryError(sent, sources, translations);
    QCOMPARE(error.cause, cause);
    // The expected kind follows from the cause, so the table needs no column for it: whatever
    // entryError() finds wrong is a mismatch.
    QCOMPARE(error.kind, cause == Cause::None ? Kind::None : Kind::Mismatch);
    QCOMPARE(error.line, line);
    // The error holds a cause and a line number but no text; wording it is left to the front ends.
    QVERIFY(error.detail.isEmpty());

    // These checks use no column and so repeat with each row. The argument order matters: lines
    // sent come first, entries received second, and equal counts give an error value that is ok().
    const service::TranslateError count = service::lineCountError(3, 2);
    QCOMPARE(count.kind, Kind::Mismatch);
    QCOMPARE(count.cause, Cause::LineCount);
    QCOMPARE(count.sent, 3);
    QCOMPARE(count.received, 2);
    QVERIFY(service::lineCountError(2, 2).ok());
}

void TranslatorTest::causesWorded_data()
{
    // Values are streamed into a row in the order of these columns and must match their types,
    // hence the int(Kind::...) casts below. The plain literals of the last two columns are turned
    // into QString from UTF-8.
    QTest::addColumn<int>("kind");
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("chinese");

    // clang-format off
    QTest::newRow("time-out")      << int(Kind::Network)  << Cause::TimedOut   << QString()              << "no answer within 30 s"                      << "30 秒内没有应答";
    QTest::newRow("bad address")   << int(Kind::Network)  << Cause::BadAddress << QStringLiteral("ht tp:") << "not a valid address: ht tp:"              << "服务地址无效：ht tp:";
    QTest::newRow("empty reply")   << int(Kind::BadReply) << Cause::EmptyReply << QString()              << "an empty reply"                             << "（空回复）";
    // With a detail, the same cause is worded after it. The Chinese text then loses the brackets
    // it has in the row above, so a front end has to treat the two cases apart.
    QTest::newRow("empty page")    << int(Kind::BadReply) << Cause::EmptyReply << QStringLiteral("HTTP 502") << "HTTP 502: an empty reply"           << "HTTP 502: 空回复";
    QTest::newRow("line count")    << int(Kind::Mismatch) << Cause::LineCount  << QString()              << "3 lines sent, 2 entries received"           << "发送 3 行，收到 2 条译文";
    QTest::newRow("another line")  << int(Kind::Mismatch) << Cause::OtherLine  << QString()              << "the entry of line 2 answers another line"   << "第 2 行的回复属于另一行";
    QTest::newRow("empty line")    << int(Kind::Mismatch) << Cause::EmptyLine  << QString()              << "the entry of line 2 is empty"               << "第 2 行的译文为空";
    // No cause is set, so the detail is all there is to show, and both front ends pass it on
    // unchanged.
    QTest::newRow("system's words") << int(Kind::Network) << Cause::None       << QStringLiteral("Connection refused") << "Connection refused"       << "Connection refused";
    // clang-format on
}

// Each front end words what the program saw in its own language, with its numbers.
void TranslatorTest::causesWorded()
{
    QFETCH(int, kind);
    QFETCH(Cause, cause);
    QFETCH(QString, detail);
    QFETCH(QString, english);
    QFETCH(QString, chinese);

    // All the numbers are filled in for each row, whatever its cause, so the wording must pick
    // those that belong to the cause: 30000 ms appears as 30 s in the time-out row, while the line
    // count row shows 3 and 2.
    service::TranslateError error;
    error.kind = Kind(kind);
    error.cause = cause;
    error.detail = detail;
    error.timeoutMs = 30000;
    error.sent = 3;
    error.received = 2;
    error.line = 2;
    const QString inEnglish = cli::errorWords(error);
    const QString inChinese = batch::errorWords(error);
    // A substring is enough, which leaves each front end free to put words around it. On failure
    // the whole message is printed.
    QVERIFY2(inEnglish.contains(english), qPrintable(inEnglish));
    QVERIFY2(inChinese.contains(chinese), qPrintable(inChinese));
    // Neither front end shows the other's language.
    QVERIFY2(!inEnglish.contains(QRegularExpression(QStringLiteral("\\p{Han}"))), qPrintable(inEnglish));
}

QTEST_GUILESS_MAIN(TranslatorTest)
#include "tst_translator.moc"
