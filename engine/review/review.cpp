#include "engine/review/review.h"

#include "engine/placement/placement.h"
#include "engine/placement/unitid.h"
#include "engine/review/reviewbounds.h"
#include "engine/review/tmx.h"
#include "engine/review/xliff.h"
#include "engine/run/pipeline.h"
#include "service/languages.h"
#include "service/memory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <algorithm>

namespace engine {

namespace {

    using xliff::Code;
    using xliff::Content;

    // What a code of a unit stands for.
    struct CodeInfo
    {
        enum class Kind { Span, Object, Tab, Break };
        Kind kind = Kind::Span;
        int index = 0; // into the paragraph's spans or objects
    };

    // One paragraph sent, as a review unit.
    struct UnitModel
    {
        QString id;
        docx::StoryKind kind = docx::StoryKind::Body;
        int place = 0; // among the paragraphs of its kind, from 1
        QString fullText; // Paragraph::text()
        QString text; // as sent
        QList<docx::Span> spans; // empty without inline formatting
        QList<docx::InlineObject> objects;
        Content source;
        QHash<int, CodeInfo> codes; // by id
        QHash<int, int> spanCode; // span index -> id
        QHash<int, int> objectCode; // object index -> id
        QList<int> separatorCodes; // the ids of the tabs and line breaks, in order
    };

    // A code to be put at a position of a text, ordered so that a <g> closes before another opens.
    struct Event
    {
        int pos = 0; // in the text with tabs and line breaks
        Code::Type type = Code::Type::Point;
        int id = 0;
        QString ctype;
        bool replaces = false; // stands for the character at pos (a tab, a line break)
    };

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

    QString objectCtype(const docx::InlineObject &object)
    {
        if (object.kind == docx::InlineObject::Kind::Field)
            return QStringLiteral("x-field");
        if (object.element == QLatin1String("drawing") || object.element == QLatin1String("pict")
            || object.element == QLatin1String("object"))
            return QStringLiteral("image");
        return QStringLiteral("x-") + object.element;
    }

    bool isSeparator(QChar c)
    {
        return c == QLatin1Char('\t') || c == QLatin1Char('\n');
    }

    UnitModel unitModel(
        const QString &id, const docx::StoryParagraph &story, int place, bool inlineFormatting)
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
        for (int i = 0; i < unit.fullText.size(); ++i)
            sentAt[i + 1] = sentAt.at(i) + (kept.at(i) ? 1 : 0);

        QList<Event> events;
        for (int i = 0; i < unit.spans.size(); ++i) {
            const docx::Span &span = unit.spans.at(i);
            const int begin = sentAt.at(qBound(0, span.begin, unit.fullText.size()));
            const int end = sentAt.at(qBound(0, span.begin + span.length, unit.fullText.size()));
            if (end <= begin)
                continue;
            events.append({ begin, Code::Type::Begin, i,
                span.link ? QStringLiteral("link") : QStringLiteral("x-format") });
            events.append({ end, Code::Type::End, i, QString() });
        }
        for (int i = 0; i < unit.objects.size(); ++i) {
            const docx::InlineObject &object = unit.objects.at(i);
            if (object.fixed)
                continue;
            events.append({ sentAt.at(qBound(0, object.begin, unit.fullText.size())), Code::Type::Point,
                static_cast<int>(unit.spans.size()) + i, objectCtype(object) });
        }
        for (int i = 0; i < unit.text.size(); ++i) {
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

    // Where each unit of a document stands: its id, its story paragraph, its place among its kind's.
    struct UnitPlace
    {
        QString id;
        int story = 0;
        int place = 0;
    };

    // The units of a document read and planned, in reading order. Their models are built one at a
    // time, so that a long document's units are not all held at once.
    QList<UnitPlace> unitPlaces(const OpenedDocument &document)
    {
        QList<docx::StoryKind> kinds;
        QStringList texts;
        QList<int> stories;
        QHash<int, int> places;
        QList<int> placeOf;
        for (int i = 0; i < document.stories.size(); ++i) {
            const docx::StoryKind kind = document.stories.at(i).kind;
            placeOf.append(++places[static_cast<int>(kind)]);
            const int segment = document.plan.segmentOf.at(i);
            if (segment < 0)
                continue;
            kinds.append(kind);
            texts.append(document.plan.segments.at(segment));
            stories.append(i);
        }
        const QStringList ids = unitIds(kinds, texts);
        QList<UnitPlace> units;
        units.reserve(ids.size());
        for (int u = 0; u < ids.size(); ++u)
            units.append({ ids.at(u), stories.at(u), placeOf.at(stories.at(u)) });
        return units;
    }

    UnitModel unitModel(const OpenedDocument &document, const UnitPlace &unit, bool inlineFormatting)
    {
        return unitModel(unit.id, document.stories.at(unit.story), unit.place, inlineFormatting);
    }

    QString noteOf(const UnitModel &unit)
    {
        return QLatin1String(docx::storyKind(unit.kind).english) + QStringLiteral(" paragraph ")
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
        for (const docx::Stretch &stretch : formatted.stretches) {
            const int id = unit.spanCode.value(stretch.span);
            if (id == 0 || stretch.begin < 0 || stretch.begin + stretch.length > translation.size())
                continue; // a link not found is added after the translation: not part of it
            events.append({ stretch.begin, Code::Type::Begin, id, QString() });
            events.append({ stretch.begin + stretch.length, Code::Type::End, id, QString() });
        }
        for (int i = 0; i < formatted.places.size(); ++i) {
            const int id = unit.objectCode.value(i);
            const docx::ObjectPlace &place = formatted.places.at(i);
            if (id == 0 || place.begin < 0)
                continue;
            events.append({ qMin(place.begin, static_cast<int>(translation.size())), Code::Type::Point, id,
                QString() });
        }
        int separator = 0;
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
        for (int i = 0; i < a.codes.size(); ++i) {
            const Code &x = a.codes.at(i);
            const Code &y = b.codes.at(i);
            if (x.type != y.type || x.pos != y.pos || x.id != y.id)
                return false;
        }
        return true;
    }

    bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
    {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            *error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
            return false;
        }
        return true;
    }

    // The place nearest to want in [low, high] where a piece may end: a sentence end, else a blank,
    // else want itself.
    int snap(const QString &text, int want, int low, int high)
    {
        low = qBound(0, low, text.size());
        high = qBound(low, high, text.size());
        want = qBound(low, want, high);
        for (const bool sentence : { true, false }) {
            for (int d = 0; d <= high - low; ++d) {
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
        if (previous.size() == cut.pieces.size()) {
            QString old;
            QList<int> oldBounds;
            for (int k = 0; k < count; ++k) {
                if (k > 0) {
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
            int s = 0;
            while (s < old.size() - p && s < line.size() - p
                && old.at(old.size() - 1 - s) == line.at(line.size() - 1 - s))
                ++s;
            for (const int b : oldBounds) {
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
            const int to
                = k + 1 < count ? qBound(from, bounds.at(k), static_cast<int>(line.size())) : line.size();
            parts.append(trimmedText(line.mid(from, to - from)));
            from = to;
        }
        return parts;
    }

    // The corrections of one file on their way into the memory: each piece's new translation, and
    // what the memory holds now.
    class Corrections
    {
    public:
        // Adds a unit's entries; false (nothing added) when one of them gives a text that another
        // unit of the file gave another translation.
        bool add(const QList<QPair<QString, QString>> &entries, QString *clash)
        {
            for (const auto &entry : entries) {
                const auto found = m_entries.constFind(entry.first);
                if (found != m_entries.constEnd() && found.value() != entry.second) {
                    *clash = entry.first;
                    return false;
                }
            }
            for (const auto &entry : entries) {
                if (!m_entries.contains(entry.first))
                    m_order.append(entry.first);
                m_entries.insert(entry.first, entry.second);
            }
            return true;
        }
        QStringList keys() const { return m_order; }
        QStringList values() const
        {
            QStringList list;
            for (const QString &key : m_order)
                list.append(m_entries.value(key));
            return list;
        }

    private:
        QStringList m_order;
        QHash<QString, QString> m_entries;
    };

    // The entries of one corrected segment: its pieces and their new translations.
    QList<QPair<QString, QString>> segmentEntries(const QString &segment, const QString &corrected,
        int maxChars, const QHash<QString, QString> &memory, bool spacedTarget, bool *byRule)
    {
        const Cut cut = cutSegment(segment, qMax(1, maxChars));
        QStringList previous;
        for (const QString &piece : cut.pieces) {
            const auto found = memory.constFind(piece);
            if (found == memory.constEnd()) {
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

    QString oversizedWords(qint64 source, qint64 target)
    {
        return QStringLiteral("%1 characters for a source of %2; at most %3 times the source and %4 more")
            .arg(target)
            .arg(source)
            .arg(kTargetFactor)
            .arg(kTargetAllowance);
    }

    void refuse(ReviewImport &report, const QString &unit, Refusal reason, const QString &detail = QString())
    {
        report.refused.append({ unit, reason, detail });
    }

    // What the files of one import stored so far, by language pair and piece, so that a later file
    // giving a piece another translation is a conflict with the earlier file, not a silent change.
    struct ImportSession
    {
        struct Given
        {
            QString translation;
            QString file;
            QString unitText; // the whole target of the unit that gave it
        };
        bool preferImport = false;
        QHash<QString, Given> stored;
        // This file's entries, added to stored once the file is in the memory.
        QList<QPair<QString, Given>> pending;

        static QString key(const QString &from, const QString &to, const QString &piece)
        {
            return from + QLatin1Char('\n') + to + QLatin1Char('\n') + piece;
        }
    };

    enum class Verdict { Unchanged, Store, Conflict };

    // Sorts a unit's entries against what the memory holds and what the import gave so far. Entries
    // that change nothing (the memory's translation, or the machine's draft of a piece a person
    // corrected since) are dropped. An entry that differs from a person's translation is a conflict
    // unless preferImport (then *overrides is set); one that differs from an earlier file of the
    // import always is (*other names it).
    Verdict sortEntries(QList<QPair<QString, QString>> *entries,
        const QHash<QString, service::MemoryEntry> &held, const ImportSession &session, const QString &from,
        const QString &to, ImportSession::Given *other, bool *overrides)
    {
        QList<QPair<QString, QString>> kept;
        bool conflict = false;
        *overrides = false;
        for (const auto &entry : *entries) {
            const auto earlier = session.stored.constFind(ImportSession::key(from, to, entry.first));
            if (earlier != session.stored.constEnd() && earlier->translation != entry.second) {
                *other = earlier.value();
                return Verdict::Conflict;
            }
            const auto found = held.constFind(entry.first);
            if (found != held.constEnd()) {
                if (found->translation == entry.second)
                    continue;
                if (found->origin == service::Origin::Human) {
                    if (found->draft == entry.second)
                        continue;
                    if (!session.preferImport) {
                        conflict = true;
                        continue;
                    }
                    *overrides = true;
                }
            }
            kept.append(entry);
        }
        if (conflict)
            return Verdict::Conflict;
        *entries = kept;
        return kept.isEmpty() ? Verdict::Unchanged : Verdict::Store;
    }

    // The pieces' translations with each person's translation replaced by the machine's draft it
    // corrected, where the memory kept one.
    QHash<QString, QString> draftsOf(
        const QHash<QString, QString> &known, const QHash<QString, service::MemoryEntry> &held)
    {
        QHash<QString, QString> drafts = known;
        for (auto it = held.constBegin(); it != held.constEnd(); ++it) {
            if (it->origin == service::Origin::Human && !it->draft.isEmpty())
                drafts.insert(it.key(), it->draft);
        }
        return drafts;
    }

    // How much of b stands unchanged in a: the length of their common beginning and end.
    int sharedEnds(const QString &a, const QString &b)
    {
        const int most = qMin(a.size(), b.size());
        int p = 0;
        while (p < most && a.at(p) == b.at(p))
            ++p;
        int s = 0;
        while (s < most - p && a.at(a.size() - 1 - s) == b.at(b.size() - 1 - s))
            ++s;
        return p + s;
    }

    // The words of a content, blanks aside: what a reader sees of it.
    QString seen(const QString &text)
    {
        QString words;
        words.reserve(text.size());
        for (const QChar c : text) {
            if (!c.isSpace())
                words.append(c);
        }
        return words;
    }

    // Where each <g> pair of a content stands, by code id: the words before it and the words it holds.
    QHash<int, QPair<int, QString>> pairPlaces(const Content &content)
    {
        QHash<int, QPair<int, QString>> places;
        QHash<int, int> open;
        for (const Code &code : content.codes) {
            if (code.type == Code::Type::Begin) {
                open.insert(code.id, code.pos);
            } else if (code.type == Code::Type::End && open.contains(code.id)) {
                const int begin = open.value(code.id);
                places.insert(code.id,
                    { static_cast<int>(seen(content.text.left(begin)).size()),
                        seen(content.text.mid(begin, code.pos - begin)) });
            }
        }
        return places;
    }

    // Why a unit's entries, once stored, would not give the target as the reviewer wrote it (its
    // words, and the words inside each <g> pair the target keeps), as the next run places them; empty
    // when they would. translations gives the texts the entries do not touch.
    QString wouldNotStand(const UnitModel &model, const Content &target,
        const QList<QPair<QString, QString>> &entries, const QHash<QString, QString> &known,
        const QHash<QString, QString> &translations, int maxChars, bool spaced)
    {
        QHash<QString, QString> after;
        for (const auto &entry : entries)
            after.insert(entry.first, entry.second);
        const auto joined = [&](const QString &segment, QString *text) {
            const Cut cut = cutSegment(segment, qMax(1, maxChars));
            QStringList parts;
            for (const QString &piece : cut.pieces) {
                const auto found = after.constFind(piece);
                if (found == after.constEnd() && !known.contains(piece))
                    return false;
                parts.append(found != after.constEnd() ? found.value() : known.value(piece));
            }
            *text = joinCut(cut, parts, spaced);
            return true;
        };
        QString paragraph;
        if (!joined(model.text, &paragraph))
            return {};
        QHash<QString, QString> local;
        for (const docx::Span &span : model.spans) {
            const QString key = trimmedText(span.text);
            QString text;
            if (joined(key, &text))
                local.insert(key, text);
            else if (translations.contains(key))
                local.insert(key, translations.value(key));
        }
        const Content rebuilt = targetContent(model, paragraph, local, spaced);
        if (seen(rebuilt.text) != seen(target.text))
            return QStringLiteral("the next run would write \"%1\", not the target's words")
                .arg(rebuilt.text);
        const QHash<int, QPair<int, QString>> wanted = pairPlaces(target);
        const QHash<int, QPair<int, QString>> placed = pairPlaces(rebuilt);
        for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it) {
            if (placed.value(it.key()) != it.value())
                return QStringLiteral(
                    "the formatting of code id %1 would not stand on \"%2\" where the target "
                    "puts it")
                    .arg(it.key())
                    .arg(it.value().second);
        }
        return {};
    }

    // Files a unit's result into the report and, when it is stored, the file's corrections; returns
    // whether the unit was imported. held is the memory's translation of the unit as a whole.
    bool fileUnit(ReviewImport &report, ImportSession &session, Corrections &corrections, const QString &unit,
        QList<QPair<QString, QString>> entries, const QHash<QString, service::MemoryEntry> &held,
        const QString &from, const QString &to, const QString &heldText, const QString &givenText,
        const QString &clashWith)
    {
        ImportSession::Given other;
        bool overrides = false;
        switch (sortEntries(&entries, held, session, from, to, &other, &overrides)) {
        case Verdict::Unchanged:
            ++report.unchanged;
            return false;
        case Verdict::Conflict:
            report.conflicts.append(
                { unit, other.file.isEmpty() ? heldText : other.unitText, givenText, other.file });
            return false;
        case Verdict::Store:
            break;
        }
        QString clash;
        if (!corrections.add(entries, &clash)) {
            refuse(report, unit, Refusal::Conflict, clashWith.arg(clash));
            return false;
        }
        for (const auto &entry : entries)
            session.pending.append(
                { ImportSession::key(from, to, entry.first), { entry.second, report.file, givenText } });
        ++report.imported;
        if (overrides)
            ++report.overridden;
        return true;
    }

    // Stores the file's corrections as a person's, all or nothing. Human entries stand for both term-base
    // settings of their language pair.
    bool storeAll(ReviewImport &report, service::TranslationMemory *memory, const QString &from,
        const QString &to, const Corrections &corrections, ImportSession &session)
    {
        const QList<QPair<QString, ImportSession::Given>> pending = std::exchange(session.pending, {});
        if (corrections.keys().isEmpty())
            return true;
        if (!memory->storeHuman(from, to, corrections.keys(), corrections.values())) {
            report.error = ReviewImport::Error::StoreFailed;
            report.message
                = QStringLiteral("the translation memory refused the corrections, none was stored: ")
                + memory->lastError();
            report.imported = 0;
            report.overridden = 0;
            return false;
        }
        for (const auto &entry : pending)
            session.stored.insert(entry.first, entry.second);
        return true;
    }

    // The text of a unit's corrected target with the source's tabs and line breaks in place of their
    // codes, after checking its codes; *ranges receives the text of each <g> pair by span index.
    bool readTarget(const UnitModel &unit, const Content &target, QString *text, QHash<int, QString> *ranges,
        QString *problem, QStringList *warnings)
    {
        QSet<int> seen;
        QHash<int, int> open; // id -> position in text
        for (const Code &code : target.codes) {
            const auto info = unit.codes.constFind(code.id);
            if (info == unit.codes.constEnd()) {
                *problem = QStringLiteral("code id %1 is not in the source").arg(code.id);
                return false;
            }
            const bool span = info->kind == CodeInfo::Kind::Span;
            if (span != (code.type != Code::Type::Point)) {
                *problem = QStringLiteral("code id %1 is %2 in the source")
                               .arg(code.id)
                               .arg(span ? QStringLiteral("a <g> pair") : QStringLiteral("an <x>"));
                return false;
            }
            if (code.type != Code::Type::End && seen.contains(code.id)) {
                *problem = QStringLiteral("code id %1 stands twice").arg(code.id);
                return false;
            }
            seen.insert(code.id);
        }
        // The text, with each tab and line break back in its place.
        text->clear();
        int pos = 0;
        for (const Code &code : target.codes) {
            *text += target.text.mid(pos, code.pos - pos);
            pos = code.pos;
            const CodeInfo info = unit.codes.value(code.id);
            if (code.type == Code::Type::Point
                && (info.kind == CodeInfo::Kind::Tab || info.kind == CodeInfo::Kind::Break))
                *text += info.kind == CodeInfo::Kind::Tab ? QLatin1Char('\t') : QLatin1Char('\n');
            else if (code.type == Code::Type::Begin)
                open.insert(code.id, text->size());
            else if (code.type == Code::Type::End)
                ranges->insert(info.index, text->mid(open.value(code.id)));
        }
        *text += target.text.mid(pos);
        for (auto it = unit.codes.constBegin(); it != unit.codes.constEnd(); ++it) {
            if (seen.contains(it.key()) || it->kind == CodeInfo::Kind::Span)
                continue;
            const QString what = it->kind == CodeInfo::Kind::Object
                ? (unit.objects.at(it->index).kind == docx::InlineObject::Kind::Field
                        ? QStringLiteral("field")
                        : QStringLiteral("mark"))
                : it->kind == CodeInfo::Kind::Tab ? QStringLiteral("tab")
                                                  : QStringLiteral("line break");
            warnings->append(unit.id + QStringLiteral(": the ") + what + QStringLiteral(" of code id ")
                + QString::number(it.key())
                + QStringLiteral(" was deleted; it is placed by the sentence rule"));
        }
        return true;
    }

    ReviewImport::Error importError(xliff::ReadError error)
    {
        switch (error) {
        case xliff::ReadError::None:
            return ReviewImport::Error::None;
        case xliff::ReadError::Empty:
            return ReviewImport::Error::Empty;
        case xliff::ReadError::TooLarge:
            return ReviewImport::Error::TooLarge;
        case xliff::ReadError::Malformed:
            return ReviewImport::Error::Malformed;
        case xliff::ReadError::Dtd:
            return ReviewImport::Error::Dtd;
        case xliff::ReadError::NotXliff:
            return ReviewImport::Error::NotReviewFile;
        case xliff::ReadError::NotUtf8:
            return ReviewImport::Error::NotUtf8;
        }
        return ReviewImport::Error::NotReviewFile;
    }

    // The document an XLIFF file was made from, by its name: where the memory says a file of that
    // name was exported from, else beside the file, in the folder above it (a review folder inside
    // the documents'), or in the current folder. The file carries no path (an older file's absolute
    // path is used when it still names a document).
    QString documentOf(
        const xliff::File &file, const QString &xliffPath, const service::TranslationMemory *memory)
    {
        if (QFileInfo(file.documentPath).isAbsolute() && QFileInfo(file.documentPath).isFile())
            return file.documentPath;
        QString name = QFileInfo(file.documentPath).fileName();
        if (name.isEmpty())
            name = QFileInfo(file.original).fileName();
        if (name.isEmpty())
            return {};
        const QString exported = memory ? memory->reviewDocument(name) : QString();
        if (!exported.isEmpty() && QFileInfo(exported).isFile())
            return exported;
        const QDir here = QFileInfo(xliffPath).absoluteDir();
        QDir above = here;
        for (const QString &folder :
            { here.path(), above.cdUp() ? above.path() : QString(), QDir::currentPath() }) {
            const QString candidate = folder.isEmpty() ? QString() : QDir(folder).filePath(name);
            if (!candidate.isEmpty() && QFileInfo(candidate).isFile())
                return QFileInfo(candidate).absoluteFilePath();
        }
        return {};
    }

    void importXliff(ReviewImport &report, const QByteArray &bytes, const JobOptions &options,
        service::TranslationMemory *memory, ImportSession &session)
    {
        xliff::File file;
        const xliff::ReadError readError = xliff::read(bytes, &file, &report.message);
        report.error = importError(readError);
        if (report.error == ReviewImport::Error::NotUtf8)
            report.line = invalidUtf8Line(bytes);
        if (report.error != ReviewImport::Error::None)
            return;
        report.units = file.units.size();
        if (!service::isSourceLanguageCode(file.from) || !service::isLanguageCode(file.to)) {
            report.error = ReviewImport::Error::UnknownLanguages;
            report.message = QStringLiteral("the file's languages (%1 to %2) are not a pair of the service's")
                                 .arg(file.from, file.to);
            return;
        }
        const QString document = documentOf(file, report.file, memory);
        if (document.isEmpty()) {
            report.error = ReviewImport::Error::DocumentMissing;
            report.message
                = QStringLiteral("the document this file was made from (%1) is not found where it was "
                                 "exported from, beside the file, in the folder above it or in the current "
                                 "folder")
                      .arg(file.documentPath.isEmpty() ? file.original : file.documentPath);
            return;
        }
        report.document = document;
        if (!memory) {
            report.error = ReviewImport::Error::NoMemory;
            report.message = QStringLiteral("there is no translation memory to import into");
            return;
        }
        JobOptions read = options;
        read.from = file.from;
        read.to = file.to;
        read.termBase = file.termBase;
        read.inlineFormatting = file.inlineFormatting;
        read.parts.clear();
        const std::unique_ptr<OpenedDocument> opened = readDocument(document, read, memory);
        if (!opened->document) {
            report.error = ReviewImport::Error::DocumentMissing;
            report.documentError = opened->report.documentError;
            report.message = QStringLiteral("the document this file was made from cannot be read");
            return;
        }
        const bool spaced = spacedLanguage(file.to);
        const QHash<QString, QString> translations
            = segmentTranslations(opened->plan, opened->cached, spaced);
        QHash<QString, int> byId;
        const QList<UnitPlace> units = unitPlaces(*opened);
        for (int i = 0; i < units.size(); ++i)
            byId.insert(units.at(i).id, i);
        const bool anyKnown = std::any_of(file.units.begin(), file.units.end(),
            [&byId](const xliff::Unit &unit) { return byId.contains(unit.id); });
        if (!file.units.isEmpty() && !anyKnown) {
            report.error = ReviewImport::Error::AnotherDocument;
            report.message
                = QStringLiteral("none of the file's units is a paragraph of %1: the file was made from "
                                 "another document, or another version of it")
                      .arg(QFileInfo(document).fileName());
            return;
        }
        // The memory's translations of the document's pieces, those of its spans among them, with
        // their origins; and the machine's drafts of those a person corrected.
        const QHash<QString, QString> &known = opened->cached;
        const QHash<QString, service::MemoryEntry> held
            = memory->lookupEntries(file.from, file.to, file.termBase, opened->plan.pieces);
        const QHash<QString, QString> drafts = draftsOf(known, held);
        const QHash<QString, QString> draftTranslations = segmentTranslations(opened->plan, drafts, spaced);

        Corrections corrections;
        QSet<QString> done;
        for (const xliff::Unit &unit : file.units) {
            const auto found = byId.constFind(unit.id);
            if (found == byId.constEnd()) {
                refuse(report, unit.id, Refusal::UnknownId);
                continue;
            }
            if (done.contains(unit.id)) {
                refuse(
                    report, unit.id, Refusal::Conflict, QStringLiteral("the unit stands twice in the file"));
                continue;
            }
            done.insert(unit.id);
            if ((!unit.targetLanguage.isEmpty() && unit.targetLanguage != file.to)
                || (!unit.sourceLanguage.isEmpty() && unit.sourceLanguage != file.from)) {
                refuse(report, unit.id, Refusal::LanguagePair,
                    (unit.sourceLanguage.isEmpty() ? file.from : unit.sourceLanguage) + QStringLiteral(" to ")
                        + (unit.targetLanguage.isEmpty() ? file.to : unit.targetLanguage));
                continue;
            }
            const UnitModel model = unitModel(*opened, units.at(found.value()), file.inlineFormatting);
            const auto current = translations.constFind(model.text);
            const bool translated = current != translations.constEnd();
            // A unit without a target, or left empty as the export left it, gives no translation.
            if (!unit.hasTarget || (!translated && trimmedText(unit.target.text).isEmpty())) {
                ++report.skipped;
                continue;
            }
            if (!unit.problem.isEmpty()) {
                refuse(report, unit.id, Refusal::Codes, unit.problem);
                continue;
            }
            if (trimmedText(unit.target.text).isEmpty()) {
                refuse(report, unit.id, Refusal::EmptyTarget);
                continue;
            }
            if (oversizedTarget(unit.source.text.size(), unit.target.text.size())) {
                refuse(report, unit.id, Refusal::Oversized,
                    oversizedWords(unit.source.text.size(), unit.target.text.size()));
                continue;
            }
            // Unchanged: the target as the export wrote it from the memory, now or before a person
            // corrected it.
            const Content exported
                = translated ? targetContent(model, current.value(), translations, spaced) : Content();
            const auto draft = draftTranslations.constFind(model.text);
            const bool drafted
                = draft != draftTranslations.constEnd() && (!translated || draft.value() != current.value());
            const Content draftExported
                = drafted ? targetContent(model, draft.value(), draftTranslations, spaced) : Content();
            if ((translated && sameContent(exported, unit.target))
                || (drafted && sameContent(draftExported, unit.target))) {
                ++report.unchanged;
                continue;
            }
            // A tool that shows a unit only when its target holds the source writes the source back
            // for each unit nobody translated: that is no translation.
            if (sameContent(model.source, unit.target) && hasLetters(model.text)) {
                ++report.skipped;
                report.warnings.append(
                    unit.id + QStringLiteral(": the target is the source itself; skipped"));
                continue;
            }
            QString text;
            QHash<int, QString> ranges;
            QString problem;
            QStringList warnings;
            if (!readTarget(model, unit.target, &text, &ranges, &problem, &warnings)) {
                refuse(report, unit.id, Refusal::Codes, problem);
                continue;
            }
            // The correction is split where the translation it was made from had its pieces meet:
            // the memory's, or the machine's draft when the target is nearer to that.
            const bool fromDraft = drafted
                && sharedEnds(draft.value(), text) > (translated ? sharedEnds(current.value(), text) : -1);
            bool byRule = true;
            QList<QPair<QString, QString>> entries = segmentEntries(
                model.text, text, read.maxChars, fromDraft ? drafts : known, spaced, &byRule);
            // The text of each <g> pair the reviewer changed is its span's translation.
            QHash<int, QString> exportedRanges;
            QHash<int, QString> draftRanges;
            {
                QString unused;
                QString ignored;
                QStringList none;
                if (translated)
                    readTarget(model, exported, &unused, &exportedRanges, &ignored, &none);
                if (drafted)
                    readTarget(model, draftExported, &unused, &draftRanges, &ignored, &none);
            }
            for (auto it = exportedRanges.constBegin(); it != exportedRanges.constEnd(); ++it) {
                if (!ranges.contains(it.key()))
                    warnings.append(unit.id
                        + QStringLiteral(": the <g> pair of code id %1 was deleted; its text is kept, "
                                         "and the next run formats it again where it finds the "
                                         "translation of that span")
                              .arg(model.spanCode.value(it.key())));
            }
            for (auto it = ranges.constBegin(); it != ranges.constEnd(); ++it) {
                const docx::Span &span = model.spans.at(it.key());
                const QString key = trimmedText(span.text);
                const QString value = trimmedText(it.value());
                const auto same = [&](const QHash<int, QString> &before) {
                    return before.contains(it.key()) && before.value(it.key()) == it.value();
                };
                if (!isSentSpan(model.fullText, span) || !hasLetters(key) || key == trimmedText(model.text)
                    || value.isEmpty() || same(exportedRanges) || same(draftRanges))
                    continue;
                bool spanRule = true;
                entries += segmentEntries(key, value, read.maxChars, known, spaced, &spanRule);
            }
            // A correction is stored only when the next run would write it as the reviewer did.
            const QString standing
                = wouldNotStand(model, unit.target, entries, known, translations, read.maxChars, spaced);
            if (!standing.isEmpty()) {
                refuse(report, unit.id, Refusal::WouldNotStand, standing);
                continue;
            }
            if (!fileUnit(report, session, corrections, unit.id, entries, held, file.from, file.to,
                    translated ? current.value() : QString(), text,
                    QStringLiteral("another unit of the file translates \"%1\" otherwise")))
                continue;
            report.warnings += warnings;
            if (!byRule)
                report.warnings.append(unit.id
                    + QStringLiteral(": the target's tabs and line breaks are not the source's; its lines "
                                     "were split by the sentence rule"));
        }
        storeAll(report, memory, file.from, file.to, corrections, session);
    }

    // The hash part of a unit id ("body-3f2a9c0d41be-1" -> "3f2a9c0d41be").
    QString idHash(const QString &id)
    {
        const QStringList parts = id.split(QLatin1Char('-'));
        return parts.size() == 3 ? parts.at(1) : QString();
    }

    void importSideBySide(ReviewImport &report, const docx::Document &document, const JobOptions &options,
        service::TranslationMemory *memory, ImportSession &session)
    {
        const QList<docx::TaggedContent> cells = document.taggedContents();
        QList<QPair<ReviewTag, QString>> tagged; // the tag and the cell's text
        for (const docx::TaggedContent &cell : cells) {
            const std::optional<ReviewTag> tag = parseReviewTag(cell.tag);
            if (!tag)
                continue;
            QStringList lines;
            for (const docx::Paragraph &paragraph : cell.paragraphs)
                lines.append(sentParagraphText(paragraph.text(), paragraph.objects()));
            tagged.append({ *tag, lines.join(QLatin1Char('\n')) });
        }
        if (tagged.isEmpty()) {
            report.error = ReviewImport::Error::NotReviewFile;
            report.message = QStringLiteral("the document has no translation cells of a side-by-side layout");
            return;
        }
        report.units = tagged.size();
        const ReviewTag &first = tagged.first().first;
        if (!service::isSourceLanguageCode(first.from) || !service::isLanguageCode(first.to)) {
            report.error = ReviewImport::Error::UnknownLanguages;
            report.message
                = QStringLiteral("the document's languages (%1 to %2) are not a pair of the service's")
                      .arg(first.from, first.to);
            return;
        }
        if (!memory) {
            report.error = ReviewImport::Error::NoMemory;
            report.message = QStringLiteral("there is no translation memory to import into");
            return;
        }
        // The source paragraphs stand in the same document, beside their translations.
        QHash<QString, docx::StoryParagraph> sources;
        for (const docx::StoryParagraph &story : document.storyParagraphs()) {
            const QString text = sentParagraphText(story.paragraph.text(), story.paragraph.objects());
            const QString hash = idHash(unitId(story.kind, text, 1));
            if (!sources.contains(hash))
                sources.insert(hash, story);
        }
        const bool spaced = spacedLanguage(first.to);
        Corrections corrections;
        QSet<QString> done;
        for (const auto &cell : tagged) {
            const ReviewTag &tag = cell.first;
            if (tag.from != first.from || tag.to != first.to || tag.termBase != first.termBase) {
                refuse(report, tag.unit, Refusal::LanguagePair, tag.from + QStringLiteral(" to ") + tag.to);
                continue;
            }
            const auto source = sources.constFind(idHash(tag.unit));
            if (source == sources.constEnd()) {
                refuse(report, tag.unit, Refusal::UnknownId,
                    QStringLiteral("its source paragraph is not in the document"));
                continue;
            }
            if (done.contains(tag.unit)) {
                refuse(report, tag.unit, Refusal::Conflict,
                    QStringLiteral("the unit stands twice in the document"));
                continue;
            }
            done.insert(tag.unit);
            const QString corrected = trimmedText(cell.second);
            if (corrected.isEmpty()) {
                refuse(report, tag.unit, Refusal::EmptyTarget);
                continue;
            }
            const QString sourceText
                = sentParagraphText(source->paragraph.text(), source->paragraph.objects());
            if (oversizedTarget(sourceText.size(), corrected.size())) {
                refuse(report, tag.unit, Refusal::Oversized,
                    oversizedWords(sourceText.size(), corrected.size()));
                continue;
            }
            const UnitModel model = unitModel(tag.unit, source.value(), 0, false);
            const Cut cut = cutSegment(model.text, qMax(1, options.maxChars));
            const QHash<QString, service::MemoryEntry> held
                = memory->lookupEntries(tag.from, tag.to, tag.termBase, cut.pieces);
            QHash<QString, QString> known;
            for (auto it = held.constBegin(); it != held.constEnd(); ++it)
                known.insert(it.key(), it->translation);
            const QHash<QString, QString> drafts = draftsOf(known, held);
            QStringList heldParts;
            QStringList draftParts;
            for (const QString &piece : cut.pieces) {
                heldParts.append(known.value(piece));
                draftParts.append(drafts.value(piece));
            }
            const QString heldText = joinCut(cut, heldParts, spaced);
            const bool fromDraft
                = sharedEnds(joinCut(cut, draftParts, spaced), corrected) > sharedEnds(heldText, corrected);
            bool byRule = true;
            const QList<QPair<QString, QString>> entries = segmentEntries(
                model.text, cell.second, options.maxChars, fromDraft ? drafts : known, spaced, &byRule);
            fileUnit(report, session, corrections, tag.unit, entries, held, tag.from, tag.to, heldText,
                corrected, QStringLiteral("another cell translates \"%1\" otherwise"));
        }
        storeAll(report, memory, first.from, first.to, corrections, session);
    }

} // namespace

std::unique_ptr<service::TranslationMemory> openReviewMemory(const FastRunOptions &options, QString *message)
{
    const QString path
        = options.cachePath.isEmpty() ? service::TranslationMemory::defaultPath() : options.cachePath;
    service::TranslationMemory::Error error = service::TranslationMemory::Error::None;
    return service::TranslationMemory::open(path, &error, message);
}

QString xliffName(const QString &document)
{
    return QFileInfo(document).completeBaseName() + QStringLiteral(".xlf");
}

QStringList splitCorrection(
    const Cut &cut, const QString &corrected, const QStringList &previous, bool spacedTarget, bool *byRule)
{
    *byRule = true;
    if (cut.pieces.isEmpty())
        return {};
    // Groups of pieces of one line of the source: a tab or a line break stands between groups.
    QList<int> groupStart { 0 };
    for (int i = 1; i < cut.pieces.size(); ++i) {
        if (cut.joins.value(i) == Join::Kept)
            groupStart.append(i);
    }
    QStringList lines;
    int begin = 0;
    for (int i = 0; i <= corrected.size(); ++i) {
        if (i == corrected.size() || isSeparator(corrected.at(i))) {
            const QString line = trimmedText(corrected.mid(begin, i - begin));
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
    const QString all = lines.join(spacedTarget ? QStringLiteral(" ") : QString());
    return splitLine(cut, 0, cut.pieces.size(), all, previous, spacedTarget);
}

QString suggestionsName(const QString &document)
{
    return QFileInfo(document).completeBaseName() + QStringLiteral(".tmx");
}

namespace {

    // The numbers a tool that names codes by their order gives a unit's codes: 0, 1, ... in the
    // order their openings and marks stand in the source, by code id.
    QHash<int, int> shortcutNumbers(const xliff::Content &source)
    {
        QHash<int, int> numbers;
        for (const xliff::Code &code : source.codes) {
            if (code.type != xliff::Code::Type::End && !numbers.contains(code.id))
                numbers.insert(code.id, numbers.size());
        }
        return numbers;
    }

    // The content as such a tool writes it in its memories: <g0>text</g0>, <x1/>.
    QString shortcutText(const xliff::Content &content, const QHash<int, int> &numbers)
    {
        QString text;
        int at = 0;
        for (const xliff::Code &code : content.codes) {
            text += content.text.mid(at, code.pos - at);
            at = code.pos;
            const QString number = QString::number(numbers.value(code.id));
            switch (code.type) {
            case xliff::Code::Type::Begin:
                text += QStringLiteral("<g") + number + QLatin1Char('>');
                break;
            case xliff::Code::Type::End:
                text += QStringLiteral("</g") + number + QLatin1Char('>');
                break;
            case xliff::Code::Type::Point:
                text += QStringLiteral("<x") + number + QStringLiteral("/>");
                break;
            }
        }
        return text + content.text.mid(at);
    }

} // namespace

ReviewExport exportXliff(const QString &document, const QString &dir, const JobOptions &options,
    service::TranslationMemory *memory, XliffForm form)
{
    ReviewExport result;
    result.document = document;
    const std::unique_ptr<OpenedDocument> opened = readDocument(document, options, memory);
    if (!opened->document) {
        result.documentError = opened->report.documentError;
        return result;
    }
    const bool spaced = spacedLanguage(options.to);
    const QHash<QString, QString> translations = segmentTranslations(opened->plan, opened->cached, spaced);
    // Which pieces a person translated: a unit all of whose pieces are is reviewed already.
    QSet<QString> human;
    if (memory && !opened->plan.pieces.isEmpty()) {
        const QHash<QString, service::MemoryEntry> entries
            = memory->lookupEntries(options.from, options.to, options.termBase, opened->plan.pieces);
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
            if (it->origin == service::Origin::Human)
                human.insert(it.key());
        }
    }
    QVector<QPair<QString, QString>> suggestions;
    QSet<QString> suggested;
    xliff::File file;
    file.original = QFileInfo(document).fileName();
    file.documentPath = QFileInfo(document).fileName();
    file.from = options.from;
    file.to = options.to;
    file.termBase = options.termBase;
    file.inlineFormatting = options.inlineFormatting;
    for (const UnitPlace &place : unitPlaces(*opened)) {
        const UnitModel model = unitModel(*opened, place, options.inlineFormatting);
        xliff::Unit unit;
        unit.id = model.id;
        unit.source = model.source;
        unit.note = noteOf(model);
        const auto found = translations.constFind(model.text);
        if (form == XliffForm::SourceAsTarget) {
            unit.hasTarget = true;
            unit.target = model.source;
            unit.state = QStringLiteral("new");
            if (found != translations.constEnd()) {
                const QHash<int, int> numbers = shortcutNumbers(model.source);
                const QString text = shortcutText(model.source, numbers);
                if (!suggested.contains(text)) {
                    suggested.insert(text);
                    suggestions.append({ text,
                        shortcutText(targetContent(model, found.value(), translations, spaced), numbers) });
                }
                ++result.translated;
            }
        } else if (found != translations.constEnd()) {
            unit.hasTarget = true;
            unit.target = targetContent(model, found.value(), translations, spaced);
            const QStringList pieces = cutSegment(model.text, qMax(1, options.maxChars)).pieces;
            const bool reviewed = std::all_of(pieces.begin(), pieces.end(),
                [&human](const QString &piece) { return human.contains(piece); });
            unit.state = reviewed ? QStringLiteral("translated") : QStringLiteral("needs-review-translation");
            ++result.translated;
        }
        file.units.append(unit);
    }
    result.units = file.units.size();
    result.file = QDir(dir).absoluteFilePath(xliffName(document));
    if (form == XliffForm::SourceAsTarget) {
        // The translations first: a file without them would show every unit untranslated.
        result.memoryFile = QDir(dir).absoluteFilePath(suggestionsName(document));
        const TmxExport written = writeTmxPairs(result.memoryFile, options.from, options.to, suggestions);
        if (written.error != TmxError::None) {
            result.message = written.message(result.memoryFile);
            return result;
        }
    }
    result.ok = writeFile(result.file, xliff::write(file), &result.message);
    // Where the document stands is the memory's to keep, not the file's.
    if (result.ok && memory)
        memory->recordReviewDocument(file.documentPath, QFileInfo(document).absoluteFilePath());
    return result;
}

namespace {

    ReviewImport importOne(const QString &path, const JobOptions &options, service::TranslationMemory *memory,
        ImportSession &session)
    {
        ReviewImport report;
        report.file = path;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            report.error = ReviewImport::Error::CannotRead;
            report.message = QStringLiteral("cannot read the file: ") + file.errorString();
            return report;
        }
        if (file.size() > xliff::kMaxBytes) {
            report.error = ReviewImport::Error::TooLarge;
            report.message
                = QStringLiteral("the file is larger than %1 MiB").arg(xliff::kMaxBytes / (1024 * 1024));
            return report;
        }
        const QByteArray head = file.peek(4);
        if (head.startsWith("PK")) {
            file.close();
            docx::Error error;
            const std::unique_ptr<docx::Document> document = docx::Document::open(path, &error);
            if (!document) {
                report.error = ReviewImport::Error::NotReviewFile;
                report.documentError = error;
                return report;
            }
            importSideBySide(report, *document, options, memory, session);
            return report;
        }
        importXliff(report, file.readAll(), options, memory, session);
        return report;
    }

} // namespace

QList<ReviewImport> importReviews(const QStringList &files, const JobOptions &options,
    service::TranslationMemory *memory, bool preferImport)
{
    ImportSession session;
    session.preferImport = preferImport;
    QList<ReviewImport> reports;
    for (const QString &file : files)
        reports.append(importOne(file, options, memory, session));
    return reports;
}

ReviewImport importReview(const QString &path, const JobOptions &options, service::TranslationMemory *memory)
{
    return importReviews({ path }, options, memory).first();
}

} // namespace engine
