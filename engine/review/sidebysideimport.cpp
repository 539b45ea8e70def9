/*
 * Reads a reviewed side-by-side document back into the translation memory. Tagged cells are
 * collected first, then matched to the source paragraphs of the same document by the hash in their
 * unit id; what passes is compared with the memory's translations and split into entries. Those go
 * through fileUnit() with one set of corrections, which storeAll() gets after the last cell.
 * Trouble with the whole document sets report.error and ends the import, while trouble with one
 * cell refuses that unit alone.
 */
#include "engine/placement/unitid.h"
#include "engine/review/correction.h"
#include "engine/review/importrules.h"
#include "engine/review/reviewbounds.h"
#include "engine/review/unitmodel.h"
#include "engine/run/pipeline.h"
#include "service/languages.h"
#include "service/memory.h"

#include <QSet>

namespace engine::review {

namespace {

    // The hash part of a unit id ("body-3f2a9c0d41be-1" -> "3f2a9c0d41be").
    QString idHash(const QString &id)
    {
        const QStringList parts = id.split(QLatin1Char('-'));
        return parts.size() == 3 ? parts.at(1) : QString();
    }

} // namespace

void importSideBySide(ReviewImport &report, const ooxml::Document &document, const JobOptions &options,
    service::TranslationMemory *memory, ImportSession &session)
{
    const QList<ooxml::TaggedContent> cells = document.taggedContents();
    QList<QPair<ReviewTag, QString>> tagged; // the tag and the cell's text
    for (const ooxml::TaggedContent &cell : cells) {
        const std::optional<ReviewTag> tag = parseReviewTag(cell.tag);
        if (!tag)
            continue;
        QStringList lines;
        for (const ooxml::Paragraph &paragraph : cell.paragraphs)
            lines.append(sentParagraphText(paragraph.text(), paragraph.objects()));
        tagged.append({ *tag, lines.join(QLatin1Char('\n')) });
    }
    if (tagged.isEmpty()) {
        report.error = ReviewImport::Error::NotReviewFile;
        return;
    }
    report.units = tagged.size();
    // The first cell settles the languages and the term base for the whole document; cells that
    // differ from it are refused in the loop below.
    const ReviewTag &first = tagged.first().first;
    if (!service::isSourceLanguageCode(first.from) || !service::isLanguageCode(first.to)) {
        report.error = ReviewImport::Error::UnknownLanguages;
        report.from = first.from;
        report.to = first.to;
        return;
    }
    if (!memory) {
        report.error = ReviewImport::Error::NoMemory;
        return;
    }
    // The source paragraphs stand in the same document, beside their translations.
    QHash<QString, ooxml::StoryParagraph> sources;
    for (const ooxml::StoryParagraph &story : document.storyParagraphs()) {
        const QString text = sentParagraphText(story.paragraph.text(), story.paragraph.objects());
        // Only the middle part of the id is compared, so the number 1 given here does not matter.
        // Equal paragraphs of one kind share a hash, and the first of them stands for all.
        const QString hash = idHash(unitId(story.kind, text, 1));
        if (!sources.contains(hash))
            sources.insert(hash, story);
    }
    const bool spaced = spacedLanguage(first.to);
    Corrections corrections;
    QSet<QString> done;
    for (const auto &cell : tagged) {
        const ReviewTag &tag = cell.first;
        if (tag.from != first.from || tag.to != first.to || tag.termBase != first.termBase) {
            RefusedUnit refused;
            refused.why = RefusedUnit::Why::Languages;
            refused.text = tag.from;
            refused.other = tag.to;
            refuse(report, tag.unit, Refusal::LanguagePair, refused);
            continue;
        }
        const auto source = sources.constFind(idHash(tag.unit));
        if (source == sources.constEnd()) {
            RefusedUnit refused;
            refused.why = RefusedUnit::Why::NoSourceParagraph;
            refuse(report, tag.unit, Refusal::UnknownId, refused);
            continue;
        }
        if (done.contains(tag.unit)) {
            RefusedUnit refused;
            refused.why = RefusedUnit::Why::TwiceInDocument;
            refuse(report, tag.unit, Refusal::Conflict, refused);
            continue;
        }
        // Marked before the checks below, so a second cell of this unit is a conflict even when
        // the first was empty or too long.
        done.insert(tag.unit);
        const QString corrected = trimmedText(cell.second);
        if (corrected.isEmpty()) {
            refuse(report, tag.unit, Refusal::EmptyTarget);
            continue;
        }
        const QString sourceText = sentParagraphText(source->paragraph.text(), source->paragraph.objects());
        // Counted in UTF-16 units: a source of 20 allows 10 * 20 + 1000 = 1200.
        if (oversizedTarget(sourceText.size(), corrected.size())) {
            refuse(report, tag.unit, Refusal::Oversized, tooLong(sourceText.size(), corrected.size()));
            continue;
        }
        const UnitModel model = unitModel(tag.unit, source.value(), 0, false);
        const Cut cut = cutSegment(model.text, qMax(1, options.maxChars));
        const QHash<QString, service::MemoryEntry> held
            = memory->lookupEntries(tag.from, tag.to, tag.termBase, cut.pieces);
        QHash<QString, QString> known;
        for (auto it = held.constBegin(); it != held.constEnd(); ++it)
            known.insert(it.key(), it->translation);
        const QHash<QString, QString> drafts = draftsOf(known, held);
        QStringList heldParts;
        QStringList draftParts;
        for (const QString &piece : cut.pieces) {
            // A piece the memory does not hold gives an empty string, which keeps both lists in
            // step with cut.pieces for joinCut().
            heldParts.append(known.value(piece));
            draftParts.append(drafts.value(piece));
        }
        const QString heldText = joinCut(cut, heldParts, spaced);
        // The reviewer's text may be nearer to a draft than to the translation now held. The one
        // with the higher score is the base segmentEntries() splits by; on a tie it is the held
        // one.
        const bool fromDraft
            = sharedEnds(joinCut(cut, draftParts, spaced), corrected) > sharedEnds(heldText, corrected);
        bool byRule = true;
        // The cell's text goes in untrimmed here; the trimmed form serves the checks and the
        // comparison.
        const QList<QPair<QString, QString>> entries = segmentEntries(
            model.text, cell.second, options.maxChars, fromDraft ? drafts : known, spaced, &byRule);
        fileUnit(report, session, corrections, tag.unit, entries, held, tag.from, tag.to, heldText, corrected,
            RefusedUnit::Why::OtherCell);
    }
    storeAll(report, memory, first.from, first.to, corrections, session);
}

} // namespace engine::review
