#include "engine/run/jobprogress.h"

#include "service/pacedtranslator.h"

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
    if (left <= 0)
        return 0;
    const double packing = progress.requestsDone > 0 && progress.charactersDone > 0
        ? double(progress.charactersDone) / progress.requestsDone
        : qMax(1.0, perRequest);
    service::PaceOptions pace;
    pace.qps = qps > 0 ? qps : 1;
    const int requests = int(std::ceil(double(left) / packing - 1e-9));
    return service::paceSchedule(requests, pace, std::llround(roundTripSeconds * 1000), false) / 1000.0;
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
    return int(qBound<qint64>(0, charactersAnswered * 100 / charactersAwaited, 100));
}

} // namespace engine
