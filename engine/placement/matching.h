#pragma once

// Finding a span's words in its paragraph's translation when its own translation does not stand there
// as it is: a service translates a word alone in another form than inside its sentence (another case,
// inflection or word). Also the words a mark follows, by which it is found again in the translation.

#include "ooxml/inline.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace engine {

// Where a span's translation stands in the translation of its paragraph.
struct Placement
{
    int begin = -1; // -1: not found
    int length = 0;
    bool nearest = false; // found by likeness (placeNearest()), not as it stands
};

// How alike two texts are, from 0 to 1, over their letters and digits with case and accents ignored
// (everything else left out): the Dice coefficient of their pairs of neighbouring characters, or the
// share of the characters both begin with when that is more (an inflected word keeps its stem). Texts
// of one letter are alike only when equal.
double likeness(const QString &a, const QString &b);

// The likeness from which a stretch is taken for a span's words: an inflected, capitalised or
// accented form passes ("repetir" for "Repite", 0.46; "rápido" for "Rápidamente", 0.59); another
// word ("rojo" for "zorro", 0.29; "Anleitung" for "Handbuch", 0.13) does not.
constexpr double kNearestLikeness = 0.4;

// For each needle not yet found (begin -1 in `found`), in order: the stretch of the translation most
// like it (likeness()), when that is at least `threshold`. A stretch starts and ends with a letter or
// digit, at word boundaries with a spaced target (anywhere otherwise), holds from half to twice as
// many letters and digits as the needle and the same digits in the same order, and overlaps no
// stretch already found. Of stretches equally alike, the first after the previous needle's is
// taken, so that spans stay in their source order. Needles of fewer than three letters and digits
// are too short to tell apart and are not looked for. Stretches found here have `nearest` set.
QList<Placement> placeNearest(const QString &translation, const QStringList &needles, bool spacedTarget,
    QList<Placement> found, double threshold = kNearestLikeness);

// The words a mark at `at` of text follows when it stands in the middle of a sentence, by which it is
// found again in the translation: the word just before it with the words before that up to the
// previous punctuation (or the object before it, at `from`), three words at most. Empty when no word
// stands just before the mark (the start of the text, after a sentence's end or other punctuation)
// or no letter follows it in the text (the sentence rule places those).
QString anchorText(const QString &text, int at, int from = 0);

// The anchor of the object at `index` of objects, when it is a mark that is not fixed: anchorText()
// from the mark before it, if any.
QString markAnchor(const QString &text, const QList<ooxml::InlineObject> &objects, int index);

// The anchors (markAnchor()) of the paragraph's marks, each once, to be sent as segments of their
// own.
QStringList anchorTexts(const QString &text, const QList<ooxml::InlineObject> &objects);

// A likeness so high that the stretch is taken before the span's source words are looked for as
// they stand: the same word with another ending or case ("wichtiger" for "wichtig", 0.86).
constexpr double kCloseLikeness = 0.75;

} // namespace engine
