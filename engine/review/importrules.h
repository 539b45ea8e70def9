#pragma once

// What every import of a review file shares, whatever its format: the corrections of one file on
// their way into the memory, the import's memory of what its earlier files gave, how a unit's
// entries are sorted against a person's work (never undone without preferImport), and the check
// that a stored correction stands as the reviewer wrote it.

#include "engine/review/review.h"
#include "engine/review/xliff.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QVector>
#include <memory>

namespace ooxml {
class Document;
}

namespace service {
class TranslationMemory;
struct MemoryEntry;
struct MemoryRecord;
}

namespace engine::review {

struct UnitModel;

// The corrections of one file on their way into the memory: each piece's new translation, held
// up to a batch and beyond it in a temporary file, and a fingerprint of every piece and translation
// the file gave, so that a unit giving a text another translation is found however far apart the
// two stand. A long file's corrections are never held at once.
class Corrections
{
public:
    Corrections();
    ~Corrections();
    // Adds a unit's entries; false (nothing added) when one of them gives a text that another
    // unit of the file gave another translation.
    bool add(const QList<QPair<QString, QString>> &entries, QString *clash);
    int count() const { return static_cast<int>(m_spilled) + m_waiting.size(); }
    // Stores them all as a person's translations from and to, a batch at a time in one transaction:
    // all or nothing. On false, *why says what failed.
    bool store(service::TranslationMemory *memory, const QString &from, const QString &to, QString *why);

private:
    QHash<QByteArray, QByteArray> m_given; // fingerprints: piece -> its translation
    QList<QPair<QString, QString>> m_waiting;
    std::unique_ptr<QTemporaryFile> m_spool;
    qint64 m_spilled = 0; // entries in the spool
    QString m_spoolError; // why the spool could not be written
};

// How many entries go into the memory at a time.
inline constexpr int kCorrectionBatch = 1000;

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
    // Whether a file of the import follows the one read: only then is what it gave kept in stored.
    bool laterFiles = true;
    QHash<QString, Given> stored;
    // This file's entries, added to stored once the file is in the memory.
    QList<QPair<QString, Given>> pending;

    static QString key(const QString &from, const QString &to, const QString &piece)
    {
        return from + QLatin1Char('\n') + to + QLatin1Char('\n') + piece;
    }
};

// Refuses a unit; refused carries what exactly was wrong, when more than the reason.
void refuse(ReviewImport &report, const QString &unit, Refusal reason, RefusedUnit refused = {});
// The refusal of a unit whose target is longer than its source allows.
RefusedUnit tooLong(qint64 source, qint64 target);

// The pieces' translations with each person's translation replaced by the machine's draft it
// corrected, where the memory kept one.
QHash<QString, QString> draftsOf(
    const QHash<QString, QString> &known, const QHash<QString, service::MemoryEntry> &held);

// How much of b stands unchanged in a: the length of their common beginning and end.
int sharedEnds(const QString &a, const QString &b);

// Why a unit's entries, once stored, would not give the target as the reviewer wrote it (its
// words, and the words inside each <g> pair the target keeps), as the next run places them; Why::None
// when they would. translations gives the texts the entries do not touch.
RefusedUnit wouldNotStand(const UnitModel &model, const xliff::Content &target,
    const QList<QPair<QString, QString>> &entries, const QHash<QString, QString> &known,
    const QHash<QString, QString> &translations, int maxChars, bool spaced);

// Files a unit's result into the report and, when it is stored, the file's corrections; returns
// whether the unit was imported. held is the memory's translation of the unit as a whole.
bool fileUnit(ReviewImport &report, ImportSession &session, Corrections &corrections, const QString &unit,
    QList<QPair<QString, QString>> entries, const QHash<QString, service::MemoryEntry> &held,
    const QString &from, const QString &to, const QString &heldText, const QString &givenText,
    RefusedUnit::Why clashWith);

// Stores the file's corrections as a person's, all or nothing (the report says when the memory
// refused them), and keeps what the file gave for the import's later files. Human entries stand for
// both term-base settings of their language pair.
bool storeAll(ReviewImport &report, service::TranslationMemory *memory, const QString &from,
    const QString &to, Corrections &corrections, ImportSession &session);

// The text of a unit's corrected target with the source's tabs and line breaks in place of their
// codes, after checking its codes; *ranges receives the text of each <g> pair by span index.
bool readTarget(const UnitModel &unit, const xliff::Content &target, QString *text,
    QHash<int, QString> *ranges, RefusedUnit *problem, QList<ImportWarning> *warnings);

// The importers of each kind of review file, into report.
void importXliff(ReviewImport &report, QIODevice *device, const JobOptions &options,
    service::TranslationMemory *memory, ImportSession &session);
void importSideBySide(ReviewImport &report, const ooxml::Document &document, const JobOptions &options,
    service::TranslationMemory *memory, ImportSession &session);

} // namespace engine::review
