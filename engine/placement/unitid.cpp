/*
 * Names a paragraph by its kind, a hash of its text and a repeat count, and packs such a name with
 * two languages and a flag into one tag string. unitIds() counts the repeats and unitId() builds
 * each name from them. reviewTag() and parseReviewTag() share a prefix and a field order, so a
 * change to one must be made in the other.
 */
#include "engine/placement/unitid.h"

#include <QCryptographicHash>
#include <QHash>
#include <QPair>

namespace engine {

namespace {
    const QString kPrefix = QStringLiteral("dtu");
}

QString unitId(ooxml::StoryKind kind, const QString &text, int occurrence)
{
    const QByteArray hash = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex();
    return ooxml::storyKindName(kind) + QLatin1Char('-') + QString::fromLatin1(hash.left(12))
        + QLatin1Char('-') + QString::number(occurrence);
}

QStringList unitIds(const QList<ooxml::StoryKind> &kinds, const QStringList &texts)
{
    QHash<QPair<int, QString>, int> seen;
    QStringList ids;
    for (int i = 0; i < texts.size() && i < kinds.size(); ++i) {
        // A new key starts at 0, so the increment gives the first paragraph 1 and its next repeat
        // 2.
        const int occurrence = ++seen[qMakePair(static_cast<int>(kinds.at(i)), texts.at(i))];
        ids.append(unitId(kinds.at(i), texts.at(i), occurrence));
    }
    return ids;
}

QString reviewTag(const ReviewTag &tag)
{
    return QStringList { kPrefix, tag.from, tag.to, tag.termBase ? QStringLiteral("1") : QStringLiteral("0"),
        tag.unit }
        .join(QLatin1Char(':'));
}

std::optional<ReviewTag> parseReviewTag(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    // Five fields exactly: a colon inside a language or a unit would make six, and the tag would
    // not be read back.
    if (parts.size() != 5 || parts.at(0) != kPrefix || parts.at(1).isEmpty() || parts.at(2).isEmpty()
        || (parts.at(3) != QLatin1String("0") && parts.at(3) != QLatin1String("1")) || parts.at(4).isEmpty())
        return std::nullopt;
    return ReviewTag { parts.at(1), parts.at(2), parts.at(3) == QLatin1String("1"), parts.at(4) };
}

} // namespace engine
