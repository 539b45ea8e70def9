#pragma once

// The one table of the languages the service translates from and into, with the service's own codes
// (not always ISO 639-1: Japanese is "jp", Korean "kor").

#include <QString>
#include <vector>

namespace service {

struct Language
{
    const char *code; // as sent in "from" and "to"
    const char *name; // in Chinese (UTF-8)
};

// Every language the service documents for the general text API. "auto" is not a language: it asks
// the service to detect the source, and is only valid as "from".
const std::vector<Language> &languages();

// Whether code names a language of the table (valid as "to", and as "from").
bool isLanguageCode(const QString &code);
// Whether code may be sent as "from": a language of the table or "auto".
bool isSourceLanguageCode(const QString &code);

// The Chinese name of a code of the table, or an empty string.
QString languageName(const QString &code);

} // namespace service
