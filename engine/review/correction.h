#pragma once

// A corrected translation of a whole segment as the memory keys it: the translations of the
// segment's pieces (see splitCorrection() in review.h).

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace engine::review {

// The entries of one corrected segment: its pieces and their new translations, split where the
// memory's translations of the pieces (when it holds all of them) met.
QList<QPair<QString, QString>> segmentEntries(const QString &segment, const QString &corrected, int maxChars,
    const QHash<QString, QString> &memory, bool spacedTarget, bool *byRule);

} // namespace engine::review
