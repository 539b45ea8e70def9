#pragma once

// The run's report for scripts (--report FILE): the figures of the summary as JSON, per document and
// in total, with reasons as codes. The README describes the fields.

#include "engine/job.h"
#include "engine/review.h"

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
};

QByteArray jsonReport(const QList<engine::DocumentReport> &reports, const ReportContext &context);

// Writes it whole or not at all; false with *error set (in English) when the file cannot be written.
bool writeJsonReport(const QString &path, const QByteArray &json, QString *error);

// The report of --import-review: per file its counts, each unit refused and each conflict kept.
QByteArray reviewImportJson(const QList<engine::ReviewImport> &imports);

} // namespace cli
