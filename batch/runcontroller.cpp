/*
 * Steers a run from the window's side while a Runner does the work on a thread of its own. start()
 * and stop() post calls to the runner's event loop; its signals come back to this object, which
 * updates the document list and words the status and summary. A run passes from start() through
 * checked() and the progress slots to ended(). The members describing the run are overwritten by
 * start(), so a new run should begin only after finished. The runner gets copies of what it needs,
 * so these members need no lock.
 */
#include "batch/runcontroller.h"

#include "batch/documentlist.h"
#include "batch/settings.h"
#include "batch/words.h"
#include "batch/workers.h"
#include "engine/report/report.h"
#include "secrets/secretstore.h"

#include <QFileInfo>
#include <QThread>

namespace batch {

using RowState = DocumentList::RowState;

RunController::RunController(service::Clock &clock, DocumentList *list,
    std::function<EstimateController::Estimate()> estimated, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_estimated(std::move(estimated))
    , m_thread(new QThread(this))
    , m_runner(new Runner(clock))
{
    // The runner is created without a parent because Qt does not move an object that has one to
    // another thread.
    m_runner->moveToThread(m_thread);
    // Having no parent, the runner is freed by this connection when its thread finishes.
    connect(m_thread, &QThread::finished, m_runner, &QObject::deleteLater);
    connect(m_runner, &Runner::checked, this, &RunController::checked);
    // A refused cache does not end the run: it only adds a line to the summary.
    connect(m_runner, &Runner::cacheRefused, this,
        [this](const QString &message) { emit summaryLine(message + QStringLiteral("（这次不使用缓存）")); });
    connect(m_runner, &Runner::progress, this, &RunController::progressed);
    connect(m_runner, &Runner::documentProgress, this, &RunController::documentProgressed);
    connect(m_runner, &Runner::documentFinished, this, &RunController::documentFinished);
    // ended() builds the summary from these two members, so the counts have to arrive before the
    // runner's finished signal.
    connect(m_runner, &Runner::counted, this, [this](const engine::SentCounts &sent, qint64 unkept) {
        m_sent = sent;
        m_unkept = unkept;
    });
    connect(m_runner, &Runner::finished, this, &RunController::ended);
    // Started once everything is connected; the thread then idles in its event loop until start()
    // posts a run.
    m_thread->start();
}

StartCheck RunController::check(const QStringList &listed, const QStringList &toRun,
    const engine::FastRunOptions &options, const QString &appid, const QString &secretKey,
    const QString &folder)
{
    return checkStart(listed, toRun, options, appid, secretKey, folder);
}

RunController::~RunController()
{
    // stop() is posted because the runner belongs to the other thread. wait() holds the destructor
    // until that thread has ended, since a QThread must not be destroyed while running.
    Runner *runner = m_runner;
    QMetaObject::invokeMethod(
        runner, [runner] { runner->stop(); }, Qt::QueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

void RunController::start(const QStringList &documents, const engine::FastRunOptions &options,
    const QString &appid, const QString &secretKey)
{
    m_documents = documents;
    // Taken from the very options the run gets, so rows are marked with the settings they were
    // made under even if the window's settings change later.
    m_key = Settings::key(options);
    m_qps = options.job.qps;
    m_maxChars = options.job.maxChars;
    m_appid = appid;
    m_secretKey = secretKey;
    // A fresh state also matters to later steps: documentProgressed() and ended() pass over a row
    // still marked Saved or Failed from an earlier run.
    for (const QString &path : documents)
        m_list->update(path, [](RowState &state) { state = RowState(); });
    m_stopping = false;
    emit progressChanged(0);
    emit statusChanged(QStringLiteral("正在核对 APPID 和密钥…"));
    // The clock starts before the key check, so the time the check takes counts in the rate shown
    // later.
    m_clock.start();
    Runner *runner = m_runner;
    QMetaObject::invokeMethod(
        runner,
        [runner, documents, options, appid, secretKey] { runner->run(documents, options, appid, secretKey); },
        Qt::QueuedConnection);
}

void RunController::stop()
{
    // Stays set until ended() takes it, as the run goes on until the runner reports its end.
    m_stopping = true;
    emit statusChanged(QStringLiteral("正在停止…"));
    Runner *runner = m_runner;
    QMetaObject::invokeMethod(
        runner, [runner] { runner->stop(); }, Qt::QueuedConnection);
}

void RunController::checked(const engine::CredentialCheck &check)
{
    // The member is cleared whatever the outcome; this copy lives only to the end of the call, for
    // writeSecret().
    const QString secretKey = m_secretKey;
    m_secretKey.clear(); // held no longer than the check
    if (check.result == engine::CredentialCheck::Result::Pass) {
        emit statusChanged(QStringLiteral("正在翻译…"));
        m_refusedAppid.clear();
        Settings::keepAppid(m_appid);
        // Only a key the service accepted replaces the entry, which the first window reads too. The
        // field cannot change during a run.
        if (!secrets::writeSecret(secretKey).ok)
            emit summaryLine(QStringLiteral("密钥没能存入系统的凭据存储，下次启动需要重新填写。"));
        return;
    }
    // When the user has already asked to stop, a check that did not pass is not announced as a
    // refusal; ended() words the end.
    if (m_stopping)
        return;
    // An APPID the service refused never replaces the one kept.
    if (check.result == engine::CredentialCheck::Result::Rejected)
        m_refusedAppid = m_appid;
    emit statusChanged(QStringLiteral("没有开始：APPID 或密钥未通过核对"));
    emit refused(check);
}

void RunController::documentProgressed(const engine::DocumentProgress &progress)
{
    // The row may have left the list since the run began, and state() is asked only about rows
    // still there.
    if (!m_list->contains(progress.input))
        return;
    // The report that follows a document's end words it; until then the engine's state stands.
    const engine::DocumentState now = m_list->state(progress.input).state;
    if (now == engine::DocumentState::Saved || now == engine::DocumentState::Failed)
        return;
    m_list->update(progress.input, [&progress](RowState &state) {
        state.state = progress.state;
        state.percent = progress.percent();
    });
}

void RunController::progressed(const engine::Progress &progress)
{
    const EstimateController::Estimate estimate = m_estimated();
    // The larger count is the total, so the bar does not run ahead while documents are still being
    // counted. With 2,500 characters done, 4,000 counted and 10,000 estimated, it stands at 250 of
    // 1000.
    const qint64 total = qMax(progress.charactersTotal, estimate.characters);
    emit progressChanged(total > 0 ? int(progress.charactersDone * 1000 / total) : 0);
    const double seconds = m_clock.elapsed() / 1000.0;
    // No rate is given during the first second, when dividing by a tiny time would give wild
    // figures; the text shows "--" instead.
    const double rate = seconds > 1 ? progress.charactersDone / seconds : 0;
    // Time left from the run's own estimate: the estimate's packing until answers tell the run's.
    const double perRequest
        = estimate.requests > 0 ? double(estimate.characters) / estimate.requests : double(m_maxChars);
    // Documents are counted against the run's own list, as the window's may hold others.
    emit statusChanged(
        QStringLiteral("文档 %1 / %2 · 已译 %3 / %4 个字符 · %5 · %6")
            .arg(progress.documentsDone)
            .arg(m_documents.size())
            .arg(engine::number(progress.charactersDone), engine::number(total))
            .arg(rate > 0 ? QStringLiteral("每秒 %1 字符").arg(engine::number(qRound64(rate)))
                          : QStringLiteral("每秒 -- 字符"))
            .arg(total > 0 ? QStringLiteral("剩余约 ")
                        + engine::clockText(engine::secondsLeft(progress, total, m_qps, perRequest))
                           : QStringLiteral("剩余 --")));
}

void RunController::documentFinished(const engine::DocumentReport &report)
{
    // A report can come twice, from the runner's signal and again from ended(), so each field is
    // set anew and copies is emptied before being filled.
    m_list->update(report.input, [this, &report](RowState &state) {
        state.state = engine::finalState(report.result);
        state.percent = state.state == engine::DocumentState::Saved ? 100 : state.percent;
        state.reason = engine::reasonOf(report);
        state.label = resultLabel(report);
        // Any result other than Saved clears the key, so the row no longer counts as saved under
        // some settings.
        state.savedUnder = state.state == engine::DocumentState::Saved ? m_key : QString();
        state.output = report.output;
        state.copies.clear();
        for (const engine::DocumentReport::LayoutOutput &output : report.outputs) {
            // A layout with no path is left out. A copy named but not found is kept with size -1,
            // which no real file has.
            const QFileInfo copy(output.path);
            if (!output.path.isEmpty())
                state.copies.append({ output.path, copy.lastModified(), copy.exists() ? copy.size() : -1 });
        }
        const QFileInfo document(report.input);
        state.inputTime = document.lastModified();
        state.inputSize = document.size();
    });
}

void RunController::ended(
    const QList<engine::DocumentReport> &reports, const service::TranslateError &stopError)
{
    // The reports come first: the next loop takes each row still in an unfinished state for one
    // the run never reached.
    for (const engine::DocumentReport &report : reports)
        documentFinished(report);
    // Documents the run never reached (the check failed, or it stopped before them).
    for (const QString &path : qAsConst(m_documents)) {
        if (!m_list->contains(path))
            continue;
        switch (m_list->state(path).state) {
        case engine::DocumentState::Waiting:
        case engine::DocumentState::Reading:
        case engine::DocumentState::Translating:
        case engine::DocumentState::Saving:
            m_list->update(path, [](RowState &state) {
                state.state = engine::DocumentState::Stopped;
                state.reason = engine::Reason::NotStarted;
                state.label = reasonWords(state.reason);
            });
            break;
        default:
            break;
        }
    }
    // Goes over the whole list, not just the run's documents, and updates only the rows that carry
    // the mark.
    for (const QString &path : m_list->documents()) {
        if (m_list->state(path).queued)
            m_list->update(path, [](RowState &state) { state.queued = false; });
    }
    // Copied and cleared before any signal goes out, so a slot that starts the next run cannot
    // have its flag changed afterwards.
    const bool stopped = m_stopping;
    m_stopping = false;
    // A run stopped at the key check has no document, but the service received the check.
    if (!reports.isEmpty() || m_sent.requests > 0) {
        for (const QString &line : summaryLines(reports, engine::kPricePerMillion, m_sent, m_unkept))
            emit summaryLine(line);
    }
    if (stopped || !stopError.ok())
        emit summaryLine(stoppedWords(stopError));
    emit statusChanged(endWords(stopError, stopped));
    // Emitted last, when the rows, summary and status are already in place.
    emit finished(stopError, stopped);
}

} // namespace batch
