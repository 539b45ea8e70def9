/*
 * Tests the HTTP translator from reply parsing and form encoding up to whole exchanges with a fake
 * service, and then the paced translator on top of it. init() starts a new fake for each run; a
 * test first queues behaviours, limits or latency on it where needed, then sends requests, then
 * compares the answers and often what the fake recorded. run() turns the asynchronous translate()
 * into a blocking call by running the event loop. Tests that need several requests in flight call
 * translate() themselves and wait with the QTRY macros.
 */
#include "service/client.h"
#include "service/clock.h"
#include "service/httptranslator.h"
#include "service/pacedtranslator.h"
#include "service/reply.h"
#include "service/signing.h"
#include "support/fakeservice.h"

#include <QCryptographicHash>
#include <QUrlQuery>
#include <QtTest>
#include <memory>

using Behaviour = FakeService::Behaviour;
using Kind = service::TranslateError::Kind;

namespace {

// The fake is built with this pair and the translators sign with it. wrongCredentials() replaces
// one of the two at a time to be refused.
const QString kAppid = QStringLiteral("20240101000123456");
const QString kSecret = QStringLiteral("s3cr3tKey_XYZ");

service::TranslateRequest request(const QStringList &texts, const QString &to = QStringLiteral("en"))
{
    service::TranslateRequest r;
    r.texts = texts;
    r.to = to;
    return r;
}

// Runs one request to its answer.
service::TranslateResult run(service::Translator &translator, const service::TranslateRequest &r)
{
    // Both locals are filled in by the callback while this function waits. The two failures below
    // come back as an Interrupted error with the reason in its detail, so the caller's own check
    // on the result fails.
    service::TranslateResult result;
    bool answered = false;
    translator.translate(r, [&](const service::TranslateResult &got) {
        result = got;
        answered = true;
    });
    // Never from within translate().
    if (answered)
        return service::TranslateResult { {}, { Kind::Interrupted, 0, QStringLiteral("answered too early") },
            QString() };
    // qWaitFor() runs the event loop, without which no reply would be delivered. Its 30 s exceed
    // the 20 s limit that answers() gives the translator, so the translator's own timeout is
    // reported first.
    if (!QTest::qWaitFor([&] { return answered; }, 30000))
        return service::TranslateResult { {}, { Kind::Interrupted, 0, QStringLiteral("no answer") },
            QString() };
    return result;
}

// One thing the fake does with the request: a queued behaviour or an error code.
struct Setup
{
    // Read as a choice, not a pair: answers() queues the behaviour just when code is 0, so a
    // non-zero code wins.
    Behaviour behaviour = Behaviour::Translate;
    int code = 0;
};

} // namespace

// Test data columns carry their values by meta-type, which this declares for a custom type. The
// macro has to stand outside the anonymous namespace, because it specializes a template of the
// global one.
Q_DECLARE_METATYPE(Setup)

class HttpTranslatorTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readTranslateReply_data();
    void readTranslateReply();
    void detectedLanguage_data();
    void detectedLanguage();
    void formBody_data();
    void formBody();
    void answers_data();
    void answers();
    void wrongCredentials_data();
    void wrongCredentials();
    void postShape_data();
    void postShape();
    void fakeServiceLimits_data();
    void fakeServiceLimits();
    void manyInFlight();
    void cancelAll();
    void emptyRequest();
    void pacedAgainstTheTier_data();
    void pacedAgainstTheTier();
    void stopsAtOnceWhenTheAccountCannotGoOn();

private:
    std::unique_ptr<FakeService> m_fake;
};

// Runs before each test function and each of its data rows, so no queue, limit or request count
// carries over. If the fake does not start, Qt Test does not run the function itself, and the
// failure is not mistaken for a translator error.
void HttpTranslatorTest::init()
{
    m_fake = std::make_unique<FakeService>(kAppid, kSecret);
    QVERIFY(m_fake->start());
}

void HttpTranslatorTest::cleanup()
{
    m_fake.reset();
}

void HttpTranslatorTest::readTranslateReply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("texts");

    const QStringList ab = { QStringLiteral("A"), QStringLiteral("B") };
    const QStringList a = { QStringLiteral("a") };
    const QStringList sentAb = { QStringLiteral("a"), QStringLiteral("b") };
    const QByteArray two = R"({"trans_result":[{"src":"a","dst":"A"},{"src":"b","dst":"B"}]})";
    // clang-format off
    QTest::newRow("translated")     << two << sentAb << int(Kind::None) << 0 << ab;
    // 52000 is the code of success, so its presence is not an error and the results are read. The
    // entries also lack src, which shows that src is compared when given but not required.
    QTest::newRow("52000 number")   << QByteArray(R"({"error_code":52000,"trans_result":[{"dst":"A"},{"dst":"B"}]})")
                                    << sentAb << int(Kind::None) << 0 << ab;
    QTest::newRow("one short")      << two << QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") } << int(Kind::Mismatch) << 0 << QStringList();
    QTest::newRow("one extra")      << two << a << int(Kind::Mismatch) << 0 << QStringList();
    QTest::newRow("no result")      << QByteArray("{}") << a << int(Kind::Mismatch) << 0 << QStringList();
    // Zero results fit zero texts, so the body that fails in the row above is accepted here.
    QTest::newRow("nothing asked")  << QByteArray("{}") << QStringList() << int(Kind::None) << 0 << QStringList();
    // The count is right here and in the next row; src alone gives the error away. Matching by
    // position would put "B" on the text "a".
    QTest::newRow("other order")    << QByteArray(R"({"trans_result":[{"src":"b","dst":"B"},{"src":"a","dst":"A"}]})")
                                    << sentAb << int(Kind::Mismatch) << 0 << QStringList();
    QTest::newRow("lines merged")   << QByteArray(R"({"trans_result":[{"src":"a b","dst":"A B"},{"src":"","dst":""}]})")
                                    << sentAb << int(Kind::Mismatch) << 0 << QStringList();
    // An empty dst is refused for a text with letters, as it would lose the text, but accepted for
    // "1." further down, where there is nothing to translate.
    QTest::newRow("empty dst")      << QByteArray(R"({"trans_result":[{"src":"a","dst":""},{"src":"b","dst":"B"}]})")
                                    << sentAb << int(Kind::Mismatch) << 0 << QStringList();
    // Blanks around the sent text are ignored in the comparison: " a " was sent and "a" comes
    // back.
    QTest::newRow("src trimmed")    << QByteArray(R"({"trans_result":[{"src":"a","dst":"A"}]})")
                                    << QStringList { QStringLiteral(" a ") } << int(Kind::None) << 0 << QStringList { QStringLiteral("A") };
    QTest::newRow("no letters")     << QByteArray(R"({"trans_result":[{"src":"1.","dst":""}]})")
                                    << QStringList { QStringLiteral("1.") } << int(Kind::None) << 0 << QStringList { QString() };
    QTest::newRow("code string")    << QByteArray(R"({"error_code":"54004","error_msg":"x"})") << a
                                    << int(Kind::Service) << 54004 << QStringList();
    QTest::newRow("code number")    << QByteArray(R"({"error_code":54003})") << a << int(Kind::Service) << 54003 << QStringList();
    // The leading zero makes the code unreadable, which gives 0; the reply still counts as a
    // Service error, not as a success.
    QTest::newRow("odd code")       << QByteArray(R"({"error_code":"054003"})") << a << int(Kind::Service) << 0 << QStringList();
    QTest::newRow("not json")       << QByteArray("<html>") << a << int(Kind::BadReply) << 0 << QStringList();
    QTest::newRow("empty")          << QByteArray() << a << int(Kind::BadReply) << 0 << QStringList();
    // A dst of the wrong type is a BadReply, whereas a missing trans_result, as in "no result", is
    // a Mismatch.
    QTest::newRow("dst a number")   << QByteArray(R"({"trans_result":[{"dst":5}]})") << a << int(Kind::BadReply) << 0 << QStringList();
    // clang-format on
}

void HttpTranslatorTest::readTranslateReply()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, sent);
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(QStringList, texts);

    const service::TranslateResult result = service::readTranslateReply(body, sent);
    QCOMPARE(int(result.error.kind), kind);
    QCOMPARE(result.error.serviceCode, code);
    QCOMPARE(result.texts, texts);
    // An undocumented code is still shown as the service wrote it.
    if (kind == int(Kind::Service) && code == 0)
        QVERIFY(result.error.detail.contains(QStringLiteral("054003")));
}

void HttpTranslatorTest::detectedLanguage_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QString>("detected");
    // clang-format off
    QTest::newRow("named")        << QByteArray(R"("from":"jp",)") << QStringLiteral("jp");
    // "auto" is what a request sends to ask for detection, so it names no language and is dropped.
    QTest::newRow("auto")         << QByteArray(R"("from":"auto",)") << QString();
    QTest::newRow("not a code")   << QByteArray(R"("from":"klingon",)") << QString();
    QTest::newRow("a number")     << QByteArray(R"("from":5,)") << QString();
    QTest::newRow("absent")       << QByteArray() << QString();
    // clang-format on
}

void HttpTranslatorTest::detectedLanguage()
{
    QFETCH(QByteArray, from);
    QFETCH(QString, detected);
    // Each row's fragment brings its own trailing comma, so the empty one of "absent" still leaves
    // valid JSON.
    const QByteArray body = "{" + from + R"("to":"en","trans_result":[{"src":"a","dst":"A"}]})";
    const service::TranslateResult result = service::readTranslateReply(body, { QStringLiteral("a") });
    QVERIFY(result.ok());
    QCOMPARE(result.detected, detected);
}

void HttpTranslatorTest::formBody_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("termBase");
    QTest::addColumn<QByteArray>("encodedQ");

    // clang-format off
    QTest::newRow("plain")      << QStringList{ QStringLiteral("Hello") } << false << QByteArray("Hello");
    // An unescaped & would end q early, and a form decoder reads a bare + as a blank, so both are
    // escaped and a blank becomes %20.
    QTest::newRow("reserved")   << QStringList{ QStringLiteral("R&D = 50% + x?#") } << false
                                << QByteArray("R%26D%20%3D%2050%25%20%2B%20x%3F%23");
    QTest::newRow("lines, cjk") << QStringList{ QStringLiteral("a b"), QStringLiteral("你好/~") } << true
                                << QByteArray("a%20b%0A%E4%BD%A0%E5%A5%BD%2F~");
    // clang-format on
}

void HttpTranslatorTest::formBody()
{
    QFETCH(QStringList, texts);
    QFETCH(bool, termBase);
    QFETCH(QByteArray, encodedQ);

    service::TranslateRequest r = request(texts, QStringLiteral("jp"));
    r.termBase = termBase;
    // The signature is the MD5, in hex, of appid, joined texts, salt and secret put together. It
    // is taken over the UTF-8 text before percent-encoding: "R&D" is hashed as it stands, not as
    // "R%26D".
    const QByteArray sign = QCryptographicHash::hash(
        (kAppid + texts.join(QLatin1Char('\n')) + QStringLiteral("40000") + kSecret).toUtf8(),
        QCryptographicHash::Md5)
                                .toHex();
    QByteArray expected
        = "appid=" + kAppid.toLatin1() + "&q=" + encodedQ + "&from=auto&to=jp&salt=40000&sign=" + sign;
    // Without the term base the field is left out, not sent as 0, and it takes no part in the
    // signature.
    if (termBase)
        expected += "&needIntervene=1";
    QCOMPARE(service::formBody(kAppid, kSecret, r, 40000), expected);
    // A form decoder gives back the texts exactly.
    const QUrlQuery decoded(QString::fromLatin1(expected));
    QCOMPARE(decoded.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), texts.join(QLatin1Char('\n')));
}

void HttpTranslatorTest::answers_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");

    // Short forms for the rows: b sets a behaviour with no code; c sets an error code and leaves
    // the behaviour at Translate, so the special cases for Stall and Html in answers() do not
    // apply.
    const auto b = [](Behaviour behaviour) { return Setup { behaviour, 0 }; };
    const auto c = [](int code) { return Setup { Behaviour::Translate, code }; };
    // clang-format off
    QTest::newRow("translated")    << b(Behaviour::Translate)   << int(Kind::None)     << 0;
    QTest::newRow("short")         << b(Behaviour::ShortResult) << int(Kind::Mismatch) << 0;
    QTest::newRow("extra")         << b(Behaviour::ExtraResult) << int(Kind::Mismatch) << 0;
    QTest::newRow("null result")   << b(Behaviour::NullResult)  << int(Kind::Mismatch) << 0;
    QTest::newRow("empty object")  << b(Behaviour::EmptyObject) << int(Kind::Mismatch) << 0;
    QTest::newRow("dropped")       << b(Behaviour::Drop)        << int(Kind::Network)  << 0;
    QTest::newRow("no answer")     << b(Behaviour::Stall)       << int(Kind::Network)  << 0;
    QTest::newRow("html 502")      << b(Behaviour::Html)        << int(Kind::BadReply) << 0;
    QTest::newRow("empty body")    << b(Behaviour::EmptyBody)   << int(Kind::BadReply) << 0;
    QTest::newRow("not an object") << b(Behaviour::NotAnObject) << int(Kind::BadReply) << 0;
    QTest::newRow("wrong shape")   << b(Behaviour::WrongShape)  << int(Kind::BadReply) << 0;
    QTest::newRow("no dst")        << b(Behaviour::NoDst)       << int(Kind::BadReply) << 0;
    QTest::newRow("54003")         << b(Behaviour::Transient)   << int(Kind::Service)  << 54003;
    QTest::newRow("reordered")     << b(Behaviour::Reordered)   << int(Kind::Mismatch) << 0;
    QTest::newRow("merged")        << b(Behaviour::Merged)      << int(Kind::Mismatch) << 0;
    QTest::newRow("empty dst")     << b(Behaviour::EmptyDst)    << int(Kind::Mismatch) << 0;
    // clang-format on
    for (const int code :
        { 52001, 52002, 52003, 54000, 54001, 54004, 54005, 58000, 58001, 58002, 58003, 90107, 20003 })
        QTest::addRow("code %d", code) << c(code) << int(Kind::Service) << code;
}

void HttpTranslatorTest::answers()
{
    QFETCH(Setup, setup);
    QFETCH(int, kind);
    QFETCH(int, code);

    if (setup.code)
        m_fake->enqueueError(setup.code);
    else
        m_fake->enqueue(setup.behaviour);
    service::HttpOptions options;
    // The Stall row can end just by the timeout, so it gets 300 ms; the others get 20 s so that a
    // slow machine does not turn an answer into a Network error.
    options.timeoutMs = setup.behaviour == Behaviour::Stall ? 300 : 20000;
    service::HttpTranslator translator(kAppid, kSecret, options);
    const QStringList texts = { QStringLiteral("one"), QStringLiteral("two") };
    const service::TranslateResult result = run(translator, request(texts));

    QCOMPARE(int(result.error.kind), kind);
    QCOMPARE(result.error.serviceCode, code);
    // A gateway's page is named by its status.
    if (setup.behaviour == Behaviour::Html)
        QVERIFY2(result.error.detail.contains(QStringLiteral("HTTP 502")), qPrintable(result.error.detail));
    // Entries are handed over only when there is one per text: never shifted.
    const QStringList translated = { QStringLiteral("en:one"), QStringLiteral("en:two") };
    QCOMPARE(result.texts, kind == int(Kind::None) ? translated : QStringList());
    QCOMPARE(m_fake->requestCount(), 1); // it never retries
    QVERIFY(!result.error.detail.contains(kSecret));
}

void HttpTranslatorTest::wrongCredentials_data()
{
    QTest::addColumn<QString>("appid");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<int>("code");

    // The appid is known here but the signature does not match, which gives 54001; in the next row
    // the appid itself is unknown, which gives 52003.
    QTest::newRow("wrong key") << kAppid << QStringLiteral("wrong") << 54001;
    QTest::newRow("wrong appid") << QStringLiteral("999") << kSecret << 52003;
}

void HttpTranslatorTest::wrongCredentials()
{
    QFETCH(QString, appid);
    QFETCH(QString, secret);
    QFETCH(int, code);

    service::HttpTranslator translator(appid, secret);
    const service::TranslateResult result = run(translator, request({ QStringLiteral("a") }));
    QCOMPARE(int(result.error.kind), int(Kind::Service));
    QCOMPARE(result.error.serviceCode, code);
    QVERIFY(!result.error.temporary());
}

void HttpTranslatorTest::postShape_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("termBase");

    // clang-format off
    QTest::newRow("one line")       << QStringList{ QStringLiteral("Hello world") } << QStringLiteral("auto") << false;
    QTest::newRow("reserved, cjk")  << QStringList{ QStringLiteral("R&D ~ 50% +1 = 2"), QStringLiteral("你好/世界 #x") }
                                    << QStringLiteral("en") << true;
    // The blanks at both ends and the tab have to arrive unchanged, and the emoji takes two UTF-16
    // units, which separates the two ways of counting characters in postShape().
    QTest::newRow("emoji, blanks")  << QStringList{ QStringLiteral(" \U0001F600 "), QStringLiteral("a\tb") }
                                    << QStringLiteral("auto") << true;
    // clang-format on
}

void HttpTranslatorTest::postShape()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, from);
    QFETCH(bool, termBase);

    service::HttpTranslator translator(kAppid, kSecret);
    service::TranslateRequest r = request(texts, QStringLiteral("kor"));
    r.from = from;
    r.termBase = termBase;
    int departures = 0;
    r.departed = [&departures] { ++departures; };
    const service::TranslateResult result = run(translator, r);
    QVERIFY2(result.ok(), qPrintable(result.error.detail));
    QCOMPARE(result.texts.size(), texts.size());
    // Once, when the whole body had gone.
    QCOMPARE(departures, 1);

    const QList<FakeService::Request> sent = m_fake->requests();
    QCOMPARE(sent.size(), 1);
    const FakeService::Request &got = sent.first();
    QVERIFY(got.post);
    QCOMPARE(got.contentType, QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(got.target, QByteArray("/api/trans/vip/translate"));
    QVERIFY(got.keysPresent);
    QVERIFY(got.signatureOk);
    QCOMPARE(got.appid, kAppid);
    QCOMPARE(got.q, texts.join(QLatin1Char('\n')));
    QCOMPARE(got.from, from);
    QCOMPARE(got.to, QStringLiteral("kor"));
    QCOMPARE(got.needIntervene, termBase ? QStringLiteral("1") : QString());
    // Characters are counted as code points. In the emoji row q has 3 + 1 + 3 = 7 of them, the
    // line feed included, but 8 UTF-16 units.
    QCOMPARE(m_fake->characterCount(), qint64(got.q.toUcs4().size()));
    // The translator picks the salt, so just its range is checked; toInt() gives 0 for text that
    // is not a number, which falls outside it. signatureOk above ties the salt to the signature.
    const int salt = got.salt.toInt();
    QVERIFY(salt >= 32768 && salt <= 65536);
}

void HttpTranslatorTest::fakeServiceLimits_data()
{
    QTest::addColumn<double>("qps");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QStringList>("texts"); // one request each, one after another
    QTest::addColumn<QList<int>>("codes"); // 0: translated

    const QString five = QStringLiteral("ab\U0001F600cd"); // five code points, six UTF-16 units
    // clang-format off
    QTest::newRow("at the length")   << 0.0 << 5 << QStringList{ five } << QList<int>{ 0 };
    QTest::newRow("over the length") << 0.0 << 5 << QStringList{ five + QLatin1Char('e') } << QList<int>{ 54000 };
    // Five letters and the line feed make 6, one over the limit of 5: the joint between texts
    // counts too.
    QTest::newRow("lines count")     << 0.0 << 5 << QStringList{ QStringLiteral("ab\ncde") } << QList<int>{ 54000 };
    // At 2 requests a second the third is refused, provided all three arrive within the same
    // second; they go one after another without a pause.
    QTest::newRow("third in 1 s")    << 2.0 << 0 << QStringList{ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }
                                     << QList<int>{ 0, 0, 54003 };
    QTest::newRow("no limits")       << 0.0 << 0 << QStringList{ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }
                                     << QList<int>{ 0, 0, 0 };
    // clang-format on
}

void HttpTranslatorTest::fakeServiceLimits()
{
    QFETCH(double, qps);
    QFETCH(int, maxChars);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, codes);

    m_fake->setLimits(qps, maxChars);
    service::HttpTranslator translator(kAppid, kSecret);
    QList<int> got;
    for (const QString &text : texts) {
        service::TranslateRequest r = request({});
        r.texts = text.split(QLatin1Char('\n'));
        got << run(translator, r).error.serviceCode;
    }
    QCOMPARE(got, codes);
    QCOMPARE(m_fake->limitedCount(), int(codes.count(54003)));
}

void HttpTranslatorTest::manyInFlight()
{
    // Each answer takes 600 ms. An HTTP client that kept six connections to the host would answer
    // the last six at 1.2 s, past their time limit.
    m_fake->setLatency(600);
    service::HttpOptions options;
    // Two rounds of 600 ms need 1200 ms and miss this limit by 100; twelve requests at once need
    // 600 and leave 500 ms to spare.
    options.timeoutMs = 1100;
    service::HttpTranslator translator(kAppid, kSecret, options);
    int answered = 0;
    int ok = 0;
    for (int i = 0; i < 12; ++i) {
        translator.translate(request({ QString::number(i) }), [&, i](const service::TranslateResult &r) {
            ++answered;
            // Comparing with the request's own number catches answers handed to the wrong
            // callback, which a mere count would miss.
            if (r.ok() && r.texts == QStringList { QStringLiteral("en:") + QString::number(i) })
                ++ok;
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(answered, 12, 20000);
    QCOMPARE(ok, 12);
}

void HttpTranslatorTest::cancelAll()
{
    m_fake->enqueue(Behaviour::Stall, 2);
    service::HttpTranslator translator(kAppid, kSecret);
    QList<int> kinds;
    for (int i = 0; i < 2; ++i)
        translator.translate(request({ QStringLiteral("a") }),
            [&](const service::TranslateResult &r) { kinds << int(r.error.kind); });
    // Cancelling earlier could hit requests that have not left yet; this waits until both are with
    // the service.
    QTRY_COMPARE(m_fake->requestCount(), 2);
    translator.cancelAll();
    // No event loop runs in between, so cancelAll() has to call both callbacks before it returns,
    // unlike translate(), which must not answer from within.
    QCOMPARE(kinds, (QList<int> { int(Kind::Interrupted), int(Kind::Interrupted) }));
    // Lets queued events of the aborted replies run; a callback called a second time would raise
    // the count above 2.
    QTest::qWait(0);
    QCOMPARE(kinds.size(), 2);
}

void HttpTranslatorTest::emptyRequest()
{
    service::HttpTranslator translator(kAppid, kSecret);
    // An empty request succeeds without contacting the service, but its answer still has to come
    // after translate() returns, or run() would report an error.
    const service::TranslateResult result = run(translator, request({}));
    QVERIFY(result.ok());
    QVERIFY(result.texts.isEmpty());
    QCOMPARE(m_fake->requestCount(), 0);
}

void HttpTranslatorTest::pacedAgainstTheTier_data()
{
    QTest::addColumn<int>("accountQps"); // what the fake service accepts a second
    QTest::addColumn<bool>("strict"); // its window holds the second's end too
    QTest::addColumn<int>("lowered"); // the account's limit lowered under it; 0: not
    QTest::addColumn<int>("latency");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("minLimited"); // 54003 answers
    QTest::addColumn<int>("maxLimited");
    QTest::addColumn<double>("finalQps"); // the pace at the end is at most this

    // At the tier's rate the pace starts at the fake service's count of a second: the jitter of the
    // sockets may cost a 54003 (and those already on their way), never more. With a tier named
    // higher than the account has, 54003 answers come, the rate comes down, every request ends.
    // clang-format off
    QTest::newRow("at the tier")    << 20 << false << 0  << 30 << 30 << 30000 << 0 << 3  << 20.0;
    QTest::newRow("strict window")  << 20 << true  << 0  << 30 << 40 << 30000 << 0 << 3  << 20.0;
    QTest::newRow("lowered to 10")  << 20 << false << 10 << 30 << 40 << 30000 << 1 << 6  << 10.0;
    // The pace starts at 20 against an account of 5, so at least one 54003 is demanded, and the
    // rate must end at half its start or lower.
    QTest::newRow("above the tier") << 5  << false << 0  << 0  << 12 << 60000 << 1 << 12 << 10.0;
    // clang-format on
}

void HttpTranslatorTest::pacedAgainstTheTier()
{
    QFETCH(int, accountQps);
    QFETCH(bool, strict);
    QFETCH(int, lowered);
    QFETCH(int, latency);
    QFETCH(int, count);
    QFETCH(int, timeout);
    QFETCH(int, minLimited);
    QFETCH(int, maxLimited);
    QFETCH(double, finalQps);

    m_fake->setLimits(accountQps, 1000);
    m_fake->setWindow(strict ? FakeService::Window::Strict : FakeService::Window::Open);
    m_fake->setLoweredQps(lowered);
    if (latency > 0)
        m_fake->setLatency(latency);
    service::HttpTranslator http(kAppid, kSecret);
    service::SteadyClock clock;
    service::PaceOptions options;
    options.qps = 20;
    options.limitHoldMs = 1000;
    // http is declared before paced, which is given its address, and so is destroyed after it.
    service::PacedTranslator paced(&http, options, clock);
    int ok = 0;
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        paced.translate(request({ QString::number(i) }), [&](const service::TranslateResult &r) {
            ++answered;
            ok += r.ok() ? 1 : 0;
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(answered, count, timeout);
    // A 54003 is handled inside the paced translator and does not reach the callback: a refused
    // request is sent again and ends well.
    QCOMPARE(ok, count);
    QVERIFY2(m_fake->limitedCount() >= minLimited && m_fake->limitedCount() <= maxLimited,
        qPrintable(QString::number(m_fake->limitedCount())));
    QCOMPARE(paced.counters().rateLimited, qint64(m_fake->limitedCount()));
    QVERIFY(paced.currentQps() <= finalQps);
    // Each refused request went once more, and nothing else did.
    QCOMPARE(paced.counters().requests, qint64(count + m_fake->limitedCount()));
    QCOMPARE(m_fake->requestCount(), count + m_fake->limitedCount());
}

// 54004 after the first request: the answer comes at once, without a retry.
void HttpTranslatorTest::stopsAtOnceWhenTheAccountCannotGoOn()
{
    m_fake->setErrorAfter(54004, 1);
    service::HttpTranslator http(kAppid, kSecret);
    service::SteadyClock clock;
    service::PaceOptions options;
    options.qps = 50;
    service::PacedTranslator paced(&http, options, clock);
    QVERIFY(run(paced, request({ QStringLiteral("a") })).ok());
    const service::TranslateResult second = run(paced, request({ QStringLiteral("b") }));
    QCOMPARE(int(second.error.kind), int(Kind::Service));
    QCOMPARE(second.error.serviceCode, 54004);
    // One request for each call; a retry of the second would make 3.
    QCOMPARE(m_fake->requestCount(), 2);
}

// Networking and the event loop need QCoreApplication alone, so the test runs without a display.
QTEST_GUILESS_MAIN(HttpTranslatorTest)
#include "tst_httptranslator.moc"
