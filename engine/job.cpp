/*
 * Translates documents one after another on the event loop. Each is opened, planned into distinct
 * pieces, relieved of the pieces the cache knows, and sent as packed requests all at once; the
 * last answer triggers writing back and saving. Every outcome passes through endDocument(), which
 * files the report and queues next(). Three values tie the asynchronous parts together: pending
 * counts unanswered requests, active says a document is in hand, and generation marks which
 * document an answer belongs to. A failure normally costs one document, but an error that is not
 * temporary stops the job.
 */
#include "engine/job.h"

#include "engine/output.h"
#include "engine/plan.h"
#include "engine/writeback.h"
#include "service/cache.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <memory>

namespace engine {

namespace {

    // What the plan takes of each kind of story, one entry per kind that has text, in the order of the
    // kinds.
    QList<Coverage> coverageOf(const QList<PlanInput> &inputs, const DocumentPlan &plan)
    {
        // Keyed by the kind's number because QMap iterates in key order, which gives the list its
        // order. inputs and plan run in parallel: index i is the same paragraph in both.
        QMap<int, Coverage> coverage;
        QMap<int, QList<Leave>> reasons;
        for (int i = 0; i < inputs.size(); ++i) {
            const Leave leave = plan.leave.at(i);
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
                // Each reason is kept once per kind: five paragraphs left for the same reason give
                // left = 5 and a single phrase in leftReason.
                if (!reasons[kind].contains(leave))
                    reasons[kind].append(leave);
            }
        }
        QList<Coverage> list;
        for (auto it = coverage.begin(); it != coverage.end(); ++it) {
            QList<Leave> why = reasons.value(it.key());
            std::sort(why.begin(), why.end());
            QStringList words;
            for (Leave leave : why)
                words.append(leaveText(leave));
            it->leftReason = words.join(QStringLiteral(", "));
            list.append(it.value());
        }
        return list;
    }

} // namespace

// The job's state and steps. The translator and cache are borrowed, and the translator may be
// null. The fields under "the document in hand" are reset for each document, while progressState
// and reports accumulate over the run.
class Job::Private
{
public:
    Private(Job *job, const JobOptions &options, service::Translator *translator,
        service::TranslationCache *cache)
        : q(job)
        , options(options)
        , translator(translator)
        , cache(cache)
    {
    }

    void next();
    void beginDocument(const QString &path);
    void send(const QStringList &texts, bool retried);
    void answered(int gen, const QStringList &texts, bool retried, const service::TranslateResult &result);
    void writeAndSave();
    void failDocument(DocumentReport::Result result, const QString &message);
    void endDocument();
    void finish();
    void emitProgress() { emit q->progress(progressState); }

    Job *q;
    const JobOptions options;
    service::Translator *translator;
    service::TranslationCache *cache;

    QStringList paths;
    QSet<QString> inputFiles; // absolute paths of every input, which no output may replace
    // The next path to take. It moves on before a document begins, so on a stop it points to the
    // first one not read.
    int index = 0;
    bool started = false;
    bool running = false;
    bool stopping = false;
    QList<DocumentReport> reports;
    service::TranslateError stopError;
    Progress progressState;

    // The document in hand.
    int generation = 0; // answers of an earlier generation belong to a dropped document
    // True from beginDocument() until the document fails or ends; answers that arrive while it is
    // false are dropped.
    bool active = false;
    std::unique_ptr<docx::Document> doc;
    QList<docx::StoryParagraph> stories;
    DocumentPlan plan;
    // From source piece to its translation, filled first from the cache and then from replies.
    QHash<QString, QString> pieceTranslations;
    // Requests sent and not yet answered; the document is written when an answer brings this to 0.
    int pending = 0;
    DocumentReport report;
    QElapsedTimer timer;
};

void Job::Private::next()
{
    if (stopping) {
        // Every document the job will not reach is still reported, so that none goes missing.
        while (index < paths.size()) {
            DocumentReport skipped;
            skipped.input = paths.at(index++);
            // These reports are added without documentFinished() or progress; they are found in
            // reports() once finished() is emitted.
            skipped.result = DocumentReport::Result::NotStarted;
            reports.append(skipped);
        }
    }
    if (stopping || index >= paths.size()) {
        finish();
        return;
    }
    beginDocument(paths.at(index++));
}

void Job::Private::beginDocument(const QString &path)
{
    report = DocumentReport();
    report.input = path;
    timer.start();
    active = true;
    pending = 0;
    pieceTranslations.clear();

    QString error;
    doc = docx::Document::open(path, &error);
    // A file that cannot be opened costs only itself: endDocument() queues the next one.
    if (!doc) {
        report.result = DocumentReport::Result::OpenFailed;
        report.message = error;
        endDocument();
        return;
    }

    stories.clear();
    for (const docx::StoryParagraph &story : doc->storyParagraphs(&report.skipped)) {
        if (options.parts.isEmpty() || options.parts.contains(story.kind))
            stories.append(story);
    }
    // One input per entry of stories, in the same order, because writeAndSave() uses the index of
    // a story to find its segment in the plan.
    QList<PlanInput> inputs;
    for (const docx::StoryParagraph &story : stories) {
        const QString text = story.paragraph.text();
        // Field texts are sent even when inline formatting is off; only the formatted spans depend
        // on that option.
        const QStringList spans
            = (options.inlineFormatting ? sentSpanTexts(text, story.paragraph.spans()) : QStringList())
            + sentFieldTexts(story.paragraph.objects());
        inputs.append({ text, story.kind, story.paragraph.onlyFieldResults(), spans });
    }
    plan = planDocument(inputs, qMax(1, options.maxChars));

    report.coverage = coverageOf(inputs, plan);
    for (const Coverage &coverage : report.coverage) {
        report.paragraphs += coverage.paragraphs;
        report.characters += coverage.characters;
    }
    report.segments = plan.segments.size();

    // Only the pieces the cache does not hold are packed into requests.
    if (cache && !plan.pieces.isEmpty())
        pieceTranslations = cache->lookup(options.from, options.to, options.termBase, plan.pieces);
    QStringList missing;
    for (const QString &piece : plan.pieces) {
        if (!pieceTranslations.contains(piece))
            missing.append(piece);
    }
    const QList<QStringList> requests = packRequests(missing, qMax(1, options.maxChars));
    qint64 toSend = 0;
    for (const QStringList &texts : requests)
        toSend += queryChars(texts);
    // The total grows document by document and counts only what the cache lacks, so a fully cached
    // document adds nothing.
    progressState.charactersTotal += toSend;
    emitProgress();

    if (options.dryRun) {
        // send() does the counting in a real run; a dry run never calls it, so the planned figures
        // are set here.
        report.requests = requests.size();
        report.charactersSent = toSend;
        report.result = DocumentReport::Result::Planned;
        endDocument();
        return;
    }
    // With everything cached, or no text at all, no answer will come to trigger the writing, so it
    // is done at once.
    if (requests.isEmpty()) {
        writeAndSave();
        return;
    }
    // Every request at once: the pacing decorator spaces them, the network runs them side by side.
    for (const QStringList &texts : requests) {
        if (!active) // stopped from within the translator
            break;
        send(texts, false);
    }
}

void Job::Private::send(const QStringList &texts, bool retried)
{
    // Counted before translate() is called, because the answer may arrive from within it and
    // lowers pending again.
    ++pending;
    ++report.requests;
    report.charactersSent += queryChars(texts);
    service::TranslateRequest request;
    request.texts = texts;
    request.from = options.from;
    request.to = options.to;
    request.termBase = options.termBase;
    // The answer carries the generation it was asked under, so one that arrives after the document
    // has ended is recognized. The guard covers an answer that outlives the job itself.
    const int gen = generation;
    QPointer<Job> guard(q);
    translator->translate(request, [guard, gen, texts, retried](const service::TranslateResult &result) {
        if (guard)
            guard->d->answered(gen, texts, retried, result);
    });
}

// Takes one reply and decides what follows: store it, resend it in halves, fail the document, or
// stop the whole job. pending is lowered first, so an answer that leaves it at 0 is the document's
// last.
void Job::Private::answered(
    int gen, const QStringList &texts, bool retried, const service::TranslateResult &result)
{
    if (gen != generation || !active)
        return;
    --pending;

    service::TranslateError error = result.error;
    // Results are matched by position, so a reply of another length is never written.
    if (result.ok() && result.texts.size() != texts.size()) {
        // A reply that succeeded but has, say, 39 texts for 40 sent is treated as a Mismatch, as
        // if the service had reported one.
        error.kind = service::TranslateError::Kind::Mismatch;
        error.detail = QStringLiteral("收到 %1 行，应为 %2 行").arg(result.texts.size()).arg(texts.size());
    }
    if (error.ok()) {
        for (int i = 0; i < texts.size(); ++i)
            pieceTranslations.insert(texts.at(i), result.texts.at(i));
        progressState.charactersDone += queryChars(texts);
        emitProgress();
    } else if (error.kind == service::TranslateError::Kind::Mismatch) {
        if (!retried) {
            // Once more in halves: a line the service split or merged is then confined to one half.
            const int half = (texts.size() + 1) / 2;
            const QList<QStringList> parts = texts.size() > 1
                ? QList<QStringList> { texts.mid(0, half), texts.mid(half) }
                : QList<QStringList> { texts };
            // What is resent adds to the total. A query of 100 characters adds 99 when split, as
            // the halves count one less than the whole, and 100 when a single text is repeated.
            progressState.charactersTotal += queryChars(texts) - (texts.size() > 1 ? 1 : 0);
            // send() raises pending for each part, so the document stays open until both are
            // answered. The first part may fail from within translate(), and the second is then
            // not sent.
            for (const QStringList &part : parts) {
                if (active)
                    send(part, true);
            }
            return;
        }
        // A part that mismatches again is not split further, so a request is resent at most once.
        failDocument(DocumentReport::Result::Failed,
            QStringLiteral("翻译服务返回的行数与请求不符，拆开重新发送后仍不符")
                + (error.detail.isEmpty() ? QString()
                                          : QStringLiteral("（") + error.detail + QStringLiteral("）"))
                + QStringLiteral("：为免译文错位，本文档未保存"));
        return;
    } else if (error.kind == service::TranslateError::Kind::Interrupted) {
        failDocument(DocumentReport::Result::Interrupted, error.message());
        return;
    } else if (!error.temporary()) {
        stopError = error;
        // Set before failDocument(), which queues next(): that call must find the flag to report
        // the remaining documents as not started.
        stopping = true;
        failDocument(DocumentReport::Result::Stopped, error.message());
        return;
    } else {
        // A temporary error fails this document only; the job goes on with the next.
        failDocument(DocumentReport::Result::Failed, error.message());
        return;
    }
    if (pending == 0)
        writeAndSave();
}

void Job::Private::writeAndSave()
{
    const bool spaced = spacedLanguage(options.to);
    // Puts the translated pieces together into whole segments, keyed by the segment's source text,
    // which is how the loop below finds them.
    const QHash<QString, QString> translations = segmentTranslations(plan, pieceTranslations, spaced);
    const Mode mode = options.bilingual ? Mode::Bilingual : Mode::Single;
    for (int i = 0; i < stories.size(); ++i) {
        const int segment = plan.segmentOf.at(i);
        // A negative segment marks a paragraph the plan left out; it stays as it is in the
        // document.
        if (segment < 0)
            continue;
        const auto found = translations.constFind(plan.segments.at(segment));
        if (found == translations.constEnd())
            continue;
        docx::StoryParagraph &story = stories[i];
        const SpanCount count = writeFormatted(
            story.paragraph, found.value(), translations, mode, options.inlineFormatting, spaced);
        report.spans += count.spans;
        report.spansPlaced += count.placed;
        report.fieldsLive += count.fieldsLive;
        report.fieldsKept += count.fieldsKept;
        report.marks += count.marks;
        report.marksPlaced += count.marksPlaced;
        // The copies receive the same translation, but their counts are dropped so that the report
        // counts the paragraph once.
        for (docx::Paragraph &copy : story.copies)
            writeFormatted(copy, found.value(), translations, mode, options.inlineFormatting, spaced);
    }

    const QDir dir(options.outputDir.isEmpty() ? QDir::currentPath() : options.outputDir);
    // Made absolute and cleaned just as start() does for inputFiles, so that comparing strings is
    // enough. Input /in/a.docx with output folder /out gives /out/translated-a.docx, which is
    // refused if it is itself an input.
    const QString path = QDir::cleanPath(dir.absoluteFilePath(outputName(report.input)));
    if (inputFiles.contains(path)) {
        report.result = DocumentReport::Result::SaveFailed;
        report.message = QStringLiteral("译文文件会覆盖输入文件：") + path;
        endDocument();
        return;
    }
    QString error;
    if (!doc->save(path, &error)) {
        report.result = DocumentReport::Result::SaveFailed;
        report.message = error;
    } else {
        report.result = DocumentReport::Result::Saved;
        report.output = path;
    }
    endDocument();
}

void Job::Private::failDocument(DocumentReport::Result result, const QString &message)
{
    // Later answers of this document, including those cancelAll() gives, are dropped.
    ++generation;
    active = false;
    if (translator)
        translator->cancelAll();
    report.result = result;
    report.message = message;
    endDocument();
}

void Job::Private::endDocument()
{
    // Bumped again after a failure, which does no harm: generations are only compared for
    // equality.
    ++generation;
    active = false;
    pending = 0;
    doc.reset();
    stories.clear();
    plan = DocumentPlan();
    pieceTranslations.clear();
    report.seconds = timer.elapsed() / 1000.0;
    // Stored before the signals, so a slot that calls reports() already finds this document. A
    // slot may also call stop(): with pending at 0 that only sets the flag, which the queued
    // next() reads.
    reports.append(report);
    ++progressState.documentsDone;
    emitProgress();
    emit q->documentFinished(report);
    // The next document starts from the event loop, never inside a translator's callback.
    QPointer<Job> guard(q);
    QMetaObject::invokeMethod(
        q,
        [guard]() {
            if (guard)
                guard->d->next();
        },
        Qt::QueuedConnection);
}

void Job::Private::finish()
{
    // running is cleared before the signal, so finished() is emitted once and a slot sees
    // isRunning() as false.
    if (!running)
        return;
    running = false;
    emit q->finished();
}

Job::Job(const JobOptions &options, service::Translator *translator, service::TranslationCache *cache,
    QObject *parent)
    : QObject(parent)
    , d(new Private(this, options, translator, cache))
{
    qRegisterMetaType<engine::Progress>();
    qRegisterMetaType<engine::DocumentReport>();
}

Job::~Job()
{
    if (d->active && d->translator && !d->options.dryRun) {
        // The answers' guard still holds while this destructor runs, so the changed generation is
        // what drops those cancelAll() gives.
        ++d->generation;
        d->translator->cancelAll();
    }
    delete d;
}

void Job::start(const QStringList &documents)
{
    // A second call is ignored, even after the job has finished.
    if (d->started)
        return;
    d->started = true;
    d->running = true;
    d->paths = documents;
    // Every input is listed before the first is read, so no output can replace a document still
    // waiting its turn.
    for (const QString &path : documents)
        d->inputFiles.insert(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    d->progressState.documentsTotal = documents.size();
    QPointer<Job> guard(this);
    // Queued, so nothing is emitted before start() returns. An empty list also goes this way and
    // ends in finished().
    QMetaObject::invokeMethod(
        this,
        [guard]() {
            if (guard)
                guard->d->next();
        },
        Qt::QueuedConnection);
}

void Job::stop()
{
    if (!d->running || d->stopping)
        return;
    d->stopping = true;
    // Only a document waiting for answers is given up here. In other cases the flag is enough: the
    // document in hand runs to its end, and the next() it queues finishes the job.
    if (d->active && d->pending > 0) {
        service::TranslateError interrupted;
        interrupted.kind = service::TranslateError::Kind::Interrupted;
        d->failDocument(DocumentReport::Result::Interrupted, interrupted.message());
    }
}

// Sums the requests of the documents reported so far, so the estimate is complete only after
// finished().
double Job::estimatedSeconds() const
{
    int requests = 0;
    for (const DocumentReport &report : d->reports)
        requests += report.requests;
    return estimateSeconds(requests, d->options.qps);
}

bool Job::isRunning() const
{
    return d->running;
}

QList<DocumentReport> Job::reports() const
{
    return d->reports;
}

service::TranslateError Job::stopError() const
{
    return d->stopError;
}

} // namespace engine
