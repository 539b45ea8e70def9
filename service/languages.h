#pragma once

// The one table of the languages the service translates from and into, with the service's own codes
// (not always ISO 639-1: Japanese is "jp", Korean "kor"). Every list of languages in the programs is
// a function of this table: a row added here appears in the command line's list, the batch window's,
// the desktop window's targets (when it has a place there), the spacing rule and the proofing tags.

#include <QString>
#include <QStringList>
#include <vector>

namespace service {

// Which attribute of a run's w:lang carries a language's tag: w:val for most scripts, w:eastAsia for
// Chinese, Japanese and Korean, w:bidi for complex scripts such as Arabic and Thai.
enum class Script { Western, EastAsian, Complex };

struct Language
{
    const char *code; // as sent in "from" and "to"
    const char *name; // in Chinese (UTF-8)
    const char *englishName;
    bool spaced; // writes blanks between words
    const char *proofingTag; // BCP 47, as a run's w:lang carries it
    Script script;
    int windowIndex; // place among the desktop window's target languages, or -1
    // BCP 47 as review files and memories name the language ("es", "ja", "zh-TW"); when null, the
    // proofing tag.
    const char *tag = nullptr;
};

using LanguageTable = std::vector<Language>;

// Every language the service documents for the general text API. "auto" is not a language: it asks
// the service to detect the source, and is only valid as "from".
const LanguageTable &languages();

// The row of code, or null.
const Language *findLanguage(const QString &code, const LanguageTable &table = languages());

// Whether code names a language of the table (valid as "to", and as "from").
bool isLanguageCode(const QString &code, const LanguageTable &table = languages());
// Whether code may be sent as "from": a language of the table or "auto".
bool isSourceLanguageCode(const QString &code, const LanguageTable &table = languages());

// The codes of the table, in its order.
QStringList languageCodes(const LanguageTable &table = languages());
// The desktop window's target languages, in the order of its choices.
QStringList windowTargets(const LanguageTable &table = languages());

// The Chinese and English names of a code of the table, or an empty string.
QString languageName(const QString &code, const LanguageTable &table = languages());
QString englishLanguageName(const QString &code, const LanguageTable &table = languages());

// Whether the language writes blanks between words; true for a code the table does not know, so that
// words of an unknown language are never run together.
bool isSpacedLanguage(const QString &code, const LanguageTable &table = languages());

// The tag a run's w:lang gives text in the language ("zh-CN" for "zh"), or an empty string.
QString proofingTag(const QString &code, const LanguageTable &table = languages());
// Whether the tag belongs in w:eastAsia rather than w:val.
bool isEastAsianLanguage(const QString &code, const LanguageTable &table = languages());

// The service's code for a language tag written by another tool ("en-US" → "en", "zh-TW" → "cht",
// "ja" → "jp"), or an empty string. A code of the table is taken as it is; otherwise a tag matches a
// row whose proofing tag it equals (case aside, '_' read as '-'), then the first row whose proofing
// tag has the same language subtag.
QString serviceCodeForTag(const QString &tag, const LanguageTable &table = languages());

// The BCP 47 tag of a code in review files and memories ("spa" → "es", "cht" → "zh-TW"); "und"
// (undetermined) for "auto"; empty for a code the table does not know. serviceCodeForTag() reads it back.
QString languageTag(const QString &code, const LanguageTable &table = languages());
// serviceCodeForTag() for a source language, with "und" (and "auto") read as "auto".
QString sourceCodeForTag(const QString &tag, const LanguageTable &table = languages());

} // namespace service
