/*
 * Carries a document through the two ends of a translation run, with an OpenedDocument holding the
 * state between them. readDocument() opens the file, collects its paragraphs, plans what to send
 * and looks up pieces already translated. saveDocument() takes the translations of the pieces,
 * joins them into segments, writes them into the paragraphs and saves the copy. Stories, plan
 * inputs and the plan's per-paragraph lists share one index, so the stories must not be reordered
 * or filtered between the two calls. Failures are reported in the document's report.
 */
#include "engine/pipeline.h"

#include "engine/output.h"
#include "engine/writeback.h"
#include "service/cache.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <algorithm>

namespace engine {

namespace {

    // What the plan takes of each kind of story, one entry per kind that has text, in the order of the
    // kinds.
    QList<Coverage> coverageOf(const QList<PlanInput> &inputs, const DocumentPlan &plan)
    {
        // Keyed by the kind's number, so that iterating the map yields the kinds in enum order.
        QMap<int, Coverage> coverage;
        QMap<int, QList<Leave>> reasons;
        for (int i = 0; i < inputs.size(); ++i) {
            const Leave leave = plan.leave.at(i);
            // Skipped before the map is touched, so a kind with nothing but blank paragraphs gets
            // no entry.
            if (leave == Leave::Blank)
                continue;
            const int kind = static_cast<int>(inputs.at(i).kind);
            Coverage &c = coverage[kind];
            c.kind = inputs.at(i).kind;
            if (leave == Leave::No) {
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
            // Sorted by enum value, so the wording does not depend on which reason the document
            // shows first.
            std::sort(why.begin(), why.end());
            QStringList words;
            for (Leave leave : why)
                words.append(leaveText(leave));
            it->leftReason = words.join(QStringLiteral(", "));
            list.append(it.value());
        }
        return list;
    }

    // The zipped parts of a document inflate and parse into some ten times their size.
    constexpr qint64 kParsedPerZippedByte = 10;

} // namespace

std::unique_ptr<OpenedDocument> readDocument(
    const QString &path, const JobOptions &options, const service::TranslationCache *cache)
{
    auto opened = std::make_unique<OpenedDocument>();
    DocumentReport &report = opened->report;
    report.input = path;
    QString error;
    opened->document = docx::Document::open(path, &error);
    // The caller still gets an object, but its document is null and its plan was never made; the
    // report's result must be checked before going on.
    if (!opened->document) {
        report.result = DocumentReport::Result::OpenFailed;
        report.message = error;
        return opened;
    }
    for (const docx::StoryParagraph &story : opened->document->storyParagraphs(&report.skipped)) {
        // An empty parts list selects every kind of story.
        if (options.parts.isEmpty() || options.parts.contains(story.kind))
            opened->stories.append(story);
    }
    QList<PlanInput> inputs;
    for (const docx::StoryParagraph &story : opened->stories) {
        const QString text = story.paragraph.text();
        const QList<docx::InlineObject> objects = story.paragraph.objects();
        // Field texts are sent whatever the options say; the formatted spans only when inline
        // formatting is wanted.
        const QStringList spans
            = (options.inlineFormatting ? sentSpanTexts(text, story.paragraph.spans()) : QStringList())
            + sentFieldTexts(text, objects);
        // A field result that could not be found in the translation is not sent, so that it never
        // stands frozen in the text next to the field that keeps it.
        // The words before a mark in the middle of a sentence, by which single mode places it.
        const QStringList anchors = options.bilingual ? QStringList() : anchorTexts(text, objects);
        inputs.append({ sentParagraphText(text, objects), story.kind, story.paragraph.onlyFieldResults(),
            spans, anchors });
    }
    // The limit is raised to at least 1, so a zero or negative option never reaches the planner.
    opened->plan = planDocument(inputs, qMax(1, options.maxChars));
    report.coverage = coverageOf(inputs, opened->plan);
    // The totals add up only the paragraphs to be translated; those left out are counted in each
    // kind's own entry.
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
    const JobOptions &options, const QSet<QString> &inputs)
{
    DocumentReport &report = document.report;
    const DocumentPlan &plan = document.plan;
    const bool spaced = spacedLanguage(options.to);
    // Keyed by the segment's source text, which is how each paragraph finds its translation below.
    const QHash<QString, QString> translations = segmentTranslations(plan, pieceTranslations, spaced);
    const Mode mode = options.bilingual ? Mode::Bilingual : Mode::Single;
    for (int i = 0; i < document.stories.size(); ++i) {
        const int segment = plan.segmentOf.at(i);
        // A negative index means the paragraph has no segment; it stays as it was read.
        if (segment < 0)
            continue;
        const auto found = translations.constFind(plan.segments.at(segment));
        // A missing translation does not stop the save: this paragraph keeps its source text and
        // the others are still written.
        if (found == translations.constEnd())
            continue;
        docx::StoryParagraph &story = document.stories[i];
        report.placement += writeFormatted(
            story.paragraph, found.value(), translations, mode, options.inlineFormatting, spaced);
        // The copies receive the same translation, but their placement results are not added, so
        // each story counts once in the report.
        for (docx::Paragraph &copy : story.copies)
            writeFormatted(copy, found.value(), translations, mode, options.inlineFormatting, spaced);
    }

    const QDir dir(options.outputDir.isEmpty() ? QDir::currentPath() : options.outputDir);
    // Made absolute and cleaned because the test against inputs compares strings; the paths in
    // that set must have the same form to match.
    const QString path = QDir::cleanPath(dir.absoluteFilePath(outputName(report.input)));
    // By now the translations are written into the document in memory, but returning here leaves
    // the disk untouched.
    if (inputs.contains(path)) {
        report.result = DocumentReport::Result::SaveFailed;
        report.message = QStringLiteral("译文文件会覆盖输入文件：") + path;
        return;
    }
    QString error;
    if (!document.document->save(path, &error)) {
        report.result = DocumentReport::Result::SaveFailed;
        report.message = error;
        return;
    }
    report.result = DocumentReport::Result::Saved;
    // Set only after a successful save, so a failed one adds no output path.
    report.output = path;
}

qint64 memoryEstimate(const QString &path)
{
    // A file of 2 MB is estimated at 20 MB; one that does not exist has size 0 and so an estimate
    // of 0.
    return QFileInfo(path).size() * kParsedPerZippedByte;
}

} // namespace engine
