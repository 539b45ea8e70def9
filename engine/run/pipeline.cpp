#include "engine/run/pipeline.h"

#include "engine/outputs/outputnames.h"
#include "engine/placement/placement.h"
#include "engine/placement/unitid.h"
#include "ooxml/presentationml/deck.h"
#include "ooxml/spreadsheetml/workbook.h"
#include "ooxml/wordml/blocks.h"
#include "service/languages.h"
#include "service/memory.h"

#include <QFileInfo>
#include <QMap>
#include <QVector>
#include <algorithm>

namespace engine {

namespace {

    // What the plan takes of each kind of story, one entry per kind that has text, in the order of the
    // kinds.
    QList<Coverage> coverageOf(const QList<PlanInput> &inputs, const DocumentPlan &plan)
    {
        QMap<int, Coverage> coverage;
        QMap<int, QList<Leave>> reasons;
        for (int i = 0; i < inputs.size(); ++i) {
            const Leave leave = plan.leave.at(i);
            if (leave == Leave::Blank)
                continue;
            const int kind = static_cast<int>(inputs.at(i).kind);
            Coverage &c = coverage[kind];
            c.kind = inputs.at(i).kind;
            if (leave == Leave::Sent) {
                ++c.paragraphs;
                c.characters += codePoints(inputs.at(i).text);
                c.spans += plan.spansSent.at(i);
            } else {
                ++c.left;
                if (!reasons[kind].contains(leave))
                    reasons[kind].append(leave);
            }
        }
        QList<Coverage> list;
        for (auto it = coverage.begin(); it != coverage.end(); ++it) {
            QList<Leave> why = reasons.value(it.key());
            std::sort(why.begin(), why.end());
            it->leaves = why;
            list.append(it.value());
        }
        return list;
    }

    // The zipped parts of a document inflate and parse into some ten times their size.
    constexpr qint64 kParsedPerZippedByte = 10;

    // The document's stories of the kinds asked for.
    QList<ooxml::StoryParagraph> storiesOf(
        const ooxml::Document &document, const JobOptions &options, QList<ooxml::SkippedPart> *skipped)
    {
        return storiesAsked(document.storyParagraphs(skipped), options);
    }

    // Where a story's translation goes, in the paragraph and in each of its copies.
    struct PlacedStory
    {
        bool translated = false;
        Placed paragraph;
        QList<Placed> copies;
    };

    // The column headings of the side-by-side layout: "原文（英语）", "译文（中文）".
    QString heading(const QString &word, const QString &code)
    {
        const QString name = service::languageName(code);
        return name.isEmpty() ? word : word + QStringLiteral("（") + name + QStringLiteral("）");
    }

    // The review tag of each paragraph sent, by story; empty for the others. The units are those an
    // exported review file names: the paragraphs sent, by their kinds and segments, in reading order.
    QStringList reviewTags(const OpenedDocument &document, const JobOptions &options)
    {
        QList<ooxml::StoryKind> kinds;
        QStringList texts;
        for (int i = 0; i < document.stories.size(); ++i) {
            const int segment = document.plan.segmentOf.at(i);
            if (segment >= 0) {
                kinds.append(document.stories.at(i).kind);
                texts.append(document.plan.segments.at(segment));
            }
        }
        const QStringList ids = unitIds(kinds, texts);
        QStringList tags;
        int next = 0;
        for (int i = 0; i < document.stories.size(); ++i) {
            tags.append(document.plan.segmentOf.at(i) >= 0
                    ? reviewTag({ options.from, options.to, options.termBase, ids.at(next++) })
                    : QString());
        }
        return tags;
    }

} // namespace

std::unique_ptr<ooxml::Document> openDocument(const QString &path, ooxml::Error *error)
{
    return ooxml::pml::isPresentationPath(path) ? ooxml::pml::openPresentation(path, error)
        : ooxml::sml::isWorkbookPath(path)      ? ooxml::sml::openWorkbook(path, error)
                                                : ooxml::Document::open(path, error);
}

QList<ooxml::StoryParagraph> storiesAsked(
    const QList<ooxml::StoryParagraph> &stories, const JobOptions &options)
{
    if (options.parts.isEmpty())
        return stories;
    QList<ooxml::StoryParagraph> asked;
    for (const ooxml::StoryParagraph &story : stories) {
        if (options.parts.contains(story.kind))
            asked.append(story);
    }
    return asked;
}

QList<PlanInput> planInputs(const QList<ooxml::StoryParagraph> &stories, const JobOptions &options)
{
    QList<PlanInput> inputs;
    for (const ooxml::StoryParagraph &story : stories) {
        const QString text = story.paragraph.text();
        const QList<ooxml::InlineObject> objects = story.paragraph.objects();
        const QStringList spans
            = (options.inlineFormatting ? sentSpanTexts(text, story.paragraph.spans()) : QStringList())
            + sentFieldTexts(text, objects);
        // A field result that could not be found in the translation is not sent, so that it never
        // stands frozen in the text next to the field that keeps it.
        // The words before a mark in the middle of a sentence, by which a layout that writes the
        // translation alone places it. They are sent whatever the layouts of this run, so that the
        // memory holds what every layout needs: another layout from a paid run sends nothing.
        const QStringList anchors = anchorTexts(text, objects);
        inputs.append({ sentParagraphText(text, objects), story.kind, story.paragraph.onlyFieldResults(),
            spans, anchors });
    }
    return inputs;
}

std::unique_ptr<OpenedDocument> readDocument(
    const QString &path, const JobOptions &options, const service::TranslationMemory *cache)
{
    auto opened = std::make_unique<OpenedDocument>();
    DocumentReport &report = opened->report;
    report.input = path;
    ooxml::Error error;
    opened->document = openDocument(path, &error);
    if (!opened->document) {
        report.result = DocumentReport::Result::OpenFailed;
        report.documentError = error;
        return opened;
    }
    opened->stories = storiesOf(*opened->document, options, &report.skipped);
    report.slides = opened->document->slideFacts();
    report.keptCells = opened->document->keptTexts();
    const QList<PlanInput> inputs = planInputs(opened->stories, options);
    opened->plan = planDocument(inputs, qMax(1, options.maxChars));
    report.coverage = coverageOf(inputs, opened->plan);
    for (const Coverage &coverage : report.coverage) {
        report.paragraphs += coverage.paragraphs;
        report.characters += coverage.characters;
    }
    report.segments = opened->plan.segments.size();
    if (cache && !opened->plan.pieces.isEmpty())
        opened->cached = cache->lookup(options.from, options.to, options.termBase, opened->plan.pieces);
    return opened;
}

void saveDocument(OpenedDocument &document, const QHash<QString, QString> &pieceTranslations,
    const JobOptions &options, const OutputPolicy &outputs)
{
    DocumentReport &report = document.report;
    const DocumentPlan &plan = document.plan;
    const bool spaced = spacedLanguage(options.to);
    const QHash<QString, QString> translations = segmentTranslations(plan, pieceTranslations, spaced);
    const ooxml::TextLanguage language = proofingLanguage(options.to, options.from);

    // Placed once, whatever the layouts.
    QVector<PlacedStory> placed(document.stories.size());
    for (int i = 0; i < document.stories.size(); ++i) {
        const int segment = plan.segmentOf.at(i);
        if (segment < 0)
            continue;
        const auto found = translations.constFind(plan.segments.at(segment));
        if (found == translations.constEnd()) {
            ++report.untranslated;
            continue;
        }
        const ooxml::StoryParagraph &story = document.stories.at(i);
        PlacedStory &p = placed[i];
        p.translated = true;
        p.paragraph
            = placedParagraph(story.paragraph, found.value(), translations, options.inlineFormatting, spaced);
        for (const ooxml::Paragraph &copy : story.copies)
            p.copies.append(
                placedParagraph(copy, found.value(), translations, options.inlineFormatting, spaced));
    }

    const QList<Layout> layouts
        = options.layouts.isEmpty() ? QList<Layout> { Layout::Bilingual } : options.layouts;
    bool failed = false; // a layout before this one was not saved
    ooxml::Error firstCause; // why the first layout not saved was not, when the document layer said so
    const auto notSaved = [&](const DocumentReport::LayoutOutput &output) {
        firstCause = failed ? firstCause : output.error;
        failed = true;
        report.outputs.append(output);
    };
    for (int k = 0; k < layouts.size(); ++k) {
        const Layout layout = layouts.at(k);
        const LayoutInfo &info = layoutInfo(layout);
        DocumentReport::LayoutOutput output;
        output.layout = layout;
        const QString path = outputPath(report.input, layout, { options.outputDir, layouts });
        // The first layout is written into the document as read, the others into copies parsed anew.
        std::unique_ptr<ooxml::Document> reopened;
        ooxml::Document *target = document.document.get();
        QList<ooxml::StoryParagraph> stories = document.stories;
        if (k > 0) {
            ooxml::Error error;
            reopened = document.document->reopened(&error);
            if (reopened) {
                target = reopened.get();
                stories = storiesOf(*target, options, nullptr);
            }
            if (!reopened || stories.size() != document.stories.size()) {
                output.error = reopened ? ooxml::Error() : error;
                output.notReread = reopened != nullptr;
                notSaved(output);
                continue;
            }
        }
        if (outputs.inputs.contains(path)) {
            output.overwritesInput = true;
            output.overwritten = path;
            report.overwritesInput = report.overwritesInput || !failed;
            notSaved(output);
            continue;
        }
        ooxml::SideBySide sideBySide;
        sideBySide.language = language;
        const QStringList tags = info.twoColumns ? reviewTags(document, options) : QStringList();
        for (int i = 0; i < stories.size(); ++i) {
            const PlacedStory &p = placed.at(i);
            if (!p.translated)
                continue;
            ooxml::StoryParagraph &story = stories[i];
            if (info.twoColumns && story.kind == ooxml::StoryKind::Body
                && story.paragraph.model() == ooxml::TextModel::WordprocessingML) {
                // The body's paragraph stays as it is; its translation goes into a cell beside it.
                const FormattedText cell = composed(p.paragraph, layout);
                sideBySide.cells.append(
                    { story.paragraph, cell.text, cell.stretches, cell.places, tags.at(i) });
                if (k == 0)
                    report.placement += cell.counts;
                continue;
            }
            const PlacementCounts count = writeComposed(story.paragraph, p.paragraph, info.inPlace, language);
            if (k == 0)
                report.placement += count;
            for (int c = 0; c < story.copies.size() && c < p.copies.size(); ++c)
                writeComposed(story.copies[c], p.copies.at(c), info.inPlace, language);
        }
        if (info.twoColumns) {
            sideBySide.leftHeading = heading(QStringLiteral("原文"), options.from);
            sideBySide.rightHeading = heading(QStringLiteral("译文"), options.to);
            const ooxml::SideBySideResult built = target->writeSideBySide(sideBySide);
            if (!built.ok) {
                output.error = built.error;
                notSaved(output);
                continue;
            }
        }
        const OutputChoice choice = chooseOutput(path, outputs);
        ooxml::Error error;
        // Recorded before the copy takes its name: a run stopped in between leaves no copy of the
        // tool's that reads as edited.
        const auto record = [&](const QByteArray &sha256) { recordOutput(choice.path, sha256, outputs); };
        if (!target->save(choice.path, &error, record)) {
            output.error = error;
            notSaved(output);
            continue;
        }
        output.path = choice.path;
        output.kept = choice.kept;
        report.outputs.append(output);
        if (report.output.isEmpty()) {
            report.output = choice.path;
            report.kept = choice.kept;
            report.slides = target->slideFacts();
        }
    }
    if (report.output.isEmpty()) {
        report.result = DocumentReport::Result::SaveFailed;
        report.documentError = firstCause;
        return;
    }
    report.result = DocumentReport::Result::Saved;
}

qint64 memoryEstimate(const QString &path)
{
    return QFileInfo(path).size() * kParsedPerZippedByte;
}

} // namespace engine
