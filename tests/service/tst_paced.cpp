#include "service/codes.h"
#include "service/pacedtranslator.h"
#include "support/faketranslator.h"
#include "support/manualclock.h"

#include <QtTest>
#include <algorithm>
#include <deque>

using Kind = service::TranslateError::Kind;
using Action = service::RetryDecision::Action;

namespace {

service::TranslateError error(Kind kind, int code = 0)
{
    service::TranslateError e;
    e.kind = kind;
    e.serviceCode = code;
    return e;
}

service::TranslateError serviceError(int code)
{
    return error(Kind::Service, code);
}

struct Answers
{
    QList<service::TranslateResult> results;
    int calls = 0;
    service::Translator::Done done()
    {
        return [this](const service::TranslateResult &r) {
            ++calls;
            results << r;
        };
    }
};

service::TranslateRequest request(const QString &text)
{
    service::TranslateRequest r;
    r.texts = QStringList { text };
    r.to = QStringLiteral("t"); // the fake translator answers "t:" + text
    return r;
}

// A service that answers 54003 to a request that makes more than `limit` in the second before it,
// refused ones included, as the real one counts. An open window holds the second after a request
// (a request exactly a second later does not count it); a strict one holds that second's end too.
// With jitterMs, each request reaches it up to that much after it went, and counts those that
// reached it in the second before it did; a request that leaves late (FakeTranslator's
// lateDepartures) reaches it that much later besides.
struct WindowedService
{
    WindowedService(
        FakeTranslator &inner, const service::Clock &clock, int limit, bool strict, int jitterMs = 0)
    {
        inner.onTranslate = [this, &inner, &clock, limit, strict, jitterMs] {
            const qint64 sent = clock.now();
            const qint64 arrival = sent + (jitterMs > 0 ? (calls++ * 7) % (jitterMs + 1) : 0)
                + inner.lateDepartures.value(inner.requests.size() - 1);
            while (!arrivals.empty() && arrivals.front() < sent - 1000 - jitterMs)
                arrivals.pop_front();
            arrivals.push_back(arrival);
            const auto within = std::count_if(arrivals.begin(), arrivals.end(), [&](qint64 a) {
                return a <= arrival && (strict ? a >= arrival - 1000 : a > arrival - 1000);
            });
            if (within > limit) {
                inner.script.prepend(FakeTranslator::serviceError(54003));
                ++refused;
            }
        };
    }
    std::deque<qint64> arrivals; // by the time they went
    int refused = 0;
    int calls = 0;
};

QList<qint64> gaps(const QList<qint64> &times)
{
    QList<qint64> out;
    for (int i = 1; i < times.size(); ++i)
        out << times[i] - times[i - 1];
    return out;
}

} // namespace

Q_DECLARE_METATYPE(service::TranslateError)
Q_DECLARE_METATYPE(QList<service::TranslateError>)

class PacedTest : public QObject
{
    Q_OBJECT

private slots:
    void steadyClock();
    void decide_data();
    void decide();
    void spacing_data();
    void spacing();
    void noSecondWithMoreThanQps();
    void concurrency();
    void retries_data();
    void retries();
    void slowDown();
    void firstRequestLimited();
    void oneSlowDownPerBurst();
    void slowDownEndsAtLastAttempt();
    void firstWindow_data();
    void firstWindow();
    void findsTheLimit_data();
    void findsTheLimit();
    void recoverySteps();
    void limitedOnceAnsweredOnce();
    void cancelAll();
    void cancelWaiting();
    void counters();
};

void PacedTest::steadyClock()
{
    service::SteadyClock clock;
    const qint64 start = clock.now();
    QVERIFY(start >= 0);
    QList<int> calls;
    auto gone = std::make_unique<QObject>();
    QObject alive;
    clock.callAfter(0, &alive, [&] { calls << 1; });
    clock.callAfter(5, gone.get(), [&] { calls << 2; });
    clock.callAfter(20, &alive, [&] { calls << 3; });
    QVERIFY(calls.isEmpty()); // never from within callAfter()
    gone.reset();
    QTRY_COMPARE(calls, (QList<int> { 1, 3 }));
    QVERIFY(clock.now() - start >= 20);
}

void PacedTest::decide_data()
{
    QTest::addColumn<service::TranslateError>("error");
    QTest::addColumn<int>("backoffs");
    QTest::addColumn<int>("limits");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("delay");

    // clang-format off
    QTest::newRow("success")             << error(Kind::None)        << 0 << 0  << int(Action::Deliver)  << 0;
    QTest::newRow("network, first")      << error(Kind::Network)     << 0 << 0  << int(Action::Backoff)  << 1000;
    QTest::newRow("network, fourth")     << error(Kind::Network)     << 3 << 0  << int(Action::Backoff)  << 8000;
    QTest::newRow("network, spent")      << error(Kind::Network)     << 5 << 0  << int(Action::Deliver)  << 0;
    QTest::newRow("bad reply")           << error(Kind::BadReply)    << 1 << 0  << int(Action::Backoff)  << 2000;
    QTest::newRow("52001")               << serviceError(52001)      << 2 << 0  << int(Action::Backoff)  << 4000;
    QTest::newRow("52002, spent")        << serviceError(52002)      << 5 << 0  << int(Action::Deliver)  << 0;
    QTest::newRow("54003")               << serviceError(54003)      << 5 << 0  << int(Action::SlowDown) << 1000;
    QTest::newRow("54003, spent")        << serviceError(54003)      << 0 << 30 << int(Action::Deliver)  << 0;
    QTest::newRow("54005")               << serviceError(54005)      << 0 << 3  << int(Action::Wait)     << 3000;
    QTest::newRow("54005, spent")        << serviceError(54005)      << 0 << 30 << int(Action::Deliver)  << 0;
    QTest::newRow("54004")               << serviceError(54004)      << 0 << 0  << int(Action::Deliver)  << 0;
    QTest::newRow("undocumented code")   << serviceError(99999)      << 0 << 0  << int(Action::Deliver)  << 0;
    QTest::newRow("mismatch")            << error(Kind::Mismatch)    << 0 << 0  << int(Action::Deliver)  << 0;
    QTest::newRow("interrupted")         << error(Kind::Interrupted) << 0 << 0  << int(Action::Deliver)  << 0;
    // clang-format on
}

void PacedTest::decide()
{
    QFETCH(service::TranslateError, error);
    QFETCH(int, backoffs);
    QFETCH(int, limits);
    QFETCH(int, action);
    QFETCH(int, delay);

    const service::RetryDecision d
        = service::decideRetry(error, { backoffs, limits }, service::PaceOptions());
    QCOMPARE(int(d.action), action);
    QCOMPARE(d.delayMs, delay);
}

void PacedTest::spacing_data()
{
    QTest::addColumn<double>("qps");
    QTest::addColumn<QList<qint64>>("expected");

    // clang-format off
    // One a window: each a window and its margin after the one before.
    QTest::newRow("standard")          << 1.0   << QList<qint64>{ 1020, 1020, 1020 };
    QTest::newRow("advanced")          << 10.0  << QList<qint64>{ 100, 100, 100 };
    QTest::newRow("premium")           << 100.0 << QList<qint64>{ 10, 10, 10 };
    // The fourth would be the fourth within a second: it waits for the window's margin.
    QTest::newRow("--qps 3")           << 3.0   << QList<qint64>{ 334, 333, 353 };
    // clang-format on
}

// Requests handed over at once go out one interval apart, at the published rate, without waiting
// for answers, and no more than the rate's a window within a window and its margin.
void PacedTest::spacing()
{
    QFETCH(double, qps);
    QFETCH(QList<qint64>, expected);

    ManualClock clock;
    FakeTranslator inner(clock);
    inner.hold = true;
    service::PaceOptions options;
    options.qps = qps;
    service::PacedTranslator paced(&inner, options, clock);
    Answers answers;
    for (int i = 0; i <= expected.size(); ++i)
        paced.translate(request(QString::number(i)), answers.done());
    QCOMPARE(inner.sent.size(), 1);
    clock.advance(10000);
    QCOMPARE(gaps(inner.sent), expected);
    QCOMPARE(inner.heldCount(), expected.size() + 1);
}

// The fake service's rule: more than qps requests in any one second get 54003.
void PacedTest::noSecondWithMoreThanQps()
{
    ManualClock clock;
    FakeTranslator inner(clock);
    inner.latency = 0;
    service::PaceOptions options;
    options.qps = 10;
    service::PacedTranslator paced(&inner, options, clock);
    Answers answers;
    for (int i = 0; i < 60; ++i)
        paced.translate(request(QString::number(i)), answers.done());
    clock.advance(20000);
    QCOMPARE(answers.calls, 60);
    for (int i = 0; i + 10 < inner.sent.size(); ++i)
        QVERIFY2(inner.sent[i + 10] - inner.sent[i] >= 1000, qPrintable(QString::number(i)));
}

void PacedTest::concurrency()
{
    ManualClock clock;
    FakeTranslator inner(clock);
    inner.hold = true;
    service::PaceOptions options;
    options.qps = 100;
    options.maxInFlight = 2;
    service::PacedTranslator paced(&inner, options, clock);
    Answers answers;
    for (int i = 0; i < 5; ++i)
        paced.translate(request(QString::number(i)), answers.done());
    clock.advance(1000);
    QCOMPARE(inner.sent.size(), 2);
    inner.answerHeld();
    QCOMPARE(answers.calls, 1);
    clock.advance(1000);
    QCOMPARE(inner.sent.size(), 3);
    while (inner.heldCount() > 0) {
        inner.answerHeld();
        clock.advance(1000);
    }
    QCOMPARE(answers.calls, 5);
    QStringList texts;
    for (const auto &r : answers.results)
        texts << r.texts;
    QCOMPARE(texts,
        (QStringList { QStringLiteral("t:0"), QStringLiteral("t:1"), QStringLiteral("t:2"),
            QStringLiteral("t:3"), QStringLiteral("t:4") }));
}

void PacedTest::retries_data()
{
    QTest::addColumn<QList<service::TranslateError>>("script");
    QTest::addColumn<QList<qint64>>("gaps"); // between the sends of the one request
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");

    using E = QList<service::TranslateError>;
    const service::TranslateError net = error(Kind::Network);
    const service::TranslateError bad = error(Kind::BadReply);
    const int latency = 10;
    // clang-format off
    QTest::newRow("52001, then ok")  << E{ serviceError(52001) } << QList<qint64>{ latency + 1000 } << int(Kind::None) << 0;
    QTest::newRow("52002 twice")     << E{ serviceError(52002), serviceError(52002) }
                                     << QList<qint64>{ latency + 1000, latency + 2000 } << int(Kind::None) << 0;
    QTest::newRow("bad reply")       << E{ bad } << QList<qint64>{ latency + 1000 } << int(Kind::None) << 0;
    QTest::newRow("network, spent")  << E{ net, net, net, net, net, net }
                                     << QList<qint64>{ latency + 1000, latency + 2000, latency + 4000, latency + 8000,
                                                       latency + 16000 } << int(Kind::Network) << 0;
    QTest::newRow("54005 waits 3 s") << E{ serviceError(54005) } << QList<qint64>{ latency + 3000 } << int(Kind::None) << 0;
    QTest::newRow("mismatch")        << E{ error(Kind::Mismatch) } << QList<qint64>() << int(Kind::Mismatch) << 0;
    // clang-format on
    // Codes picked by hand that no attempt can mend: answered at once.
    for (const int code : { 52003, 54000, 54001, 54004, 58000, 58001, 58002, 58003, 90107, 20003 })
        QTest::addRow("%d at once", code)
            << E { serviceError(code) } << QList<qint64>() << int(Kind::Service) << code;
}

void PacedTest::retries()
{
    QFETCH(QList<service::TranslateError>, script);
    QFETCH(QList<qint64>, gaps);
    QFETCH(int, kind);
    QFETCH(int, code);

    ManualClock clock;
    FakeTranslator inner(clock);
    inner.answerWith(script);
    service::PaceOptions options;
    options.qps = 10;
    service::PacedTranslator paced(&inner, options, clock);
    Answers answers;
    paced.translate(request(QStringLiteral("a")), answers.done());
    QCOMPARE(answers.calls, 0); // never from within translate()
    clock.advance(100000);

    QCOMPARE(answers.calls, 1);
    QCOMPARE(int(answers.results.first().error.kind), kind);
    QCOMPARE(answers.results.first().error.serviceCode, code);
    QCOMPARE(::gaps(inner.sent), gaps);
    QCOMPARE(paced.counters().requests, qint64(gaps.size() + 1));
    QCOMPARE(paced.currentQps(), 10.0);
}

void PacedTest::slowDown()
{
    ManualClock clock;
    FakeTranslator inner(clock);
    inner.latency = 200;
    inner.answerWith({ serviceError(54003) });
    service::PaceOptions options;
    options.qps = 8;
    service::PacedTranslator paced(&inner, options, clock);
    Answers answers;
    for (int i = 0; i < 4; ++i)
        paced.translate(request(QString::number(i)), answers.done());
    const qint64 start = clock.now();
    clock.advance(20000);

    QCOMPARE(answers.calls, 4);
    for (const auto &r : answers.results)
        QVERIFY(r.ok());
    QCOMPARE(paced.currentQps(), 6.4);
    QCOMPARE(paced.counters().rateLimited, qint64(1));
    QCOMPARE(paced.counters().requests, qint64(5));
    // 0 and 1 went at full rate; the 54003 to 0 came at 200 ms and held everything for a second;
    // then 0 again, and the rest at 0.8 of the rate (nothing went before 0 to tell the limit).
    QList<qint64> sent;
    for (const qint64 t : inner.sent)
        sent << t - start;
    QCOMPARE(sent, (QList<qint64> { 0, 125, 1200, 1357, 1513 }));
    QCOMPARE(inner.requests.at(2).texts, QStringList { QStringLiteral("0") });
}

// A 54003 to the first request of all (another run's requests filled the account's second) holds
// for the service's second, and the run keeps its rate.
void PacedTest::firstRequestLimited()
{
    ManualClock clock;
    FakeTranslator inner(clock);
    inner.latency = 100;
    inner.answerWith({ serviceError(54003) });
    service::PaceOptions options;
    options.qps = 4;
    service::PacedTranslator paced(&inner, options, clock);
    Answers answers;
    paced.translate(request(QStringLiteral("check")), answers.done());
    const qint64 start = clock.now();
    clock.advance(5000);
    QCOMPARE(answers.calls, 1);
    QVERIFY(answers.results.first().ok());
    for (int i = 0; i < 3; ++i)
        paced.translate(request(QString::number(i)), answers.done());
    const qint64 rest = clock.now();
    clock.advance(5000);

    QCOMPARE(answers.calls, 4);
    QCOMPARE(paced.currentQps(), 4.0);
    QList<qint64> sent;
    for (int i = 0; i < inner.sent.size(); ++i)
        sent << inner.sent.at(i) - (i < 2 ? start : rest);
    // The check at 0, its 54003 at 100 and a second's hold; then the rest at the full rate.
    QCOMPARE(sent, (QList<qint64> { 0, 1100, 0, 250, 500 }));
}

// Requests already on their way when the pace backed off tell nothing about the new pace.
void PacedTest::oneSlowDownPerBurst()
{
    ManualClock clock;
    FakeTranslator inner(clock);
    inner.latency = 500;
    inner.answerWith({ serviceError(54003), serviceError(54003), serviceError(54003) });
    service::PaceOptions options;
    options.qps = 16;
    service::PacedTranslator paced(&inner, options, clock);
    Answers answers;
    for (int i = 0; i < 3; ++i)
        paced.translate(request(QString::number(i)), answers.done());
    clock.advance(60000);
    QCOMPARE(answers.calls, 3);
    QCOMPARE(paced.counters().rateLimited, qint64(3));
    QCOMPARE(paced.currentQps(), 16 * 0.8);
}

void PacedTest::slowDownEndsAtLastAttempt()
{
    ManualClock clock;
    FakeTranslator inner(clock);
    service::PaceOptions options;
    // The first 54003 of all only holds; then 0.8 of the pace each time, down to the floor of 0.25
    // (0.8^7 would be below it), and no further.
    options.qps = 1;
    options.maxLimitRetries = 8;
    inner.answerWith(QVector<service::TranslateError>(9, serviceError(54003)).toList());
    service::PacedTranslator paced(&inner, options, clock);
    Answers answers;
    paced.translate(request(QStringLiteral("a")), answers.done());
    clock.advance(600000);
    QCOMPARE(answers.calls, 1);
    QCOMPARE(answers.results.first().error.serviceCode, 54003);
    QCOMPARE(inner.sent.size(), 9);
    QCOMPARE(paced.currentQps(), options.minQps);
}

void PacedTest::firstWindow_data()
{
    QTest::addColumn<double>("qps");
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("check");

    // clang-format off
    QTest::newRow("premium")              << 100.0 << 400 << false;
    QTest::newRow("premium, after check") << 100.0 << 400 << true;
    QTest::newRow("advanced")             << 10.0  << 60  << false;
    QTest::newRow("advanced, after check")<< 10.0  << 60  << true;
    QTest::newRow("standard, after check")<< 1.0   << 8   << true;
    // clang-format on
}

// From the first request on, at the tier's own limit in a strict window, with the network bringing
// requests up to 15 ms later than they went and 15 of them on their way at the premium tier: no
// 54003 at all, the first window's included, and the run at 0.98 of the rate (the window's margin).
void PacedTest::firstWindow()
{
    QFETCH(double, qps);
    QFETCH(int, requests);
    QFETCH(bool, check);

    ManualClock clock;
    FakeTranslator inner(clock);
    inner.latency = 150;
    WindowedService service(inner, clock, static_cast<int>(qps), true, 15);
    service::PaceOptions options;
    options.qps = qps;
    service::PacedTranslator paced(&inner, options, clock);
    Answers answers;
    if (check) {
        paced.translate(request(QStringLiteral("check")), answers.done());
        while (answers.calls < 1 && clock.advanceToNext()) { }
    }
    for (int i = 0; i < requests; ++i)
        paced.translate(request(QString::number(i)), answers.done());
    while (answers.calls < requests + (check ? 1 : 0) && clock.advanceToNext()) { }

    QCOMPARE(service.refused, 0);
    QCOMPARE(paced.counters().rateLimited, qint64(0));
    QCOMPARE(paced.currentQps(), qps);
    const qint64 first = inner.sent.at(check ? 1 : 0);
    const double rate = (requests - 1) * 1000.0 / (inner.sent.last() - first);
    QVERIFY2(rate >= 0.98 * qps - 1e-9 && rate <= qps, qPrintable(QString::number(rate)));
}

void PacedTest::findsTheLimit_data()
{
    QTest::addColumn<double>("qps"); // published
    QTest::addColumn<int>("limit"); // the account's real one
    QTest::addColumn<bool>("strict");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("maxRefused");
    QTest::addColumn<double>("found"); // the limit found at the end
    QTest::addColumn<int>("late"); // a request that leaves the machine lateMs after the pace sent it
    QTest::addColumn<int>("lateMs");

    // clang-format off
    QTest::newRow("advanced, as published")   << 10.0  << 10  << false << 1200 << 0 << 10.0 << -1 << 0;
    // A window's worth never goes within a window: no 54003 at all.
    QTest::newRow("advanced, strict window")  << 10.0  << 10  << true  << 300  << 0 << 10.0 << -1 << 0;
    QTest::newRow("standard, strict window")  << 1.0   << 1   << true  << 100  << 0 << 1.0 << -1 << 0;
    QTest::newRow("advanced, lowered to 7")   << 10.0  << 7   << false << 300  << 1 << 7 * 0.98 << -1 << 0;
    // 500 answers without a 54003 raise the limit found by 1 % of the published rate; 59.8 still holds.
    QTest::newRow("premium, lowered to 60")   << 100.0 << 60  << false << 1000 << 2 << 60 * 0.98 + 1 << -1 << 0;
    // Found at half the pace first (one answer never cuts deeper), then at the real limit.
    QTest::newRow("advanced, lowered to 3")   << 10.0  << 3   << false << 200  << 2 << 3 * 0.98 << -1 << 0;
    // A request that leaves late (the machine's network thread, a connection slow to open) reaches
    // the service late: the window's worth after it waits for a window from its departure.
    QTest::newRow("advanced, one leaves late")  << 10.0  << 10  << true  << 60   << 0 << 10.0  << 3   << 90;
    QTest::newRow("premium, one leaves late")   << 100.0 << 100 << true  << 400  << 0 << 100.0 << 150 << 40;
    QTest::newRow("standard, one leaves late")  << 1.0   << 1   << true  << 6    << 0 << 1.0   << 2   << 300;
    // clang-format on
}

// The pace starts at the published rate, backs off at the first 54003 and settles just under the
// account's real limit: the 54003s stop after the first, and it never goes above the published rate.
void PacedTest::findsTheLimit()
{
    QFETCH(double, qps);
    QFETCH(int, limit);
    QFETCH(bool, strict);
    QFETCH(int, requests);
    QFETCH(int, maxRefused);
    QFETCH(double, found);
    QFETCH(int, late);
    QFETCH(int, lateMs);

    ManualClock clock;
    FakeTranslator inner(clock);
    if (late >= 0)
        inner.lateDepartures.insert(late, lateMs);
    WindowedService service(inner, clock, limit, strict);
    service::PaceOptions options;
    options.qps = qps;
    service::PacedTranslator paced(&inner, options, clock);
    Answers answers;
    for (int i = 0; i < requests; ++i)
        paced.translate(request(QString::number(i)), answers.done());
    while (answers.calls < requests && clock.advanceToNext()) { }

    QCOMPARE(answers.calls, requests);
    for (const auto &r : answers.results)
        QVERIFY(r.ok());
    QVERIFY2(service.refused >= (limit < qps ? 1 : 0), qPrintable(QString::number(service.refused)));
    QVERIFY2(service.refused <= maxRefused, qPrintable(QString::number(service.refused)));
    QCOMPARE(paced.counters().rateLimited, qint64(service.refused));
    QCOMPARE(paced.counters().requests, qint64(requests + service.refused));
    QVERIFY2(qFuzzyCompare(paced.limitFound(), found), qPrintable(QString::number(paced.limitFound())));
    QVERIFY2(qFuzzyCompare(paced.currentQps(), found), qPrintable(QString::number(paced.currentQps())));
    const qint64 published = static_cast<qint64>(1000 / qps);
    for (const qint64 gap : gaps(inner.sent))
        QVERIFY2(gap >= published, qPrintable(QString::number(gap)));
    if (late < 0)
        return;
    // However late the one, no window's worth and one more reach the service within a window and
    // its margin.
    QList<qint64> arrivals = inner.sent;
    arrivals[late] += lateMs;
    std::sort(arrivals.begin(), arrivals.end());
    const int perWindow = service::requestsPerWindow(options);
    for (int i = perWindow; i < arrivals.size(); ++i) {
        QVERIFY2(arrivals.at(i) - arrivals.at(i - perWindow) >= options.windowMs + options.windowMarginMs,
            qPrintable(
                QStringLiteral("%1 ms at %2").arg(arrivals.at(i) - arrivals.at(i - perWindow)).arg(i)));
    }
}

// After a 54003 the pace drops to 0.8 of itself, then rises by a tenth of the published rate every
// second without one, up to the limit found. A first 54003 after a window that held no more than the
// limit found (the network's timing, or another program) leaves that limit; a second one soon after
// lowers it.
void PacedTest::recoverySteps()
{
    ManualClock clock;
    FakeTranslator inner(clock);
    QList<service::TranslateError> script;
    for (int i = 0; i < 19; ++i)
        script << error(Kind::None);
    script << serviceError(54003);
    for (int i = 0; i < 30; ++i)
        script << error(Kind::None);
    script << serviceError(54003);
    inner.answerWith(script);
    service::PaceOptions options;
    options.qps = 10;
    service::PacedTranslator paced(&inner, options, clock);
    QList<double> paces;
    int calls = 0;
    for (int i = 0; i < 80; ++i) {
        paced.translate(request(QString::number(i)), [&](const service::TranslateResult &) {
            ++calls;
            if (paces.isEmpty() || !qFuzzyCompare(paces.last(), paced.currentQps()))
                paces << paced.currentQps();
        });
    }
    clock.advance(60000);
    QCOMPARE(calls, 80);
    // Each 54003 came with ten requests let through in the second before it: the first drops the
    // pace to 8 and it recovers to the published 10; the second, 30 answers later, finds the limit at
    // 10 × 0.98 and the pace recovers up to that.
    const QList<double> expected { 10, 8, 9, 10, 8, 9, 10 * 0.98 };
    QCOMPARE(paces.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(qFuzzyCompare(paces.at(i), expected.at(i)), qPrintable(QString::number(paces.at(i))));
    QVERIFY(qFuzzyCompare(paced.limitFound(), 10 * 0.98));
}

// A text refused with 54003 is sent again and answered once: the caller sees one translation, and
// the service's log two requests.
void PacedTest::limitedOnceAnsweredOnce()
{
    ManualClock clock;
    FakeTranslator inner(clock);
    inner.answerWith({ error(Kind::None), serviceError(54003) });
    service::PaceOptions options;
    options.qps = 10;
    service::PacedTranslator paced(&inner, options, clock);
    Answers answers;
    paced.translate(request(QStringLiteral("a")), answers.done());
    paced.translate(request(QStringLiteral("b")), answers.done());
    clock.advance(10000);

    QCOMPARE(answers.calls, 2);
    QCOMPARE(answers.results.at(1).texts, QStringList { QStringLiteral("t:b") });
    QCOMPARE(inner.requests.size(), 3);
    QCOMPARE(inner.requests.at(2).texts, QStringList { QStringLiteral("b") });
    QCOMPARE(paced.counters().requests, qint64(3));
    QCOMPARE(paced.counters().retries, qint64(1));
    QCOMPARE(paced.counters().rateLimited, qint64(1));
    // One 54003 backs off once: "a" went in b's second, so the limit found is half the pace at most.
    QVERIFY(qFuzzyCompare(paced.limitFound(), 5));
    QVERIFY(qFuzzyCompare(paced.currentQps(), 5));
}

void PacedTest::cancelAll()
{
    ManualClock clock;
    FakeTranslator inner(clock);
    inner.hold = true;
    service::PaceOptions options;
    options.qps = 1;
    service::PacedTranslator paced(&inner, options, clock);
    Answers answers;
    for (int i = 0; i < 3; ++i)
        paced.translate(request(QString::number(i)), answers.done());
    QCOMPARE(inner.sent.size(), 1);

    paced.cancelAll();
    QCOMPARE(inner.cancelCalls, 1);
    QCOMPARE(answers.calls, 3);
    for (const auto &r : answers.results)
        QCOMPARE(int(r.error.kind), int(Kind::Interrupted));
    clock.advance(10000);
    QCOMPARE(inner.sent.size(), 1); // the queue is gone
    QCOMPARE(answers.calls, 3); // and no answer comes twice

    // It takes new work afterwards.
    inner.hold = false;
    paced.translate(request(QStringLiteral("x")), answers.done());
    clock.advance(10000);
    QCOMPARE(answers.calls, 4);
    QCOMPARE(answers.results.last().texts, QStringList { QStringLiteral("t:x") });
}

// A stopping caller keeps what it has paid for: sent requests are answered as they come, and one
// that fails is not tried again; only the ones still waiting are dropped.
void PacedTest::cancelWaiting()
{
    ManualClock clock;
    FakeTranslator inner(clock);
    inner.hold = true;
    inner.answerWith({ error(Kind::None), error(Kind::Network) });
    service::PaceOptions options;
    options.qps = 100;
    options.maxInFlight = 2;
    service::PacedTranslator paced(&inner, options, clock);
    Answers answers;
    for (int i = 0; i < 4; ++i)
        paced.translate(request(QString::number(i)), answers.done());
    clock.advance(100);
    QCOMPARE(inner.sent.size(), 2);

    paced.cancelWaiting();
    QCOMPARE(inner.cancelCalls, 0);
    QCOMPARE(answers.calls, 2);
    for (const auto &r : answers.results)
        QCOMPARE(int(r.error.kind), int(Kind::Interrupted));
    inner.answerHeld();
    inner.answerHeld();
    clock.advance(100000);
    QCOMPARE(answers.calls, 4);
    QCOMPARE(answers.results.at(2).texts, QStringList { QStringLiteral("t:0") });
    QCOMPARE(int(answers.results.at(3).error.kind), int(Kind::Network));
    QCOMPARE(inner.sent.size(), 2); // neither a retry nor a waiting request went out
}

void PacedTest::counters()
{
    ManualClock clock;
    FakeTranslator inner(clock);
    inner.answerWith({ error(Kind::Network) });
    service::PaceOptions options;
    options.qps = 10;
    service::PacedTranslator paced(&inner, options, clock);
    Answers answers;
    service::TranslateRequest r;
    r.texts = QStringList { QStringLiteral("ab"), QStringLiteral("c\U0001F600") }; // "ab\nc😀": 5 code points
    paced.translate(r, answers.done());
    clock.advance(10000);
    QCOMPARE(answers.calls, 1);
    QCOMPARE(paced.counters().requests, qint64(2));
    QCOMPARE(paced.counters().characters, qint64(10));
    QCOMPARE(paced.counters().retries, qint64(1));
    QCOMPARE(paced.counters().rateLimited, qint64(0));
}

QTEST_GUILESS_MAIN(PacedTest)
#include "tst_paced.moc"
