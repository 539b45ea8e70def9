/*
 * Turns a request into a numbered job for an estimator on another thread, and takes its answers
 * back by signal. request() marks the rows and either answers at once, when there is nothing to
 * send, or queues the job; documentEstimated() then fills in one row, and estimated() sums the
 * reports into the figures and the sentence. The generation number ties these together: answers
 * bearing an older one are ignored, so a later request needs no lock and no cancelling.
 */
#include "batch/estimatecontroller.h"

#include "batch/documentlist.h"
#include "batch/settings.h"
#include "batch/words.h"
#include "batch/workers.h"
#include "engine/report/report.h"
#include "engine/run/jobprogress.h"
#include "engine/run/plan.h"

#include <QSet>
#include <QThread>

namespace batch {

using RowState = DocumentList::RowState;

EstimateController::EstimateController(
    DocumentList *list, QThread *thread, std::function<bool()> running, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_running(std::move(running))
    , m_estimator(new Estimator)
{
    // The estimator has no parent, since Qt does not move an object that has one. Its deletion is
    // tied to the end of the thread instead of to this controller.
    m_estimator->moveToThread(thread);
    connect(thread, &QThread::finished, m_estimator, &QObject::deleteLater);
    connect(m_estimator, &Estimator::documentEstimated, this, &EstimateController::documentEstimated);
    connect(m_estimator, &Estimator::estimated, this, &EstimateController::estimated);
}

void EstimateController::request(const engine::FastRunOptions &options)
{
    // Raised before anything else, so ready() is false from here on and answers to the previous
    // request no longer match.
    ++m_generation;
    // Kept for estimated(), which needs the pace and the layouts; its generation check ensures
    // that they belong to the same request.
    m_options = options;
    const QStringList paths = m_list->toRun(Settings::key(options));
    // With 5 rows and 2 to run, 3 are skipped.
    m_skipped = m_list->rowCount() - paths.size();
    // No row keeps the figure of other settings or of before a run: a row Start skips sends nothing,
    // the others wait for this estimate.
    const QSet<QString> estimated(paths.cbegin(), paths.cend());
    for (const QString &path : m_list->documents()) {
        const bool skipped = !estimated.contains(path);
        m_list->setCharacters(path,
            skipped                           ? DocumentList::Characters::Skipped
                : options.job.parts.isEmpty() ? DocumentList::Characters::Unknown
                                              : DocumentList::Characters::Estimating);
    }
    // No box ticked would mean every kind to the job: the window sends nothing instead.
    const QString nothingToSend = options.job.parts.isEmpty() ? noKindWords()
        : m_skipped > 0 && paths.isEmpty()
        ? QStringLiteral("列表中的 %1 个文档都已按当前设置保存，没有要发送的字符。").arg(m_skipped)
        : paths.isEmpty()
        ? QStringLiteral("把 .docx、.pptx、.xlsx 文件或文件夹拖到上面的列表中，或者用上面的按钮添加。")
        : QString();
    // Nothing is queued, so the request is completed here: zero figures, and the generation marked
    // as received so that ready() holds before the signals go out.
    if (!nothingToSend.isEmpty()) {
        m_estimate = Estimate();
        m_estimate.ready = true;
        m_estimatedGeneration = m_generation;
        emit textChanged(nothingToSend);
        emit updated();
        return;
    }
    // The former figures stay in place until the answer comes; the flag tells that they are out of
    // date.
    m_estimate.ready = false;
    emit textChanged(QStringLiteral("正在估算待发送的字符数…"));
    Estimator *estimator = m_estimator;
    const int generation = m_generation;
    // Queued, so the work runs in the estimator's thread and this call returns at once. The lambda
    // holds copies and not this, so it shares no member with the controller's thread.
    QMetaObject::invokeMethod(
        estimator,
        [estimator, generation, paths, options] { estimator->estimate(generation, paths, options); },
        Qt::QueuedConnection);
}

void EstimateController::documentEstimated(int generation, const engine::DocumentReport &report)
{
    // If request 4 was made while 3 was being worked on, the reports of 3 are dropped here.
    if (generation != m_generation)
        return;
    // The row may have been removed after the request was made.
    if (!m_list->contains(report.input))
        return;
    if (report.result == engine::DocumentReport::Result::Planned) {
        m_list->setCharacters(report.input, DocumentList::Characters::Counted, report.charactersPlanned);
    } else {
        m_list->setCharacters(report.input, DocumentList::Characters::Unknown);
        // A document that cannot be read says so before anything is sent; a run's own word stays.
        const RowState state = m_list->state(report.input);
        // Outside a run, a waiting row takes the failure, and a row that already could not be
        // opened has its reason renewed. Other rows, such as a saved one, keep their state and
        // lose just the character count.
        if (!m_running()
            && (state.state == engine::DocumentState::Waiting
                || state.reason == engine::Reason::CannotOpen)) {
            m_list->update(report.input, [&report](RowState &state) {
                state.state = engine::finalState(report.result);
                state.reason = engine::reasonOf(report);
                state.label = resultLabel(report);
            });
        }
    }
}

void EstimateController::estimated(int generation, const QList<engine::DocumentReport> &reports)
{
    if (generation != m_generation)
        return;
    const engine::RunTotals sum = engine::totals(reports);
    m_estimate.ready = true;
    m_estimate.characters = sum.charactersPlanned;
    m_estimate.requests = sum.requestsPlanned;
    // Without requests the time is zero and the pace is not consulted.
    m_estimate.seconds = sum.requestsPlanned > 0 ? engine::estimateSeconds(
                             reports, m_options.job.qps, m_options.job.maxChars, m_options.job.layouts.size())
                                                 : 0;
    m_estimate.price = engine::price(sum.charactersPlanned, engine::kPricePerMillion);
    // Set before updated() is emitted, so a receiver that asks ready() gets true.
    m_estimatedGeneration = generation;
    const QString skipped
        = m_skipped > 0 ? QStringLiteral("%1 个文档已按当前设置保存，这次跳过。").arg(m_skipped) : QString();
    // Having no characters gets its own sentence, without time or price; the note on skipped
    // documents leads both versions.
    if (m_estimate.characters == 0) {
        emit textChanged(skipped
            + QStringLiteral(
                "预计：没有要发送的字符（译文都已在缓存中，或文档中没有要翻译的文字），不会收费。"));
        emit updated();
        return;
    }
    // The price is rounded to two decimals in the text alone; estimate() returns it unrounded.
    emit textChanged(skipped
        + QStringLiteral(
            "预计：待发送 %1 个字符（已扣除缓存中已有的译文），%2 次请求，按所选账户等级约需 %3，"
            "约 %4 元（每百万字符 %5 元，未扣除免费额度）。")
              .arg(engine::number(m_estimate.characters))
              .arg(engine::number(m_estimate.requests))
              .arg(engine::clockText(m_estimate.seconds))
              .arg(m_estimate.price, 0, 'f', 2)
              .arg(engine::kPricePerMillion));
    emit updated();
}

} // namespace batch
