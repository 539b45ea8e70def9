#pragma once

// Where the fast job stands as it goes: each document's state and share answered, and the run's
// counts, as its progress signals carry them.

#include "engine/run/documentreport.h"
#include "engine/run/plan.h"

#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace engine {

// Where one document stands in a run.
enum class DocumentState { Waiting, Reading, Translating, Saving, Saved, Planned, Failed, Stopped };

// The state a finished document's result stands for.
DocumentState finalState(DocumentReport::Result result);

struct DocumentProgress
{
    int index = -1; // its position among the documents given to Job::start()
    QString input;
    DocumentState state = DocumentState::Waiting;
    qint64 charactersAnswered = 0; // of the characters it awaits from the service
    qint64 charactersAwaited = 0; // its texts not in the cache when it was planned
    // 0 to 100: the share of its awaited characters answered; 100 once nothing is awaited.
    int percent() const;
};

struct Progress
{
    int documentsDone = 0;
    int documentsTotal = 0;
    qint64 charactersDone = 0;
    qint64 charactersTotal = 0;
    int requestsDone = 0; // answered; each half of a request sent again in halves counts too
    double secondsLeft = 0; // secondsLeft() of the documents read so far, at the job's pace
};

// Seconds left in a run under way with charactersTotal characters to send in all (the documents'
// read so far, or more when a dry run counted those not read yet): what is not answered yet, in
// requests packed as the run packs them (the characters answered per request so far; before any
// answer, perRequest: a dry run's characters over its requests, or full requests), at the pace's
// own schedule from now on (engine::estimateSeconds without the credential check), and the last
// answer.
double secondsLeft(const Progress &progress, qint64 charactersTotal, double qps, double perRequest,
    double roundTripSeconds = kRoundTripSeconds);

} // namespace engine

Q_DECLARE_METATYPE(engine::Progress)
Q_DECLARE_METATYPE(engine::DocumentProgress)
