#include "engine/report/report.h"
#include "engine/run/fastrun.h"
#include "engine/run/job.h"
#include "engine/run/jobprogress.h"
#include "engine/run/plan.h"
#include "service/memory.h"
#include "service/pacedtranslator.h"
#include "support/faketranslator.h"
#include "support/fixture.h"
#include "support/manualclock.h"

#include <QSet>
#include <QtTest>

namespace {

service::TranslateRequest request(const QString &text)
{
    service::TranslateRequest r;
    r.texts = QStringList { text };
    r.to = QStringLiteral("t");
    return r;
}

// Paragraphs of about `characters` characters each, distinct across documents.
QStringList paragraphs(int document, int count, int characters)
{
    QStringList out;
    for (int i = 0; i < count; ++i) {
        QString text = QStringLiteral("Document %1, paragraph %2:").arg(document).arg(i);
        while (text.size() < characters)
            text += QStringLiteral(" words");
        out.append(text);
    }
    return out;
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
    void matchesTheRun_data();
    void matchesTheRun();
    void countsReadingAndSaving_data();
    void countsReadingAndSaving();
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
    // Long runs, where the schedule is worked out from its cycle rather than played request by
    // request: the window's, the requests on their way, and a pace slower than the window whose
    // spacing is a fraction of a millisecond.
    QTest::newRow("advanced, many requests")    << 10.0  << 5000  << 150;
    QTest::newRow("premium, many requests")     << 100.0 << 20000 << 1000;
    QTest::newRow("--qps 2.5, many requests")   << 2.5   << 2001  << 200;
    QTest::newRow("--qps 0.3, many requests")   << 0.3   << 1001  << 1000;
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

void EstimateTest::matchesTheRun_data()
{
    QTest::addColumn<QString>("tier");
    QTest::addColumn<int>("documents");
    QTest::addColumn<int>("paragraphs"); // per document
    QTest::addColumn<int>("characters"); // per paragraph
    QTest::addColumn<bool>("cachedHalf"); // the first half of the documents already in the memory

    // clang-format off
    QTest::newRow("one document, standard")           << "standard" << 1  << 40 << 230 << false;
    QTest::newRow("a folder, standard")               << "standard" << 12 << 6  << 150 << false;
    QTest::newRow("a folder, half cached, standard")  << "standard" << 12 << 6  << 150 << true;
    QTest::newRow("one document, advanced")           << "advanced" << 1  << 400 << 300 << false;
    QTest::newRow("a folder, advanced")               << "advanced" << 30 << 40 << 150 << false;
    QTest::newRow("a folder, half cached, advanced")  << "advanced" << 30 << 40 << 150 << true;
    // clang-format on
}

// The dry run's estimate against the time of the same run, its credential check included, through
// the pacer on the manual clock with answers a round trip after each request: reading and saving
// take no time there, so the two differ only where the estimate does not follow the run's requests
// and pace. Within 5 %, and the requests the very ones planned.
void EstimateTest::matchesTheRun()
{
    QFETCH(QString, tier);
    QFETCH(int, documents);
    QFETCH(int, paragraphs);
    QFETCH(int, characters);
    QFETCH(bool, cachedHalf);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    engine::JobOptions options;
    QVERIFY(engine::applyTier(tier, &options));
    options.outputDir = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(options.outputDir));
    QStringList paths;
    for (int d = 0; d < documents; ++d) {
        const QString path = dir.filePath(QStringLiteral("doc%1.docx").arg(d));
        QVERIFY(fixture::writeBody(path, fixture::paragraphs(::paragraphs(d, paragraphs, characters))));
        paths.append(path);
    }
    service::TranslationMemory::Error error = service::TranslationMemory::Error::None;
    QString message;
    auto memory
        = service::TranslationMemory::open(dir.filePath(QStringLiteral("memory.sqlite")), &error, &message);
    QVERIFY2(memory, qPrintable(message));

    const auto runToEnd = [](engine::Job &job, const QStringList &documents) {
        QSignalSpy finished(&job, &engine::Job::finished);
        job.start(documents);
        return finished.wait(60000);
    };
    if (cachedHalf) {
        FakeTranslator instant;
        engine::Job first(options, &instant, memory.get());
        QVERIFY(runToEnd(first, paths.mid(0, documents / 2)));
    }
    engine::JobOptions dryOptions = options;
    dryOptions.dryRun = true;
    engine::Job dry(dryOptions, nullptr, memory.get());
    QVERIFY(runToEnd(dry, paths));
    const int planned = engine::totals(dry.reports()).requestsPlanned;
    QVERIFY(planned > 3);

    ManualClock clock;
    FakeTranslator inner(clock);
    inner.latency = int(engine::kRoundTripSeconds * 1000);
    service::PaceOptions pace;
    pace.qps = options.qps;
    service::PacedTranslator paced(&inner, pace, clock);
    engine::Job job(options, &paced, memory.get());
    QSet<int> read; // documents past their reading
    connect(&job, &engine::Job::documentProgress, this, [&](const engine::DocumentProgress &progress) {
        if (progress.state != engine::DocumentState::Waiting
            && progress.state != engine::DocumentState::Reading)
            read.insert(progress.index);
    });
    QSignalSpy finished(&job, &engine::Job::finished);
    const qint64 start = clock.now();
    service::TranslateRequest check;
    check.texts = QStringList { QStringLiteral("apple") };
    check.to = QStringLiteral("zh");
    paced.translate(check, [&](const service::TranslateResult &result) {
        QVERIFY(result.ok());
        job.start(paths);
    });
    clock.advanceToNext();
    // Reading takes no time on this clock: every document is read before it moves on.
    QVERIFY(QTest::qWaitFor([&] { return read.size() == documents; }, 60000));
    QCoreApplication::processEvents();
    while (finished.isEmpty()) {
        if (!clock.advanceToNext())
            QVERIFY(finished.wait(60000));
        QCoreApplication::processEvents();
    }
    const qint64 lastAnswer = inner.sent.last() + inner.latency;

    QCOMPARE(inner.sent.size(), planned + 1);
    const double estimate = engine::estimateSeconds(planned, options.qps) * 1000;
    const double measured = double(lastAnswer - start);
    QVERIFY2(qAbs(measured / estimate - 1) <= 0.05,
        qPrintable(QStringLiteral("%1 ms measured against %2 ms estimated").arg(measured).arg(estimate)));
    QCOMPARE(engine::totals(job.reports()).saved, documents);
}

void EstimateTest::countsReadingAndSaving_data()
{
    QTest::addColumn<QList<double>>("reads"); // each document's, as the dry run timed it
    QTest::addColumn<QList<qint64>>("characters"); // planned
    QTest::addColumn<QList<double>>("requests"); // planned
    QTest::addColumn<int>("layouts");
    QTest::addColumn<double>("seconds"); // expected, besides perThread
    QTest::addColumn<double>("perThread"); // expected, over the worker threads

    // At the advanced tier: 60 requests take 8.12 s at the pace (the check's second, six windows of
    // 1.02 s, the last answer); a document read in 0.5 s is saved in 0.02 + 3.5 × 0.5 = 1.77 s.
    const double save = engine::kSaveSeconds + engine::kSaveToRead * 0.5;
    // clang-format off
    // The first request waits for the reading (0.4 s more than the pace after the check), the end
    // for the saving.
    QTest::newRow("one large document")      << QList<double>{ 0.5 }  << QList<qint64>{ 360000 } << QList<double>{ 60 } << 1
                                             << 8.12 + 0.4 + save << 0.0;
    QTest::newRow("two layouts")             << QList<double>{ 0.5 }  << QList<qint64>{ 360000 } << QList<double>{ 60 } << 2
                                             << 8.12 + 0.4 + 2 * save << 0.0;
    // Read within the pace after the check: only the saving adds.
    QTest::newRow("read within a pace")      << QList<double>{ 0.05 } << QList<qint64>{ 360000 } << QList<double>{ 60 } << 1
                                             << 8.12 + engine::kSaveSeconds + engine::kSaveToRead * 0.05 << 0.0;
    // A document with nothing to send is saved before the first request can go: 0.5 s read and
    // 1.77 s saved, then two requests (2.2 s at the pace: 1 + 0.1 + 0.1 + 1) and the last saving.
    QTest::newRow("a cached document first") << QList<double>{ 0.5, 0.5 } << QList<qint64>{ 0, 12000 } << QList<double>{ 0, 2 } << 1
                                             << 1 + (0.5 + save) + 0.1 + 1 + save << 0.0;
    // Everything in the memory: the reading and saving, on the workers.
    QTest::newRow("nothing to send")         << QList<double>{ 0.5, 0.5 } << QList<qint64>{ 0, 0 } << QList<double>{ 0, 0 } << 1
                                             << 0.0 << 2 * (0.5 + save);
    // 40 documents read in 1 s each: the workers, not the pace, hold the run; the first request
    // waits for the first document, the end for the last one's saving.
    QTest::newRow("slower than the pace")    << QVector<double>(40, 1.0).toList() << QVector<qint64>(40, 6000).toList() << QVector<double>(40, 1.0).toList() << 1
                                             << 2.0 << 40 * (1 + engine::kSaveSeconds + engine::kSaveToRead);
    // clang-format on
}

// The estimate from a dry run's reports: the requests at the pace's schedule, the reading the first
// request waits for, the reading and saving on the workers when they are the slower, and the last
// saving.
void EstimateTest::countsReadingAndSaving()
{
    QFETCH(QList<double>, reads);
    QFETCH(QList<qint64>, characters);
    QFETCH(QList<double>, requests);
    QFETCH(int, layouts);
    QFETCH(double, seconds);
    QFETCH(double, perThread);

    QList<engine::DocumentReport> reports;
    for (int i = 0; i < reads.size(); ++i) {
        engine::DocumentReport report;
        report.result = engine::DocumentReport::Result::Planned;
        report.readSeconds = reads.at(i);
        report.charactersPlanned = characters.at(i);
        report.requestsPlanned = requests.at(i);
        reports.append(report);
    }
    const double estimate = engine::estimateSeconds(reports, 10, 6000, layouts);
    const double expected = seconds + perThread / engine::workerThreads();
    QVERIFY2(qAbs(estimate - expected) < 1e-9,
        qPrintable(QStringLiteral("%1 against %2").arg(estimate).arg(expected)));
}

QTEST_GUILESS_MAIN(EstimateTest)
#include "tst_estimate.moc"
