/*
 * Decides the text a paragraph receives and carries the formatting of its spans over to the
 * translation. writeFormatted() reads the source and its spans, formattedText() has placeSpans()
 * search the translation for them, and the stretches found are handed to the paragraph with the
 * new text. Lists of needles, placements and spans run parallel, so an index means the same span
 * throughout. Paragraphs that are not WordprocessingML go through writeBack() and get text only.
 */
#include "engine/writeback.h"

#include "docx/document.h"
#include "engine/plan.h"

#include <QVector>

namespace engine {

namespace {

    // Case and full-width forms folded, one UTF-16 unit for one, so that positions carry over.
    QChar folded(QChar c)
    {
        const char16_t u = c.unicode();
        // The full-width forms lie 0xFEE0 above their ASCII counterparts: 0xFF21 becomes 0x41,
        // "A", and is then folded to "a".
        if (u >= 0xFF01 && u <= 0xFF5E)
            return QChar(static_cast<char16_t>(u - 0xFEE0)).toCaseFolded();
        if (u == 0x3000)
            return QLatin1Char(' ');
        return c.toCaseFolded();
    }

    // A text as one step of the search sees it, with the position in the original of each unit.
    struct SearchView
    {
        QString text;
        // As long as text: unit k of text came from at[k] of the original. In the Loose step "A,
        // b" gives text "ab" and at {0, 3}.
        QVector<int> at;
    };

    // From strictest to loosest, the order in which placeSpans() tries them.
    enum class Step {
        Exact,
        Folded, // case and width folded
        Loose, // folded, whitespace and punctuation left out: a comma the translation put inside a span
    };

    SearchView searchView(const QString &s, Step step)
    {
        SearchView view;
        view.text.reserve(s.size());
        view.at.reserve(s.size());
        for (int i = 0; i < s.size(); ++i) {
            const QChar c = step == Step::Exact ? s.at(i) : folded(s.at(i));
            if (step == Step::Loose && (c.isSpace() || c.isPunct() || isTrimmedSpace(c.unicode())))
                continue;
            view.text.append(c);
            view.at.append(i);
        }
        return view;
    }

} // namespace

// In every form the translation stands at the very end; formattedText() relies on this to compute
// its offset.
QString writtenText(const QString &source, const QString &translation, Mode mode, docx::TextModel model)
{
    if (mode == Mode::Single || model == docx::TextModel::Attribute)
        return translation;
    if (model == docx::TextModel::Property)
        return source + QStringLiteral(" / ") + translation;
    return source + QLatin1Char('\n') + translation;
}

void writeBack(docx::Paragraph &paragraph, const QString &source, const QString &translation, Mode mode)
{
    paragraph.setText(writtenText(source, translation, mode, paragraph.model()));
}

// Entry i of the result belongs to needle i, and a negative begin means it was not found.
// Placements passed in are kept and their characters reserved, so a second call only fills the
// gaps left by the first.
QList<Placement> placeSpans(
    const QString &translation, const QStringList &needles, bool spacedTarget, QList<Placement> found)
{
    // Marks the characters of the translation already taken, so that stretches never overlap and a
    // repeated needle moves on to the next free occurrence.
    QVector<bool> used(translation.size(), false);
    for (int i = 0; i < needles.size(); ++i) {
        if (i >= found.size())
            found.append(Placement());
        else if (found.at(i).begin >= 0)
            std::fill(used.begin() + found.at(i).begin, used.begin() + found.at(i).begin + found.at(i).length,
                true);
    }
    // A step is tried for all needles before the next begins, so a loose match cannot take a place
    // that another needle matches exactly.
    for (const Step step : { Step::Exact, Step::Folded, Step::Loose }) {
        const SearchView hay = searchView(translation, step);
        for (int i = 0; i < needles.size(); ++i) {
            if (found.at(i).begin >= 0)
                continue;
            const QString needle = searchView(needles.at(i), step).text;
            // A needle of punctuation alone is empty in the Loose step, and an empty string would
            // be found everywhere.
            if (needle.isEmpty())
                continue;
            for (int k = hay.text.indexOf(needle); k >= 0; k = hay.text.indexOf(needle, k + 1)) {
                const int begin = hay.at.at(k);
                // Mapped back through the last matched unit, so characters skipped inside the
                // match are covered: "red car" found loosely in "the red, car" gives begin 4 and
                // end 12, comma included.
                const int end = hay.at.at(k + needle.size() - 1) + 1;
                if (std::find(used.begin() + begin, used.begin() + end, true) != used.begin() + end)
                    continue;
                // Keeps "art" from matching inside "start". Without blanks between words there is
                // no such edge to ask for.
                if (spacedTarget && !(atWordBoundary(translation, begin) && atWordBoundary(translation, end)))
                    continue;
                std::fill(used.begin() + begin, used.begin() + end, true);
                found[i] = { begin, end - begin };
                break;
            }
        }
    }
    return found;
}

FormattedText formattedText(const QString &source, const QString &translation, const QList<docx::Span> &spans,
    const QHash<QString, QString> &translations, Mode mode, bool spacedTarget)
{
    // Spans that were sent are looked for as their translation, then as they stand (a name, a URL,
    // code the service keeps); the others as they stand.
    QStringList needles;
    QStringList verbatim;
    for (const docx::Span &span : spans) {
        const QString text = trimmedText(span.text);
        // A sent span without a translation gives an empty needle, which the first search skips;
        // the verbatim search then gets its turn.
        needles.append(isSentSpan(source, span) ? trimmedText(translations.value(text)) : text);
        verbatim.append(text);
    }
    QList<Placement> found = placeSpans(translation, needles, spacedTarget);
    found = placeSpans(translation, verbatim, spacedTarget, found);
    if (spans.size() == 1 && trimmedText(spans.first().text) == trimmedText(source)) {
        // The whole paragraph is one span (one link, all italics): the whole translation takes it.
        const QString t = trimmedText(translation);
        // An empty translation leaves the span unplaced with -1.
        found[0] = { t.isEmpty() ? -1 : translation.indexOf(t), t.size() };
    }

    FormattedText out;
    out.text = writtenText(source, translation, mode);
    // Length of whatever stands before the translation: source "Hi" and its line feed make 3 in
    // bilingual mode, and single mode gives 0.
    const int offset = out.text.size() - translation.size();
    for (int i = 0; i < spans.size(); ++i) {
        const Placement &p = found.at(i);
        if (p.begin >= 0) {
            // The index i is what ties a stretch to its span, since setFormattedText() is not
            // given the span list.
            out.stretches.append({ offset + p.begin, p.length, i });
            ++out.placed;
        } else if (spans.at(i).link && !needles.at(i).isEmpty()) {
            out.text += spacedTarget ? QStringLiteral(" (") : QStringLiteral("\uFF08");
            // The start is taken after the opening bracket is appended and before the needle is,
            // so the link covers the needle without the brackets. Such a link is not counted as
            // placed, and other spans that were not found get no stretch.
            out.stretches.append({ out.text.size(), needles.at(i).size(), i });
            out.text += needles.at(i);
            out.text += spacedTarget ? QStringLiteral(")") : QStringLiteral("\uFF09");
        }
    }
    return out;
}

SpanCount writeFormatted(docx::Paragraph &paragraph, const QString &translation,
    const QHash<QString, QString> &translations, Mode mode, bool inlineFormatting, bool spacedTarget)
{
    // Source and spans are read before the paragraph is overwritten, as both describe its old
    // text.
    const QString source = paragraph.text();
    if (paragraph.model() != docx::TextModel::WordprocessingML) {
        // Drawing text, alternative text and properties: no runs of WordprocessingML to format.
        writeBack(paragraph, source, translation, mode);
        return {};
    }
    if (!inlineFormatting) {
        paragraph.setFormattedText(writtenText(source, translation, mode), {});
        return {};
    }
    const QList<docx::Span> spans = paragraph.spans();
    const FormattedText formatted
        = formattedText(source, translation, spans, translations, mode, spacedTarget);
    paragraph.setFormattedText(formatted.text, formatted.stretches);
    return { spans.size(), formatted.placed };
}

// With three texts and one result, the second and third texts are appended as they stand.
QStringList filledResults(const QStringList &results, const QStringList &texts)
{
    QStringList filled = results;
    for (int i = filled.size(); i < texts.size(); ++i)
        filled.append(texts.at(i));
    return filled;
}

} // namespace engine
