#pragma once

// What both front ends of the fast job say about it: what a run covered of each kind, the totals of a
// run (planned, sent, paid, left) and their price, and why documents were not saved, as codes. The
// command line words these in English, the batch window in Chinese, each from a table of its own;
// the figures and the codes come from here.

#include "engine/run/job.h"
#include "ooxml/wordml/document.h"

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
QString kindLabel(ooxml::StoryKind kind);

// CNY for the characters at the rate per million.
double price(qint64 characters, double pricePerMillion);

// What a run covered of one kind of text, over every document that reached a saved copy (or would,
// in a dry run).
struct KindCoverage
{
    ooxml::StoryKind kind = ooxml::StoryKind::Body;
    int paragraphs = 0;
    qint64 characters = 0;
    int left = 0;
    int spans = 0; // formatted spans sent as segments of their own
    QList<Leave> leaves; // why paragraphs were left, each once, in the order of the codes
};

// One entry per kind that held any text, in the order of the kinds.
QList<KindCoverage> coverageByKind(const QList<DocumentReport> &reports);
// A part of a document that could not be read, and why.
struct SkippedPartOf
{
    QString input;
    ooxml::SkippedPart part;
};
// Every part that could not be read, document by document in the order of the reports.
QList<SkippedPartOf> skippedParts(const QList<DocumentReport> &reports);

struct RunTotals
{
    int documents = 0;
    int saved = 0;
    qint64 charactersSent = 0; // reached the service
    int requests = 0; // sent
    qint64 charactersPlanned = 0; // to send, after the cache, for the documents read
    int requestsPlanned = 0;
    qint64 charactersPaid = 0; // of those sent, answered with translations (used or not: charged)
    // Planned and not paid: what another run still sends for the documents read (those not read
    // yet come on top).
    qint64 charactersLeft = 0;
    int notStarted = 0; // documents not read when the run stopped
    // Of the presentations read (see ooxml::SlideFacts): hidden slides, and of those saved, the text
    // boxes that may overflow and the tables that leave their slide.
    int hiddenSlides = 0;
    int overflowingBoxes = 0;
    int tablesOffSlide = 0;
    PlacementCounts placement; // of the saved documents
};
RunTotals totals(const QList<DocumentReport> &reports);

// The slides of each saved presentation where a text box may overflow, each slide once, in order;
// presentations without any are left out.
struct SlidesOf
{
    QString input;
    QList<int> slides;
    // The slides' numbers joined by separator: "2, 5".
    QString numbers(const QString &separator) const;
};
QList<SlidesOf> overflowingSlides(const QList<DocumentReport> &reports);

// Why a document was not saved (None when it was, or was planned).
enum class Reason {
    None,
    CannotOpen, // the document layer could not read it (message says why)
    CannotSave, // its copy could not be written (message says why)
    WouldOverwriteInput, // its copy would replace one of the inputs
    AccountStopped, // the service refused the account (error says which code)
    RequestFailed, // a request of it failed for good (the service kept failing or garbled)
    LinesMismatch, // the service's reply never matched the request, even line by line
    MemoryFailed, // the translation memory could not store a paid answer, which stopped the run
    Interrupted, // the user stopped the run
    NotStarted, // the run stopped before it was read
};
Reason reasonOf(const DocumentReport &report);
// The code a script reads: "cannot-open", "account-stopped" ...; empty for None.
QString reasonCode(Reason reason);
QString leaveCode(Leave leave); // "page-numbers", "fields", "no-letters"

// The documents not saved, grouped by reason in the order of the reasons, each reason once.
struct ReasonGroup
{
    Reason reason = Reason::None;
    QStringList inputs;
};
QList<ReasonGroup> notSaved(const QList<DocumentReport> &reports);

} // namespace engine
