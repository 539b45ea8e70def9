/*
 * Counts a request's characters and checks a reply's entries against the lines sent.
 * lineCountError has to pass before entryError means anything for the whole reply, since the
 * latter compares only places that both lists have. The methods of TranslateError leave the
 * judging of service codes to the functions they call.
 */
#include "service/translator.h"

#include "service/codes.h"

#include <algorithm>

namespace service {

int codePoints(const QString &text)
{
    int n = 0;
    for (int i = 0; i < text.size(); ++i) {
        // A full pair takes two QChars but counts once: a letter followed by one such pair has
        // size 3 and gives 2. A lone surrogate counts as one.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

qint64 queryChars(const QStringList &texts)
{
    if (texts.isEmpty())
        return 0;
    // One line feed between neighbours: texts of 2, 3 and 4 characters give 2 + 9 = 11. Without
    // the check above, an empty list would give -1.
    qint64 n = texts.size() - 1;
    for (const QString &text : texts)
        n += codePoints(text);
    return n;
}

TranslateError lineCountError(int sent, int received)
{
    TranslateError error;
    if (sent != received) {
        error.kind = TranslateError::Kind::Mismatch;
        error.cause = TranslateError::Cause::LineCount;
        error.sent = sent;
        error.received = received;
    }
    return error;
}

TranslateError entryError(
    const QStringList &sent, const QStringList &sources, const QStringList &translations)
{
    TranslateError error;
    for (int i = 0; i < sent.size() && i < translations.size(); ++i) {
        const QString line = sent.at(i).trimmed();
        // value() gives a null string past the end of the list, so a missing source just skips the
        // comparison.
        const QString source = sources.value(i);
        if (!source.isNull() && source.trimmed() != line) {
            error.kind = TranslateError::Kind::Mismatch;
            error.cause = TranslateError::Cause::OtherLine;
            error.line = i + 1;
            return error;
        }
        // A line such as "42" or "---" may come back empty without being a mismatch.
        const bool letters = std::any_of(line.begin(), line.end(), [](QChar c) { return c.isLetter(); });
        if (letters && translations.at(i).trimmed().isEmpty()) {
            error.kind = TranslateError::Kind::Mismatch;
            error.cause = TranslateError::Cause::EmptyLine;
            error.line = i + 1;
            return error;
        }
    }
    return error;
}

CodeKind TranslateError::codeKind() const
{
    return kind == Kind::Service ? service::codeKind(serviceCode) : CodeKind::Unknown;
}

bool TranslateError::temporary() const
{
    switch (kind) {
    case Kind::Network:
    case Kind::BadReply:
        return true;
    case Kind::Service:
        return isTemporaryCode(serviceCode);
    case Kind::None:
    case Kind::Mismatch:
    case Kind::Interrupted:
    case Kind::Memory:
        break;
    }
    return false;
}

} // namespace service
