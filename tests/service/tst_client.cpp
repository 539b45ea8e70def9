/*
 * Tests the client of a translation service against a fake one: signing and building the URL,
 * reading replies, the retries of a batch, the probe that asks once, and interruption. init()
 * starts the fake and installs handlers that record diagnostics in m_lines and pauses in m_pauses.
 * A test then queues steps, calls translate() or service::probe(), and compares the answer with
 * what the fake received and what was recorded. A request with no step queued gets an ordinary
 * translation. cleanup() resets the handlers and time limits, which outlive a single test.
 */
#include "engine/classic/words.h"
#include "service/client.h"
#include "service/diagnostics.h"
#include "service/pause.h"
#include "service/reply.h"
#include "service/signing.h"
#include "support/fakeservice.h"

#include <QCryptographicHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QThread>
#include <QtTest>
#include <memory>

using Behaviour = FakeService::Behaviour;

namespace {

// Digits only, so the expected URLs below can contain it without encoding.
const QString kAppid = QStringLiteral("20240101000123456");
// attempts() searches the diagnostics for this string, so it must not occur in any text or line
// that belongs there.
const QString kSecret = QStringLiteral("s3cr3tKey_XYZ");
// These two marks stand in the result where translations would be: this one after the last attempt
// failed, the next after an error reply from the service.
const QString kNet = QStringLiteral("网络错误");
const QString kAuth = QStringLiteral("鉴权错误");

// One thing the fake does with one request: a queued behaviour, or a custom JSON body.
struct Step
{
    // Used only while body is empty; queue() makes that choice.
    Behaviour behaviour = Behaviour::Translate;
    QByteArray body;
};
using Steps = QVector<Step>;

// Builds a run of equal failures: times(Behaviour::Drop, 6) makes six attempts fail and leaves the
// seventh to the fake's ordinary answer.
Steps times(Behaviour b, int n)
{
    return Steps(n, Step { b, {} });
}
// For replies that no named behaviour covers, such as an error code given as a number. The
// behaviour filled in here has no effect, because queue() sends the body instead.
Step body(const char *json)
{
    return Step { Behaviour::Translate, QByteArray(json) };
}

// Retries are counted from 1, so retryLines(2) ends in (1) and (2). The first attempt has no line
// of its own, and six is the highest count a batch reaches.
QStringList retryLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("网络错误,正在重试(%1)").arg(i);
    return lines;
}

// Reported after the seventh failed attempt, behind the six retry lines.
const QString kGiveUp = QStringLiteral("放弃这一段，┭┮﹏┭┮");

// The batch call with the window's own lines, which the checks below spell out.
QStringList translate(const QStringList &texts, const QString &appid, const QString &secretKey,
    const QString &to, const std::function<void(const QString &)> &progress)
{
    return service::translateBatch(texts, appid, secretKey, to, progress, engine::classic::batchLines());
}

} // namespace

// Lets a data column hold a list of steps.
Q_DECLARE_METATYPE(Steps)

class ClientTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dst();
    void percentEncode_data();
    void percentEncode();
    void signature_data();
    void signature();
    void salt();
    void requestUrl();
    void apiBase();
    void requestLineOnTheWire();
    void readReply_data();
    void readReply();
    void attempts_data();
    void attempts();
    void errorReplyDiagnostics();
    void appidIsEncoded_data();
    void appidIsEncoded();
    void errorCodeInsideTranslation();
    void emptyBatchSendsOneRequest();
    void invalidUrlIsAFailedAttempt();
    void probe_data();
    void probe();
    void probeAsksForEnglish();
    void probeWithoutServer();
    void probeHasItsOwnLimit();
    void interruptionDuringPause();
    void interruptionWhileWaiting();

private:
    // Hands the steps to the fake in order, one for each request to come.
    void queue(const Steps &steps);

    // Made anew by init() for each test and row, so the list of requests starts empty and no step
    // is left over from the test before.
    std::unique_ptr<FakeService> m_fake;
    QMutex m_mutex; // the lines and pauses below may come from a worker thread
    QStringList m_lines;
    QList<int> m_pauses;
};

void ClientTest::init()
{
    m_fake = std::make_unique<FakeService>(kAppid, kSecret);
    QVERIFY(m_fake->start());
    // Far above what a local answer takes, so a slow machine does not turn an ordinary request
    // into a failed attempt. Rows that wait for a stalled reply set a shorter limit.
    service::setRequestTimeout(20000);
    m_lines.clear();
    m_pauses.clear();
    // The sink may run on a worker thread, hence the lock. It captures this, and cleanup() has to
    // remove it again.
    service::setDiagnosticSink([this](const QString &line) {
        QMutexLocker lock(&m_mutex);
        m_lines << line;
    });
    // Records the length asked for and returns at once. The tests check pauses of 10000 ms by this
    // list, not by the clock.
    service::setPauseHandler([this](int ms) {
        QMutexLocker lock(&m_mutex);
        m_pauses << ms;
    });
}

// Qt Test runs this after a failed test as well, so a test may change limits and handlers and
// return early from a failed check.
void ClientTest::cleanup()
{
    service::setDiagnosticSink({});
    service::setPauseHandler({});
    m_fake.reset();
    service::setRequestTimeout(30000);
    // probeHasItsOwnLimit() starts by expecting this value, so the two must change together.
    service::setProbeTimeout(10000);
}

void ClientTest::queue(const Steps &steps)
{
    for (const Step &s : steps) {
        if (s.body.isEmpty())
            m_fake->enqueue(s.behaviour);
        else
            m_fake->enqueueBody(s.body);
    }
}

// Compares the whole list, so the order of the language codes is fixed as well as their names.
void ClientTest::dst()
{
    QCOMPARE(service::DST,
        (QStringList { QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("jp"),
            QStringLiteral("wyw"), QStringLiteral("ru"), QStringLiteral("kor"), QStringLiteral("cht") }));
}

// Text is encoded as UTF-8, byte by byte. Letters, digits and "_.-/" stay as they are, and the
// rest becomes % and two upper-case hex digits.
void ClientTest::percentEncode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoded");

    // clang-format off
    QTest::newRow("space")      << QStringLiteral("Hello world") << QByteArray("Hello%20world");
    // An ampersand left as it is would end the parameter, and a bare percent sign would be read as
    // the start of an escape. '~' is encoded too, although URLs allow it.
    QTest::newRow("reserved")   << QStringLiteral("R&D ~ 50%")   << QByteArray("R%26D%20%7E%2050%25");
    // 你 is the three bytes E4 BD A0, so it becomes %E4%BD%A0. The slash stays.
    QTest::newRow("cjk, slash") << QStringLiteral("你好/世界")    << QByteArray("%E4%BD%A0%E5%A5%BD/%E4%B8%96%E7%95%8C");
    // The texts of a batch are joined by line feeds, and each one must arrive as %0A.
    QTest::newRow("joined")     << QStringLiteral("Hello world\nR&D ~ 50%\n你好/世界")
                                << QByteArray("Hello%20world%0AR%26D%20%7E%2050%25%0A%E4%BD%A0%E5%A5%BD/%E4%B8%96%E7%95%8C");
    QTest::newRow("safe set")   << QStringLiteral("azAZ09_.-/")  << QByteArray("azAZ09_.-/");
    // '+' must become %2B, because many servers read a bare plus sign in a query as a blank.
    QTest::newRow("others")     << QStringLiteral("+=?#\t\"'")   << QByteArray("%2B%3D%3F%23%09%22%27");
    QTest::newRow("empty")      << QString()                     << QByteArray();
    // clang-format on
}

void ClientTest::percentEncode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, encoded);
    QCOMPARE(service::percentEncode(text), encoded);
}

void ClientTest::signature_data()
{
    QTest::addColumn<QString>("appid");
    QTest::addColumn<QString>("q");
    QTest::addColumn<QString>("salt");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("digest");

    // RFC 1321 test vectors, split over the four parts: the parts are joined with nothing between.
    // clang-format off
    QTest::newRow("empty")  << QString() << QString() << QString() << QString()
                            << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    // The three filled parts show the order APPID, text, key. The salt is empty here, so its place
    // is fixed by requestUrl() below.
    QTest::newRow("abc")    << QStringLiteral("a") << QStringLiteral("b") << QString() << QStringLiteral("c")
                            << QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
    // The parts have 10, 40, 10 and 20 characters and together give the 80 digits of the test
    // vector.
    QTest::newRow("digits") << QStringLiteral("1234567890") << QStringLiteral("1234567890123456789012345678901234567890")
                            << QStringLiteral("1234567890") << QStringLiteral("12345678901234567890")
                            << QStringLiteral("57edf4a22be3c955ac49da2e2107b67a");
    QTest::newRow("letters") << QStringLiteral("abcdefghijklm") << QStringLiteral("nopqrstuvwxyz") << QString()
                             << QString() << QStringLiteral("c3fcd3d76192e4007dfb496cca67e13b");
    // clang-format on
}

void ClientTest::signature()
{
    QFETCH(QString, appid);
    QFETCH(QString, q);
    QFETCH(QString, salt);
    QFETCH(QString, key);
    QFETCH(QString, digest);
    QCOMPARE(service::signature(appid, q, salt, key), digest);
}

// Both ends of the range are allowed, which makes 65536 - 32768 + 1 = 32769 values, each with five
// digits. Even draws would give about 15000 different values in 20000 tries, so the bound of 10000
// at the end leaves ample room for chance.
void ClientTest::salt()
{
    QSet<int> seen;
    for (int i = 0; i < 20000; ++i) {
        const int salt = service::drawSalt();
        QVERIFY2(salt >= 32768 && salt <= 65536, qPrintable(QString::number(salt)));
        QCOMPARE(QString::number(salt).size(), 5);
        seen.insert(salt);
    }
    // A fixed salt would defeat its purpose; 20000 draws from 32769 values repeat far less than this.
    QVERIFY(seen.size() > 10000);
}

// With a fixed salt the whole URL can be foretold, digest included. This also fixes the order of
// the parameters and the place of the salt in the signed string, between the text and the key.
void ClientTest::requestUrl()
{
    qputenv("DOCX_TRANSLATOR_API_BASE", "http://api.example.test");
    const QString q = QStringLiteral("Hello world\nR&D ~ 50%\n你好/世界");
    // The digest covers q before encoding, with its real line feeds.
    const QByteArray sign = QCryptographicHash::hash(
        (kAppid + q + QStringLiteral("40000") + kSecret).toUtf8(), QCryptographicHash::Md5)
                                .toHex();
    // The text appears here percent-encoded, while the digest above was made from the plain text.
    // Signing the encoded form would give another digest.
    const QByteArray expected = "http://api.example.test/api/trans/vip/translate?appid=" + kAppid.toLatin1()
        + "&q=Hello%20world%0AR%26D%20%7E%2050%25%0A%E4%BD%A0%E5%A5%BD/%E4%B8%96%E7%95%8C"
          "&from=auto&to=en&salt=40000&sign="
        + sign;
    QCOMPARE(service::requestUrl(kAppid, q, QStringLiteral("en"), 40000, kSecret), expected);
}

// The environment variable wins while it is set; without it the public address of the service
// applies.
void ClientTest::apiBase()
{
    qputenv("DOCX_TRANSLATOR_API_BASE", "https://proxy.example.test");
    QCOMPARE(service::apiBase(), QStringLiteral("https://proxy.example.test"));
    qunsetenv("DOCX_TRANSLATOR_API_BASE");
    QCOMPARE(service::apiBase(), QStringLiteral("http://api.fanyi.baidu.com"));
}

void ClientTest::requestLineOnTheWire()
{
    const QStringList texts
        = { QStringLiteral("Hello world"), QStringLiteral("R&D ~ 50%"), QStringLiteral("你好/世界") };
    const QStringList result = translate(texts, kAppid, kSecret, QStringLiteral("en"), {});
    QCOMPARE(result.size(), 3);

    const QList<FakeService::Request> requests = m_fake->requests();
    QCOMPARE(requests.size(), 1);
    const FakeService::Request &r = requests.first();
    // The fake checks the signature on its own side, from what it received.
    QVERIFY(r.signatureOk);
    // The HTTP client writes %7E as '~' (equivalent under RFC 3986); nothing else may differ.
    QByteArray expected = service::requestUrl(
        kAppid, texts.join(QLatin1Char('\n')), QStringLiteral("en"), r.salt.toInt(), kSecret);
    // The fake records the request target, which begins at the path, so the scheme, host and port
    // are cut off.
    expected.remove(0, m_fake->baseUrl().size());
    expected.replace("%7E", "~");
    QCOMPARE(r.target, expected);
    // The comparison above relies on requestUrl() for both sides and would miss an error they
    // share. This one is spelled out by hand as far as the salt, which is drawn anew for each
    // batch.
    QVERIFY(r.target.startsWith("/api/trans/vip/translate?appid=" + kAppid.toLatin1()
        + "&q=Hello%20world%0AR%26D%20~%2050%25%0A%E4%BD%A0%E5%A5%BD/%E4%B8%96%E7%95%8C"
          "&from=auto&to=en&salt="));
}

// Sorts reply bodies into four kinds. Codes 52001, 52002, 54003 and 54005 are transient, 52000
// means success, and the other codes tested are error replies; a code may be a string or a number.
// A body of the wrong shape is unusable. The kind travels as int, so the enum needs no metatype.
void ClientTest::readReply_data()
{
    using K = service::Reply::Kind;
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("texts");

    // clang-format off
    QTest::newRow("translations")    << QByteArray(R"({"trans_result":[{"src":"a","dst":"A"},{"dst":"B"}]})")
                                     << int(K::Translations) << QStringList{QStringLiteral("A"), QStringLiteral("B")};
    // 52000 is the success code, so its presence must not hide the translations.
    QTest::newRow("code 52000 str")  << QByteArray(R"({"error_code":"52000","trans_result":[{"dst":"A"}]})")
                                     << int(K::Translations) << QStringList{QStringLiteral("A")};
    QTest::newRow("code 52000 num")  << QByteArray(R"({"error_code":52000})") << int(K::Translations) << QStringList();
    QTest::newRow("error str")       << QByteArray(R"({"error_code":"54001","error_msg":"Invalid Sign"})")
                                     << int(K::ErrorReply) << QStringList();
    QTest::newRow("error num")       << QByteArray(R"({"error_code":52003})") << int(K::ErrorReply) << QStringList();
    QTest::newRow("52001")           << QByteArray(R"({"error_code":"52001"})") << int(K::Transient) << QStringList();
    QTest::newRow("52002 num")       << QByteArray(R"({"error_code":52002})") << int(K::Transient) << QStringList();
    QTest::newRow("54003")           << QByteArray(R"({"error_code":"54003"})") << int(K::Transient) << QStringList();
    QTest::newRow("54005 num")       << QByteArray(R"({"error_code":54005})") << int(K::Transient) << QStringList();
    // Only a code at the top level counts; inside an entry it is ignored.
    QTest::newRow("nested code")     << QByteArray(R"({"trans_result":[{"dst":"x","error_code":"54001"}]})")
                                     << int(K::Translations) << QStringList{QStringLiteral("x")};
    // No code and no result still counts as a translation reply, with no texts in it. A batch
    // therefore returns an empty list here instead of trying again.
    QTest::newRow("empty object")    << QByteArray("{}") << int(K::Translations) << QStringList();
    QTest::newRow("null result")     << QByteArray(R"({"trans_result":null})") << int(K::Translations) << QStringList();
    QTest::newRow("not json")        << QByteArray("<html></html>") << int(K::Unusable) << QStringList();
    QTest::newRow("empty body")      << QByteArray() << int(K::Unusable) << QStringList();
    QTest::newRow("array")           << QByteArray("[1, 2, 3]") << int(K::Unusable) << QStringList();
    QTest::newRow("result a string") << QByteArray(R"({"trans_result":"oops"})") << int(K::Unusable) << QStringList();
    // One entry without a string in dst spoils the whole reply; the texts are not returned in
    // part.
    QTest::newRow("entry no dst")    << QByteArray(R"({"trans_result":[{"src":"x"}]})") << int(K::Unusable) << QStringList();
    QTest::newRow("dst a number")    << QByteArray(R"({"trans_result":[{"dst":5}]})") << int(K::Unusable) << QStringList();
    QTest::newRow("entry a string")  << QByteArray(R"({"trans_result":["x"]})") << int(K::Unusable) << QStringList();
    // clang-format on
}

void ClientTest::readReply()
{
    QFETCH(QByteArray, body);
    QFETCH(int, kind);
    QFETCH(QStringList, texts);
    const service::Reply reply = service::readReply(body);
    QCOMPARE(int(reply.kind), kind);
    QCOMPARE(reply.texts, texts);
}

// Each row lists what the fake does, then the expected result, progress lines, pauses and number
// of requests. A batch gets at most seven attempts with a pause of 10000 ms between two of them.
// An error reply ends it at once after a single pause of 2000 ms.
void ClientTest::attempts_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QStringList>("result");
    QTest::addColumn<QStringList>("progress");
    QTest::addColumn<QList<int>>("pauses");
    QTest::addColumn<int>("requests");

    const QStringList ab = { QStringLiteral("a"), QStringLiteral("b") };
    const QStringList translated = { QStringLiteral("en:a"), QStringLiteral("en:b") };
    // One mark for each text of the batch, so the result keeps the length of the input.
    const QStringList net = { kNet, kNet };
    const QList<int> none;
    const QList<int> one = { 10000 };
    const QList<int> six = { 10000, 10000, 10000, 10000, 10000, 10000 };
    const int normal = 20000;
    const int shortLimit = 1000;

    // clang-format off
    QTest::newRow("translated")       << Steps() << ab << normal << translated << QStringList() << none << 1;
    QTest::newRow("drop, then ok")    << times(Behaviour::Drop, 1) << ab << normal << translated << retryLines(1) << one << 2;
    QTest::newRow("html, then ok")    << times(Behaviour::Html, 1) << ab << normal << translated << retryLines(1) << one << 2;
    QTest::newRow("empty body")       << times(Behaviour::EmptyBody, 1) << ab << normal << translated << retryLines(1) << one << 2;
    // The short limit ends the stalled attempt after a second; with the normal one this row would
    // take 20 seconds.
    QTest::newRow("stall, then ok")   << times(Behaviour::Stall, 1) << ab << shortLimit << translated << retryLines(1) << one << 2;
    QTest::newRow("transient 54003")  << times(Behaviour::Transient, 1) << ab << normal << translated << retryLines(1) << one << 2;
    QTest::newRow("transient 52001")  << Steps{body(R"({"error_code":"52001"})")} << ab << normal << translated << retryLines(1) << one << 2;
    QTest::newRow("transient 52002")  << Steps{body(R"({"error_code":52002})")} << ab << normal << translated << retryLines(1) << one << 2;
    QTest::newRow("transient 54005")  << Steps{body(R"({"error_code":"54005"})")} << ab << normal << translated << retryLines(1) << one << 2;
    QTest::newRow("not an object")    << times(Behaviour::NotAnObject, 1) << ab << normal << translated << retryLines(1) << one << 2;
    QTest::newRow("wrong shape")      << times(Behaviour::WrongShape, 1) << ab << normal << translated << retryLines(1) << one << 2;
    QTest::newRow("no dst")           << times(Behaviour::NoDst, 1) << ab << normal << translated << retryLines(1) << one << 2;
    // The last attempt still counts: six failures use up the six pauses, and the seventh request
    // brings the translation.
    QTest::newRow("six failures")     << times(Behaviour::Drop, 6) << ab << normal << translated << retryLines(6) << six << 7;
    // One failure more and the batch gives up. No pause follows the seventh failure, so seven
    // requests go with six pauses.
    QTest::newRow("seven drops")      << times(Behaviour::Drop, 7) << ab << normal << net << (retryLines(6) << kGiveUp) << six << 7;
    // 2 + 2 + 2 + 1 = 7 failures of different kinds. They share one counter, so a new kind of
    // failure does not start the count again.
    QTest::newRow("seven mixed")      << (times(Behaviour::Html, 2) + times(Behaviour::Transient, 2) + times(Behaviour::EmptyBody, 2)
                                          + times(Behaviour::WrongShape, 1))
                                      << ab << normal << net << (retryLines(6) << kGiveUp) << six << 7;
    QTest::newRow("seven transient")  << times(Behaviour::Transient, 7) << QStringList{QStringLiteral("a")} << normal
                                      << QStringList{kNet} << (retryLines(6) << kGiveUp) << six << 7;
    // The service did answer, so asking again would not help: there is no retry line, and every
    // text gets the authentication mark.
    QTest::newRow("error reply")      << times(Behaviour::ErrorReply, 1) << ab << normal << QStringList{kAuth, kAuth}
                                      << QStringList() << QList<int>{2000} << 1;
    QTest::newRow("error, number")    << Steps{body(R"({"error_code":52003,"error_msg":"UNAUTHORIZED USER"})")} << ab
                                      << normal << QStringList{kAuth, kAuth} << QStringList() << QList<int>{2000} << 1;
    // The first attempt fails and costs 10000 ms; the second gets the error reply and costs 2000
    // ms. The error mark wins over the network mark.
    QTest::newRow("retry, error")     << Steps{Step{Behaviour::Drop, {}}, Step{Behaviour::ErrorReply, {}}} << ab << normal
                                      << QStringList{kAuth, kAuth} << retryLines(1) << QList<int>{10000, 2000} << 2;
    QTest::newRow("empty object")     << times(Behaviour::EmptyObject, 1) << ab << normal << QStringList() << QStringList() << none << 1;
    QTest::newRow("null result")      << times(Behaviour::NullResult, 1) << ab << normal << QStringList() << QStringList() << none << 1;
    // A reply with too few or too many texts is passed on as it is, without a retry. The caller
    // cannot count on one translation for each text.
    QTest::newRow("short result")     << times(Behaviour::ShortResult, 1) << ab << normal << QStringList{QStringLiteral("en:a")}
                                      << QStringList() << none << 1;
    QTest::newRow("extra result")     << times(Behaviour::ExtraResult, 1) << ab << normal
                                      << (QStringList(translated) << QStringLiteral("extra")) << QStringList() << none << 1;
    // An empty batch goes through the same attempts and pauses as any other.
    QTest::newRow("empty batch, drop") << times(Behaviour::Drop, 1) << QStringList() << normal << QStringList()
                                       << retryLines(1) << one << 2;
    // The marks are given one for each text, so giving up on an empty batch returns an empty list
    // and only the progress lines tell of the failure.
    QTest::newRow("empty batch, give up") << times(Behaviour::Drop, 7) << QStringList() << normal << QStringList()
                                          << (retryLines(6) << kGiveUp) << six << 7;
    QTest::newRow("empty batch, error") << times(Behaviour::ErrorReply, 1) << QStringList() << normal << QStringList()
                                        << QStringList() << QList<int>{2000} << 1;
    // clang-format on
}

void ClientTest::attempts()
{
    QFETCH(Steps, steps);
    QFETCH(QStringList, texts);
    QFETCH(int, timeoutMs);
    QFETCH(QStringList, result);
    QFETCH(QStringList, progress);
    QFETCH(QList<int>, pauses);
    QFETCH(int, requests);

    queue(steps);
    // Replaces the limit from init(), and it holds for each attempt of the row, the successful one
    // included.
    service::setRequestTimeout(timeoutMs);
    QStringList progressLines;
    const QStringList got = translate(
        texts, kAppid, kSecret, QStringLiteral("en"), [&](const QString &line) { progressLines << line; });

    QCOMPARE(got, result);
    QCOMPARE(progressLines, progress);
    // The batch ran on this thread and has returned, so the list can be read without the lock.
    QCOMPARE(m_pauses, pauses);

    // Every attempt repeats the same URL: same salt, same signature.
    const QList<FakeService::Request> sent = m_fake->requests();
    QCOMPARE(sent.size(), requests);
    for (const FakeService::Request &r : sent) {
        QCOMPARE(r.target, sent.first().target);
        QVERIFY(r.signatureOk);
    }

    // Diagnostics open with the batch and close with the result; each retry leaves one line.
    QVERIFY(m_lines.size() >= 2);
    QCOMPARE(m_lines.first(), QStringLiteral("内容： ") + service::listForm(texts));
    QCOMPARE(m_lines.last(), QStringLiteral("返回: ") + service::listForm(result));
    // The give-up line is part of the progress but not a retry: seven lines after seven drops mean
    // six retries. The row without failures has none.
    const int retries = int(progress.size()) - (progress.contains(kGiveUp) ? 1 : 0);
    // The diagnostic line carries no number, unlike the progress line, so equal lines can be
    // counted.
    QCOMPARE(m_lines.count(QStringLiteral("网络错误,正在重试")), retries);
    for (const QString &line : qAsConst(m_lines))
        QVERIFY2(!line.contains(kSecret), qPrintable(line));
}

// Fixes the four lines and their order: the batch, the reply as received, the error mark and the
// result. The text holds quotation marks to show that the list form escapes them.
void ClientTest::errorReplyDiagnostics()
{
    const QByteArray reply = R"({"error_code":"54001","error_msg":"Invalid Sign"})";
    m_fake->enqueueBody(reply);
    const QStringList texts = { QStringLiteral("x \"y\"") };
    translate(texts, kAppid, kSecret, QStringLiteral("zh"), {});
    QCOMPARE(m_lines,
        (QStringList { QStringLiteral("内容： [\"x \\\"y\\\"\"]"), QString::fromUtf8(reply),
            QStringLiteral("鉴权错误"), QStringLiteral("返回: [\"鉴权错误\"]") }));
}

void ClientTest::appidIsEncoded_data()
{
    QTest::addColumn<QString>("appid");
    QTest::addColumn<QByteArray>("inUrl");

    // clang-format off
    QTest::newRow("digits")     << QStringLiteral("2024010100") << QByteArray("appid=2024010100&q=");
    // Left as it is, this APPID would end at "12" and bring in a second "to" parameter.
    QTest::newRow("ampersand")  << QStringLiteral("12&to=jp")   << QByteArray("appid=12%26to%3Djp&q=");
    // A bare '#' starts the fragment, which is not sent, so the text and the signature would be
    // lost.
    QTest::newRow("hash")       << QStringLiteral("12#34")      << QByteArray("appid=12%2334&q=");
    QTest::newRow("blanks")     << QStringLiteral(" 1234 ")     << QByteArray("appid=%201234%20&q=");
    // clang-format on
}

// The URL check alone would not show a changed key. The key here has blanks at both ends, and the
// signature matches only if they are kept.
void ClientTest::appidIsEncoded()
{
    QFETCH(QString, appid);
    QFETCH(QByteArray, inUrl);

    // The fake accepts only this APPID, exactly as typed, blanks included.
    m_fake = std::make_unique<FakeService>(appid, QStringLiteral(" key "));
    QVERIFY(m_fake->start());
    const QStringList got
        = translate({ QStringLiteral("hi") }, appid, QStringLiteral(" key "), QStringLiteral("jp"), {});
    QCOMPARE(got, QStringList { QStringLiteral("jp:hi") });
    const QList<FakeService::Request> sent = m_fake->requests();
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent.first().keysInOrder);
    QVERIFY(sent.first().signatureOk);
    QCOMPARE(sent.first().appid, appid);
    QCOMPARE(sent.first().to, QStringLiteral("jp"));
    // Ties the encoded APPID to its place: first in the query, with q right behind it.
    QVERIFY2(sent.first().target.contains("?" + inUrl), sent.first().target.constData());
}

// The name of the error field appears in the text and in its translation. A client that searched
// the raw body for it would take this for an error reply, return the mark and pause.
void ClientTest::errorCodeInsideTranslation()
{
    m_fake->setTranslator([](const QString &line, const QString &) -> QString {
        return line + QStringLiteral(": error_code");
    });
    const QStringList got
        = translate({ QStringLiteral("error_code") }, kAppid, kSecret, QStringLiteral("zh"), {});
    QCOMPARE(got, QStringList { QStringLiteral("error_code: error_code") });
    QVERIFY(m_pauses.isEmpty());
}

// An empty batch is not cut short: it is sent with an empty q, which is signed like any other
// text.
void ClientTest::emptyBatchSendsOneRequest()
{
    const QStringList got = translate({}, kAppid, kSecret, QStringLiteral("en"), {});
    QVERIFY(got.isEmpty());
    const QList<FakeService::Request> sent = m_fake->requests();
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent.first().target.contains("&q=&from=auto&"));
    QVERIFY(sent.first().signatureOk);
    QCOMPARE(m_lines, (QStringList { QStringLiteral("内容： []"), QStringLiteral("返回: []") }));
}

void ClientTest::invalidUrlIsAFailedAttempt()
{
    // A blank is not allowed in a URL: such an address must never be sent.
    qputenv("DOCX_TRANSLATOR_API_BASE", (m_fake->baseUrl() + QStringLiteral("/a b")).toUtf8());
    QStringList progress;
    const QStringList got = translate({ QStringLiteral("a") }, kAppid, kSecret, QStringLiteral("en"),
        [&](const QString &line) { progress << line; });
    // An address that cannot be used counts as a failed attempt, so the batch goes through all its
    // retries before it gives the network mark. None of them reaches the fake.
    QCOMPARE(got, QStringList { kNet });
    QCOMPARE(progress, retryLines(6) << kGiveUp);
    QCOMPARE(m_fake->requests().size(), 0);
    // The probe must refuse the same address on its own path, and it reports the service as out of
    // reach, not the credentials as wrong.
    QCOMPARE(service::probe(QStringLiteral("ok"), kAppid, kSecret), service::ProbeResult::Unreachable);
    QCOMPARE(m_fake->requests().size(), 0);
}

// Three outcomes are told apart. Pass means a reply without an error, Fail an error reply, and
// Unreachable a transient code, an unusable body or no reply at all. Trouble with the service must
// not look like a wrong key.
void ClientTest::probe_data()
{
    using R = service::ProbeResult;
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<int>("expected");

    // clang-format off
    QTest::newRow("pass")          << Steps() << kSecret << int(R::Pass);
    // Passes without a translation: the probe looks at the kind of reply, not at its texts.
    QTest::newRow("empty object")  << times(Behaviour::EmptyObject, 1) << kSecret << int(R::Pass);
    // Nothing is queued, so the refusal comes from the fake's own check of the signature.
    QTest::newRow("wrong key")     << Steps() << QStringLiteral("wrong") << int(R::Fail);
    QTest::newRow("error reply")   << times(Behaviour::ErrorReply, 1) << kSecret << int(R::Fail);
    QTest::newRow("error, number") << Steps{body(R"({"error_code":52003})")} << kSecret << int(R::Fail);
    QTest::newRow("54003")         << times(Behaviour::Transient, 1) << kSecret << int(R::Unreachable);
    QTest::newRow("52001")         << Steps{body(R"({"error_code":"52001"})")} << kSecret << int(R::Unreachable);
    QTest::newRow("52002")         << Steps{body(R"({"error_code":52002})")} << kSecret << int(R::Unreachable);
    QTest::newRow("54005")         << Steps{body(R"({"error_code":"54005"})")} << kSecret << int(R::Unreachable);
    QTest::newRow("html")          << times(Behaviour::Html, 1) << kSecret << int(R::Unreachable);
    QTest::newRow("empty body")    << times(Behaviour::EmptyBody, 1) << kSecret << int(R::Unreachable);
    QTest::newRow("drop")          << times(Behaviour::Drop, 1) << kSecret << int(R::Unreachable);
    QTest::newRow("stall")         << times(Behaviour::Stall, 1) << kSecret << int(R::Unreachable);
    // clang-format on
}

void ClientTest::probe()
{
    QFETCH(Steps, steps);
    QFETCH(QString, secret);
    QFETCH(int, expected);

    queue(steps);
    // Only the stalled row waits for its limit, so it alone gets a short one.
    service::setRequestTimeout(
        !steps.isEmpty() && steps.first().behaviour == Behaviour::Stall ? 1000 : 20000);
    QCOMPARE(int(service::probe(QStringLiteral("ok"), kAppid, secret)), expected);
    // One request, no retry, no pause, no output.
    QCOMPARE(m_fake->requests().size(), 1);
    QVERIFY(m_pauses.isEmpty());
    QVERIFY(m_lines.isEmpty());
}

// Checks what the probe asks, where probe() checks what it makes of the answer: the text goes out
// as given, from "auto" to English.
void ClientTest::probeAsksForEnglish()
{
    QCOMPARE(service::probe(QStringLiteral("ok"), kAppid, kSecret), service::ProbeResult::Pass);
    const QList<FakeService::Request> sent = m_fake->requests();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().q, QStringLiteral("ok"));
    QCOMPARE(sent.first().from, QStringLiteral("auto"));
    QCOMPARE(sent.first().to, QStringLiteral("en"));
    QVERIFY(sent.first().signatureOk);
}

// Connecting to a closed port fails at once, unlike a stalled request, and must give the same
// outcome.
void ClientTest::probeWithoutServer()
{
    // A port that was just free: nothing listens there any more.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // The port is read before close(), after which the server no longer reports one.
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(server.serverPort());
    server.close();
    qputenv("DOCX_TRANSLATOR_API_BASE", base);
    QCOMPARE(service::probe(QStringLiteral("ok"), kAppid, kSecret), service::ProbeResult::Unreachable);
}

// A service that takes the connection and never answers must not hold the window for the whole
// time limit of a request.
void ClientTest::probeHasItsOwnLimit()
{
    // Holds only while cleanup() puts this value back after each test.
    QCOMPARE(service::probeTimeout(), 10000);
    m_fake->enqueue(Behaviour::Stall);
    // Ten minutes for a request, so the probe's own 300 ms are what ends the wait.
    service::setRequestTimeout(600000);
    service::setProbeTimeout(300);
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(service::probe(QStringLiteral("ok"), kAppid, kSecret), service::ProbeResult::Unreachable);
    // Well under the default probe limit: the limit that was set applied, not a longer one.
    QVERIFY2(elapsed.elapsed() < 9000, qPrintable(QString::number(elapsed.elapsed())));
    // The request did arrive, so the probe gave up waiting for the answer and did not fail to
    // connect.
    QCOMPARE(m_fake->requests().size(), 1);
}

// Interrupts the batch from inside its first pause. An interrupted batch returns an empty list,
// not the network marks, so the caller can tell a stop from a failure.
void ClientTest::interruptionDuringPause()
{
    // Enough drops for all seven attempts: if the interruption were missed, the fake would count
    // seven requests instead of one.
    m_fake->enqueue(Behaviour::Drop, 7);
    service::setPauseHandler([this](int ms) {
        {
            QMutexLocker lock(&m_mutex);
            m_pauses << ms;
        }
        // The handler runs on the thread that translates, so the current thread is the worker, not
        // the test's own thread.
        QThread::currentThread()->requestInterruption();
    });
    // The placeholder shows that the worker assigned a result; an empty list to start with would
    // pass without that.
    QStringList got = { QStringLiteral("unset") };
    std::unique_ptr<QThread> worker(QThread::create(
        [&] { got = translate({ QStringLiteral("a") }, kAppid, kSecret, QStringLiteral("en"), {}); }));
    worker->start();
    // Once the worker has ended, got and m_pauses can be read without a lock. wait() runs no event
    // loop, so the fake has to serve without help from this thread.
    QVERIFY(worker->wait(60000));
    // No attempt after the interrupted pause.
    QVERIFY(got.isEmpty());
    QCOMPARE(m_fake->requests().size(), 1);
    QCOMPARE(m_pauses, QList<int> { 10000 });
}

// Here the interruption comes while a reply is awaited, so the client has to notice it during the
// wait itself and not just between attempts.
void ClientTest::interruptionWhileWaiting()
{
    m_fake->enqueue(Behaviour::Stall);
    service::setRequestTimeout(600000); // only the interruption can end this request
    QStringList got = { QStringLiteral("unset") };
    std::unique_ptr<QThread> worker(QThread::create(
        [&] { got = translate({ QStringLiteral("a") }, kAppid, kSecret, QStringLiteral("en"), {}); }));
    worker->start();
    // Waits until the fake has the request. Interrupting earlier could stop the batch before it
    // sent anything, and the wait would go untested.
    QTRY_COMPARE(m_fake->requests().size(), 1);
    worker->requestInterruption();
    // The bound of 60 seconds is far below the request limit, so a client that ignored the
    // interruption would fail here.
    QVERIFY(worker->wait(60000));
    QVERIFY(got.isEmpty());
    QCOMPARE(m_fake->requests().size(), 1);
    // An interrupted request is not a failed attempt: it asks for no pause and is not sent again.
    QVERIFY(m_pauses.isEmpty());
}

QTEST_GUILESS_MAIN(ClientTest)
#include "tst_client.moc"
