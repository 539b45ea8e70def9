#pragma once

// The identity of a review unit: one paragraph sent for translation, as an exported review file
// (XLIFF) and the side-by-side layout's translation cells name it. An id comes from the paragraph's
// kind, its text and how many paragraphs of that kind with the same text stand before it, so a
// paragraph keeps its id when others are added, removed or changed.

#include "ooxml/storykinds.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace engine {

// "<kind>-<12 hex digits of the text's SHA-1>-<occurrence>", e.g. "body-3f2a9c0d41be-1".
QString unitId(ooxml::StoryKind kind, const QString &text, int occurrence);

// The ids of a document's paragraphs, given in reading order with their kinds and texts as sent:
// the n-th paragraph of a kind with a given text gets occurrence n (from 1).
QStringList unitIds(const QList<ooxml::StoryKind> &kinds, const QStringList &texts);

// What a side-by-side translation cell's content control carries in its tag, so that a cell a
// reviewer corrected can be read back into the translation memory under the right entry.
struct ReviewTag
{
    QString from; // the run's source language, as the memory keys it ("auto" included)
    QString to;
    bool termBase = false;
    QString unit; // unitId()
};

// "dtu:<from>:<to>:<0|1>:<unit>".
QString reviewTag(const ReviewTag &tag);
// The tag's parts; nothing when the text is not a tag reviewTag() wrote.
std::optional<ReviewTag> parseReviewTag(const QString &text);

} // namespace engine
