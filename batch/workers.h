#pragma once

// The batch window's work off its own thread: reading dropped folders, the estimate (a dry run of
// the fast job) and the run itself. Each worker lives on a thread of its own; the window talks to it
// through queued calls and hears from it through signals.

#include "engine/run/fastrun.h"
#include "engine/run/job.h"
#include "service/translator.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <memory>

namespace service {
class Clock;
}

namespace batch {

// What a list of dropped or chosen paths stands for.
struct Listing
{
    QStringList documents; // files as given, folders as their documents
    QStringList emptyFolders; // folders without a document
    QStringList missing; // paths that do not exist
    QStringList otherWordFiles; // Word files of the folders that are not .docx, passed over
};

// Reads the paths through engine::listInputs, with every document as an absolute path.
Listing listPaths(const QStringList &paths);

class Lister : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    void list(const QStringList &paths);

signals:
    void listed(const batch::Listing &listing);
};

// Dry runs of the fast job. A new estimate stops the one in progress; only the latest is reported.
class Estimator : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~Estimator() override;
    void estimate(int generation, const QStringList &documents, const engine::FastRunOptions &options);

signals:
    void documentEstimated(int generation, const engine::DocumentReport &report);
    void estimated(int generation, const QList<engine::DocumentReport> &reports);

private:
    struct Request
    {
        int generation = 0;
        QStringList documents;
        engine::FastRunOptions options;
    };
    void startNext();

    std::unique_ptr<engine::FastRun> m_run;
    std::unique_ptr<Request> m_next;
};

// One run of the fast job: the credential check, the cache, the documents.
class Runner : public QObject
{
    Q_OBJECT

public:
    // clock must outlive the runner.
    explicit Runner(service::Clock &clock, QObject *parent = nullptr);
    ~Runner() override;
    void run(const QStringList &documents, const engine::FastRunOptions &options, const QString &appid,
        const QString &secretKey);
    void stop();

signals:
    void checked(const engine::CredentialCheck &check);
    void cacheRefused(const QString &message);
    void progress(const engine::Progress &progress);
    void documentProgress(const engine::DocumentProgress &progress);
    void documentFinished(const engine::DocumentReport &report);
    // What the service received and what the memory did not keep; just before finished().
    void counted(const engine::SentCounts &sent, qint64 charactersUnkept);
    // stopError is set when an error of the account stopped the run.
    void finished(const QList<engine::DocumentReport> &reports, const service::TranslateError &stopError);

private:
    service::Clock &m_clock;
    std::unique_ptr<engine::FastRun> m_run;
};

} // namespace batch

Q_DECLARE_METATYPE(batch::Listing)
Q_DECLARE_METATYPE(service::TranslateError)
Q_DECLARE_METATYPE(engine::SentCounts)
Q_DECLARE_METATYPE(QList<engine::DocumentReport>)
