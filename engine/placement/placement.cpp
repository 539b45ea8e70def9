#include "engine/placement/placement.h"

#include "engine/text/rules.h"
#include "ooxml/spreadsheetml/text/richstring.h"
#include "ooxml/wordml/document.h"
#include "service/languages.h"

#include <QVector>

namespace engine {

namespace {

    // Where a stretch may begin or end in a spaced target: at a word boundary, or where letters meet
    // a number ("Freeman1": a name glued to its note number, which the exact steps still find).
    bool atStretchEdge(const QString &text, int pos)
    {
        if (atWordBoundary(text, pos))
            return true;
        const QChar before = text.at(pos - 1);
        const QChar after = text.at(pos);
        return (before.isLetter() && after.isNumber()) || (before.isNumber() && after.isLetter());
    }

    // Case and full-width forms folded, one UTF-16 unit for one, so that positions carry over.
    QChar folded(QChar c)
    {
        const char16_t u = c.unicode();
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
        QVector<int> at;
    };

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

    // Where each sentence of text ends (after its closing quotes), and how many sentences it has. A
    // sentence holds a letter: marks in a row ("?!", "。。") end one sentence.
    QList<int> sentenceEnds(const QString &text, int *count)
    {
        QList<int> ends;
        bool letters = false;
        for (int i = 0; i < text.size(); ++i) {
            letters = letters || text.at(i).isLetter();
            if (letters && sentenceEndsBefore(text, i + 1)) {
                ends.append(i + 1);
                letters = false;
            }
        }
        *count = ends.size() + (letters ? 1 : 0);
        return ends;
    }

    // Paragraphs of runs (WordprocessingML, DrawingML and a workbook's rich strings) have spans to
    // place, the first two objects too.
    bool hasRuns(ooxml::TextModel model)
    {
        return model == ooxml::TextModel::WordprocessingML || model == ooxml::TextModel::DrawingML
            || model == ooxml::TextModel::SpreadsheetML;
    }

    // The cell's model cuts a longer text at the limit: counted, so that the user hears of it.
    int cellsCut(ooxml::TextModel model, const QString &text)
    {
        return model == ooxml::TextModel::SpreadsheetML && text.size() > ooxml::sml::kCellLimit ? 1 : 0;
    }

} // namespace

int sentencePlace(const QString &source, int begin, int end, const QString &translation, bool *byRule)
{
    bool rule = true;
    int place = translation.size();
    if (!hasLetters(source.left(begin))) {
        place = 0;
    } else if (!hasLetters(source.mid(end))) {
        // After the last letter, and before the closing punctuation both texts end with ("Ouch¹.").
        const QString tail = trimmedText(source.mid(end));
        int e = translation.size();
        while (e > 0 && isTrimmedSpace(translation.at(e - 1).unicode()))
            --e;
        place = !tail.isEmpty() && translation.left(e).endsWith(tail) ? e - tail.size() : translation.size();
    } else {
        int sourceCount = 0;
        int translationCount = 0;
        const QList<int> sourceEnds = sentenceEnds(source, &sourceCount);
        const QList<int> translationEnds = sentenceEnds(translation, &translationCount);
        int k = -1;
        for (int i = 0; i < sourceEnds.size(); ++i) {
            if (sourceEnds.at(i) <= begin
                && trimmedText(source.mid(sourceEnds.at(i), begin - sourceEnds.at(i))).isEmpty())
                k = i;
        }
        rule = k >= 0 && sourceCount == translationCount && k < translationEnds.size();
        if (rule)
            place = translationEnds.at(k);
    }
    if (byRule)
        *byRule = rule;
    return place;
}

QString writtenText(const QString &source, const QString &translation, Layout mode, ooxml::TextModel model)
{
    // A page header's pieces stand between codes on one printed line: the translation alone, since
    // a line break after each piece would scatter the header over as many lines.
    if (mode != Layout::Bilingual || model == ooxml::TextModel::Attribute
        || model == ooxml::TextModel::HeaderFooterPiece)
        return translation;
    if (model == ooxml::TextModel::Property)
        return source + QStringLiteral(" / ") + translation;
    return source + QLatin1Char('\n') + translation;
}

void writeBack(ooxml::Paragraph &paragraph, const QString &source, const QString &translation, Layout mode)
{
    paragraph.setText(writtenText(source, translation, mode, paragraph.model()));
}

QList<Placement> placeSpans(
    const QString &translation, const QStringList &needles, bool spacedTarget, QList<Placement> found)
{
    QVector<bool> used(translation.size(), false);
    for (int i = 0; i < needles.size(); ++i) {
        if (i >= found.size())
            found.append(Placement());
        else if (found.at(i).begin >= 0)
            std::fill(used.begin() + found.at(i).begin, used.begin() + found.at(i).begin + found.at(i).length,
                true);
    }
    for (const Step step : { Step::Exact, Step::Folded, Step::Loose }) {
        const SearchView hay = searchView(translation, step);
        for (int i = 0; i < needles.size(); ++i) {
            if (found.at(i).begin >= 0)
                continue;
            const QString needle = searchView(needles.at(i), step).text;
            if (needle.isEmpty())
                continue;
            for (int k = hay.text.indexOf(needle); k >= 0; k = hay.text.indexOf(needle, k + 1)) {
                const int begin = hay.at.at(k);
                const int end = hay.at.at(k + needle.size() - 1) + 1;
                if (std::find(used.begin() + begin, used.begin() + end, true) != used.begin() + end)
                    continue;
                if (spacedTarget && !(atStretchEdge(translation, begin) && atStretchEdge(translation, end)))
                    continue;
                // A number is never part of a longer one: page 1 is not the 1 of 10, in any script.
                if ((translation.at(begin).isDigit() && begin > 0 && translation.at(begin - 1).isDigit())
                    || (translation.at(end - 1).isDigit() && end < translation.size()
                        && translation.at(end).isDigit()))
                    continue;
                std::fill(used.begin() + begin, used.begin() + end, true);
                found[i] = { begin, end - begin };
                break;
            }
        }
    }
    return found;
}

Placed placedTranslation(const QString &source, const QString &translation, const QList<ooxml::Span> &spans,
    const QHash<QString, QString> &translations, bool spacedTarget, const QList<ooxml::InlineObject> &objects)
{
    // Spans that were sent are looked for as their translation, then as they stand (a name, a URL,
    // code the service keeps); the others as they stand.
    QStringList needles;
    QStringList verbatim;
    for (const ooxml::Span &span : spans) {
        const QString text = trimmedText(span.text);
        needles.append(isSentSpan(source, span) ? trimmedText(translations.value(text)) : text);
        verbatim.append(text);
    }
    QList<Placement> found = placeSpans(translation, needles, spacedTarget);
    // A stretch very like the translation (another ending) before the words as they stand, a stretch
    // only somewhat like it after them.
    found = placeNearest(translation, needles, spacedTarget, found, kCloseLikeness);
    found = placeSpans(translation, verbatim, spacedTarget, found);
    found = placeNearest(translation, needles, spacedTarget, found);
    if (spans.size() == 1 && trimmedText(spans.first().text) == trimmedText(source)) {
        // The whole paragraph is one span (one link, all italics): the whole translation takes it.
        const QString t = trimmedText(translation);
        found[0] = { t.isEmpty() ? -1 : translation.indexOf(t), t.size() };
    }

    Placed out;
    out.source = source;
    out.counts.spans = spans.size();
    out.translation = translation;
    for (int i = 0; i < spans.size(); ++i) {
        const Placement &p = found.at(i);
        if (p.begin >= 0) {
            out.stretches.append({ p.begin, p.length, i });
            ++(p.nearest ? out.counts.spansNearest : out.counts.spansExact);
        } else if (spans.at(i).link && !needles.at(i).isEmpty()) {
            out.translation += spacedTarget ? QStringLiteral(" (") : QStringLiteral("\uFF08");
            out.stretches.append({ out.translation.size(), needles.at(i).size(), i });
            ++out.counts.spansAdded;
            out.translation += needles.at(i);
            out.translation += spacedTarget ? QStringLiteral(")") : QStringLiteral("\uFF09");
        }
    }

    // Fields: a result without letters as it stands, one with letters as its translation, then as it
    // stands.
    QStringList fieldNeedles;
    QStringList fieldVerbatim;
    for (const ooxml::InlineObject &object : objects) {
        // A field whose result was not sent in the paragraph's text is not looked for.
        const QString text = isMatchedField(source, object) ? trimmedText(object.text) : QString();
        fieldNeedles.append(hasLetters(text) ? trimmedText(translations.value(text)) : text);
        fieldVerbatim.append(text);
    }
    QList<Placement> fields = placeSpans(translation, fieldNeedles, spacedTarget);
    fields = placeNearest(translation, fieldNeedles, spacedTarget, fields, kCloseLikeness);
    fields = placeSpans(translation, fieldVerbatim, spacedTarget, fields);
    fields = placeNearest(translation, fieldNeedles, spacedTarget, fields);
    // A mark in the middle of a sentence goes after the words it followed, found like a span through
    // their own translation (sent in every layout, so that the memory serves a later one).
    QStringList anchorNeedles;
    for (int i = 0; i < objects.size(); ++i) {
        const QString anchor = markAnchor(source, objects, i);
        anchorNeedles.append(anchor.isEmpty() ? QString() : trimmedText(translations.value(anchor)));
    }
    QList<Placement> anchors = placeSpans(translation, anchorNeedles, spacedTarget);
    anchors = placeNearest(translation, anchorNeedles, spacedTarget, anchors);
    for (int i = 0; i < objects.size(); ++i) {
        const ooxml::InlineObject &object = objects.at(i);
        const bool field = object.kind == ooxml::InlineObject::Kind::Field;
        ooxml::ObjectPlace place;
        bool moving = false;
        if (field && fields.at(i).begin >= 0) {
            place = { fields.at(i).begin, fields.at(i).length };
            ++out.counts.fieldsLive;
        } else if (object.fixed) {
            if (field) {
                ++out.counts.fieldsKept;
            } else {
                ++out.counts.marks;
                ++out.counts.marksKept;
            }
        } else if (field) {
            place.begin = sentencePlace(source, object.begin, object.begin + object.length, translation);
            ++out.counts.fieldsKept;
        } else {
            ++out.counts.marks;
            moving = true;
            if (anchors.at(i).begin >= 0) {
                place.begin = anchors.at(i).begin + anchors.at(i).length;
                ++out.counts.marksAnchored;
                ++out.counts.marksPlaced;
            } else {
                bool byRule = true;
                place.begin = sentencePlace(source, object.begin, object.begin, translation, &byRule);
                out.counts.marksPlaced += byRule ? 1 : 0;
            }
        }
        out.places.append(place);
        out.movingMarks.append(moving);
    }
    return out;
}

FormattedText composed(const Placed &placed, Layout mode)
{
    FormattedText out;
    out.text = writtenText(placed.source, placed.translation, mode);
    const int offset = out.text.size() - placed.translation.size();
    for (ooxml::Stretch stretch : placed.stretches) {
        stretch.begin += offset;
        out.stretches.append(stretch);
    }
    out.counts = placed.counts;
    int moving = 0;
    for (int i = 0; i < placed.places.size(); ++i) {
        ooxml::ObjectPlace place = placed.places.at(i);
        if (placed.movingMarks.at(i)) {
            ++moving;
            // In bilingual mode marks stay in the source line, and the translation gets none.
            if (mode == Layout::Bilingual)
                place = ooxml::ObjectPlace();
        } else if (place.begin >= 0) {
            place.begin += offset;
        }
        out.places.append(place);
    }
    // A mark kept in the source counts as placed.
    if (mode == Layout::Bilingual) {
        out.counts.marksPlaced = moving;
        out.counts.marksAnchored = 0;
    }
    return out;
}

FormattedText formattedText(const QString &source, const QString &translation,
    const QList<ooxml::Span> &spans, const QHash<QString, QString> &translations, Layout mode,
    bool spacedTarget, const QList<ooxml::InlineObject> &objects)
{
    return composed(placedTranslation(source, translation, spans, translations, spacedTarget, objects), mode);
}

Placed placedParagraph(const ooxml::Paragraph &paragraph, const QString &translation,
    const QHash<QString, QString> &translations, bool inlineFormatting, bool spacedTarget)
{
    const QString source = paragraph.text();
    if (!hasRuns(paragraph.model())) {
        Placed placed;
        placed.source = source;
        placed.translation = translation;
        return placed;
    }
    const QList<ooxml::Span> spans = inlineFormatting ? paragraph.spans() : QList<ooxml::Span>();
    return placedTranslation(source, translation, spans, translations, spacedTarget, paragraph.objects());
}

PlacementCounts writeComposed(
    ooxml::Paragraph &paragraph, const Placed &placed, Layout mode, const ooxml::TextLanguage &language)
{
    if (!hasRuns(paragraph.model())) {
        // Alternative text, cached values, properties and page headers' pieces: no runs to format,
        // the text writeBack() writes.
        const QString text = writtenText(placed.source, placed.translation, mode, paragraph.model());
        paragraph.setFormattedText(text, {}, {}, language);
        return PlacementCounts();
    }
    FormattedText formatted = composed(placed, mode);
    paragraph.setFormattedText(formatted.text, formatted.stretches, formatted.places, language);
    formatted.counts.cellsCut = cellsCut(paragraph.model(), formatted.text);
    return formatted.counts;
}

ooxml::TextLanguage proofingLanguage(const QString &code, const QString &from)
{
    ooxml::TextLanguage language;
    const service::Language *row = service::findLanguage(code);
    if (!row)
        return language;
    language.tag = service::proofingTag(code);
    const service::Language *source = from.isEmpty() ? nullptr : service::findLanguage(from);
    if (source
        && (source->script == service::Script::EastAsian) != (row->script == service::Script::EastAsian))
        language.altTag = service::proofingTag(from);
    switch (row->script) {
    case service::Script::Western:
        language.slot = ooxml::TextLanguage::Slot::Latin;
        break;
    case service::Script::EastAsian:
        language.slot = ooxml::TextLanguage::Slot::EastAsian;
        break;
    case service::Script::Complex:
        language.slot = ooxml::TextLanguage::Slot::ComplexScript;
        break;
    }
    return language;
}

PlacementCounts writeFormatted(ooxml::Paragraph &paragraph, const QString &translation,
    const QHash<QString, QString> &translations, Layout mode, bool inlineFormatting, bool spacedTarget)
{
    return writeComposed(paragraph,
        placedParagraph(paragraph, translation, translations, inlineFormatting, spacedTarget), mode);
}

QStringList filledResults(const QStringList &results, const QStringList &texts)
{
    QStringList filled = results;
    for (int i = filled.size(); i < texts.size(); ++i)
        filled.append(texts.at(i));
    return filled;
}

} // namespace engine
