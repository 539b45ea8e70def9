/*
 * Holds one fixed table of languages and answers questions about it by scanning its rows. Lookups
 * that start from a service code go through findLanguage(), and each caller picks its own answer
 * for a missing row. The opposite direction, from a foreign tag to a code, tries progressively
 * looser matches in serviceCodeForTag(). Row order matters: it sets the order of languageCodes()
 * and decides which row wins when several share a language subtag. Nothing changes the table after
 * it is built, so the functions keep no other state.
 */
#include "service/languages.h"

#include <map>

namespace service {

const LanguageTable &languages()
{
    using S = Script;
    // Built on first use, so that lists derived from it at start-up never see it empty.
    // clang-format off
    static const LanguageTable table = {
        { "zh",  "中文",         "Chinese",            false, "zh-CN", S::EastAsian,  0, "zh-CN" },
        { "en",  "英语",         "English",            true,  "en-US", S::Western,    1, "en" },
        { "yue", "粤语",         "Cantonese",          false, "zh-HK", S::EastAsian, -1, "yue" },
        { "wyw", "文言文",       "Classical Chinese",  false, "zh-CN", S::EastAsian,  3, "lzh" },
        { "jp",  "日语",         "Japanese",           false, "ja-JP", S::EastAsian,  2, "ja" },
        { "kor", "韩语",         "Korean",             true,  "ko-KR", S::EastAsian,  5, "ko" },
        { "fra", "法语",         "French",             true,  "fr-FR", S::Western,   -1, "fr" },
        { "spa", "西班牙语",     "Spanish",            true,  "es-ES", S::Western,   -1, "es" },
        { "th",  "泰语",         "Thai",               false, "th-TH", S::Complex,   -1, "th" },
        { "ara", "阿拉伯语",     "Arabic",             true,  "ar-SA", S::Complex,   -1, "ar" },
        { "ru",  "俄语",         "Russian",            true,  "ru-RU", S::Western,    4, "ru" },
        { "pt",  "葡萄牙语",     "Portuguese",         true,  "pt-PT", S::Western,   -1, "pt" },
        { "de",  "德语",         "German",             true,  "de-DE", S::Western,   -1, "de" },
        { "it",  "意大利语",     "Italian",            true,  "it-IT", S::Western,   -1, "it" },
        { "el",  "希腊语",       "Greek",              true,  "el-GR", S::Western,   -1, "el" },
        { "nl",  "荷兰语",       "Dutch",              true,  "nl-NL", S::Western,   -1, "nl" },
        { "pl",  "波兰语",       "Polish",             true,  "pl-PL", S::Western,   -1, "pl" },
        { "bul", "保加利亚语",   "Bulgarian",          true,  "bg-BG", S::Western,   -1, "bg" },
        { "est", "爱沙尼亚语",   "Estonian",           true,  "et-EE", S::Western,   -1, "et" },
        { "dan", "丹麦语",       "Danish",             true,  "da-DK", S::Western,   -1, "da" },
        { "fin", "芬兰语",       "Finnish",            true,  "fi-FI", S::Western,   -1, "fi" },
        { "cs",  "捷克语",       "Czech",              true,  "cs-CZ", S::Western,   -1, "cs" },
        { "rom", "罗马尼亚语",   "Romanian",           true,  "ro-RO", S::Western,   -1, "ro" },
        { "slo", "斯洛文尼亚语", "Slovenian",          true,  "sl-SI", S::Western,   -1, "sl" },
        { "swe", "瑞典语",       "Swedish",            true,  "sv-SE", S::Western,   -1, "sv" },
        { "hu",  "匈牙利语",     "Hungarian",          true,  "hu-HU", S::Western,   -1, "hu" },
        { "cht", "繁体中文",     "Traditional Chinese", false, "zh-TW", S::EastAsian,  6, "zh-TW" },
        { "vie", "越南语",       "Vietnamese",         true,  "vi-VN", S::Western,   -1, "vi" },
    };
    // clang-format on
    return table;
}

// Comparison is exact and case-sensitive, so "EN" finds nothing here. The pointer refers into the
// table passed in and stays valid only while that table lives and is not resized; for the default
// table that is until the program exits.
const Language *findLanguage(const QString &code, const LanguageTable &table)
{
    for (const Language &language : table) {
        if (code == QLatin1String(language.code))
            return &language;
    }
    return nullptr;
}

bool isLanguageCode(const QString &code, const LanguageTable &table)
{
    return findLanguage(code, table) != nullptr;
}

bool isSourceLanguageCode(const QString &code, const LanguageTable &table)
{
    // "auto" has no row, so it has to be accepted separately; it stays invalid as a target.
    return code == QLatin1String("auto") || isLanguageCode(code, table);
}

QStringList languageCodes(const LanguageTable &table)
{
    QStringList codes;
    for (const Language &language : table)
        codes << QLatin1String(language.code);
    return codes;
}

QStringList windowTargets(const LanguageTable &table)
{
    // The map sorts by windowIndex, whatever the row order: the built-in table gives zh, en, jp,
    // wyw, ru, kor, cht. Two rows with the same index would leave only the later one, and a gap in
    // the numbers would shift later entries down.
    std::map<int, QString> byIndex;
    for (const Language &language : table) {
        if (language.windowIndex >= 0)
            byIndex[language.windowIndex] = QLatin1String(language.code);
    }
    QStringList codes;
    for (const auto &entry : byIndex)
        codes << entry.second;
    return codes;
}

QString languageName(const QString &code, const LanguageTable &table)
{
    const Language *language = findLanguage(code, table);
    // The names are UTF-8 bytes; reading them as Latin-1, as the tags are, would garble the
    // Chinese.
    return language ? QString::fromUtf8(language->name) : QString();
}

QString englishLanguageName(const QString &code, const LanguageTable &table)
{
    const Language *language = findLanguage(code, table);
    return language ? QString::fromUtf8(language->englishName) : QString();
}

bool isSpacedLanguage(const QString &code, const LanguageTable &table)
{
    const Language *language = findLanguage(code, table);
    // "auto" has no row either, so it counts as spaced.
    return !language || language->spaced;
}

QString proofingTag(const QString &code, const LanguageTable &table)
{
    const Language *language = findLanguage(code, table);
    return language ? QString::fromLatin1(language->proofingTag) : QString();
}

bool isEastAsianLanguage(const QString &code, const LanguageTable &table)
{
    const Language *language = findLanguage(code, table);
    // The script can't be derived from spacing: Korean is East Asian yet spaced, Thai is unspaced
    // yet complex.
    return language && language->script == Script::EastAsian;
}

QString languageTag(const QString &code, const LanguageTable &table)
{
    if (code == QLatin1String("auto"))
        return QStringLiteral("und");
    const Language *language = findLanguage(code, table);
    if (!language)
        return QString();
    // A row that leaves out its last field has a null tag and falls back to its proofing tag.
    return QString::fromLatin1(language->tag ? language->tag : language->proofingTag);
}

QString sourceCodeForTag(const QString &tag, const LanguageTable &table)
{
    if (tag.compare(QLatin1String("und"), Qt::CaseInsensitive) == 0 || tag == QLatin1String("auto"))
        return QStringLiteral("auto");
    return serviceCodeForTag(tag, table);
}

QString serviceCodeForTag(const QString &tag, const LanguageTable &table)
{
    // Codes come first because some, such as "jp" and "kor", match no tag or subtag below.
    if (isLanguageCode(tag, table))
        return tag;
    const QString wanted = QString(tag).replace(QLatin1Char('_'), QLatin1Char('-')).toLower();
    const QString subtag = wanted.section(QLatin1Char('-'), 0, 0);
    // An empty tag, or one that starts with a separator, has no language part to match.
    if (subtag.isEmpty())
        return QString();
    // Own tags go before proofing tags: "lzh" and "yue" are found only here, since their rows
    // carry Chinese proofing tags.
    for (const Language &language : table) {
        if (language.tag && QString::fromLatin1(language.tag).toLower() == wanted)
            return QLatin1String(language.code);
    }
    // Full proofing tags go before bare subtags: "zh_HK" becomes "zh-hk" and gives "yue", where
    // the next loop would stop at "zh".
    for (const Language &language : table) {
        if (QString::fromLatin1(language.proofingTag).toLower() == wanted)
            return QLatin1String(language.code);
    }
    // Regions the table lacks end here: "en-GB" gives "en", and "zh-SG" gives "zh" because that
    // row precedes the other Chinese ones.
    for (const Language &language : table) {
        if (QString::fromLatin1(language.proofingTag).section(QLatin1Char('-'), 0, 0).toLower() == subtag)
            return QLatin1String(language.code);
    }
    return QString();
}

} // namespace service
