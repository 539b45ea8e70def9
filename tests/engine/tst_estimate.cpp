#include "engine/run/plan.h"
#include "service/pacedtranslator.h"
#include "support/faketranslator.h"
#include "support/manualclock.h"

#include <QtTest>

namespace {

service::TranslateRequest request(const QString &text)
{
    service::TranslateRequest r;
    r.texts = QStringList { text };
    r.to = QStringLiteral("t");
    return r;
}

} // namespace

// The time a run is estimated to take is the time the pacer takes: the credential check first, the
// requests after its answer one pace apart, and the last answer a round trip after the last request.
class EstimateTest : public QObject
{
    Q_OBJECT

private slots:
    void matchesThePace_data();
    void matchesThePace();
};

void EstimateTest::matchesThePace_data()
{
    QTest::addColumn<double>("qps");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("roundTripMs");

    // clang-format off
    QTest::newRow("standard")                   << 1.0   << 16  << 1000;
    QTest::newRow("standard, short round trip") << 1.0   << 16  << 150;
    QTest::newRow("advanced")                   << 10.0  << 60  << 1000;
    QTest::newRow("advanced, one request")      << 10.0  << 1   << 1000;
    QTest::newRow("advanced, short round trip") << 10.0  << 4   << 150;
    QTest::newRow("premium, short round trip")  << 100.0 << 200 << 150;
    // 24 requests on their way take less than a round trip to send at 100 a second.
    QTest::newRow("premium")                    << 100.0 << 200 << 1000;
    QTest::newRow("--qps 3")                    << 3.0   << 7   << 200;
    // clang-format on
}

void EstimateTest::matchesThePace()
{
    QFETCH(double, qps);
    QFETCH(int, requests);
    QFETCH(int, roundTripMs);

    ManualClock clock;
    FakeTranslator inner(clock);
    inner.latency = roundTripMs;
    service::PaceOptions options;
    options.qps = qps;
    service::PacedTranslator paced(&inner, options, clock);
    const qint64 start = clock.now();
    int answered = 0;
    qint64 last = -1;
    paced.translate(request(QStringLiteral("ok")), [&](const service::TranslateResult &check) {
        QVERIFY(check.ok());
        for (int i = 0; i < requests; ++i) {
            paced.translate(request(QString::number(i)), [&](const service::TranslateResult &) {
                ++answered;
                last = clock.now();
            });
        }
    });
    while (answered < requests && clock.advanceToNext()) { }

    QCOMPARE(answered, requests);
    QCOMPARE(inner.sent.size(), requests + 1);
    const double estimate = engine::estimateSeconds(requests, qps, roundTripMs / 1000.0) * 1000;
    // The pacer keeps to whole milliseconds.
    QVERIFY2(qAbs(double(last - start) - estimate) <= 1.0,
        qPrintable(QStringLiteral("%1 ms against %2 ms").arg(last - start).arg(estimate)));
}

QTEST_GUILESS_MAIN(EstimateTest)
#include "tst_estimate.moc"
