#pragma once

// Where the fast job stands as it goes: each document's state and share answered, and the run's
// counts, as its progress signals carry them.

#include "engine/run/documentreport.h"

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
};

} // namespace engine

Q_DECLARE_METATYPE(engine::Progress)
Q_DECLARE_METATYPE(engine::DocumentProgress)
