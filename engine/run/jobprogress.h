#pragma once

// Where the fast job stands as it goes: each document's state and share answered, and the run's
// counts, as its progress signals carry them.

#include "engine/run/documentreport.h"
#include "engine/run/plan.h"

#include <QList>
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
    // Saving the last document read that awaits answers, as its reading predicts
    // (expectedSaveSeconds()): what the run still does after the last answer.
    double lastSaveSeconds = 0;
};

// Seconds left in a run under way with charactersTotal characters to send in all (the documents'
// read so far, or more when a dry run counted those not read yet): what is not answered yet, in
// requests packed as the run packs them (the characters answered per request so far; before any
// answer, perRequest: a dry run's characters over its requests, or full requests), at the pace's
// own schedule from now on (engine::estimateSeconds without the credential check), the last
// answer, and the last document's saving (lastSaveSeconds).
double secondsLeft(const Progress &progress, qint64 charactersTotal, double qps, double perRequest,
    double roundTripSeconds = kRoundTripSeconds);

// The worker threads a job reads and saves its documents on.
int workerThreads();

// A request is taken from the job's queue while it holds this many requests' worth of texts (or
// once no document that could add to it is being read): the more texts to choose from, the fuller
// each request.
constexpr int kPoolRequests = 2;

// Saving a document's copy in one layout takes kSaveSeconds and kSaveToRead times its reading and
// planning, on a worker: measured by bench_pace's estimate runs (each document's save and read seconds
// in the run; 2 cores at a load average of 8 to 11): a file of 400,000 characters read in 0.12 s
// saved in 0.47 s, one of 20,000 read in 0.004 s in 0.05 s, and 80 of 6,000 read in 0.35 s in 2.5 s.
constexpr double kSaveSeconds = 0.02;
constexpr double kSaveToRead = 3.5;
// What saving a document read in readSeconds is expected to take, in `layouts` layouts.
double expectedSaveSeconds(double readSeconds, int layouts);

// Seconds a run of these documents is expected to take, from a dry run's reports of them (in the
// order given): estimateSeconds() of their requests, and the run's own work beside them on
// workerThreads() threads, each document's reading as the dry run timed it and its saving as
// expectedSaveSeconds() says. The first request waits for the documents that fill it to be read, and
// those with nothing to send before them saved (or a pace after the credential check, whichever is
// later); the requests go at the pace, or as fast as the rest is read and saved when that is slower;
// the last document with texts to send is saved after the last answer.
// qps and maxChars are the run's pace and characters per request, layouts the number it saves.
double estimateSeconds(const QList<DocumentReport> &reports, double qps, int maxChars, int layouts,
    double roundTripSeconds = kRoundTripSeconds);

} // namespace engine

Q_DECLARE_METATYPE(engine::Progress)
Q_DECLARE_METATYPE(engine::DocumentProgress)
