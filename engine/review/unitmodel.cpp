/*
 * Turns a paragraph into a review unit, its sent text with numbered codes where spans, objects,
 * tabs and line breaks stand, and sets a translation in the same codes. unitModel and
 * targetContent both gather events at positions of a text and hand them to contentOf, which sorts
 * them and cuts out the separators they replace. The ids are given in unitModel and looked up
 * again by targetContent, so a target is built from its own unit's model. UnitStretches supplies
 * the paragraphs: open, then read, then units and model for the stretch last read.
 */
#include "engine/review/unitmodel.h"

#include "engine/placement/placement.h"
#include "engine/placement/unitid.h"
#include "engine/run/pipeline.h"
#include "ooxml/wordml/document.h"
#include "ooxml/wordml/storystretches.h"

#include <QCryptographicHash>
#include <QHash>
#include <algorithm>

namespace engine::review {

using xliff::Code;
using xliff::Content;

namespace {

    // A code to be put at a position of a text, ordered so that a <g> closes before another opens.
    struct Event
    {
        int pos = 0; // in the text with tabs and line breaks
        Code::Type type = Code::Type::Point;
        // In unitModel this first holds a key: the span's index, the object's index counted on
        // after the spans, or a negative number for a separator. The numbering loop then swaps it
        // for the final id.
        int id = 0;
        QString ctype;
        bool replaces = false; // stands for the character at pos (a tab, a line break)
    };

    // At one position an end goes first, then a point, then a begin: with spans 0 to 2 and 2 to 4,
    // the first is closed at 2 before the second opens.
    int order(Code::Type type)
    {
        return type == Code::Type::End ? 0 : type == Code::Type::Point ? 1 : 2;
    }

    // The text without the characters the events replace, with the events as codes.
    Content contentOf(const QString &text, QList<Event> events)
    {
        std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) {
            return a.pos != b.pos ? a.pos < b.pos : order(a.type) < order(b.type);
        });
        Content content;
        content.text.reserve(text.size());
        int e = 0;
        // Runs one step past the last character so that codes at the very end are put out too.
        // Code positions count the text already cut: for a, tab, b with the tab's code at 1, the
        // text becomes "ab", that code stays at 1 and a code at 3 moves to 2.
        for (int i = 0; i <= text.size(); ++i) {
            bool replaced = false;
            for (; e < events.size() && events.at(e).pos <= i; ++e) {
                const Event &event = events.at(e);
                content.codes.append(
                    { event.type, static_cast<int>(content.text.size()), event.id, event.ctype });
                replaced = replaced || (event.replaces && event.pos == i);
            }
            if (i < text.size() && !replaced)
                content.text.append(text.at(i));
        }
        return content;
    }

    // The kind is looked at before the element, so a field is x-field whatever its element is.
    QString objectCtype(const ooxml::InlineObject &object)
    {
        if (object.kind == ooxml::InlineObject::Kind::Field)
            return QStringLiteral("x-field");
        if (object.element == QLatin1String("drawing") || object.element == QLatin1String("pict")
            || object.element == QLatin1String("object"))
            return QStringLiteral("image");
        return QStringLiteral("x-") + object.element;
    }

} // namespace

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

UnitModel unitModel(const QString &id, const ooxml::StoryParagraph &story, int place, bool inlineFormatting)
{
    UnitModel unit;
    unit.id = id;
    unit.kind = story.kind;
    unit.place = place;
    unit.fullText = story.paragraph.text();
    unit.objects = story.paragraph.objects();
    if (inlineFormatting)
        unit.spans = story.paragraph.spans();
    QVector<bool> kept;
    unit.text = sentParagraphText(unit.fullText, unit.objects, &kept);

    // Positions of the paragraph's text in the text as sent.
    QVector<int> sentAt(unit.fullText.size() + 1, 0);
    // sentAt[i] is the number of characters kept before i. With the middle one of three dropped it
    // reads 0, 1, 1, 2, so a span over that character alone begins and ends at 1.
    for (int i = 0; i < unit.fullText.size(); ++i)
        sentAt[i + 1] = sentAt.at(i) + (kept.at(i) ? 1 : 0);

    QList<Event> events;
    for (int i = 0; i < unit.spans.size(); ++i) {
        const ooxml::Span &span = unit.spans.at(i);
        const int begin = sentAt.at(qBound(0, span.begin, unit.fullText.size()));
        const int end = sentAt.at(qBound(0, span.begin + span.length, unit.fullText.size()));
        // A span with nothing left in the sent text gets no entry in spanCode, which targetContent
        // reads as id 0 and passes over.
        if (end <= begin)
            continue;
        events.append(
            { begin, Code::Type::Begin, i, span.link ? QStringLiteral("link") : QStringLiteral("x-format") });
        events.append({ end, Code::Type::End, i, QString() });
    }
    for (int i = 0; i < unit.objects.size(); ++i) {
        const ooxml::InlineObject &object = unit.objects.at(i);
        // A fixed object gets no code, but i still counts it, so the keys of objectCode stay
        // indexes into unit.objects.
        if (object.fixed)
            continue;
        events.append({ sentAt.at(qBound(0, object.begin, unit.fullText.size())), Code::Type::Point,
            static_cast<int>(unit.spans.size()) + i, objectCtype(object) });
    }
    for (int i = 0; i < unit.text.size(); ++i) {
        // The key -1 - i is negative even at position 0, so it cannot meet the key of a span or
        // object. Position 3 gives -4, and -1 - key gives 3 back.
        if (isSeparator(unit.text.at(i)))
            events.append({ i, Code::Type::Point, -1 - i,
                unit.text.at(i) == QLatin1Char('\t') ? QStringLiteral("x-tab") : QStringLiteral("lb"),
                true });
    }
    // Ids in the order the codes stand, from 1.
    std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) {
        return a.pos != b.pos ? a.pos < b.pos : order(a.type) < order(b.type);
    });
    int next = 1;
    QHash<int, int> idOf; // event key -> id
    // A begin is met before its end, because empty spans were left out above, so idOf already
    // knows the key when the end asks for its id. Ends take no number of their own.
    for (Event &event : events) {
        if (event.type == Code::Type::End) {
            event.id = idOf.value(event.id);
            continue;
        }
        const int key = event.id;
        const int id = next++;
        idOf.insert(key, id);
        event.id = id;
        if (key < 0) {
            const bool tab = unit.text.at(-1 - key) == QLatin1Char('\t');
            // For a tab or a line break the index is its position in the sent text.
            unit.codes.insert(id, { tab ? CodeInfo::Kind::Tab : CodeInfo::Kind::Break, -1 - key });
            unit.separatorCodes.append(id);
        } else if (key < unit.spans.size()) {
            unit.codes.insert(id, { CodeInfo::Kind::Span, key });
            unit.spanCode.insert(key, id);
        } else {
            unit.codes.insert(id, { CodeInfo::Kind::Object, key - static_cast<int>(unit.spans.size()) });
            unit.objectCode.insert(key - static_cast<int>(unit.spans.size()), id);
        }
    }
    unit.source = contentOf(unit.text, events);
    return unit;
}

// Defined here because the header only declares StoryStretches, and unique_ptr needs the complete
// type to delete it.
UnitStretches::~UnitStretches() = default;

std::unique_ptr<UnitStretches> UnitStretches::open(
    const QString &path, const JobOptions &options, ooxml::Error *error)
{
    std::unique_ptr<UnitStretches> units(new UnitStretches);
    units->m_options = options;
    // A Word document is read in stretches; a package of another format whole, as a run opens it.
    ooxml::Error cause;
    units->m_stretches = ooxml::StoryStretches::open(path, &cause);
    // Just this kind of failure leads to a second try; another one goes to the caller as it is.
    if (!units->m_stretches && cause.kind == ooxml::Error::Kind::NotWordDocument) {
        std::unique_ptr<ooxml::Document> other = openDocument(path, &cause);
        if (other)
            units->m_stretches = ooxml::StoryStretches::whole(std::move(other));
    }
    if (!units->m_stretches)
        *error = cause;
    if (!units->m_stretches)
        return nullptr;
    units->m_units.resize(units->m_stretches->count());
    return units;
}

int UnitStretches::count() const
{
    return m_stretches->count();
}

bool UnitStretches::read(int i, ooxml::Error *error)
{
    // Reset before anything can fail: after a false return no stretch is current, and units() must
    // not be asked until a read succeeds.
    m_current = -1;
    m_stories.clear();
    m_plan = DocumentPlan();
    ooxml::Error cause;
    m_stories = storiesAsked(m_stretches->stretch(i, &cause), m_options);
    if (!cause.ok()) {
        *error = cause;
        return false;
    }
    m_plan = planDocument(planInputs(m_stories, m_options), qMax(1, m_options.maxChars));
    m_current = i;
    // With stretches 0 and 1 numbered, reading 0 again keeps its units, and 2 is the next to be
    // numbered. Counting a stretch twice would raise the places and occurrences and so change the
    // ids that follow.
    if (i != m_numbered)
        return true;
    ++m_numbered;
    // The stretch's units, numbered on from the stretches before.
    QList<UnitPlace> &units = m_units[i];
    for (int s = 0; s < m_stories.size(); ++s) {
        const ooxml::StoryKind kind = m_stories.at(s).kind;
        // Counted before the test for a segment, so a paragraph that is not sent takes a place
        // too: of three body paragraphs with the second unsent, the units get places 1 and 3.
        const int place = ++m_places[static_cast<int>(kind)];
        const int segment = m_plan.segmentOf.at(s);
        if (segment < 0)
            continue;
        const QString &text = m_plan.segments.at(segment);
        // The digest keeps the paragraphs themselves out of the table, and its fixed length keeps
        // the kind's digits apart from it. A text met twice in one kind gets occurrences 1 and 2.
        const QByteArray key = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1)
            + QByteArray::number(static_cast<int>(kind));
        units.append({ unitId(kind, text, ++m_occurrences[key]), s, place });
    }
    return true;
}

UnitModel UnitStretches::model(const UnitPlace &unit, bool inlineFormatting) const
{
    // unit.story is an index into the stories of the stretch read last, so a UnitPlace from
    // another stretch would name the wrong paragraph or none.
    return unitModel(unit.id, m_stories.at(unit.story), unit.place, inlineFormatting);
}

QString noteOf(const UnitModel &unit)
{
    return QLatin1String(ooxml::storyKind(unit.kind).english) + QStringLiteral(" paragraph ")
        + QString::number(unit.place);
}

// The target as the document would show it: the engine's own placement of the spans and objects
// in the paragraph's translation, the tabs and line breaks of the translation as the source's codes.
Content targetContent(const UnitModel &unit, const QString &translation,
    const QHash<QString, QString> &translations, bool spacedTarget)
{
    const FormattedText formatted = formattedText(
        unit.fullText, translation, unit.spans, translations, Layout::Single, spacedTarget, unit.objects);
    QList<Event> events;
    for (const ooxml::Stretch &stretch : formatted.stretches) {
        // Ids start at 1, so 0 means that the source has no code for this span.
        const int id = unit.spanCode.value(stretch.span);
        if (id == 0 || stretch.begin < 0 || stretch.begin + stretch.length > translation.size())
            continue; // a link not found is added after the translation: not part of it
        events.append({ stretch.begin, Code::Type::Begin, id, QString() });
        events.append({ stretch.begin + stretch.length, Code::Type::End, id, QString() });
    }
    for (int i = 0; i < formatted.places.size(); ++i) {
        const int id = unit.objectCode.value(i);
        const ooxml::ObjectPlace &place = formatted.places.at(i);
        if (id == 0 || place.begin < 0)
            continue;
        events.append(
            { qMin(place.begin, static_cast<int>(translation.size())), Code::Type::Point, id, QString() });
    }
    int separator = 0;
    // The nth separator of the translation takes the nth separator code of the source, whether tab
    // or break. Once those codes are used up, further separators stay in the target's text as
    // characters.
    for (int i = 0; i < translation.size() && separator < unit.separatorCodes.size(); ++i) {
        if (isSeparator(translation.at(i)))
            events.append({ i, Code::Type::Point, unit.separatorCodes.at(separator++), QString(), true });
    }
    // The codes keep the source's ctype, so a reviewer's tool shows the same look.
    QHash<int, QString> ctypes;
    for (const Code &code : unit.source.codes) {
        if (code.type != Code::Type::End)
            ctypes.insert(code.id, code.ctype);
    }
    for (Event &event : events) {
        if (event.type != Code::Type::End)
            event.ctype = ctypes.value(event.id);
    }
    return contentOf(translation, events);
}

bool sameContent(const Content &a, const Content &b)
{
    if (a.text != b.text || a.codes.size() != b.codes.size())
        return false;
    // Codes are compared in order, so two points at one position in swapped order make the
    // contents differ.
    for (int i = 0; i < a.codes.size(); ++i) {
        const Code &x = a.codes.at(i);
        const Code &y = b.codes.at(i);
        if (x.type != y.type || x.pos != y.pos || x.id != y.id)
            return false;
    }
    return true;
}

} // namespace engine::review
