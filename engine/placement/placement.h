#pragma once

// Pure write-back of translations into paragraphs, shared by the window's job and the fast job.

#include "engine/placement/layouts.h"
#include "engine/placement/matching.h"
#include "engine/placement/placementcounts.h"
#include "ooxml/inline.h"
#include "ooxml/storykinds.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace ooxml {
class Paragraph;
}

namespace engine {

// The text a paragraph gets: in bilingual mode the source as read, a line feed and the
// translation (so the source runs stay untouched and the translation follows on a new line);
// in single mode, and in a side-by-side translation cell, the translation alone. In bilingual mode an
// attribute (alternative text) gets the translation alone, since it is read aloud whole, and so does
// a piece of a sheet's page header (between codes, on one printed line); a document property gets
// "source / translation", since it is shown on one line.
QString writtenText(const QString &source, const QString &translation, Layout mode,
    ooxml::TextModel model = ooxml::TextModel::WordprocessingML);

// Sets the paragraph's text to writtenText(source, translation, mode, the paragraph's model).
void writeBack(ooxml::Paragraph &paragraph, const QString &source, const QString &translation, Layout mode);

// Finds each needle in the translation: first exactly, then ignoring case and full-width/half-width
// forms, then ignoring whitespace and punctuation as well. At each of these steps the needles are
// taken in order and each takes the first stretch that no earlier needle took. With a spaced target
// a stretch starts and ends at word boundaries or where letters meet a number (a name glued to its
// note number); otherwise (Chinese, Japanese ... where spaces
// disappear) any substring counts; a stretch that starts or ends with a digit never continues a
// longer number. Empty needles are not placed. Placements already in `found`
// stay, and their stretches are taken.
QList<Placement> placeSpans(
    const QString &translation, const QStringList &needles, bool spacedTarget, QList<Placement> found = {});

// Where an object that stands at [begin, end) of the source goes in the translation, by the
// sentence rule: before the translation when no letter precedes it, after it when none follows
// (before the closing punctuation both end with), at
// the end of sentence k of the translation when it ends sentence k of the source and both have as
// many sentences (sentences end with . ! ? and their full-width forms, 。！？), else after the
// translation. *byRule tells whether one of the first three rules held.
int sentencePlace(
    const QString &source, int begin, int end, const QString &translation, bool *byRule = nullptr);

// A paragraph's new text with the stretches in the formatting of its spans.
struct FormattedText
{
    QString text;
    QList<ooxml::Stretch> stretches;
    QList<ooxml::ObjectPlace> places; // per object
    // Of the spans and objects given; a mark counts as placed when it follows its word or the
    // sentence rule placed it (in bilingual mode: kept in the source).
    PlacementCounts counts;
};

// Where the stretches of a paragraph's translation go, worked out once whatever the layouts: the
// translation (with the links that were not found added after it), the spans' stretches and the
// objects' places in it. Each layout composes its text from this (composed()).
struct Placed
{
    QString source;
    QString translation; // with the links not found added after it, in parentheses
    QList<ooxml::Stretch> stretches; // in translation
    // Per object, in translation; a mark after the words it followed (when their translation, sent
    // as an anchor, is found), else at its sentence place.
    QList<ooxml::ObjectPlace> places;
    QList<bool> movingMarks; // per object: a mark that is not fixed (its place depends on the layout)
    // A mark that is not fixed counts as placed when it follows its word or one of the sentence rules
    // placed it, as a layout that writes the translation alone has it.
    PlacementCounts counts;
};

// Finds the paragraph's spans and objects in its translation, as formattedText() describes.
Placed placedTranslation(const QString &source, const QString &translation, const QList<ooxml::Span> &spans,
    const QHash<QString, QString> &translations, bool spacedTarget,
    const QList<ooxml::InlineObject> &objects = {});

// The paragraph's new text in a layout's way of writing it where it stands: bilingual puts the source
// and a line feed before the translation and keeps the marks in the source; single and a side-by-side
// translation cell hold the translation alone, marks at their sentence places.
FormattedText composed(const Placed &placed, Layout mode);

// The text writtenText() gives, with each span whose translation is found in the paragraph's
// translation set as a stretch: composed(placedTranslation(...), mode). A span that is sent
// (isSentSpan()) is looked for as its
// translation (the entry of its trimmed text in translations), then as it stands; the others as they
// stand; a span that is the whole paragraph takes the whole translation. A link that is not found is added
// after the translation, its own translation (or text) in parentheses, as a stretch, so that no link is lost.
//
// Objects (fields and marks, see ooxml/inline.h) get places. A field's result that was sent
// (isMatchedField()) is looked for in the translation as it stands when it has no letters (a page
// number), else as its translation, then as it stands; found, that stretch becomes its live result, in both
// modes. A field not found keeps its source result at the place sentencePlace() gives. In single mode each
// mark goes where sentencePlace() puts it; in bilingual mode marks stay in the source and the translation
// gets none. A mark in the middle of a sentence whose anchor (markAnchor(), sent in single mode) has a
// translation found in the paragraph's goes right after that stretch instead. Spans, fields with
// letters and anchors not found as they stand are looked for as the stretch most like their
// translation (placeNearest()): a very like one before the words as they stand, any other after them.
// Fixed objects stay where they stand.
FormattedText formattedText(const QString &source, const QString &translation,
    const QList<ooxml::Span> &spans, const QHash<QString, QString> &translations, Layout mode,
    bool spacedTarget, const QList<ooxml::InlineObject> &objects = {});

// The fast job's write-back: the paragraph's text becomes writtenText() in its base formatting and,
// with inlineFormatting, its spans are placed as formattedText() places them; its fields and marks
// are placed in either case, in WordprocessingML and DrawingML paragraphs alike. Paragraphs of the
// other text models (alternative text, cached values, properties) are written as writeBack() writes
// them.
PlacementCounts writeFormatted(ooxml::Paragraph &paragraph, const QString &translation,
    const QHash<QString, QString> &translations, Layout mode, bool inlineFormatting, bool spacedTarget);

// writeFormatted() in two steps, so that a run writing several layouts places each paragraph once:
// where its translation's stretches go (of any text model: the others keep source and translation
// only), then each layout's text written into a paragraph of the same markup (the paragraph itself,
// or the same paragraph of the document read again).
Placed placedParagraph(const ooxml::Paragraph &paragraph, const QString &translation,
    const QHash<QString, QString> &translations, bool inlineFormatting, bool spacedTarget);
// The translation's runs are tagged with language (proofingLanguage()); the source's keep their tags.
PlacementCounts writeComposed(
    ooxml::Paragraph &paragraph, const Placed &placed, Layout mode, const ooxml::TextLanguage &language = {});

// The proofing language of text translated into the service's language code: its tag in the table of
// languages, in the slot of its script. Empty for a code the table does not know. With the source's
// code (from), its tag is the altTag where one of the two is written in East Asian script and the
// other is not (a source the service detects, "auto", has none).
ooxml::TextLanguage proofingLanguage(const QString &code, const QString &from = QString());

// The window's table pass: results missing at the end are filled with the batch's own texts;
// extra results stay and are not used.
QStringList filledResults(const QStringList &results, const QStringList &texts);

} // namespace engine
