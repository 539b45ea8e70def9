#include "engine/review/importrules.h"

#include "engine/review/correction.h"
#include "engine/review/reviewbounds.h"
#include "engine/review/unitmodel.h"
#include "engine/run/pipeline.h"
#include "service/memory.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QSet>
#include <utility>

namespace engine {

namespace review {

    using xliff::Code;
    using xliff::Content;

    namespace {

        enum class Verdict { Unchanged, Store, Conflict };

        // Sorts a unit's entries against what the memory holds and what the import gave so far. Entries
        // that change nothing (the memory's translation, or the machine's draft of a piece a person
        // corrected since) are dropped. An entry that differs from a person's translation is a conflict
        // unless preferImport (then *overrides is set); one that differs from an earlier file of the
        // import always is (*other names it).
        Verdict sortEntries(QList<QPair<QString, QString>> *entries,
            const QHash<QString, service::MemoryEntry> &held, const ImportSession &session,
            const QString &from, const QString &to, ImportSession::Given *other, bool *overrides)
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

    } // namespace

    namespace {
        QByteArray fingerprint(const QString &text)
        {
            return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
        }
    } // namespace

    Corrections::Corrections() = default;
    Corrections::~Corrections() = default;

    bool Corrections::add(const QList<QPair<QString, QString>> &entries, QString *clash)
    {
        for (const auto &entry : entries) {
            const auto found = m_given.constFind(fingerprint(entry.first));
            if (found != m_given.constEnd() && found.value() != fingerprint(entry.second)) {
                *clash = entry.first;
                return false;
            }
        }
        for (const auto &entry : entries) {
            const QByteArray key = fingerprint(entry.first);
            if (m_given.contains(key))
                continue;
            m_given.insert(key, fingerprint(entry.second));
            m_waiting.append(entry);
        }
        if (m_waiting.size() < kCorrectionBatch || !m_spoolError.isEmpty())
            return true;
        // A batch's worth goes to the spool, in the order given.
        if (!m_spool) {
            m_spool = std::make_unique<QTemporaryFile>();
            if (!m_spool->open()) {
                m_spoolError = m_spool->errorString();
                return true;
            }
        }
        QDataStream out(m_spool.get());
        m_spilled += m_waiting.size();
        for (const auto &entry : std::exchange(m_waiting, {}))
            out << entry.first << entry.second;
        if (out.status() != QDataStream::Ok)
            m_spoolError = m_spool->errorString();
        return true;
    }

    bool Corrections::store(
        service::TranslationMemory *memory, const QString &from, const QString &to, QString *why)
    {
        if (!m_spoolError.isEmpty() || (m_spool && !m_spool->seek(0))) {
            *why = m_spoolError.isEmpty() ? m_spool->errorString() : m_spoolError;
            return false;
        }
        QDataStream in(m_spool.get());
        qint64 left = m_spilled;
        const auto record = [&](const QString &piece, const QString &translation) {
            return service::MemoryRecord { from, to, false, piece,
                { translation, service::Origin::Human, 0, 0, QString(), QString() } };
        };
        bool unread = false;
        const bool stored = memory->storeBatches([&](QVector<service::MemoryRecord> *batch, bool *abandon) {
            for (; left > 0 && batch->size() < kCorrectionBatch; --left) {
                QString piece;
                QString translation;
                in >> piece >> translation;
                if (in.status() != QDataStream::Ok) {
                    unread = true;
                    *abandon = true;
                    return false;
                }
                batch->append(record(piece, translation));
            }
            if (left > 0)
                return true;
            for (const auto &entry : qAsConst(m_waiting))
                batch->append(record(entry.first, entry.second));
            return false;
        });
        if (!stored)
            *why = unread ? m_spool->errorString() : memory->lastError();
        return stored;
    }

    RefusedUnit tooLong(qint64 source, qint64 target)
    {
        RefusedUnit refused;
        refused.why = RefusedUnit::Why::TooLong;
        refused.size = target;
        refused.sourceSize = source;
        return refused;
    }

    void refuse(ReviewImport &report, const QString &unit, Refusal reason, RefusedUnit refused)
    {
        refused.unit = unit;
        refused.reason = reason;
        report.refused.append(refused);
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

    // Why a unit's entries, once stored, would not give the target as the reviewer wrote it (its
    // words, and the words inside each <g> pair the target keeps), as the next run places them; empty
    // when they would. translations gives the texts the entries do not touch.
    RefusedUnit wouldNotStand(const UnitModel &model, const Content &target,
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
        for (const ooxml::Span &span : model.spans) {
            const QString key = trimmedText(span.text);
            QString text;
            if (joined(key, &text))
                local.insert(key, text);
            else if (translations.contains(key))
                local.insert(key, translations.value(key));
        }
        const Content rebuilt = targetContent(model, paragraph, local, spaced);
        RefusedUnit refused;
        if (seen(rebuilt.text) != seen(target.text)) {
            refused.why = RefusedUnit::Why::OtherWords;
            refused.text = rebuilt.text;
            return refused;
        }
        const QHash<int, QPair<int, QString>> wanted = pairPlaces(target);
        const QHash<int, QPair<int, QString>> placed = pairPlaces(rebuilt);
        for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it) {
            if (placed.value(it.key()) != it.value()) {
                refused.why = RefusedUnit::Why::OtherFormatting;
                refused.code = it.key();
                refused.text = it.value().second;
                return refused;
            }
        }
        return refused;
    }

    // Files a unit's result into the report and, when it is stored, the file's corrections; returns
    // whether the unit was imported. held is the memory's translation of the unit as a whole.
    bool fileUnit(ReviewImport &report, ImportSession &session, Corrections &corrections, const QString &unit,
        QList<QPair<QString, QString>> entries, const QHash<QString, service::MemoryEntry> &held,
        const QString &from, const QString &to, const QString &heldText, const QString &givenText,
        RefusedUnit::Why clashWith)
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
            RefusedUnit refused;
            refused.why = clashWith;
            refused.text = clash;
            refuse(report, unit, Refusal::Conflict, refused);
            return false;
        }
        for (const auto &entry : entries) {
            if (session.laterFiles)
                session.pending.append(
                    { ImportSession::key(from, to, entry.first), { entry.second, report.file, givenText } });
        }
        ++report.imported;
        if (overrides)
            ++report.overridden;
        return true;
    }

    // Stores the file's corrections as a person's, all or nothing. Human entries stand for both term-base
    // settings of their language pair.
    bool storeAll(ReviewImport &report, service::TranslationMemory *memory, const QString &from,
        const QString &to, Corrections &corrections, ImportSession &session)
    {
        const QList<QPair<QString, ImportSession::Given>> pending = std::exchange(session.pending, {});
        if (corrections.count() == 0)
            return true;
        QString why;
        if (!corrections.store(memory, from, to, &why)) {
            report.error = ReviewImport::Error::StoreFailed;
            report.detail = why;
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
        RefusedUnit *problem, QList<ImportWarning> *warnings)
    {
        QSet<int> seen;
        QHash<int, int> open; // id -> position in text
        for (const Code &code : target.codes) {
            const auto info = unit.codes.constFind(code.id);
            if (info == unit.codes.constEnd()) {
                problem->why = RefusedUnit::Why::NotInSource;
                problem->code = code.id;
                return false;
            }
            const bool span = info->kind == CodeInfo::Kind::Span;
            if (span != (code.type != Code::Type::Point)) {
                problem->why = span ? RefusedUnit::Why::PairInSource : RefusedUnit::Why::PointInSource;
                problem->code = code.id;
                return false;
            }
            if (code.type != Code::Type::End && seen.contains(code.id)) {
                problem->why = RefusedUnit::Why::CodeTwice;
                problem->code = code.id;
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
            using Code = ImportWarning::Code;
            const Code what = it->kind == CodeInfo::Kind::Object
                ? (unit.objects.at(it->index).kind == ooxml::InlineObject::Kind::Field ? Code::Field
                                                                                       : Code::Mark)
                : it->kind == CodeInfo::Kind::Tab ? Code::Tab
                                                  : Code::LineBreak;
            warnings->append({ unit.id, ImportWarning::Kind::CodeDeleted, it.key(), what });
        }
        return true;
    }

} // namespace review

} // namespace engine
