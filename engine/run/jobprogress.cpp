#include "engine/run/jobprogress.h"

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
