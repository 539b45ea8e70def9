#pragma once

// Pure planning steps of the translation jobs: which texts are sent, and how they are grouped into
// requests. Nothing here touches a document, the network or the clock.

#include "engine/text/rules.h"
#include "ooxml/wordml/document.h"
#include "service/translator.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

namespace engine {

using service::codePoints;

// The text a body paragraph is sent as by the window's job: line feeds removed, whitespace trimmed
// at both ends, inner whitespace kept.
QString normalizedText(const QString &text);

// Batch plan of the window's body pass over texts, as exclusive ends. Texts are measured in UTF-8
// bytes; the text that takes the running total past maxBytes joins the batch and closes it.
QList<int> bodyPlan(const QStringList &texts, int maxBytes);

// Batch plan of the window's table pass over texts, as exclusive ends. Texts are measured in code
// points; the text that takes the running total past maxChars opens the next batch and does not
// count towards it. The plan always ends with the number of texts, so it is never empty.
QList<int> tablePlan(const QStringList &texts, int maxChars);

// Steps of the fast job.

// Why a paragraph with text is not sent.
enum class Leave {
    Sent,
    Blank, // nothing but whitespace: not a text at all, neither sent nor counted
    PageNumbers, // only field results that are numbers, in a header or footer
    Fields, // only field results (dates, references ...), which the reader's program recomputes
    NoLetters, // only digits, punctuation, symbols and whitespace
};
Leave leaveReason(const QString &text, bool onlyFieldResults, ooxml::StoryKind kind);

// The texts of the spans that are sent (isSentSpan()).
QStringList sentSpanTexts(const QString &text, const QList<ooxml::Span> &spans);

// The paragraph's text as it is sent: without the result of each field that isMatchedField() rejects
// (such a field keeps its source result, so the translation must not hold a copy of it), nor the blank
// result of a field that is a mark (a form field's en-spaces, which it keeps). Where the
// result stood between two whitespace characters, one of them goes too.
QString sentParagraphText(const QString &text, const QList<ooxml::InlineObject> &objects);
// The same, and *kept receives for each character of text whether the text as sent holds it.
QString sentParagraphText(
    const QString &text, const QList<ooxml::InlineObject> &objects, QVector<bool> *kept);

// The results of the fields with letters that are found again (a reference to a heading), sent as
// segments of their own so that each can be found in its paragraph's translation.
QStringList sentFieldTexts(const QString &text, const QList<ooxml::InlineObject> &objects);

// How the pieces of one line were cut apart, which decides how their translations are joined.
enum class Join {
    Kept, // the source's own text between them (whitespace, a tab, a line break) is kept
    Sentence, // a long line cut after the end of a sentence
    Space, // a long line cut at whitespace
    Hard, // a long line cut where it had neither
};

// A segment cut into the pieces that are sent and the text kept around them:
// kept[0] pieces[0] kept[1] pieces[1] ... kept[n]. A piece is one line (no line feed, no tab),
// trimmed, holds a letter and is at most maxChars code points long.
struct Cut
{
    QStringList kept;
    QStringList pieces;
    QList<Join> joins; // joins[i] is how pieces[i - 1] and pieces[i] meet; joins[0] is Kept
};
Cut cutSegment(const QString &text, int maxChars);
// Puts the translations of the pieces back between the kept text. Lines cut apart inside are joined
// by a blank when the target language spaces its words, and directly otherwise.
QString joinCut(const Cut &cut, const QStringList &translations, bool spacedTarget);

// Splits a line longer than maxChars code points: after the last sentence end that keeps the first
// part within the limit, else at the last whitespace, else at the limit itself. Whitespace at the
// cut is dropped; *joins receives how each part meets the previous one (the first gets Kept).
QStringList splitLong(const QString &line, int maxChars, QList<Join> *joins);

using service::queryChars;

// One paragraph as the planner sees it.
struct PlanInput
{
    QString text; // as sent: sentParagraphText()
    ooxml::StoryKind kind = ooxml::StoryKind::Body;
    bool onlyFieldResults = false;
    // Texts of the paragraph's formatted spans to send (see sentSpanTexts()): each, trimmed, is one
    // more segment when it has letters and the paragraph is sent.
    QStringList spans = {};
    // The words before marks in the middle of a sentence (see anchorText()), sent like spans but not
    // counted as spans.
    QStringList anchors = {};
};

// What to send for a document, before the cache is asked.
struct DocumentPlan
{
    QList<Leave> leave; // per input paragraph
    QList<int> segmentOf; // per input paragraph: its segment, or -1 when it is not sent
    QList<int> spansSent; // per input paragraph: how many of its spans are sent
    QStringList segments; // distinct texts (paragraphs and spans), in order of first appearance
    QList<Cut> cuts; // per segment
    QStringList pieces; // distinct pieces of every cut, in order of first appearance
};
DocumentPlan planDocument(const QList<PlanInput> &paragraphs, int maxChars);

// The translation of every segment, from the translations of the pieces; a segment with a piece
// that has no translation gets none (absent from the result).
QHash<QString, QString> segmentTranslations(
    const DocumentPlan &plan, const QHash<QString, QString> &pieceTranslations, bool spacedTarget);

// What a request takes from its sending to its answer, as the estimate counts it.
constexpr double kRoundTripSeconds = 1.0;

// Seconds a run that sends `requests` is expected to take at a pace of qps, from the pace's own
// schedule (service::paceSchedule): the credential check goes first, the first request a pace after
// its answer, the rest one pace apart, never more than a window's worth within a window and its
// margin, nor more on their way than the pacer keeps, and the last answer comes a round trip after
// the last request.
double estimateSeconds(int requests, double qps, double roundTripSeconds = kRoundTripSeconds);

} // namespace engine
