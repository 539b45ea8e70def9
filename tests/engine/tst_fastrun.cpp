// engine::FastRun on its own, against the fake service: the cache policy and the credential check.

#include "batch/words.h"
#include "engine/run/fastrun.h"
#include "service/memory.h"
#include "support/jobharness.h"
#include "support/manualclock.h"
#include "support/scaledclock.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// QFETCH and QTest::addColumn carry values in a QVariant, so the result type has to be declared
// before check_data() can use it as a column.
Q_DECLARE_METATYPE(engine::CredentialCheck::Result)

class TestFastRunWiring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cachePolicy_data();
    void cachePolicy();
    void check_data();
    void check();
    void stopDuringCheck();

private:
    JobHarness m_harness;
    // Serves the tests that let the run go at its own pace. stopDuringCheck() takes a ManualClock
    // instead, because there the test itself must decide when time passes.
    ScaledClock m_clock { 50 };
};

void TestFastRunWiring::initTestCase()
{
    QVERIFY(m_harness.start());
}

// The answers queued for one row must not reach the next: check() queues five stalls for a single
// row, and those not used up would otherwise answer the following row's check.
void TestFastRunWiring::init()
{
    m_harness.reset();
    m_harness.fake.clearQueue();
}

void TestFastRunWiring::cachePolicy_data()
{
    QTest::addColumn<bool>("useCache");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<QString>("existing"); // "": none; "cache": a cache; "folder": a folder at the path
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("refused"); // a sentence says why
    QTest::addColumn<bool>("fileAfter");

    // clang-format off
    QTest::newRow("off")               << false << false << QString()               << false << false << false;
    // With the cache on and no file there, a real run creates one; the dry run in the next row
    // must leave the path empty, so the two differ in both the opened and the fileAfter columns.
    QTest::newRow("run, none yet")     << true  << false << QString()               << true  << false << true;
    QTest::newRow("dry run, none yet") << true  << true  << QString()               << false << false << false;
    QTest::newRow("dry run, existing") << true  << true  << QStringLiteral("cache")  << true  << false << true;
    // fileAfter is true here only because the folder itself still exists at the path; no cache was
    // made.
    QTest::newRow("not a cache")       << true  << false << QStringLiteral("folder") << false << true  << true;
    // clang-format on
}

// A dry run writes nothing, not even an empty cache; a cache that cannot be used is reported and the
// run goes on without it.
void TestFastRunWiring::cachePolicy()
{
    QFETCH(bool, useCache);
    QFETCH(bool, dryRun);
    QFETCH(QString, existing);
    QFETCH(bool, opened);
    QFETCH(bool, refused);
    QFETCH(bool, fileAfter);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("translations.sqlite"));
    if (existing == QLatin1String("cache")) {
        service::TranslationMemory::Error error;
        QString message;
        // The memory returned is a temporary, closed at the end of this statement, so the run
        // finds just the file on disk.
        QVERIFY(service::TranslationMemory::open(path, &error, &message));
    } else if (existing == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    }
    engine::FastRunOptions options;
    options.useCache = useCache;
    options.cachePath = path;
    options.job.dryRun = dryRun;
    engine::FastRun run(options, m_clock);
    // openCache() tells failure, not presence: it returns true for the rows where no cache is
    // opened on purpose, "off" and "dry run, none yet". hasCache() is what tells whether there is
    // one.
    QCOMPARE(!run.openCache(), refused);
    QCOMPARE(run.hasCache(), opened);
    QCOMPARE(!run.cacheError().ok(), refused);
    QCOMPARE(QFileInfo::exists(path), fileAfter);
}

void TestFastRunWiring::check_data()
{
    QTest::addColumn<int>("behaviour"); // -1: a normal answer
    QTest::addColumn<int>("code"); // an error code for the check; 0: none
    QTest::addColumn<engine::CredentialCheck::Result>("result");
    QTest::addColumn<int>("serviceCode");

    using R = engine::CredentialCheck::Result;
    // Kept as an int so that the column can also hold -1 for a normal answer; check() casts it
    // back.
    const int stall = int(FakeService::Behaviour::Stall);
    QTest::newRow("pass") << -1 << 0 << R::Pass << 0;
    QTest::newRow("wrong signature") << -1 << 54001 << R::Rejected << 54001;
    QTest::newRow("balance spent") << -1 << 54004 << R::Rejected << 54004;
    // Only one refusal is queued, so the next attempt gets a normal answer and the check passes
    // with no service code left in its error.
    QTest::newRow("rate limited once") << -1 << 54003 << R::Pass << 0;
    QTest::newRow("no answer") << stall << 0 << R::Unreachable << 0;
}

// The check is the chain's first request, retried like any other within its time limit.
void TestFastRunWiring::check()
{
    QFETCH(int, behaviour);
    QFETCH(int, code);
    QFETCH(engine::CredentialCheck::Result, result);
    QFETCH(int, serviceCode);

    // Five stalls, since the check is retried: with a single one the second attempt would be
    // answered and the result would be Pass instead of Unreachable.
    if (behaviour >= 0)
        m_harness.fake.enqueue(FakeService::Behaviour(behaviour), 5);
    if (code)
        m_harness.fake.enqueueError(code);
    engine::FastRunOptions options;
    options.useCache = false;
    options.job.qps = 100;
    engine::FastRun run(options, m_clock);
    QSignalSpy checked(&run, &engine::FastRun::credentialsChecked);
    run.checkCredentials(JobHarness::appid(), JobHarness::secretKey());
    // The run counts as running from the call itself, before any answer, and no longer once the
    // signal has come.
    QVERIFY(run.isRunning());
    QVERIFY(checked.wait(10000));
    const auto check = checked.first().first().value<engine::CredentialCheck>();
    QCOMPARE(check.result, result);
    QCOMPARE(check.error.serviceCode, serviceCode);
    // The words for the user must be empty exactly when the check passed, so that no failure goes
    // unexplained.
    QCOMPARE(batch::checkWords(check).isEmpty(), result == engine::CredentialCheck::Result::Pass);
    QVERIFY(!run.isRunning());
    const QList<FakeService::Request> sent = m_harness.fake.requests();
    QVERIFY(!sent.isEmpty());
    QCOMPARE(sent.first().q, QStringLiteral("ok"));
    QCOMPARE(sent.first().to, QStringLiteral("en"));
    QVERIFY(sent.first().signatureOk);
}

// The manual clock stands still until the test moves it, so the check cannot reach its time limit
// first: the stop is the one thing that can end it here.
void TestFastRunWiring::stopDuringCheck()
{
    m_harness.fake.enqueue(FakeService::Behaviour::Stall);
    engine::FastRunOptions options;
    options.useCache = false;
    ManualClock clock;
    engine::FastRun run(options, clock);
    QSignalSpy checked(&run, &engine::FastRun::credentialsChecked);
    run.checkCredentials(JobHarness::appid(), JobHarness::secretKey());
    // Waits until the service has received the request, so that the stop meets a request in flight
    // and not one still to be sent.
    QTRY_COMPARE(m_harness.fake.requests().size(), 1);
    run.stop();
    // No event loop runs between stop() and this line, so the signal must come from inside stop().
    QCOMPARE(checked.size(), 1); // at once, and once
    const auto check = checked.first().first().value<engine::CredentialCheck>();
    QCOMPARE(check.result, engine::CredentialCheck::Result::Unreachable);
    QCOMPARE(check.error.kind, service::TranslateError::Kind::Interrupted);
    QVERIFY(!run.isRunning());
    clock.advance(60000); // past the check's time limit: nothing more is said
    QCOMPARE(checked.size(), 1);
}

QTEST_GUILESS_MAIN(TestFastRunWiring)
#include "tst_fastrun.moc"
