/*
 * Prepares texts for sending and groups them into batches. Both plans list exclusive ends, so
 * batch k runs from the end before it (0 for the first) up to its own. They differ in the unit
 * measured and in which batch takes the text that crosses the limit.
 */
#include "engine/plan.h"

namespace engine {

int codePoints(const QString &text)
{
    int n = 0;
    for (int i = 0; i < text.size(); ++i) {
        // A surrogate without its partner fails this test and counts as one by itself.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

bool isTrimmedSpace(char16_t c)
{
    return (c >= 0x0009 && c <= 0x000D) || (c >= 0x001C && c <= 0x0020) || c == 0x0085 || c == 0x00A0
        || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F
        || c == 0x205F || c == 0x3000;
}

QString normalizedText(const QString &text)
{
    QString s = text;
    s.remove(QLatin1Char('\n'));
    int begin = 0;
    int end = s.size();
    while (begin < end && isTrimmedSpace(s.at(begin).unicode()))
        ++begin;
    while (end > begin && isTrimmedSpace(s.at(end - 1).unicode()))
        --end;
    return s.mid(begin, end - begin);
}

QList<int> bodyPlan(const QStringList &texts, int maxBytes)
{
    QList<int> plan;
    int total = 0;
    for (int i = 0; i < texts.size(); ++i) {
        const int len = texts.at(i).toUtf8().size();
        // With a limit of 10, lengths 6, 5 and 4 give the ends 2 and 3: 6 + 5 crosses, so the
        // second text closes the first batch.
        if (total + len <= maxBytes) {
            total += len;
            continue;
        }
        // The text that overflows the batch goes with it and closes it.
        plan.append(i + 1);
        total = 0;
    }
    // The tail needs an end too, unless the last text has just closed a batch; no texts give an
    // empty plan.
    if (plan.isEmpty() ? !texts.isEmpty() : plan.last() != texts.size())
        plan.append(texts.size());
    return plan;
}

QList<int> tablePlan(const QStringList &texts, int maxChars)
{
    QList<int> plan;
    int total = 0;
    for (int i = 0; i < texts.size(); ++i) {
        total += codePoints(texts.at(i));
        // With a limit of 10, lengths 6, 5 and 4 give the ends 1 and 3, and the second batch holds
        // 9 but has counted 4. A first text over the limit gives an end of 0.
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
