/*
 * Checks how the service's error codes are classified, worded and read from text, and which limits
 * belong to a named account tier. The tests are data-driven: a slot ending in _data adds rows, and
 * Qt Test runs the slot of the same name once per row. Expected values are written out by hand, so
 * a change in the service tables has to be repeated here on purpose. The wording checks pass
 * through batch::errorWords, so editing either the code table or the sentences can fail them.
 */
#include "batch/words.h"
#include "service/codes.h"
#include "service/tiers.h"
#include "service/translator.h"

#include <QSet>
#include <QtTest>

using Kind = service::TranslateError::Kind;

class CodesTest : public QObject
{
    Q_OBJECT

private slots:
    void everyDocumentedCode();
    void serviceError_data();
    void serviceError();
    void otherKinds_data();
    void otherKinds();
    void codeFromText_data();
    void codeFromText();
    void tiers_data();
    void tiers();
};

void CodesTest::everyDocumentedCode()
{
    // A list keeps duplicates: a code entered twice in the table makes this list one longer and
    // the comparison below fails, which a set would hide.
    QList<int> codes;
    QSet<int> temporary;
    for (const service::ServiceCode &row : service::serviceCodes()) {
        codes << row.code;
        if (service::isTemporaryKind(row.kind))
            temporary << row.code;
        // The batch window words every code the table documents with its own meaning and action.
        service::TranslateError error;
        error.kind = Kind::Service;
        error.serviceCode = row.code;
        const QString words = batch::errorWords(error);
        // This prefix means "the translation service returned an error", a sentence that says
        // nothing about the code, so a documented code must not start with it.
        QVERIFY2(!words.startsWith(QStringLiteral("翻译服务返回错误")), qPrintable(words));
        // The detail is left empty, so words ending in a colon and a blank have no action after
        // them. Only 52000 is excused.
        QVERIFY2(row.code == 52000 || !words.endsWith(QStringLiteral(": ")), qPrintable(words));
    }
    std::sort(codes.begin(), codes.end());
    QCOMPARE(codes,
        (QList<int> { 20003, 52000, 52001, 52002, 52003, 54000, 54001, 54003, 54004, 54005, 58000, 58001,
            58002, 58003, 90107 }));
    QCOMPARE(temporary, (QSet<int> { 52001, 52002, 54003, 54005 }));
}

void CodesTest::serviceError_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("temporary");

    using C = service::CodeKind;
    // Rows picked by hand, not read from the table under test.
    // clang-format off
    QTest::newRow("52001")        << 52001 << int(C::Busy)             << true;
    QTest::newRow("52002")        << 52002 << int(C::Busy)             << true;
    QTest::newRow("52003")        << 52003 << int(C::Credentials)      << false;
    QTest::newRow("54000")        << 54000 << int(C::Request)          << false;
    QTest::newRow("54001")        << 54001 << int(C::Credentials)      << false;
    QTest::newRow("54003")        << 54003 << int(C::RateLimited)      << true;
    QTest::newRow("54004")        << 54004 << int(C::Account)          << false;
    QTest::newRow("54005")        << 54005 << int(C::LongQueryLimited) << true;
    QTest::newRow("58000")        << 58000 << int(C::Account)          << false;
    QTest::newRow("58001")        << 58001 << int(C::Request)          << false;
    QTest::newRow("58002")        << 58002 << int(C::Account)          << false;
    QTest::newRow("58003")        << 58003 << int(C::Account)          << false;
    QTest::newRow("90107")        << 90107 << int(C::Account)          << false;
    QTest::newRow("20003")        << 20003 << int(C::Request)          << false;
    // 12345 is absent from the list pinned in everyDocumentedCode(), so this row takes the path of
    // an unlisted code: kind Unknown, not temporary, and the service's own text in the message.
    QTest::newRow("undocumented") << 12345 << int(C::Unknown)          << false;
    // clang-format on
}

void CodesTest::serviceError()
{
    QFETCH(int, code);
    QFETCH(int, kind);
    QFETCH(bool, temporary);

    // The free functions and the methods of TranslateError are held to the same row, so the two
    // ways of asking cannot drift apart.
    QCOMPARE(int(service::codeKind(code)), kind);
    QCOMPARE(service::isTemporaryCode(code), temporary);
    service::TranslateError error;
    error.kind = Kind::Service;
    error.serviceCode = code;
    error.detail = QStringLiteral("Some Message");
    QCOMPARE(int(error.codeKind()), kind);
    QCOMPARE(error.temporary(), temporary);
    QVERIFY(!error.ok());
    const QString message = batch::errorWords(error);
    QVERIFY2(message.contains(QStringLiteral("(") + QString::number(code) + QStringLiteral(")")),
        qPrintable(message));
    // A documented code is worded by its meaning and action; the service's own text shows only for
    // a code nobody documented.
    QCOMPARE(message.contains(error.detail), !service::findServiceCode(code));
    // One sentence is pinned whole to fix the layout: meaning, code in brackets, colon, then the
    // action to take.
    if (code == 54004)
        QCOMPARE(message, QStringLiteral("账户余额不足 (54004): 充值后重新运行；已翻译的部分不会重复收费"));
}

void CodesTest::otherKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("temporary");

    // clang-format off
    QTest::newRow("network")     << int(Kind::Network)     << true;
    QTest::newRow("bad reply")   << int(Kind::BadReply)    << true;
    QTest::newRow("mismatch")    << int(Kind::Mismatch)    << false;
    QTest::newRow("interrupted") << int(Kind::Interrupted) << false;
    // clang-format on
}

void CodesTest::otherKinds()
{
    QFETCH(int, kind);
    QFETCH(bool, temporary);

    service::TranslateError error;
    error.kind = Kind(kind);
    error.detail = QStringLiteral("seen");
    QCOMPARE(error.temporary(), temporary);
    const QString message = batch::errorWords(error);
    QVERIFY(!message.isEmpty());
    // Each kind has a sentence of its own, never the one of a service code.
    QVERIFY(!message.contains(QLatin1Char('(')));
    // The loop walks the numeric values, so it needs Network to come before Interrupted in the
    // enum with no gaps between. The copy keeps the same detail, which leaves the kind as the sole
    // difference. Service is skipped because its words depend on the code.
    for (int other = int(Kind::Network); other <= int(Kind::Interrupted); ++other) {
        service::TranslateError e = error;
        e.kind = Kind(other);
        if (other != kind && other != int(Kind::Service))
            QVERIFY(batch::errorWords(e) != message);
    }
    QVERIFY(batch::errorWords(service::TranslateError()).isEmpty());
    // Only the service's own answers have a code kind.
    QCOMPARE(error.codeKind(), service::CodeKind::Unknown);
}

void CodesTest::codeFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");

    // clang-format off
    QTest::newRow("plain")         << QStringLiteral("54003")  << 54003;
    // QString::toInt() would read this and the next two rows as 54003. The function under test has
    // to give 0 for them, the same value as for text that is no number.
    QTest::newRow("leading zero")  << QStringLiteral("054003") << 0;
    QTest::newRow("blank")         << QStringLiteral(" 54003") << 0;
    QTest::newRow("sign")          << QStringLiteral("+54003") << 0;
    QTest::newRow("not a number")  << QStringLiteral("oops")   << 0;
    QTest::newRow("empty")         << QString()                << 0;
    // clang-format on
}

void CodesTest::codeFromText()
{
    QFETCH(QString, text);
    QFETCH(int, code);
    QCOMPARE(service::serviceCodeFromText(text), code);
}

void CodesTest::tiers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    QTest::addColumn<double>("qps");
    QTest::addColumn<int>("maxChars");

    // clang-format off
    QTest::newRow("standard") << QStringLiteral("standard") << true  << 1.0   << 1000;
    QTest::newRow("advanced") << QStringLiteral("advanced") << true  << 10.0  << 6000;
    QTest::newRow("premium")  << QStringLiteral("premium")  << true  << 100.0 << 6000;
    // For an unknown name the lookup gives null, so tiers() never compares the two zeros.
    QTest::newRow("unknown")  << QStringLiteral("gold")     << false << 0.0   << 0;
    // clang-format on
}

void CodesTest::tiers()
{
    QFETCH(QString, name);
    QFETCH(bool, known);
    QFETCH(double, qps);
    QFETCH(int, maxChars);

    const service::Tier *tier = service::tierByName(name);
    QCOMPARE(tier != nullptr, known);
    if (tier) {
        QCOMPARE(tier->qps, qps);
        QCOMPARE(tier->maxChars, maxChars);
    }
}

QTEST_GUILESS_MAIN(CodesTest)
#include "tst_codes.moc"
