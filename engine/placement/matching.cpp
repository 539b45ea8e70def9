#include "engine/placement/matching.h"

#include "engine/text/rules.h"

#include <QHash>
#include <QVector>
#include <tuple>

namespace engine {

namespace {

    // A character as likeness() compares it: letters and digits, case folded, accents dropped; a null
    // character for everything else.
    QChar keyChar(QChar c)
    {
        if (!c.isLetterOrNumber())
            return QChar();
        const QString decomposed = c.decomposition();
        if (!decomposed.isEmpty() && c.decompositionTag() == QChar::Canonical)
            c = decomposed.at(0);
        else if (!decomposed.isEmpty() && c.decompositionTag() == QChar::Wide)
            c = decomposed.at(0);
        return c.toCaseFolded();
    }

    QString key(const QString &text)
    {
        QString out;
        out.reserve(text.size());
        for (const QChar c : text) {
            const QChar k = keyChar(c);
            if (!k.isNull())
                out.append(k);
        }
        return out;
    }

    quint32 bigram(QChar a, QChar b)
    {
        return (quint32(a.unicode()) << 16) | b.unicode();
    }

    QString digits(const QString &key)
    {
        QString out;
        for (const QChar c : key) {
            if (c.isDigit())
                out.append(c);
        }
        return out;
    }

    // The bigrams of a needle's key, as indices into its distinct bigrams, with how often each
    // stands in it.
    struct Bigrams
    {
        QHash<quint32, int> index;
        QVector<int> count;
        int total = 0;
    };

    Bigrams bigrams(const QString &key)
    {
        Bigrams b;
        for (int i = 0; i + 1 < key.size(); ++i) {
            const quint32 g = bigram(key.at(i), key.at(i + 1));
            auto it = b.index.find(g);
            if (it == b.index.end()) {
                it = b.index.insert(g, b.count.size());
                b.count.append(0);
            }
            ++b.count[it.value()];
            ++b.total;
        }
        return b;
    }

    // The Dice coefficient of the bigrams, or the share of the letters the two keys begin with when
    // that is more: an inflected word keeps its stem and changes its ending ("repite", "repetir").
    double score(int shared, int bigramsA, int bigramsB, int prefix, int lengthA, int lengthB)
    {
        return qMax(2.0 * shared / (bigramsA + bigramsB), 2.0 * prefix / (lengthA + lengthB));
    }

    struct Candidate
    {
        double alike = 0;
        int begin = 0;
        int end = 0;
        int length = 0;
        bool after = false; // after the previous needle's stretch
    };

    constexpr double kNearlyAsAlike = 0.02;

    bool isWordLike(QChar c)
    {
        return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('\'') || c == QChar(0x2019)
            || c == QLatin1Char('-');
    }

} // namespace

double likeness(const QString &a, const QString &b)
{
    const QString ka = key(a);
    const QString kb = key(b);
    if (ka.isEmpty() || kb.isEmpty())
        return 0;
    if (ka.size() == 1 || kb.size() == 1)
        return ka == kb ? 1 : 0;
    const Bigrams ba = bigrams(ka);
    QVector<int> seen(ba.count.size(), 0);
    int shared = 0;
    for (int i = 0; i + 1 < kb.size(); ++i) {
        const auto it = ba.index.constFind(bigram(kb.at(i), kb.at(i + 1)));
        if (it != ba.index.constEnd() && seen[it.value()]++ < ba.count.at(it.value()))
            ++shared;
    }
    int prefix = 0;
    while (prefix < ka.size() && prefix < kb.size() && ka.at(prefix) == kb.at(prefix))
        ++prefix;
    return score(shared, ba.total, kb.size() - 1, prefix, ka.size(), kb.size());
}

QList<Placement> placeNearest(const QString &translation, const QStringList &needles, bool spacedTarget,
    QList<Placement> found, double threshold)
{
    const int n = translation.size();
    QVector<QChar> keys(n);
    for (int i = 0; i < n; ++i)
        keys[i] = keyChar(translation.at(i));
    QVector<bool> used(n, false);
    while (found.size() < needles.size())
        found.append(Placement());
    for (const Placement &p : found) {
        if (p.begin >= 0)
            std::fill(used.begin() + p.begin, used.begin() + qMin(n, p.begin + p.length), true);
    }

    int after = 0; // the end of the previous needle's stretch
    for (int i = 0; i < needles.size(); ++i) {
        if (found.at(i).begin >= 0) {
            after = found.at(i).begin + found.at(i).length;
            continue;
        }
        const QString needle = key(needles.at(i));
        const int letters = needle.size();
        if (letters < 3)
            continue;
        const Bigrams wanted = bigrams(needle);
        const QString wantedDigits = digits(needle);
        QVector<int> seen(wanted.count.size());

        QVector<Candidate> candidates;
        double best = -1;
        for (int s = 0; s < n; ++s) {
            if (keys.at(s).isNull() || used.at(s) || (spacedTarget && !atWordBoundary(translation, s)))
                continue;
            std::fill(seen.begin(), seen.end(), 0);
            int shared = 0;
            int length = 0; // letters and digits in [s, e)
            int prefix = 0; // of those, how many begin as the needle does
            QString stretchDigits;
            QChar previous;
            for (int e = s + 1; e <= n && !used.at(e - 1); ++e) {
                const QChar k = keys.at(e - 1);
                if (k.isNull())
                    continue;
                if (!previous.isNull()) {
                    const auto it = wanted.index.constFind(bigram(previous, k));
                    if (it != wanted.index.constEnd() && seen[it.value()]++ < wanted.count.at(it.value()))
                        ++shared;
                }
                previous = k;
                if (prefix == length && prefix < letters && needle.at(prefix) == k)
                    ++prefix;
                ++length;
                if (k.isDigit())
                    stretchDigits.append(k);
                if (length > 2 * letters)
                    break;
                if (2 * length < letters || (spacedTarget && !atWordBoundary(translation, e))
                    || stretchDigits != wantedDigits)
                    continue;
                const double alike = score(shared, wanted.total, length - 1, prefix, letters, length);
                if (alike >= threshold) {
                    candidates.append({ alike, s, e, length, s >= after });
                    best = qMax(best, alike);
                }
            }
        }
        if (candidates.isEmpty())
            continue;
        // Of the stretches nearly as alike as the best, the shorter (a neighbouring word that shares a
        // pair of letters with the needle is not taken with it), then the first after the previous
        // needle's stretch, then the first.
        const Candidate *chosen = nullptr;
        for (const Candidate &c : candidates) {
            if (c.alike < best - kNearlyAsAlike)
                continue;
            if (!chosen
                || std::make_tuple(c.length, !c.after, c.begin)
                    < std::make_tuple(chosen->length, !chosen->after, chosen->begin))
                chosen = &c;
        }
        const int bestBegin = chosen->begin;
        const int bestEnd = chosen->end;
        found[i] = { bestBegin, bestEnd - bestBegin, true };
        std::fill(used.begin() + bestBegin, used.begin() + bestEnd, true);
        after = bestEnd;
    }
    return found;
}

QString anchorText(const QString &text, int at, int from)
{
    at = qBound(0, at, text.size());
    from = qBound(0, from, at);
    if (!hasLetters(text.mid(at)))
        return QString();
    int end = at;
    while (end > from && isTrimmedSpace(text.at(end - 1).unicode()))
        --end;
    if (end == from || !text.at(end - 1).isLetterOrNumber())
        return QString();
    // Back over at most three words, stopping at punctuation.
    constexpr int kWords = 3;
    constexpr int kChars = 24;
    int begin = end;
    int words = 0;
    while (begin > from && words < kWords) {
        int b = begin;
        while (b > from && isWordLike(text.at(b - 1)) && end - (b - 1) <= kChars)
            --b;
        if (b == begin)
            break;
        begin = b;
        ++words;
        int gap = begin;
        while (gap > from && (text.at(gap - 1) == QLatin1Char(' ') || text.at(gap - 1) == QChar(0x00A0)))
            --gap;
        if (gap == begin || gap == from || !isWordLike(text.at(gap - 1)))
            break;
        begin = words < kWords ? gap : begin;
    }
    // A word cut by the length limit is left out.
    while (begin < end && (!atWordBoundary(text, begin) || !text.at(begin).isLetterOrNumber()))
        ++begin;
    const QString anchor = text.mid(begin, end - begin);
    return hasLetters(anchor) ? anchor : QString();
}

QString markAnchor(const QString &text, const QList<ooxml::InlineObject> &objects, int index)
{
    const ooxml::InlineObject &mark = objects.at(index);
    if (mark.kind != ooxml::InlineObject::Kind::Mark || mark.fixed)
        return QString();
    // Marks that stand together (a comment's range end and its reference) share their anchor.
    int from = 0;
    for (const ooxml::InlineObject &object : objects) {
        if (object.kind == ooxml::InlineObject::Kind::Mark && object.begin < mark.begin)
            from = qMax(from, object.begin);
    }
    return anchorText(text, mark.begin, from);
}

QStringList anchorTexts(const QString &text, const QList<ooxml::InlineObject> &objects)
{
    QStringList anchors;
    for (int i = 0; i < objects.size(); ++i) {
        const QString anchor = markAnchor(text, objects, i);
        if (!anchor.isEmpty() && !anchors.contains(anchor))
            anchors.append(anchor);
    }
    return anchors;
}

} // namespace engine
