#include "engine/run/job.h"

#include "engine/outputs/outputclaim.h"
#include "engine/outputs/outputnames.h"
#include "engine/run/packer.h"
#include "engine/run/pipeline.h"
#include "service/memory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QVector>
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace engine {

class Job::Private
{
public:
    enum class Stage { Reading, Translating, Saving };

    // A document in the window, from the moment its reading starts until it is saved or dropped.
    struct Document
    {
        Stage stage = Stage::Reading;
        qint64 weight = 0; // memoryEstimate() at admission
        QElapsedTimer timer;
        DocumentReport report; // until the reader's comes, the input alone
        std::shared_ptr<OpenedDocument> opened;
        QHash<QString, QString> translations; // of its pieces, as they come
        QSet<QString> missing; // its pieces still awaited
        qint64 awaited = 0; // characters of the pieces it awaited when it joined the queue
        qint64 answered = 0; // of those, answered
        int shownPercent = 0; // of those, in the last documentProgress
    };

    // What the service was asked for a document, kept by input position: requests answered after
    // the document was reported (a stop awaits those already sent) still count.
    struct Account
    {
        qint64 charactersPlanned = 0;
        double requestsPlanned = 0;
        qint64 charactersSent = 0;
        double requestsSent = 0;
        qint64 charactersPaid = 0;
        qint64 charactersPaidAmiss = 0;
    };

    // A request made: the documents whose texts it carries, with their characters in it.
    struct Request
    {
        QVector<QPair<int, qint64>> shares;
        qint64 characters = 0;
    };

    Private(Job *job, const JobOptions &options, service::Translator *translator,
        service::TranslationMemory *cache)
        : q(job)
        , options(options)
        , maxChars(qMax(1, options.maxChars))
        , translator(translator)
        , cache(cache)
    {
        pool.setMaxThreadCount(workerThreads());
    }

    void pump();
    void admit();
    void sendReady();
    // Whether a document in the window is still to join the queue.
    bool anyReading() const;
    void send(const QStringList &texts, bool fromQueue);
    void count(const Request &request, const service::TranslateResult &result);
    DocumentReport withAccount(int index, DocumentReport report) const;
    void emitState(int index, DocumentState state);
    void planned(int index, const std::shared_ptr<OpenedDocument> &opened);
    void enqueue(int index);
    void answered(int gen, int id, const QStringList &texts, const service::TranslateResult &result);
    void deliver(const QString &text, const QString &translation);
    void startSave(int index);
    void saved(int index);
    void failPieces(
        const QStringList &texts, DocumentReport::Result result, const service::TranslateError &error);
    void failDocument(int index, DocumentReport::Result result, const service::TranslateError &error);
    // keepSent: requests already sent are still answered, and their translations stored (the
    // service charges for them); the job finishes once they are in.
    void stopAll(DocumentReport::Result result, bool keepSent, const service::TranslateError &error);
    void complete(int index);
    // Stores a paid answer in the memory; a failure keeps it here and stops the job.
    void keep(const QStringList &texts, const QStringList &translations, const QString &detected);
    // The answers the memory refused, tried once more on the way out.
    void storeUnkept();
    void maybeFinish();
    void later(std::function<void(Private *)> step);
    void onWorker(std::function<void()> work);
    void emitProgress()
    {
        progressState.secondsLeft
            = secondsLeft(progressState, progressState.charactersTotal, options.qps, maxChars);
        emit q->progress(progressState);
    }

    Job *q;
    const JobOptions options;
    const int maxChars;
    service::Translator *translator;
    service::TranslationMemory *cache;

    QStringList paths;
    // Where outputs go. Its inputs are those an output could replace (absolute paths): only those
    // named as outputs are; its planned outputs only those whose name could be another's numbered or
    // language name. So a folder of any
    // size keeps few of them here.
    std::shared_ptr<const OutputPolicy> outputPolicy;
    QVector<DocumentReport> results; // by input position
    QVector<bool> done;
    QVector<Account> accounts; // by input position
    QHash<int, Request> made; // requests not yet answered, by id
    int nextRequest = 0;
    int next = 0; // the first document not yet admitted
    std::map<int, Document> window;
    qint64 windowWeight = 0;

    PieceQueue queue;
    QHash<QString, QVector<int>> waiting; // texts queued or in flight, and the documents awaiting them
    RecentAnswers recent;
    int generation = 0; // answers of an earlier generation were dropped by a stop
    int requests = 0;
    int outstanding = 0; // requests sent and not yet answered
    // Paid answers the memory refused: kept here until the last try.
    struct Answer
    {
        QStringList texts;
        QStringList translations;
        QString detected; // the language the service said it translated from
    };
    QVector<Answer> unkept;
    qint64 charactersUnkept = 0;

    bool started = false;
    bool running = false;
    bool stopping = false;
    service::TranslateError stopError;
    Progress progressState;
    QThreadPool pool;
    // Work on its way to a worker, and steps on their way back to the job's thread. Qt's queues
    // order these hand-overs with locks of their own; this one is ours, so that what a step carries
    // is published by a lock every tool can see (a ThreadSanitizer build does not see into Qt).
    std::mutex handoverMutex;
    std::deque<std::function<void()>> toWorkers;
    std::deque<std::function<void(Private *)>> steps;
};

void Job::Private::later(std::function<void(Private *)> step)
{
    // Posted to the job's thread; a step posted from a worker comes after the job's destructor has
    // waited for the workers, never after the job is gone (its posted calls go with it).
    {
        std::lock_guard<std::mutex> lock(handoverMutex);
        steps.push_back(std::move(step));
    }
    QMetaObject::invokeMethod(q, "runLater", Qt::QueuedConnection);
}

void Job::Private::onWorker(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> lock(handoverMutex);
        toWorkers.push_back(std::move(work));
    }
    // Each worker takes the oldest work waiting: as many runs as works, in the order given.
    pool.start([this] {
        std::function<void()> next;
        {
            std::lock_guard<std::mutex> lock(handoverMutex);
            next = std::move(toWorkers.front());
            toWorkers.pop_front();
        }
        next();
    });
}

void Job::runLater()
{
    std::function<void(Private *)> step;
    {
        std::lock_guard<std::mutex> lock(d->handoverMutex);
        if (d->steps.empty())
            return;
        step = std::move(d->steps.front());
        d->steps.pop_front();
    }
    step(d);
}

void Job::Private::pump()
{
    admit();
    sendReady();
    maybeFinish();
}

void Job::Private::admit()
{
    while (!stopping && next < paths.size()) {
        // Counted first: a full window needs no look at the next file, asked again after every answer.
        if (!window.empty() && int(window.size()) >= qMax(1, options.windowDocuments))
            return;
        const QString path = paths.at(next);
        const qint64 weight = memoryEstimate(path);
        if (!window.empty() && windowWeight + weight > options.windowBytes)
            return;
        const int index = next++;
        Document &document = window[index];
        document.weight = weight;
        document.timer.start();
        document.report.input = path;
        windowWeight += weight;
        emitState(index, DocumentState::Reading);
        const JobOptions *opts = &options;
        const service::TranslationMemory *store = cache;
        onWorker([this, index, path, opts, store]() {
            QElapsedTimer reading;
            reading.start();
            const std::shared_ptr<OpenedDocument> opened = readDocument(path, *opts, store);
            opened->report.readSeconds = reading.nsecsElapsed() / 1e9;
            later([index, opened](Private *d) { d->planned(index, opened); });
        });
    }
}

void Job::Private::planned(int index, const std::shared_ptr<OpenedDocument> &opened)
{
    const auto found = window.find(index);
    if (found != window.end() && found->second.stage == Stage::Reading)
        found->second.opened = opened;
    // Documents join the queue in the order given, whichever reader ends first: the packing then
    // depends on the documents alone, and a dry run plans what a real run sends.
    // Looked up afresh each time: a slot of documentFinished may have stopped the job meanwhile.
    for (int current = -1; !stopping;) {
        const auto it = window.upper_bound(current);
        if (it == window.end())
            break;
        current = it->first;
        if (it->second.stage != Stage::Reading)
            continue;
        if (!it->second.opened)
            break;
        enqueue(current);
        // Requests are taken after each document, however many readers ended at once.
        sendReady();
    }
    pump();
}

void Job::Private::enqueue(int index)
{
    Document &document = window.at(index);
    const std::shared_ptr<OpenedDocument> opened = document.opened;
    document.report = opened->report;
    if (!opened->document) {
        complete(index);
        return;
    }
    document.stage = Stage::Translating;
    document.translations = opened->cached;
    opened->cached.clear();
    QString translation;
    for (const QString &piece : opened->plan.pieces) {
        if (document.translations.contains(piece))
            continue;
        if (recent.find(piece, &translation)) {
            document.translations.insert(piece, translation);
            continue;
        }
        if (options.memoryOnly)
            continue; // not in the memory: the paragraphs that need it keep their source text
        document.missing.insert(piece);
        auto awaited = waiting.find(piece);
        if (awaited != waiting.end()) {
            awaited->append(index); // queued or asked already for another document
            continue;
        }
        waiting.insert(piece, { index });
        queue.add(piece);
        const int characters = codePoints(piece) + 1;
        accounts[index].charactersPlanned += characters;
        progressState.charactersTotal += characters;
    }
    for (const QString &piece : qAsConst(document.missing))
        document.awaited += codePoints(piece);
    if (!document.missing.isEmpty())
        progressState.lastSaveSeconds
            = expectedSaveSeconds(opened->report.readSeconds, options.layouts.size());
    emitProgress();
    emitState(index, DocumentState::Translating);
    if (document.missing.isEmpty())
        startSave(index);
}

bool Job::Private::anyReading() const
{
    for (const auto &entry : window) {
        if (entry.second.stage == Stage::Reading)
            return true;
    }
    return false;
}

void Job::Private::sendReady()
{
    while (!stopping && !queue.isEmpty()) {
        const qint64 pending = queue.characters();
        // With no document being read (the window is full and every document in it queued), nothing
        // more comes until answers free room: what fills a request goes at once, and the rest once
        // no request is out.
        const bool nothingComing = !anyReading();
        const bool lastTexts = next >= paths.size() && nothingComing;
        const bool ready = pending >= qint64(kPoolRequests) * maxChars || lastTexts
            || (nothingComing && (pending >= maxChars || outstanding == 0));
        if (!ready)
            return;
        send(queue.take(maxChars), true);
    }
}

void Job::Private::send(const QStringList &texts, bool fromQueue)
{
    // Each text counts for the first document awaiting it, with the line feed that follows it.
    Request sentOut;
    for (int i = 0; i < texts.size(); ++i) {
        const int owner = waiting.value(texts.at(i)).value(0, -1);
        const qint64 characters = codePoints(texts.at(i)) + (i + 1 < texts.size() ? 1 : 0);
        sentOut.characters += characters;
        if (owner < 0)
            continue;
        auto share = std::find_if(sentOut.shares.begin(), sentOut.shares.end(),
            [owner](const QPair<int, qint64> &s) { return s.first == owner; });
        if (share == sentOut.shares.end())
            sentOut.shares.append({ owner, characters });
        else
            share->second += characters;
    }
    if (fromQueue) {
        // The queue counted each text with a line feed after it; the last one has none.
        progressState.charactersTotal -= 1;
        const int last = waiting.value(texts.last()).value(0, -1);
        if (last >= 0)
            accounts[last].charactersPlanned -= 1;
    } else {
        progressState.charactersTotal += sentOut.characters;
        for (const auto &share : qAsConst(sentOut.shares))
            accounts[share.first].charactersPlanned += share.second;
    }
    for (const auto &share : qAsConst(sentOut.shares))
        accounts[share.first].requestsPlanned += double(share.second) / qMax<qint64>(1, sentOut.characters);
    const int id = nextRequest++;
    made.insert(id, sentOut);
    ++requests;
    ++outstanding;

    const int gen = generation;
    if (options.dryRun || !translator) {
        // A dry run packs as a real one does and answers each text with itself.
        service::TranslateResult result;
        result.texts = texts;
        later([gen, id, texts, result](Private *d) { d->answered(gen, id, texts, result); });
        return;
    }
    service::TranslateRequest request;
    request.texts = texts;
    request.from = options.from;
    request.to = options.to;
    request.termBase = options.termBase;
    QPointer<Job> guard(q);
    translator->translate(request, [guard, gen, id, texts](const service::TranslateResult &result) {
        if (guard)
            guard->d->answered(gen, id, texts, result);
    });
}

void Job::Private::count(const Request &request, const service::TranslateResult &result)
{
    // A request answered Interrupted never left: the translator dropped it before sending it. Any
    // other answer came from the service, which charges for the translations it gave.
    if (options.dryRun || !translator || result.error.kind == service::TranslateError::Kind::Interrupted)
        return;
    for (const auto &share : request.shares) {
        Account &account = accounts[share.first];
        account.charactersSent += share.second;
        account.requestsSent += double(share.second) / qMax<qint64>(1, request.characters);
        // A reply answered amiss carried translations all the same: the service charges for it.
        if (result.error.ok() || result.error.kind == service::TranslateError::Kind::Mismatch)
            account.charactersPaid += share.second;
        if (result.error.kind == service::TranslateError::Kind::Mismatch)
            account.charactersPaidAmiss += share.second;
    }
}

void Job::Private::answered(int gen, int id, const QStringList &texts, const service::TranslateResult &result)
{
    const auto request = made.find(id);
    Request answeredRequest;
    if (request != made.end()) {
        answeredRequest = request.value();
        count(answeredRequest, result);
        made.erase(request);
    }
    if (gen != generation)
        return;
    --outstanding;
    service::TranslateError error = result.error;
    // Results are matched by position, so a reply of another length, or with a line left empty, is
    // never written.
    if (error.ok())
        error = service::lineCountError(texts.size(), result.texts.size());
    if (error.ok())
        error = service::entryError(texts, {}, result.texts);
    // Stored before any document is written: once paid for, a translation is kept.
    if (error.ok() && cache && !options.dryRun)
        keep(texts, result.texts, result.detected);
    if (stopping) {
        // A request sent before a stop: its translations are kept for the next run, nothing more.
        later([](Private *p) { p->pump(); });
        return;
    }
    progressState.charactersDone += queryChars(texts);
    ++progressState.requestsDone;
    if (error.ok()) {
        for (int i = 0; i < texts.size(); ++i)
            deliver(texts.at(i), result.texts.at(i));
    } else if (error.kind == service::TranslateError::Kind::Mismatch && texts.size() > 1) {
        // Again in halves, down to single lines: a line the service split or merged is confined to
        // ever smaller requests, and only the documents of a line that never matches fail. The
        // halves are planned in place of the request, which stays counted as sent.
        for (const auto &share : qAsConst(answeredRequest.shares)) {
            accounts[share.first].charactersPlanned -= share.second;
            accounts[share.first].requestsPlanned
                -= double(share.second) / qMax<qint64>(1, answeredRequest.characters);
        }
        progressState.charactersTotal -= answeredRequest.characters;
        const int half = (texts.size() + 1) / 2;
        send(texts.mid(0, half), false);
        send(texts.mid(half), false);
    } else if (error.kind == service::TranslateError::Kind::Interrupted) {
        failPieces(texts, DocumentReport::Result::Interrupted, error);
    } else if (!error.temporary() && error.kind != service::TranslateError::Kind::Mismatch) {
        stopError = error;
        // The requests already sent are answered still: what the service translated is paid for
        // and kept in the cache, and what it refused is counted as sent.
        stopAll(DocumentReport::Result::Stopped, true, error);
    } else {
        failPieces(texts, DocumentReport::Result::Failed, error);
    }
    emitProgress();
    pump();
}

void Job::Private::keep(const QStringList &texts, const QStringList &translations, const QString &detected)
{
    if (cache->store(options.from, options.to, options.termBase, texts, translations, detected))
        return;
    unkept.append({ texts, translations, detected });
    charactersUnkept += service::queryChars(texts);
    if (stopping)
        return;
    // Paid for and not kept: another run would pay again. Stop as an error of the account does.
    service::TranslateError error;
    error.kind = service::TranslateError::Kind::Memory;
    error.detail = cache->lastError();
    stopError = error;
    stopAll(DocumentReport::Result::Stopped, true, error);
}

void Job::Private::storeUnkept()
{
    while (!unkept.isEmpty()) {
        const auto &answer = unkept.first();
        if (!cache->store(options.from, options.to, options.termBase, answer.texts, answer.translations,
                answer.detected))
            return;
        charactersUnkept -= service::queryChars(answer.texts);
        unkept.removeFirst();
    }
}

void Job::Private::deliver(const QString &text, const QString &translation)
{
    recent.insert(text, translation);
    for (int index : waiting.take(text)) {
        const auto found = window.find(index);
        if (found == window.end() || found->second.stage != Stage::Translating)
            continue;
        Document &document = found->second;
        document.translations.insert(text, translation);
        if (document.missing.remove(text))
            document.answered += codePoints(text);
        if (document.missing.isEmpty()) {
            startSave(index);
        } else if (document.answered * 100 / qMax<qint64>(1, document.awaited) != document.shownPercent) {
            // Told when its whole percent moves, not at every text.
            document.shownPercent = int(document.answered * 100 / qMax<qint64>(1, document.awaited));
            emitState(index, DocumentState::Translating);
        }
    }
}

void Job::Private::startSave(int index)
{
    Document &document = window.at(index);
    document.stage = Stage::Saving;
    emitState(index, DocumentState::Saving);
    if (options.dryRun) {
        document.report.result = DocumentReport::Result::Planned;
        complete(index);
        return;
    }
    // The worker gets the document and its translations; the window keeps only the stage.
    const std::shared_ptr<OpenedDocument> opened = std::move(document.opened);
    opened->report = document.report;
    QHash<QString, QString> translations;
    translations.swap(document.translations);
    const std::shared_ptr<const OutputPolicy> outputs = outputPolicy;
    const JobOptions *opts = &options;
    // Saves and reads take turns in the order they come: saves first would starve the queue of texts
    // while the window drains, and the pacer would run dry.
    onWorker([this, index, opened, translations, outputs, opts]() {
        QElapsedTimer saving;
        saving.start();
        saveDocument(*opened, translations, *opts, *outputs);
        opened->report.saveSeconds = saving.nsecsElapsed() / 1e9;
        const DocumentReport report = opened->report;
        // The parsed document is freed here, on the worker, not on the job's thread.
        opened->document.reset();
        opened->stories.clear();
        later([index, report](Private *d) {
            d->window.at(index).report = report;
            d->saved(index);
        });
    });
}

void Job::Private::saved(int index)
{
    complete(index);
    pump();
}

void Job::Private::failPieces(
    const QStringList &texts, DocumentReport::Result result, const service::TranslateError &error)
{
    QVector<int> documents;
    for (const QString &text : texts) {
        for (int index : waiting.take(text)) {
            if (!documents.contains(index))
                documents.append(index);
        }
    }
    for (int index : documents) {
        const auto found = window.find(index);
        if (found != window.end() && found->second.stage == Stage::Translating)
            failDocument(index, result, error);
    }
}

void Job::Private::failDocument(
    int index, DocumentReport::Result result, const service::TranslateError &error)
{
    Document &document = window.at(index);
    document.report.result = result;
    document.report.error = error;
    // Its texts that no other document awaits are not sent; those in flight are still stored.
    for (const QString &piece : qAsConst(document.missing)) {
        auto awaited = waiting.find(piece);
        if (awaited == waiting.end())
            continue;
        awaited->removeAll(index);
        if (awaited->isEmpty()) {
            waiting.erase(awaited);
            if (queue.contains(piece)) {
                queue.remove(piece);
                progressState.charactersTotal -= codePoints(piece) + 1;
            }
        }
    }
    complete(index);
}

void Job::Private::stopAll(DocumentReport::Result result, bool keepSent, const service::TranslateError &error)
{
    stopping = true;
    if (keepSent && translator && !options.dryRun) {
        // The requests not yet sent answer Interrupted now and are only counted off.
        translator->cancelWaiting();
    } else {
        // Answers still to come, including those cancelAll() gives, are dropped.
        ++generation;
        if (translator && !options.dryRun)
            translator->cancelAll();
        outstanding = 0;
    }
    queue.clear();
    waiting.clear();
    QVector<int> inFlight;
    for (const auto &entry : window) {
        if (entry.second.stage != Stage::Saving)
            inFlight.append(entry.first);
    }
    // The documents being saved were answered in full before the stop: they are kept.
    for (int index : inFlight) {
        Document &document = window.at(index);
        document.report.result = result;
        document.report.error = error;
        complete(index);
    }
    // Every document the job will not reach is still reported, so that none goes missing.
    for (; next < paths.size(); ++next) {
        results[next].input = paths.at(next);
        results[next].result = DocumentReport::Result::NotStarted;
        done[next] = true;
        emitState(next, DocumentState::Stopped);
    }
}

void Job::Private::complete(int index)
{
    const auto found = window.find(index);
    Document &document = found->second;
    document.report.seconds = document.timer.elapsed() / 1000.0;
    const DocumentReport report = withAccount(index, document.report);
    DocumentProgress state;
    state.index = index;
    state.input = report.input;
    state.state = finalState(report.result);
    state.charactersAwaited = document.awaited;
    state.charactersAnswered = document.answered;
    windowWeight -= document.weight;
    window.erase(found);
    results[index] = report;
    done[index] = true;
    ++progressState.documentsDone;
    emitProgress();
    emit q->documentProgress(state);
    emit q->documentFinished(report);
}

DocumentReport Job::Private::withAccount(int index, DocumentReport report) const
{
    const Account &account = accounts.at(index);
    report.charactersPlanned = account.charactersPlanned;
    report.requestsPlanned = account.requestsPlanned;
    report.charactersSent = account.charactersSent;
    report.requestsSent = account.requestsSent;
    report.requests = qRound(account.requestsSent);
    report.charactersPaid = account.charactersPaid;
    report.charactersPaidAmiss = account.charactersPaidAmiss;
    return report;
}

void Job::Private::emitState(int index, DocumentState state)
{
    DocumentProgress progress;
    progress.index = index;
    progress.input = paths.value(index);
    progress.state = state;
    const auto found = window.find(index);
    if (found != window.end()) {
        progress.charactersAwaited = found->second.awaited;
        progress.charactersAnswered = found->second.answered;
    }
    emit q->documentProgress(progress);
}

void Job::Private::maybeFinish()
{
    if (!running || !window.empty() || (!stopping && next < paths.size()) || (stopping && outstanding > 0))
        return;
    if (!unkept.isEmpty())
        storeUnkept();
    running = false;
    emit q->finished();
}

Job::Job(const JobOptions &options, service::Translator *translator, service::TranslationMemory *cache,
    QObject *parent)
    : QObject(parent)
    , d(new Private(this, options, translator, cache))
{
    qRegisterMetaType<engine::Progress>();
    qRegisterMetaType<engine::DocumentReport>();
    qRegisterMetaType<engine::DocumentProgress>();
}

Job::~Job()
{
    if (d->running && d->translator && !d->options.dryRun) {
        ++d->generation;
        d->translator->cancelAll();
    }
    // Workers post their results to this object: none may run once it is gone.
    d->pool.waitForDone();
    delete d;
}

void Job::start(const QStringList &documents)
{
    if (d->started)
        return;
    d->started = true;
    d->running = true;
    d->paths = documents;
    d->results.resize(documents.size());
    d->accounts.resize(documents.size());
    d->done.fill(false, documents.size());
    auto outputs = std::make_shared<OutputPolicy>();
    outputs->memory = d->cache;
    outputs->overwrite = d->options.overwrite;
    outputs->language = d->options.to;
    const OutputOptions where { d->options.outputDir, d->options.layouts };
    for (const QString &path : documents) {
        const QString name = QFileInfo(path).fileName();
        if (isOutputName(name))
            outputs->inputs.insert(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        // "name (2).docx": its output could be another document's numbered name; "name.en.docx", the
        // name of another's copy in a second language.
        if (isNumberedName(name) || QFileInfo(name).completeBaseName().contains(QLatin1Char('.'))) {
            for (Layout layout : where.layouts)
                outputs->planned.insert(outputPath(path, layout, where));
        }
    }
    d->outputPolicy = outputs;
    d->progressState.documentsTotal = documents.size();
    d->later([](Private *p) { p->pump(); });
}

void Job::stop()
{
    if (!d->running || d->stopping)
        return;
    service::TranslateError interrupted;
    interrupted.kind = service::TranslateError::Kind::Interrupted;
    d->stopAll(DocumentReport::Result::Interrupted, true, interrupted);
    // finished() comes from the event loop, once the documents being saved are.
    d->later([](Private *p) { p->pump(); });
}

double Job::estimatedSeconds() const
{
    return estimateSeconds(reports(), d->options.qps, d->maxChars, d->options.layouts.size());
}

bool Job::isRunning() const
{
    return d->running;
}

QList<DocumentReport> Job::reports() const
{
    QList<DocumentReport> list;
    for (int i = 0; i < d->results.size(); ++i) {
        if (d->done.at(i))
            list.append(d->withAccount(i, d->results.at(i)));
    }
    return list;
}

service::TranslateError Job::stopError() const
{
    return d->stopError;
}

qint64 Job::charactersUnkept() const
{
    return d->charactersUnkept;
}

} // namespace engine
