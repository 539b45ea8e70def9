#include "service/languages.h"

#include <map>

namespace service {

const LanguageTable &languages()
{
    using S = Script;
    // Built on first use, so that lists derived from it at start-up never see it empty.
    // clang-format off
    static const LanguageTable table = {
        { "zh",  "中文",         "Chinese",            false, "zh-CN", S::EastAsian,  0 },
        { "en",  "英语",         "English",            true,  "en-US", S::Western,    1 },
        { "yue", "粤语",         "Cantonese",          false, "zh-HK", S::EastAsian, -1 },
        { "wyw", "文言文",       "Classical Chinese",  false, "zh-CN", S::EastAsian,  3 },
        { "jp",  "日语",         "Japanese",           false, "ja-JP", S::EastAsian,  2 },
        { "kor", "韩语",         "Korean",             true,  "ko-KR", S::EastAsian,  5 },
        { "fra", "法语",         "French",             true,  "fr-FR", S::Western,   -1 },
        { "spa", "西班牙语",     "Spanish",            true,  "es-ES", S::Western,   -1 },
        { "th",  "泰语",         "Thai",               false, "th-TH", S::Complex,   -1 },
        { "ara", "阿拉伯语",     "Arabic",             true,  "ar-SA", S::Complex,   -1 },
        { "ru",  "俄语",         "Russian",            true,  "ru-RU", S::Western,    4 },
        { "pt",  "葡萄牙语",     "Portuguese",         true,  "pt-PT", S::Western,   -1 },
        { "de",  "德语",         "German",             true,  "de-DE", S::Western,   -1 },
        { "it",  "意大利语",     "Italian",            true,  "it-IT", S::Western,   -1 },
        { "el",  "希腊语",       "Greek",              true,  "el-GR", S::Western,   -1 },
        { "nl",  "荷兰语",       "Dutch",              true,  "nl-NL", S::Western,   -1 },
        { "pl",  "波兰语",       "Polish",             true,  "pl-PL", S::Western,   -1 },
        { "bul", "保加利亚语",   "Bulgarian",          true,  "bg-BG", S::Western,   -1 },
        { "est", "爱沙尼亚语",   "Estonian",           true,  "et-EE", S::Western,   -1 },
        { "dan", "丹麦语",       "Danish",             true,  "da-DK", S::Western,   -1 },
        { "fin", "芬兰语",       "Finnish",            true,  "fi-FI", S::Western,   -1 },
        { "cs",  "捷克语",       "Czech",              true,  "cs-CZ", S::Western,   -1 },
        { "rom", "罗马尼亚语",   "Romanian",           true,  "ro-RO", S::Western,   -1 },
        { "slo", "斯洛文尼亚语", "Slovenian",          true,  "sl-SI", S::Western,   -1 },
        { "swe", "瑞典语",       "Swedish",            true,  "sv-SE", S::Western,   -1 },
        { "hu",  "匈牙利语",     "Hungarian",          true,  "hu-HU", S::Western,   -1 },
        { "cht", "繁体中文",     "Traditional Chinese", false, "zh-TW", S::EastAsian,  6 },
        { "vie", "越南语",       "Vietnamese",         true,  "vi-VN", S::Western,   -1 },
    };
    // clang-format on
    return table;
}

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
    return language && language->script == Script::EastAsian;
}

QString serviceCodeForTag(const QString &tag, const LanguageTable &table)
{
    if (isLanguageCode(tag, table))
        return tag;
    const QString wanted = QString(tag).replace(QLatin1Char('_'), QLatin1Char('-')).toLower();
    const QString subtag = wanted.section(QLatin1Char('-'), 0, 0);
    if (subtag.isEmpty())
        return QString();
    for (const Language &language : table) {
        if (QString::fromLatin1(language.proofingTag).toLower() == wanted)
            return QLatin1String(language.code);
    }
    for (const Language &language : table) {
        if (QString::fromLatin1(language.proofingTag).section(QLatin1Char('-'), 0, 0).toLower() == subtag)
            return QLatin1String(language.code);
    }
    return QString();
}

} // namespace service
