#pragma once

// What both front ends of the fast job say about it: what a
// run covered of each kind, the totals of a run and the price of what is sent. The command line words
// these in English for a terminal, the batch window in Chinese; the figures come from here.

#include "docx/document.h"
#include "engine/job.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace engine {

// The service's published rate beyond the free allowance, and a standard account's allowance.
constexpr double kPricePerMillion = 49; // CNY per million characters
constexpr qint64 kFreeCharacters = 50000; // a month

// A count with thousands separators: 22,184.
QString number(qint64 n);
// "1:05:03" or "4:07".
QString clockText(double seconds);

// The kind's label for people, in Chinese, from the table of kinds.
QString kindLabel(docx::StoryKind kind);

// CNY for the characters at the rate per million.
double price(qint64 characters, double pricePerMillion);

// What a run covered of one kind of text, over every document that reached a saved copy (or would,
// in a dry run).
struct KindCoverage
{
    docx::StoryKind kind = docx::StoryKind::Body;
    int paragraphs = 0;
    qint64 characters = 0;
    int left = 0;
    int spans = 0; // formatted spans sent as segments of their own
    QStringList reasons; // why paragraphs were left, each once
};

// One entry per kind that held any text, in the order of the kinds.
QList<KindCoverage> coverageByKind(const QList<DocumentReport> &reports);
// "<file name>: <part>" for each part of a document that could not be read.
QStringList skippedParts(const QList<DocumentReport> &reports);

struct RunTotals
{
    int documents = 0;
    int saved = 0;
    qint64 charactersSent = 0;
    int requests = 0;
    PlacementCounts placement; // of the saved documents
};
RunTotals totals(const QList<DocumentReport> &reports);

// The batch window's summary of a finished run: documents saved, characters sent and their price,
// then one line per kind of text covered and per part that could not be read.
QStringList summaryLines(const QList<DocumentReport> &reports, double pricePerMillion = kPricePerMillion);

// The batch window's word for how a document ended: "已保存", "失败：…", "未开始" ...
QString resultLabel(const DocumentReport &report);

} // namespace engine
