/*
 * Turns the bytes of a service answer into typed results in two stages. parseReply alone looks
 * into the JSON and sorts it into a shape; readReply and readTranslateReply each map that shape to
 * what their caller needs, a coarse kind with the texts or a result with a detailed error. Only
 * readTranslateReply compares the entries with the lines sent. carriesAnswer works a step earlier,
 * on the network reply, and tells whether there is an answer to read.
 */
#include "service/reply.h"

#include "service/codes.h"
#include "service/languages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

namespace service {

namespace {

    // The service writes its codes as strings; a number is read the same way.
    QString codeText(const QJsonValue &value)
    {
        if (value.isString())
            return value.toString();
        // JSON numbers arrive as doubles: 54003 equals its integer cast and becomes "54003", while
        // 1.5 does not and keeps its fraction.
        if (value.isDouble()) {
            const double d = value.toDouble();
            const qint64 n = static_cast<qint64>(d);
            return static_cast<double>(n) == d ? QString::number(n) : QString::number(d);
        }
        // A null, a boolean, an array or an object gives an empty text. That differs from "52000",
        // so parseReply still takes such an error_code for an Error.
        return QString();
    }

} // namespace

bool carriesAnswer(const QNetworkReply *reply)
{
    const QNetworkReply::NetworkError error = reply->error();
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // Errors 201-299 and 401-499 only report the HTTP status of an answer that did arrive; the body of
    // such an answer is read like any other. Everything else means no complete answer.
    const bool statusOnly
        = (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    // A connection dropped in mid-body may already have its HTTP status, but its error lies
    // outside both ranges, so the status alone is not enough.
    return answered && (error == QNetworkReply::NoError || statusOnly);
}

ParsedReply parseReply(const QByteArray &body)
{
    ParsedReply reply;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return reply;
    // Set ahead of the checks, so that each early return below reports JSON of the wrong shape;
    // only Error and Translations replace it.
    reply.shape = ParsedReply::Shape::Unusable;
    if (!doc.isObject())
        return reply;
    const QJsonObject object = doc.object();

    const auto code = object.constFind(QStringLiteral("error_code"));
    // An error code wins over any trans_result beside it; "52000" is the one code that lets the
    // reading go on.
    if (code != object.constEnd() && codeText(*code) != QLatin1String("52000")) {
        reply.shape = ParsedReply::Shape::Error;
        reply.code = codeText(*code);
        reply.errorMessage = object.value(QStringLiteral("error_msg")).toString();
        return reply;
    }

    const QJsonValue result = object.value(QStringLiteral("trans_result"));
    // This is a success without texts here; readTranslateReply then turns it into a LineCount
    // mismatch if any line was sent.
    if (result.isUndefined() || result.isNull()) {
        reply.shape = ParsedReply::Shape::Translations;
        return reply;
    }
    if (!result.isArray())
        return reply;
    // Gathered in locals, so that one bad entry makes the whole reply Unusable and leaves no
    // partial lists in it.
    QStringList texts;
    QStringList sources;
    for (const QJsonValue &entry : result.toArray()) {
        const QJsonValue dst = entry.toObject().value(QStringLiteral("dst"));
        if (!dst.isString())
            return reply;
        texts << dst.toString();
        const QJsonValue src = entry.toObject().value(QStringLiteral("src"));
        // The null string keeps sources in step with texts, and entryError skips its source
        // comparison for it.
        sources << (src.isString() ? src.toString() : QString());
    }
    reply.shape = ParsedReply::Shape::Translations;
    const QJsonValue from = object.value(QStringLiteral("from"));
    if (from.isString())
        reply.from = from.toString();
    reply.texts = texts;
    reply.sources = sources;
    return reply;
}

Reply readReply(const QByteArray &body)
{
    const ParsedReply parsed = parseReply(body);
    Reply reply;
    switch (parsed.shape) {
    case ParsedReply::Shape::NotJson:
    case ParsedReply::Shape::Unusable:
        // Reply starts out as Unusable, so both shapes keep that kind.
        break;
    case ParsedReply::Shape::Error:
        reply.kind = isTemporaryCode(serviceCodeFromText(parsed.code)) ? Reply::Kind::Transient
                                                                       : Reply::Kind::ErrorReply;
        break;
    case ParsedReply::Shape::Translations:
        reply.kind = Reply::Kind::Translations;
        reply.texts = parsed.texts;
        break;
    }
    return reply;
}

TranslateResult readTranslateReply(const QByteArray &body, const QStringList &sent)
{
    TranslateResult result;
    TranslateError &error = result.error;
    const ParsedReply parsed = parseReply(body);
    switch (parsed.shape) {
    case ParsedReply::Shape::NotJson:
    case ParsedReply::Shape::Unusable: {
        // What was seen, short and on one line, for the message; the body never holds the secret key.
        const QString seen = QString::fromUtf8(body.left(120)).simplified();
        error.kind = TranslateError::Kind::BadReply;
        error.detail = seen;
        // simplified() strips white space, so a body of blanks or line feeds counts as empty too.
        if (seen.isEmpty())
            error.cause = TranslateError::Cause::EmptyReply;
        break;
    }
    case ParsedReply::Shape::Error:
        error.kind = TranslateError::Kind::Service;
        error.serviceCode = serviceCodeFromText(parsed.code);
        error.detail = parsed.errorMessage;
        // With 0 the number no longer identifies the error, so the code as the service wrote it
        // goes ahead of the message.
        if (error.serviceCode == 0)
            error.detail = parsed.code + QLatin1Char(' ') + error.detail;
        break;
    case ParsedReply::Shape::Translations:
        // The count comes first because entryError stops at the shorter list: of three lines sent
        // and two received, it would never look at the third.
        error = lineCountError(sent.size(), parsed.texts.size());
        if (error.ok())
            error = entryError(sent, parsed.sources, parsed.texts);
        // Texts and language are handed over only once both checks pass, so a failed result
        // carries an error and no texts.
        if (error.ok()) {
            result.texts = parsed.texts;
            // A language of the service's table, never "auto": anything else is not a language named.
            if (parsed.from != QLatin1String("auto") && isSourceLanguageCode(parsed.from))
                result.detected = parsed.from;
        }
        break;
    }
    return result;
}

} // namespace service
