#pragma once

// The run's report for scripts (--report FILE): the figures of the summary as JSON, per document and
// in total, with reasons as codes. The README describes the fields.

#include "engine/review/review.h"
#include "engine/run/fastrun.h"
#include "engine/run/job.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace cli {

struct ReportContext
{
    bool dryRun = false;
    double pricePerMillion = 49; // CNY
    double elapsedSeconds = 0;
    QString stopCode; // why the run stopped early: "account-stopped", "interrupted"; empty when not
    int serviceCode = 0; // the service's code when the account stopped it
    engine::SentCounts sent; // what the service received, the credential check and retries included
    qint64 charactersUnkept = 0; // paid for and not kept by the memory
};

QByteArray jsonReport(const QList<engine::DocumentReport> &reports, const ReportContext &context);

// Writes it whole or not at all, under a temporary name renamed into place; false with *error set
// (in English, with the system's reason) when the file cannot be written. A symbolic link at path is
// refused: the report would land wherever it points.
bool writeJsonReport(const QString &path, const QByteArray &json, QString *error);
// Removes a report an earlier run left at path, before a run that may end before it writes its own;
// false with *error set when one stands there and cannot be removed. A symbolic link is left alone.
bool removeStaleReport(const QString &path, QString *error);

// The report of --import-review: per file its counts, each unit refused and each conflict kept.
QByteArray reviewImportJson(const QList<engine::ReviewImport> &imports);

} // namespace cli
