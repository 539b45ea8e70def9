/*
 * Turns a document's paragraphs into the distinct pieces of text to translate, and puts the
 * translated pieces back together. planDocument() decides which paragraphs are sent, gathers their
 * texts, spans and anchors as distinct segments, and has cutSegment() and splitLong() cut each
 * into pieces within the limit. segmentTranslations() later runs the other way through joinCut(),
 * using the cuts stored in the plan. Beside this stand two ways of dividing a list of texts into
 * batches and an estimate of how long a number of requests takes.
 */
#include "engine/run/plan.h"

#include "service/languages.h"
#include "service/pacedtranslator.h"

#include <QSet>
#include <QVector>
#include <algorithm>
#include <cmath>

namespace engine {

QString normalizedText(const QString &text)
{
    QString s = text;
    s.remove(QLatin1Char('\n'));
    return trimmedText(s);
}

// Returns the end index, exclusive, of each batch. With maxBytes 10 and texts of 6, 5 and 4 bytes,
// the second text overflows at 11 and closes its batch, giving 2 and 3. A batch may therefore
// exceed maxBytes by its last text.
QList<int> bodyPlan(const QStringList &texts, int maxBytes)
{
    QList<int> plan;
    int total = 0;
    for (int i = 0; i < texts.size(); ++i) {
        const int len = texts.at(i).toUtf8().size();
        if (total + len <= maxBytes) {
            total += len;
            continue;
        }
        // The text that overflows the batch goes with it and closes it.
        plan.append(i + 1);
        total = 0;
    }
    // Closes the last batch unless the overflow rule just did; an empty list gives an empty plan.
    if (plan.isEmpty() ? !texts.isEmpty() : plan.last() != texts.size())
        plan.append(texts.size());
    return plan;
}

// Also returns exclusive ends, but counts code points. With maxChars 10 and lengths 6, 5 and 4 the
// result is 1 and 3: the 5 opens the second batch uncounted, so its total stands at 4 although it
// holds 9. An empty list gives a single 0.
QList<int> tablePlan(const QStringList &texts, int maxChars)
{
    QList<int> plan;
    int total = 0;
    for (int i = 0; i < texts.size(); ++i) {
        total += codePoints(texts.at(i));
        if (total > maxChars) {
            // The crossing text opens the next batch and does not count towards it.
            plan.append(i);
            total = 0;
        }
    }
    plan.append(texts.size());
    return plan;
}

} // namespace engine

namespace engine {

namespace {

    bool isCutSpace(uint c)
    {
        // Without the range check the cast would drop the high bits, and U+10020 would pass for
        // the space U+0020.
        return c <= 0xFFFF && isTrimmedSpace(static_cast<char16_t>(c));
    }

    QString fromChars(const QVector<uint> &chars, int begin, int end)
    {
        // fromUcs4() leaves room for twice the characters: a long document's pieces are all held.
        QString text = QString::fromUcs4(chars.constData() + begin, end - begin);
        text.squeeze();
        return text;
    }

} // namespace

QStringList sentSpanTexts(const QString &text, const QList<ooxml::Span> &spans)
{
    QStringList texts;
    for (const ooxml::Span &span : spans) {
        if (isSentSpan(text, span))
            texts.append(span.text);
    }
    return texts;
}

QString sentParagraphText(const QString &text, const QList<ooxml::InlineObject> &objects)
{
    return sentParagraphText(text, objects, nullptr);
}

// Leaves out the field results that isMatchedField() rejects. When kept is given, it ends up as
// long as text, true at each UTF-16 unit that was sent, so positions in the two texts can be
// related.
QString sentParagraphText(const QString &text, const QList<ooxml::InlineObject> &objects, QVector<bool> *kept)
{
    if (kept)
        kept->fill(false, text.size());
    QVector<bool> drop(text.size(), false);
    for (const ooxml::InlineObject &object : objects) {
        // A mark's length is that of a blank result, which stays in its field.
        if (object.length <= 0 || isMatchedField(text, object))
            continue;
        // Clamped to the text, so an object reaching past either end cannot make the fill run
        // outside drop.
        const int begin = qBound(0, object.begin, text.size());
        const int end = qBound(begin, object.begin + object.length, text.size());
        std::fill(drop.begin() + begin, drop.begin() + end, true);
    }
    QString sent;
    sent.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (drop.at(i))
            continue;
        // With "12" left out of "see 12 now", the blank after it is skipped because the text sent
        // already ends in one, giving "see now".
        const bool space = isTrimmedSpace(text.at(i).unicode());
        // One of the two blanks around a result left out goes with it.
        if (space && i > 0 && drop.at(i - 1) && !sent.isEmpty() && isTrimmedSpace(sent.back().unicode()))
            continue;
        sent.append(text.at(i));
        if (kept)
            (*kept)[i] = true;
    }
    return sent;
}

QStringList sentFieldTexts(const QString &text, const QList<ooxml::InlineObject> &objects)
{
    QStringList texts;
    for (const ooxml::InlineObject &object : objects) {
        if (isMatchedField(text, object) && hasLetters(object.text))
            texts.append(object.text);
    }
    return texts;
}

Leave leaveReason(const QString &text, bool onlyFieldResults, ooxml::StoryKind kind)
{
    // Tested first, since a blank text has no letters either and would otherwise be reported as
    // NoLetters or as fields.
    if (normalizedText(text).isEmpty())
        return Leave::Blank;
    if (onlyFieldResults) {
        const bool margin = kind == ooxml::StoryKind::Headers || kind == ooxml::StoryKind::Footers;
        return margin && !hasLetters(text) ? Leave::PageNumbers : Leave::Fields;
    }
    return hasLetters(text) ? Leave::Sent : Leave::NoLetters;
}

// Cuts a line into parts of at most maxChars code points, preferring the last sentence end in
// reach, then the last blank, then a hard cut. joins gets one entry per part, telling how it
// follows the part before. With limit 7 and no sentence end, "aaa bbb ccc" gives "aaa bbb" as Kept
// and "ccc" as Space.
QStringList splitLong(const QString &line, int maxChars, QList<Join> *joins)
{
    const int limit = qMax(1, maxChars);
    joins->clear();
    // Most lines fit: the piece is the line itself, sharing its characters.
    if (line.size() <= limit) {
        if (line.isEmpty())
            return {};
        joins->append(Join::Kept);
        return { line };
    }
    // Cutting among whole code points keeps a surrogate pair from being split.
    const QVector<uint> chars = line.toUcs4();
    QStringList parts;
    Join next = Join::Kept;
    int pos = 0;
    while (chars.size() - pos > limit) {
        // Cut positions are absolute; the part is chars[pos, cut).
        int cut = -1;
        Join join = Join::Hard;
        for (int e = pos + limit; e > pos && cut < 0; --e) {
            if (sentenceEndsBefore(chars, e, pos)) {
                cut = e;
                join = Join::Sentence;
            }
        }
        for (int e = pos + limit; e > pos && cut < 0; --e) {
            // Index pos + limit is valid because the loop runs only while more than limit
            // characters remain. A blank there lets a part have the full length.
            if (isCutSpace(chars.at(e))) {
                cut = e;
                join = Join::Space;
            }
        }
        // Every way of cutting gives cut > pos, so each round advances and the loop ends.
        if (cut < 0)
            cut = pos + limit;
        int end = cut;
        while (end > pos && isCutSpace(chars.at(end - 1)))
            --end;
        // A stretch of blanks alone makes no part, and next keeps the join meant for the following
        // one.
        if (end > pos) {
            parts.append(fromChars(chars, pos, end));
            joins->append(next);
            next = join;
        }
        pos = cut;
        while (pos < chars.size() && isCutSpace(chars.at(pos)))
            ++pos;
    }
    if (pos < chars.size()) {
        parts.append(fromChars(chars, pos, chars.size()));
        joins->append(next);
    }
    return parts;
}

// Separates what is translated from what is copied. kept has one entry more than pieces: kept[i]
// stands before piece i and the last entry after them all. "1.\tHello\n" gives the piece "Hello"
// between "1.\t" and "\n".
Cut cutSegment(const QString &text, int maxChars)
{
    Cut cut;
    cut.kept.append(QString());
    int begin = 0;
    while (begin <= text.size()) {
        int end = begin;
        while (end < text.size() && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\t'))
            ++end;
        // One field between line feeds and tabs: its blanks and anything without a letter are kept.
        int first = begin;
        int last = end;
        while (first < last && isTrimmedSpace(text.at(first).unicode()))
            ++first;
        while (last > first && isTrimmedSpace(text.at(last - 1).unicode()))
            --last;
        const QString core = text.mid(first, last - first);
        if (core.isEmpty() || !hasLetters(core)) {
            cut.kept.last() += text.mid(begin, end - begin);
        } else {
            cut.kept.last() += text.mid(begin, first - begin);
            QList<Join> joins;
            const QStringList parts = splitLong(core, maxChars, &joins);
            for (int i = 0; i < parts.size(); ++i) {
                cut.pieces.append(parts.at(i));
                cut.joins.append(joins.at(i));
                // The new empty entry collects what follows this piece. Between parts of one split
                // it stays empty, and joinCut() supplies the blank.
                cut.kept.append(QString());
            }
            cut.kept.last() += text.mid(last, end - last);
        }
        if (end < text.size())
            cut.kept.last() += text.at(end);
        begin = end + 1;
    }
    return cut;
}

// Reverses cutSegment() with translations in the order of cut.pieces. The blanks splitLong()
// dropped at a cut come back as one space, and only for a target language written with spaces; a
// Hard join adds nothing.
QString joinCut(const Cut &cut, const QStringList &translations, bool spacedTarget)
{
    QString text = cut.kept.value(0);
    for (int i = 0; i < cut.pieces.size(); ++i) {
        const Join join = cut.joins.value(i, Join::Kept);
        if (join == Join::Sentence || join == Join::Space) {
            if (spacedTarget)
                text += QLatin1Char(' ');
        }
        text += translations.value(i);
        text += cut.kept.value(i + 1);
    }
    return text;
}

// Fills leave, segmentOf and spansSent with one entry per paragraph, so all three share the
// paragraphs' index. Equal texts share a segment and equal pieces are listed once, in order of
// first appearance.
DocumentPlan planDocument(const QList<PlanInput> &paragraphs, int maxChars)
{
    DocumentPlan plan;
    QHash<QString, int> segmentIndex;
    QSet<QString> seenPieces;
    // Returns the index of the text's segment, adding it with its cut on first sight; segments and
    // cuts must grow together, as they are read by the same index.
    auto segment = [&](const QString &text) {
        auto found = segmentIndex.constFind(text);
        if (found != segmentIndex.constEnd())
            return found.value();
        const int index = plan.segments.size();
        segmentIndex.insert(text, index);
        plan.segments.append(text);
        plan.cuts.append(cutSegment(text, maxChars));
        for (const QString &piece : plan.cuts.last().pieces) {
            if (!seenPieces.contains(piece)) {
                seenPieces.insert(piece);
                plan.pieces.append(piece);
            }
        }
        return index;
    };
    for (const PlanInput &input : paragraphs) {
        const Leave leave = leaveReason(input.text, input.onlyFieldResults, input.kind);
        plan.leave.append(leave);
        plan.segmentOf.append(leave == Leave::Sent ? segment(input.text) : -1);
        int sent = 0;
        for (const QString &span : leave == Leave::Sent ? input.spans : QStringList()) {
            const QString text = trimmedText(span);
            if (hasLetters(text)) {
                // Spans and anchors become segments of their own, so their translations can be
                // looked up by text. The count includes spans whose segment already existed.
                segment(text);
                ++sent;
            }
        }
        plan.spansSent.append(sent);
        for (const QString &anchor : leave == Leave::Sent ? input.anchors : QStringList()) {
            if (hasLetters(anchor))
                segment(trimmedText(anchor));
        }
    }
    return plan;
}

QHash<QString, QString> segmentTranslations(
    const DocumentPlan &plan, const QHash<QString, QString> &pieceTranslations, bool spacedTarget)
{
    QHash<QString, QString> result;
    for (int s = 0; s < plan.segments.size(); ++s) {
        const Cut &cut = plan.cuts.at(s);
        QStringList translations;
        for (const QString &piece : cut.pieces) {
            auto found = pieceTranslations.constFind(piece);
            // One missing piece leaves the counts unequal, so the whole segment is omitted from
            // the result and not joined with a gap.
            if (found == pieceTranslations.constEnd())
                break;
            translations.append(found.value());
        }
        if (translations.size() == cut.pieces.size())
            result.insert(plan.segments.at(s), joinCut(cut, translations, spacedTarget));
    }
    return result;
}

double estimateSeconds(int requests, double qps, double roundTripSeconds)
{
    service::PaceOptions pace;
    // A rate of zero or less is taken as one request per second. The round trip is passed on in
    // milliseconds, 1.5 seconds as 1500, and the result is divided back into seconds.
    pace.qps = qps > 0 ? qps : 1;
    return service::paceSchedule(requests, pace, std::llround(roundTripSeconds * 1000), true) / 1000.0;
}

} // namespace engine
