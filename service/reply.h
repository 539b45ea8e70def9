#pragma once

// Reading the service's answers: the one parser of its reply JSON, and how the window's batch call and
// the fast job each read it.

#include "service/translator.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QNetworkReply;

namespace service {

// Whether a finished reply carries an answer of the service to read: an HTTP status arrived, and any
// error only reports that status (a gateway's page, the service's JSON still say what went wrong).
bool carriesAnswer(const QNetworkReply *reply);

// A reply body as the service's JSON: NotJson; Unusable (JSON of the wrong shape); Error (a
// top-level "error_code" other than "52000", with the code as written and "error_msg"); Translations
// (the "dst" values in order, none when "trans_result" is absent or null).
struct ParsedReply
{
    enum class Shape { NotJson, Unusable, Error, Translations };
    Shape shape = Shape::NotJson;
    QString code; // as the service wrote it, when shape is Error
    QString errorMessage; // the reply's error_msg, when shape is Error
    QStringList texts;
    // The "src" of each entry, beside texts; a null string where an entry has none.
    QStringList sources;
    // The reply's "from": the language the service translated from (its code), when it names one.
    QString from;
};
ParsedReply parseReply(const QByteArray &body);

// How the window's batch call reads one reply body. Unusable (not JSON, or JSON of the wrong shape)
// and Transient (an error code that the service documents as temporary) count as failed attempts;
// ErrorReply is a JSON object whose top-level "error_code" is not "52000"; Translations carries the
// "dst" values in order (none when "trans_result" is absent or null).
struct Reply
{
    enum class Kind { Translations, ErrorReply, Transient, Unusable };
    Kind kind = Kind::Unusable;
    QStringList texts;
};
Reply readReply(const QByteArray &body);

// How the fast job reads one reply body to a request of `count` texts: the translations, or a typed
// error. A body that is not the service's JSON is BadReply; an "error_code" other than 52000 is
// Service with that code and the reply's error_msg; a number of entries other than the texts sent, an
// entry whose "src" is not its line, or an empty "dst" for a line with letters is Mismatch (the
// entries are not returned, so that they can never be written shifted).
TranslateResult readTranslateReply(const QByteArray &body, const QStringList &sent);

} // namespace service
