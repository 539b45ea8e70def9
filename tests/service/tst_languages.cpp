/*
 * Pins down what the service's language functions answer, both from the built-in table and from
 * tables handed in by a test. A slot with a _data partner runs once for each row of that partner,
 * while the others make a single pass. The row tests spell out the expected values instead of
 * reading them from the table, so a changed entry shows up as a failure. The two small tables show
 * that the answers are derived from the rows. The tests share no state that changes, so their
 * order does not matter.
 */
#include "service/client.h"
#include "service/languages.h"

#include <QSet>
#include <QtTest>

using service::LanguageTable;
using service::Script;

namespace {

// A small table of rows picked by hand, and the same table with one row more: whatever derives from
// the table must show the added row without another edit.
// clang-format off
const LanguageTable kSmall = {
    { "zh", "中文", "Chinese", false, "zh-CN", Script::EastAsian, 1 },
    { "en", "英语", "English", true,  "en-US", Script::Western,   0 },
};
// In both tables the row order differs from the order of the last field: zh stands first with
// place 1, en second with place 0. A test can therefore tell table order from window order.
const LanguageTable kGrown = {
    { "zh", "中文", "Chinese", false, "zh-CN", Script::EastAsian, 1 },
    { "en", "英语", "English", true,  "en-US", Script::Western,   0 },
    { "xx", "某语", "Somese",  false, "xx-XY", Script::EastAsian, 2 },
};
// clang-format on

} // namespace

// QtTest finds these slots by name through the meta-object. A slot whose name ends in _data fills
// the rows of the test named before the suffix and is not run as a test itself, so the two names
// must change together.
class LanguagesTest : public QObject
{
    Q_OBJECT

private slots:
    void codes_data();
    void codes();
    void tableIsSound();
    void windowTargets();
    void rows_data();
    void rows();
    void addedRowAppearsEverywhere();
    void serviceCodeForTag_data();
    void serviceCodeForTag();
};

void LanguagesTest::codes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("target");
    QTest::addColumn<bool>("source");

    // clang-format off
    QTest::newRow("zh")        << QStringLiteral("zh")   << true  << true;
    QTest::newRow("jp")        << QStringLiteral("jp")   << true  << true;
    QTest::newRow("kor")       << QStringLiteral("kor")  << true  << true;
    QTest::newRow("vie")       << QStringLiteral("vie")  << true  << true;
    // The service's code for Japanese is jp, so the ISO code is refused here, although
    // serviceCodeForTag() accepts it as a tag.
    QTest::newRow("ISO ja")    << QStringLiteral("ja")   << false << false;
    QTest::newRow("ISO ko")    << QStringLiteral("ko")   << false << false;
    // Detection applies to the source side only, so this code must pass as a source and fail as a
    // target.
    QTest::newRow("auto")      << QStringLiteral("auto") << false << true;
    // Codes are compared with their case, unlike tags, where "EN-us" is understood.
    QTest::newRow("case")      << QStringLiteral("ZH")   << false << false;
    QTest::newRow("empty")     << QString()              << false << false;
    // clang-format on
}

void LanguagesTest::codes()
{
    QFETCH(QString, code);
    QFETCH(bool, target);
    QFETCH(bool, source);
    QCOMPARE(service::isLanguageCode(code), target);
    QCOMPARE(service::isSourceLanguageCode(code), source);
    // The three look-ups follow the target flag and not the source flag: "auto" is a valid source,
    // yet it must give an empty name, English name and tag.
    QCOMPARE(service::languageName(code).isEmpty(), !target);
    QCOMPARE(service::englishLanguageName(code).isEmpty(), !target);
    QCOMPARE(service::proofingTag(code).isEmpty(), !target);
}

void LanguagesTest::tableIsSound()
{
    QSet<QString> codes;
    QSet<int> places;
    for (const service::Language &language : service::languages()) {
        QVERIFY(!QString::fromUtf8(language.name).isEmpty());
        QVERIFY(!QString::fromUtf8(language.englishName).isEmpty());
        QVERIFY(QString::fromLatin1(language.proofingTag).contains(QLatin1Char('-')));
        codes << QString::fromLatin1(language.code);
        // Review files and memories name each language by a tag that reads back as its code.
        const QString tag = service::languageTag(QString::fromLatin1(language.code));
        QVERIFY(!tag.isEmpty());
        QCOMPARE(service::serviceCodeForTag(tag), QString::fromLatin1(language.code));
        // A negative index means that the language has no place in the window, so it must not
        // enter the set compared below.
        if (language.windowIndex >= 0)
            places << language.windowIndex;
    }
    // A set drops duplicates, so a code used by two rows would leave it smaller than the table.
    QCOMPARE(codes.size(), int(service::languages().size()));
    QCOMPARE(service::languageCodes().size(), codes.size());
    // The window's targets take each place once, from the first on.
    QCOMPARE(places, (QSet<int> { 0, 1, 2, 3, 4, 5, 6 }));
}

void LanguagesTest::windowTargets()
{
    // The desktop window's seven choices, in the order of its buttons.
    const QStringList seven { QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("jp"),
        QStringLiteral("wyw"), QStringLiteral("ru"), QStringLiteral("kor"), QStringLiteral("cht") };
    QCOMPARE(service::windowTargets(), seven);
    // DST must stay equal to the list derived from the table, order included.
    QCOMPARE(service::DST, seven);
}

// QtTest reads the plain literals as UTF-8 when it fills a QString column, so the Chinese names
// depend on this source file being saved in that encoding.
void LanguagesTest::rows_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");
    QTest::addColumn<bool>("spaced");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("eastAsian");

    // clang-format off
    QTest::newRow("zh")  << "zh"  << "中文"     << "Chinese"             << false << "zh-CN" << true;
    QTest::newRow("cht") << "cht" << "繁体中文" << "Traditional Chinese" << false << "zh-TW" << true;
    // Shares its proofing tag with zh. Since serviceCodeForTag() gives zh for "zh-CN",
    // languageTag() must return something else for wyw, or the round trip in tableIsSound() fails.
    QTest::newRow("wyw") << "wyw" << "文言文"   << "Classical Chinese"   << false << "zh-CN" << true;
    QTest::newRow("yue") << "yue" << "粤语"     << "Cantonese"           << false << "zh-HK" << true;
    QTest::newRow("jp")  << "jp"  << "日语"     << "Japanese"            << false << "ja-JP" << true;
    // Spacing and script are separate properties: Korean is East Asian and spaced, while Thai
    // below is neither.
    QTest::newRow("kor") << "kor" << "韩语"     << "Korean"              << true  << "ko-KR" << true;
    QTest::newRow("th")  << "th"  << "泰语"     << "Thai"                << false << "th-TH" << false;
    QTest::newRow("en")  << "en"  << "英语"     << "English"             << true  << "en-US" << false;
    QTest::newRow("spa") << "spa" << "西班牙语" << "Spanish"             << true  << "es-ES" << false;
    QTest::newRow("fra") << "fra" << "法语"     << "French"              << true  << "fr-FR" << false;
    QTest::newRow("de")  << "de"  << "德语"     << "German"              << true  << "de-DE" << false;
    QTest::newRow("ru")  << "ru"  << "俄语"     << "Russian"             << true  << "ru-RU" << false;
    QTest::newRow("ara") << "ara" << "阿拉伯语" << "Arabic"              << true  << "ar-SA" << false;
    QTest::newRow("vie") << "vie" << "越南语"   << "Vietnamese"          << true  << "vi-VN" << false;
    QTest::newRow("slo") << "slo" << "斯洛文尼亚语" << "Slovenian"       << true  << "sl-SI" << false;
    // An unknown code: words are kept apart, and no tag is written.
    QTest::newRow("?")   << "xx"  << ""         << ""                    << true  << ""      << false;
    // clang-format on
}

void LanguagesTest::rows()
{
    QFETCH(QString, code);
    QFETCH(QString, chinese);
    QFETCH(QString, english);
    QFETCH(bool, spaced);
    QFETCH(QString, tag);
    QFETCH(bool, eastAsian);
    QCOMPARE(service::languageName(code), chinese);
    QCOMPARE(service::englishLanguageName(code), english);
    QCOMPARE(service::isSpacedLanguage(code), spaced);
    QCOMPARE(service::proofingTag(code), tag);
    QCOMPARE(service::isEastAsianLanguage(code), eastAsian);
}

// Asks the same questions of both tables, so that a function which ignored its table argument, or
// kept a list of its own, would give the wrong answer for one of them.
void LanguagesTest::addedRowAppearsEverywhere()
{
    const QString xx = QStringLiteral("xx");
    QCOMPARE(service::languageCodes(kSmall), (QStringList { QStringLiteral("zh"), QStringLiteral("en") }));
    QCOMPARE(service::languageCodes(kGrown),
        (QStringList { QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("xx") }));
    // Window order comes from the last field of the rows: en has 0 and zh has 1, so the result is
    // the reverse of the table order checked above.
    QCOMPARE(service::windowTargets(kSmall), (QStringList { QStringLiteral("en"), QStringLiteral("zh") }));
    QCOMPARE(service::windowTargets(kGrown),
        (QStringList { QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("xx") }));

    QVERIFY(!service::isLanguageCode(xx, kSmall));
    QVERIFY(service::isLanguageCode(xx, kGrown));
    QVERIFY(service::isSourceLanguageCode(xx, kGrown));
    QCOMPARE(service::languageName(xx, kGrown), QStringLiteral("某语"));
    QCOMPARE(service::englishLanguageName(xx, kGrown), QStringLiteral("Somese"));
    // With the small table this is the answer for an unknown code, with the grown one it is the
    // row's own value. The flag was chosen to differ from the default so that the two can be told
    // apart.
    QVERIFY(service::isSpacedLanguage(xx, kSmall));
    QVERIFY(!service::isSpacedLanguage(xx, kGrown));
    QCOMPARE(service::proofingTag(xx, kSmall), QString());
    QCOMPARE(service::proofingTag(xx, kGrown), QStringLiteral("xx-XY"));
    QVERIFY(!service::isEastAsianLanguage(xx, kSmall));
    QVERIFY(service::isEastAsianLanguage(xx, kGrown));
    QCOMPARE(service::serviceCodeForTag(QStringLiteral("xx-XY"), kSmall), QString());
    QCOMPARE(service::serviceCodeForTag(QStringLiteral("xx-XY"), kGrown), xx);
    QCOMPARE(service::serviceCodeForTag(QStringLiteral("xx"), kGrown), xx);
}

void LanguagesTest::serviceCodeForTag_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("code");

    // clang-format off
    QTest::newRow("en-US")      << "en-US"   << "en";
    // The table has no such region, so the language part before the dash decides.
    QTest::newRow("en-GB")      << "en-GB"   << "en";
    QTest::newRow("en")         << "en"      << "en";
    QTest::newRow("EN-us")      << "EN-us"   << "en";
    QTest::newRow("underscore") << "en_US"   << "en";
    QTest::newRow("zh-CN")      << "zh-CN"   << "zh";
    QTest::newRow("zh")         << "zh"      << "zh";
    // A full match has to win over the language part: by "zh" alone this tag would give zh instead
    // of cht.
    QTest::newRow("zh-TW")      << "zh-TW"   << "cht";
    QTest::newRow("ja-JP")      << "ja-JP"   << "jp";
    // Not a service code, so it can only be found through the language part of "ja-JP".
    QTest::newRow("ja")         << "ja"      << "jp";
    QTest::newRow("ko-KR")      << "ko-KR"   << "kor";
    QTest::newRow("es-MX")      << "es-MX"   << "spa";
    QTest::newRow("fr-CA")      << "fr-CA"   << "fra";
    QTest::newRow("de-AT")      << "de-AT"   << "de";
    QTest::newRow("sl-SI")      << "sl-SI"   << "slo";
    // A service code is accepted in place of a tag, even where it differs from the language part
    // of its own tag, "ko".
    QTest::newRow("own code")   << "kor"     << "kor";
    QTest::newRow("unknown")    << "tlh-XX"  << "";
    QTest::newRow("empty")      << ""        << "";
    // An empty language part must match nothing, rather than the first row it is compared with.
    QTest::newRow("dash")       << "-US"     << "";
    // clang-format on
}

void LanguagesTest::serviceCodeForTag()
{
    QFETCH(QString, tag);
    QFETCH(QString, code);
    QCOMPARE(service::serviceCodeForTag(tag), code);
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(LanguagesTest)
#include "tst_languages.moc"
