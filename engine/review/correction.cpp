/*
 * Carries a reviewer's corrected translation of a whole segment back to the pieces the segment was
 * cut into, giving one translation per piece. segmentEntries() cuts the segment and looks up the
 * old translations, and splitCorrection() matches corrected lines to source lines. splitLine()
 * then divides each line, by comparison with the old translation if it is known in full and by
 * source length if not. snap() moves an estimated cut to a better place nearby.
 */
#include "engine/review/correction.h"

#include "engine/review/review.h"
#include "engine/review/unitmodel.h"
#include "engine/run/pipeline.h"

namespace engine {

namespace {

    using review::isSeparator;

    // The place nearest to want in [low, high] where a piece may end: a sentence end, else a blank,
    // else want itself.
    int snap(const QString &text, int want, int low, int high)
    {
        // Clamped in this order, each bound relies on the one before: low lies in the text, high
        // is not below low, and want falls between them.
        low = qBound(0, low, text.size());
        high = qBound(low, high, text.size());
        want = qBound(low, want, high);
        // The whole range is searched for a sentence end before any blank is considered, so a
        // distant sentence end wins over a blank next to want.
        for (const bool sentence : { true, false }) {
            for (int d = 0; d <= high - low; ++d) {
                // At equal distance the earlier place is tried first.
                for (const int pos : { want - d, want + d }) {
                    if (pos < low || pos > high)
                        continue;
                    if (sentence ? sentenceEndsBefore(text, pos)
                                 : (pos < text.size() && isTrimmedSpace(text.at(pos).unicode())))
                        return pos;
                }
            }
        }
        return want;
    }

    // The line cut into as many parts as the source's pieces [first, first + count) of the cut.
    QStringList splitLine(const Cut &cut, int first, int count, const QString &line,
        const QStringList &previous, bool spacedTarget)
    {
        if (count == 1)
            return { trimmedText(line) };
        QList<int> bounds; // where parts 1 .. count-1 begin in line
        // The old translations help only if there is one for every piece of the cut, because they
        // are indexed by piece.
        if (previous.size() == cut.pieces.size()) {
            QString old;
            QList<int> oldBounds;
            for (int k = 0; k < count; ++k) {
                if (k > 0) {
                    // The old line has to be rebuilt as it was written, blanks included, or the
                    // comparison below would drift. Kept counts as a blank because
                    // splitCorrection() joins lines with one when it treats the segment as a
                    // whole. The bound is noted after the blank, where the piece itself begins.
                    const Join join = cut.joins.value(first + k);
                    if (spacedTarget && (join == Join::Sentence || join == Join::Space || join == Join::Kept))
                        old += QLatin1Char(' ');
                    oldBounds.append(old.size());
                }
                old += previous.at(first + k);
            }
            int p = 0;
            while (p < old.size() && p < line.size() && old.at(p) == line.at(p))
                ++p;
            // The common tail may use only what the common start has left over; otherwise old "aa"
            // and new "aaa" would count the same letters twice.
            int s = 0;
            while (s < old.size() - p && s < line.size() - p
                && old.at(old.size() - 1 - s) == line.at(line.size() - 1 - s))
                ++s;
            for (const int b : oldBounds) {
                // Say the old line has 20 characters, the new one 23, with 5 equal at the start
                // and 8 at the end. A bound at 3 stays, and one at 14 moves with the tail to 17.
                // One at 8 lies in the changed stretch: 5 + 3 * 10 / 7 = 9, then snapped between 5
                // and 15.
                if (b <= p)
                    bounds.append(b);
                else if (b >= old.size() - s)
                    bounds.append(b - old.size() + line.size());
                else
                    bounds.append(
                        snap(line, p + (b - p) * (line.size() - s - p) / qMax(1, old.size() - s - p), p,
                            line.size() - s));
            }
        } else {
            // Without old translations, the line is shared out by source length: pieces of 30 and
            // 10 characters put the cut of a 20-character line at 30 * 20 / 40 = 15, before
            // snapping. The sums are 64-bit so that the product does not overflow.
            qint64 total = 0;
            for (int k = 0; k < count; ++k)
                total += cut.pieces.at(first + k).size();
            qint64 before = 0;
            for (int k = 1; k < count; ++k) {
                before += cut.pieces.at(first + k - 1).size();
                bounds.append(snap(
                    line, static_cast<int>(before * line.size() / qMax<qint64>(1, total)), 0, line.size()));
            }
        }
        QStringList parts;
        int from = 0;
        for (int k = 0; k < count; ++k) {
            // Snapped bounds can come out of order or coincide. Holding each at or after the
            // previous one keeps text from being used twice, at the price of an empty part; the
            // last part takes all that remains.
            const int to
                = k + 1 < count ? qBound(from, bounds.at(k), static_cast<int>(line.size())) : line.size();
            parts.append(trimmedText(line.mid(from, to - from)));
            from = to;
        }
        return parts;
    }

} // namespace

// Returns one part per piece, in order. byRule is written without a check, so it must not be null;
// it ends up false when the corrected lines could not be paired with the source's.
QStringList splitCorrection(
    const Cut &cut, const QString &corrected, const QStringList &previous, bool spacedTarget, bool *byRule)
{
    *byRule = true;
    if (cut.pieces.isEmpty())
        return {};
    // Groups of pieces of one line of the source: a tab or a line break stands between groups.
    QList<int> groupStart { 0 };
    for (int i = 1; i < cut.pieces.size(); ++i) {
        // With five pieces and Kept before pieces 2 and 4, the groups start at 0, 2 and 4 and hold
        // 2, 2 and 1 pieces.
        if (cut.joins.value(i) == Join::Kept)
            groupStart.append(i);
    }
    QStringList lines;
    int begin = 0;
    // Runs one step past the end so that the last line, which has no separator after it, is closed
    // too.
    for (int i = 0; i <= corrected.size(); ++i) {
        if (i == corrected.size() || isSeparator(corrected.at(i))) {
            const QString line = trimmedText(corrected.mid(begin, i - begin));
            // Lines without letters are dropped before the counts are compared, so an extra blank
            // line does not spoil the pairing.
            if (hasLetters(line))
                lines.append(line);
            begin = i + 1;
        }
    }
    if (lines.size() == groupStart.size()) {
        QStringList parts;
        for (int g = 0; g < groupStart.size(); ++g) {
            const int first = groupStart.at(g);
            const int count = (g + 1 < groupStart.size() ? groupStart.at(g + 1) : cut.pieces.size()) - first;
            parts += splitLine(cut, first, count, lines.at(g), previous, spacedTarget);
        }
        return parts;
    }
    *byRule = false;
    // The line counts differ, so no line can be tied to a group: the remaining lines become one,
    // divided over all the pieces.
    const QString all = lines.join(spacedTarget ? QStringLiteral(" ") : QString());
    return splitLine(cut, 0, cut.pieces.size(), all, previous, spacedTarget);
}

namespace review {

    // The entries of one corrected segment: its pieces and their new translations.
    QList<QPair<QString, QString>> segmentEntries(const QString &segment, const QString &corrected,
        int maxChars, const QHash<QString, QString> &memory, bool spacedTarget, bool *byRule)
    {
        // The pieces serve as keys into memory, so old translations are found only if the segment
        // is cut here as it was when they were stored.
        const Cut cut = cutSegment(segment, qMax(1, maxChars));
        QStringList previous;
        for (const QString &piece : cut.pieces) {
            const auto found = memory.constFind(piece);
            if (found == memory.constEnd()) {
                // One missing piece discards the whole list: a shorter one would no longer line up
                // with the pieces, and splitLine() then goes by length.
                previous.clear();
                break;
            }
            previous.append(found.value());
        }
        const QStringList parts = splitCorrection(cut, corrected, previous, spacedTarget, byRule);
        QList<QPair<QString, QString>> entries;
        for (int i = 0; i < cut.pieces.size() && i < parts.size(); ++i)
            entries.append({ cut.pieces.at(i), parts.at(i) });
        return entries;
    }

} // namespace review

} // namespace engine
