// The fast job's queue of texts from every document in flight: requests taken full, oldest first;
// and the bounded memory of answers.

#include "engine/run/packer.h"

#include <QtTest>

// Drives two containers on their own: a queue that groups waiting texts into requests under a
// character limit, and a cache of recent answers under a byte limit. The table-driven test empties
// a queue request by request and compares the exact grouping, while the large one feeds in a
// thousand generated texts and bounds only the number of requests. Both rest on one cost rule: a
// request costs its texts plus one joining character between neighbours. The other tests cover
// removal, the running character count and which answers survive once the cache is full.
Q_DECLARE_METATYPE(QList<QStringList>)

namespace {

QString word(int n, QChar c = QLatin1Char('a'))
{
    return QString(n, c);
}

// One code point but two UTF-16 units, so QString::size() gives 2; the emoji row relies on the
// difference.
const QString kEmoji = QString::fromUcs4(U"\U0001F600");

} // namespace

class TestPacker : public QObject
{
    Q_OBJECT

private slots:
    void take_data();
    void take();
    void fillsRequestsAcrossDocuments();
    void removeAndCharacters();
    void recentAnswersStayWithinTheirBound();
};

void TestPacker::take_data()
{
    QTest::addColumn<QStringList>("texts"); // in the order they were queued
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QList<QStringList>>("requests");

    const QString a4 = word(4), b4 = word(4, QLatin1Char('b')), c1 = QStringLiteral("c"),
                  d2 = QStringLiteral("dd"), e1 = QStringLiteral("e");
    // clang-format off
    QTest::newRow("nothing to send")           << QStringList {}             << 10 << QList<QStringList> {};
    QTest::newRow("4+1+4 fills 9 exactly")     << QStringList { a4, b4 }     << 9  << QList<QStringList> { { a4, b4 } };
    QTest::newRow("the joining line feed counts") << QStringList { a4, b4 }  << 8  << QList<QStringList> { { a4 }, { b4 } };
    // The oldest text, a4, opens the request and leaves 7 - 4 - 1 = 2, so d2 is preferred to the
    // older c1. Then b4 and c1 cost 4 + 1 + 1 = 6.
    QTest::newRow("the largest that fits fills the rest")
        << QStringList { a4, b4, c1, d2 } << 7 << QList<QStringList> { { a4, d2 }, { b4, c1 } };
    QTest::newRow("oldest first among equals") << QStringList { a4, c1, e1 } << 6  << QList<QStringList> { { a4, c1 }, { e1 } };
    QTest::newRow("the same text once")        << QStringList { a4, c1, a4 } << 10 << QList<QStringList> { { a4, c1 } };
    QTest::newRow("a text at the limit stands alone")
        << QStringList { c1, word(5), e1 } << 5 << QList<QStringList> { { c1, e1 }, { word(5) } };
    QTest::newRow("a text over the limit goes alone")
        << QStringList { word(7), c1 } << 5 << QList<QStringList> { { word(7) }, { c1 } };
    // Counted in code points this is 3 + 1 + 3 = 7 and fits; by QString::size() it would be 6 + 1
    // + 5 = 12 and split.
    QTest::newRow("emoji counted as the service counts")
        << QStringList { kEmoji.repeated(3), kEmoji.repeated(2) + c1 } << 7
        << QList<QStringList> { { kEmoji.repeated(3), kEmoji.repeated(2) + c1 } };
    QTest::newRow("CJK counted in characters, not bytes")
        << QStringList { word(3, QChar(0x4E2D)), word(3, QChar(0x6587)) } << 7
        << QList<QStringList> { { word(3, QChar(0x4E2D)), word(3, QChar(0x6587)) } };
    // clang-format on
}

void TestPacker::take()
{
    QFETCH(QStringList, texts);
    QFETCH(int, maxChars);
    QFETCH(QList<QStringList>, requests);

    engine::PieceQueue queue;
    for (const QString &text : texts)
        queue.add(text);
    QList<QStringList> taken;
    while (!queue.isEmpty())
        taken.append(queue.take(maxChars));
    QCOMPARE(taken, requests);
    QVERIFY(queue.take(maxChars).isEmpty());
    QCOMPARE(queue.characters(), qint64(0));
}

void TestPacker::fillsRequestsAcrossDocuments()
{
    // Many documents' worth of texts of every length up to the limit, as a folder gives them: the
    // requests come out full but for the last few, each within the limit.
    engine::PieceQueue queue;
    qint64 characters = 0;
    int texts = 0;
    for (int document = 0; document < 40; ++document) {
        for (int i = 0; i < 25; ++i) {
            // Every fifth text may reach 990 characters, the others 120. With a prefix of at most
            // six characters none exceeds the limit of 1000, so no request has an excuse to, and
            // the prefix makes each text unique so that none is merged as a duplicate.
            const int length = 1 + (document * 37 + i * 101) % (i % 5 == 0 ? 990 : 120);
            queue.add(QStringLiteral("%1-%2-").arg(document).arg(i) + word(length));
            ++texts;
        }
    }
    characters = queue.characters();
    const int limit = 1000;
    int requests = 0;
    int taken = 0;
    while (!queue.isEmpty()) {
        const QStringList request = queue.take(limit);
        QVERIFY(!request.isEmpty());
        qint64 query = request.size() - 1;
        for (const QString &text : request)
            query += text.size();
        QVERIFY(query <= limit);
        taken += request.size();
        ++requests;
    }
    QCOMPARE(taken, texts);
    // About the fewest requests that could carry the characters, rounded up. For 100 the test
    // allows 103 + 1 = 104.
    const int floor = int((characters + limit - 1) / limit);
    QVERIFY2(
        requests <= floor * 103 / 100 + 1, qPrintable(QStringLiteral("%1 for %2").arg(requests).arg(floor)));
}

void TestPacker::removeAndCharacters()
{
    engine::PieceQueue queue;
    queue.add(QStringLiteral("abc"));
    queue.add(QStringLiteral("de"));
    QCOMPARE(queue.characters(), qint64(4 + 3));
    queue.remove(QStringLiteral("abc"));
    // Removing a text that was never queued must leave the count alone: 7 - 4 = 3.
    queue.remove(QStringLiteral("never queued"));
    QVERIFY(!queue.contains(QStringLiteral("abc")));
    QCOMPARE(queue.characters(), qint64(3));
    QCOMPARE(queue.take(100), QStringList { QStringLiteral("de") });
}

void TestPacker::recentAnswersStayWithinTheirBound()
{
    engine::RecentAnswers recent(4096);
    QString translation;
    for (int i = 0; i < 200; ++i) {
        recent.insert(QStringLiteral("source %1").arg(i), QStringLiteral("translation %1").arg(i));
        // The first one is used all along, so it is kept however many come after it.
        QVERIFY(recent.find(QStringLiteral("source 0"), &translation));
        QVERIFY(recent.bytes() <= 4096);
    }
    QCOMPARE(translation, QStringLiteral("translation 0"));
    QVERIFY(recent.find(QStringLiteral("source 199"), &translation));
    // Not looked up after its insertion, unlike the first, so it is among those that made room.
    QVERIFY(!recent.find(QStringLiteral("source 1"), &translation));
    QVERIFY(recent.size() < 200);
}

QTEST_GUILESS_MAIN(TestPacker)
#include "tst_packer.moc"
