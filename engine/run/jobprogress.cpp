/*
 * Turns a job's counts into what a user is shown: a document's end state and percentage, and the
 * time a run will take or still needs. The estimate made before a run and the one made during it
 * both rest on the pace's schedule and on the saving time predicted from each document's reading
 * time. Nothing here keeps state, so each result depends on the arguments and, for the work
 * estimate, the machine's thread count.
 */
#include "engine/run/jobprogress.h"

#include "service/pacedtranslator.h"

#include <QThread>
#include <cmath>

namespace engine {

DocumentState finalState(DocumentReport::Result result)
{
    using Result = DocumentReport::Result;
    switch (result) {
    case Result::Saved:
        return DocumentState::Saved;
    case Result::Planned:
        return DocumentState::Planned;
    case Result::OpenFailed:
    case Result::SaveFailed:
    case Result::Failed:
        return DocumentState::Failed;
    case Result::Stopped:
    case Result::Interrupted:
    case Result::NotStarted:
        break;
    }
    return DocumentState::Stopped;
}

double secondsLeft(
    const Progress &progress, qint64 charactersTotal, double qps, double perRequest, double roundTripSeconds)
{
    const qint64 left = charactersTotal - progress.charactersDone;
    // With nothing left to answer the result is 0, without lastSaveSeconds.
    if (left <= 0)
        return 0;
    const double packing = progress.requestsDone > 0 && progress.charactersDone > 0
        ? double(progress.charactersDone) / progress.requestsDone
        : qMax(1.0, perRequest);
    service::PaceOptions pace;
    pace.qps = qps > 0 ? qps : 1;
    // The small subtraction keeps rounding noise in the quotient from adding a request: 2500
    // characters left at 1000 per request give 3, and 2000 give 2.
    const int requests = int(std::ceil(double(left) / packing - 1e-9));
    return service::paceSchedule(requests, pace, std::llround(roundTripSeconds * 1000), false) / 1000.0
        + progress.lastSaveSeconds;
}

int workerThreads()
{
    return qMax(2, QThread::idealThreadCount());
}

double expectedSaveSeconds(double readSeconds, int layouts)
{
    return qMax(1, layouts) * (kSaveSeconds + kSaveToRead * readSeconds);
}

double estimateSeconds(
    const QList<DocumentReport> &reports, double qps, int maxChars, int layouts, double roundTripSeconds)
{
    const double threads = workerThreads();
    const qint64 fill = qint64(kPoolRequests) * qMax(1, maxChars);
    double requestsPlanned = 0;
    double work = 0; // reading and saving every document
    double firstSum = 0; // what the first request waits for
    double firstLongest = 0;
    qint64 queued = 0;
    double last = 0; // saving the last document with texts to send
    for (const DocumentReport &report : reports) {
        requestsPlanned += report.requestsPlanned;
        const double save = expectedSaveSeconds(report.readSeconds, layouts);
        work += report.readSeconds + save;
        // Tested before the document is added, so the one that crosses the mark still counts: with
        // a fill of 2000 and documents of 900 characters, the first three are waited for.
        if (queued < fill) {
            // A document with nothing to send is saved as soon as it is read.
            const double before = report.readSeconds + (report.charactersPlanned > 0 ? 0 : save);
            firstSum += before;
            firstLongest = qMax(firstLongest, before);
            queued += report.charactersPlanned;
        }
        if (report.charactersPlanned > 0)
            last = save;
    }
    work /= threads;
    // The documents hold fractional shares of requests, so only their sum is rounded.
    const int requests = int(std::lround(requestsPlanned));
    if (requests <= 0)
        return work;
    // More threads cannot make the wait shorter than the longest single document.
    const double first = qMax(firstLongest, firstSum / threads);
    const double hold = std::ceil(1000 / (qps > 0 ? qps : 1)) / 1000;
    // From the first request to the last, at the pace's own schedule.
    const double sending
        = qMax(0.0, estimateSeconds(requests, qps, roundTripSeconds) - 2 * roundTripSeconds - hold);
    return roundTripSeconds + qMax(hold, first) + qMax(sending, work - first - last) + roundTripSeconds
        + last;
}

int DocumentProgress::percent() const
{
    if (charactersAwaited <= 0) {
        // Nothing to wait for: all there once it is being saved.
        return state == DocumentState::Saving || state == DocumentState::Saved
                || state == DocumentState::Planned
            ? 100
            : 0;
    }
    // The division rounds down, so 199 of 200 gives 99, and 100 appears only when every awaited
    // character is answered.
    return int(qBound<qint64>(0, charactersAnswered * 100 / charactersAwaited, 100));
}

} // namespace engine
