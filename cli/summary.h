#pragma once

// What the command line prints once the job has ended: the table of documents, what was covered
// of each kind of text, and, for a dry run, the plan with its time and price.

#include "cli/options.h"
#include "engine/report/report.h"
#include "engine/run/fastrun.h"
#include "engine/run/job.h"

#include <QList>
#include <QStringList>

namespace cli {

// One row per document (document, paragraphs, characters, requests, seconds, result), then the
// total. Documents are in flight together, so the total's seconds are the run's, elapsedSeconds,
// not the sum of the documents'.
QStringList summaryTable(const QList<engine::DocumentReport> &reports, double elapsedSeconds);

// One line per kind of text that held any, over every document, e.g.
// "footers: 3 paragraphs, 41 characters; 2 left: page numbers" (with ", 2 formatted spans" when
// spans were sent on their own); then, after a run that wrote spans, "inline formatting: N of M
// spans placed: E exact, C nearest, B base formatting", the fields and the marks; then one line per part that
// could not be read.
QStringList coverageLines(const QList<engine::DocumentReport> &reports);
// The cells each workbook kept and why ("book.xlsx: 14 cells kept: formulas compare them"), and,
// when a workbook was read, what is never translated in one: part of the coverage and of a dry run.
QStringList keptLines(const QList<engine::DocumentReport> &reports);

// After the table and the coverage lines of a run: what was sent, what the service translated and
// its price, what is left and its price, and the documents not saved, by reason, each reason once:
// "sent: 7,996 characters in 9 requests (1 credential check of 2 characters); translated: 7,996
// characters, 0.39 CNY". The totals are what the service received (sent: the check, retries and
// halves included, when sent counts any request; else the documents' sums); a last line names
// what was paid for and not kept.
QStringList runLines(const QList<engine::DocumentReport> &reports, double pricePerMillion,
    const engine::SentCounts &sent = {}, qint64 charactersUnkept = 0);

// What became of the memory's part in the run: one line per output kept because it was edited
// (or is not the tool's), naming the numbered copy written beside it; after a run from the memory
// alone, the paragraphs left in their source text.
QStringList memoryLines(const QList<engine::DocumentReport> &reports, bool memoryOnly);

struct PlanRate
{
    QString tierName; // e.g. "standard"
    bool paceSet = false; // qps or maxChars given in place of the tier's
    double qps = 1;
    int maxChars = 1000;
    int layouts = 1; // saved by the run
    double pricePerMillion = engine::kPricePerMillion; // CNY
    qint64 freeCharacters = engine::kFreeCharacters;
};

// The dry run's plan: one row per document (document, paragraphs, segments, characters to send, its
// share of the requests, of the time, price), the total, and how the time and price were reckoned.
QStringList planTable(const QList<engine::DocumentReport> &reports, const PlanRate &rate);

} // namespace cli
