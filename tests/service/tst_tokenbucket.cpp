/*
 * Checks a token bucket's timing with times passed in as plain millisecond numbers, so no test
 * waits for a real clock. One table follows a client that asks nextAt() for its moment and takes
 * there; the other throws fixed attempt times at take() and records which ones pass. The last test
 * changes the rate and sets a hold on a bucket already in use. Each test row builds its own
 * bucket, as the outcome of a take depends on those before it.
 */
#include "service/tokenbucket.h"

#include <QtTest>

class TokenBucketTest : public QObject
{
    Q_OBJECT

private slots:
    void greedy_data();
    void greedy();
    void attempts_data();
    void attempts();
    void slowerRateAndHold();
};

void TokenBucketTest::greedy_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("burst");
    QTest::addColumn<QList<qint64>>("granted");

    // clang-format off
    QTest::newRow("1 per second")        << 1.0         << 1.0 << QList<qint64>{ 0, 1000, 2000, 3000 };
    QTest::newRow("10 per second")       << 10.0        << 1.0 << QList<qint64>{ 0, 100, 200, 300 };
    // 100 / 1.1 is about 90.9 tokens a second, one per 11 ms.
    QTest::newRow("100 with a margin")   << 100.0 / 1.1 << 1.0 << QList<qint64>{ 0, 11, 22, 33, 44 };
    // The exact times are 333.3, 666.7, 1000 and 1333.3 ms, each rounded up by itself. Adding a
    // rounded step of 334 would give 1002 for the third.
    QTest::newRow("3: rounding no drift") << 3.0        << 1.0 << QList<qint64>{ 0, 334, 667, 1000, 1334 };
    QTest::newRow("burst of 3")          << 1.0         << 3.0 << QList<qint64>{ 0, 0, 0, 1000, 2000 };
    // clang-format on
}

// A client that sends the moment it may: the bucket alone decides the times.
void TokenBucketTest::greedy()
{
    QFETCH(double, rate);
    QFETCH(double, burst);
    QFETCH(QList<qint64>, granted);

    service::TokenBucket bucket(rate, burst);
    QList<qint64> times;
    qint64 now = 0;
    for (int i = 0; i < granted.size(); ++i) {
        // The granted time is fed back as the next present, so nextAt() must name a moment at
        // which take() succeeds.
        now = bucket.nextAt(now);
        QVERIFY(bucket.take(now));
        times << now;
    }
    QCOMPARE(times, granted);
}

void TokenBucketTest::attempts_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("burst");
    QTest::addColumn<QList<qint64>>("at");
    QTest::addColumn<QList<bool>>("taken");
    QTest::addColumn<int>("late");

    // clang-format off
    QTest::newRow("too soon")         << 2.0 << 1.0 << QList<qint64>{ 0, 499, 500, 999, 1000 }
                                      << QList<bool>{ true, false, true, false, true } << 1;
    // Five idle seconds leave one token, not ten: the second take at 5000 fails, and the next
    // token is due 500 ms later.
    QTest::newRow("idle: no credit")  << 2.0 << 1.0 << QList<qint64>{ 0, 5000, 5000, 5499, 5500 }
                                      << QList<bool>{ true, true, false, false, true } << 10;
    QTest::newRow("idle: full burst") << 1.0 << 2.0 << QList<qint64>{ 0, 0, 0, 5000, 5000, 5000 }
                                      << QList<bool>{ true, true, false, true, true, false } << 1;
    // Late timers: within the tolerance the next token keeps its time; beyond it, it counts anew.
    QTest::newRow("late, kept")       << 10.0 << 1.0 << QList<qint64>{ 0, 108, 199, 200, 309, 400 }
                                      << QList<bool>{ true, true, false, true, true, true } << 10;
    // The same 8 ms delay as above exceeds a tolerance of 1, so the next token is due at 208
    // instead of 200.
    QTest::newRow("late, too late")   << 10.0 << 1.0 << QList<qint64>{ 0, 108, 200, 208 }
                                      << QList<bool>{ true, true, false, true } << 1;
    // clang-format on
}

void TokenBucketTest::attempts()
{
    QFETCH(double, rate);
    QFETCH(double, burst);
    QFETCH(QList<qint64>, at);
    QFETCH(QList<bool>, taken);
    QFETCH(int, late);

    service::TokenBucket bucket(rate, burst, late);
    QList<bool> got;
    for (const qint64 t : at)
        got << bucket.take(t);
    QCOMPARE(got, taken);
}

void TokenBucketTest::slowerRateAndHold()
{
    service::TokenBucket bucket(10);
    QVERIFY(bucket.take(0));
    QCOMPARE(bucket.nextAt(0), qint64(100));
    bucket.setRate(5);
    QCOMPARE(bucket.rate(), 5.0);
    // The next token keeps its distance from the last one at the new rate.
    QCOMPARE(bucket.nextAt(0), qint64(200));
    bucket.holdUntil(1000);
    QCOMPARE(bucket.nextAt(0), qint64(1000));
    QVERIFY(!bucket.take(999));
    QVERIFY(bucket.take(1000));
    // Counted from the take at 1000, not from the 200 that was due before the hold.
    QCOMPARE(bucket.nextAt(1000), qint64(1200));
}

QTEST_GUILESS_MAIN(TokenBucketTest)
#include "tst_tokenbucket.moc"
