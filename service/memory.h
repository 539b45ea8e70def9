#pragma once

// A store of translations already paid for, in an SQLite file shared by every run (and by several
// processes at once). The fast job asks it before packing and fills it as replies arrive.
//
// It is the user's translation memory: each entry is the service's answer (machine) or a person's
// correction (human), with the dates it was first stored and last changed. A human entry wins at
// look-up under either term-base setting, so the job never sends its text, and a machine answer
// never replaces it. The same file records the outputs the tool wrote, by hash, so that an output a
// person edited is never replaced.

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

namespace service {

// Where a translation came from.
enum class Origin {
    Machine = 0, // the service's answer
    Human = 1, // a person's correction, imported from a review file or a memory marked as such
};

// One translation of the memory.
struct MemoryEntry
{
    QString translation;
    Origin origin = Origin::Machine;
    qint64 createdAt = 0; // seconds since 1970-01-01 UTC; 0 when stored: now
    qint64 changedAt = 0; // likewise
    // A human entry's draft: the machine translation it replaced, when the memory held one.
    QString draft;
    // The language the service detected in the source (its code), when it was asked "auto" and
    // named one; a person's translation keeps the one of the machine's it replaced.
    QString detected;
};

// One entry with its key, as enumerated for export and as given to storeEntries().
struct MemoryRecord
{
    QString from;
    QString to;
    bool termBase = false; // machine entries only: human entries stand for both settings
    QString source;
    MemoryEntry entry;
};

// What storeEntries() did, entry by entry.
struct StoreCounts
{
    int added = 0; // a source text the pair did not have
    int replaced = 0; // a different translation, or a machine entry made human
    int unchanged = 0; // the same translation with the same origin already there
    int keptHuman = 0; // a machine entry not stored over a human one
    int conflicts = 0; // a human entry not stored over another person's (replaceHuman false)
};

class TranslationMemory
{
public:
    enum class Error {
        None,
        CannotOpen, // the folder or the file cannot be created, read or written
        NotADatabase, // the file is not an SQLite database, or a damaged one
        Foreign, // an SQLite database of another program
        TooNew, // a cache written by a later version, with a schema this one does not know
        Locked, // another process held the file beyond the busy timeout
    };

    // How long a call waits for another process's transaction before it gives up.
    static constexpr int DefaultBusyTimeout = 5000;

    ~TranslationMemory();

    // $XDG_CACHE_HOME/docx-translator/translations.sqlite (through QStandardPaths).
    static QString defaultPath();

    // Opens or creates the cache file (and its folder). On failure returns null and sets *error, and
    // *detail when given: what the system or SQLite said, as it said it, or the folder that could not
    // be made (empty when nothing). The caller goes on without a cache; the front ends word the error.
    // A file that is not this program's cache is never written, moved or deleted.
    static std::unique_ptr<TranslationMemory> open(
        const QString &path, Error *error, QString *detail = nullptr);
    static std::unique_ptr<TranslationMemory> open(
        const QString &path, int busyTimeoutMs, Error *error, QString *detail = nullptr);

    // The stored translations of those texts that have one, keyed by source text. The key is
    // (from, to, termBase, the exact source text); a human entry of (from, to, text) wins under
    // either termBase. A failed read is a miss: it costs money, not text.
    QHash<QString, QString> lookup(
        const QString &from, const QString &to, bool termBase, const QStringList &texts) const;
    // The same look-up with each entry's origin and dates.
    QHash<QString, MemoryEntry> lookupEntries(
        const QString &from, const QString &to, bool termBase, const QStringList &texts) const;
    // Stores the service's translations[i] for texts[i] (machine entries) in one transaction, at
    // once (a job killed after this call keeps them). Refuses lists of different lengths; skips the
    // window's failure placeholders; never replaces a human entry. detected: the language the
    // service said it translated them from (its code), when it said.
    bool store(const QString &from, const QString &to, bool termBase, const QStringList &texts,
        const QStringList &translations, const QString &detected = QString());
    // Stores a person's translations[i] for texts[i] as human entries of (from, to): all in one
    // transaction, or nothing (on false, the memory is as it was). Empty translations are refused.
    bool storeHuman(const QString &from, const QString &to, const QStringList &texts,
        const QStringList &translations, StoreCounts *counts = nullptr);
    // Stores records of any origin and pair in one transaction, all or nothing. A machine record
    // never replaces a human entry; a human one wins over the machine entries of its text, and over
    // another person's only when replaceHuman (else it is counted a conflict; one equal to the draft
    // that person corrected is unchanged). Records with an empty source or translation are refused
    // (false, nothing stored).
    bool storeEntries(
        const QVector<MemoryRecord> &records, StoreCounts *counts = nullptr, bool replaceHuman = true);
    // storeEntries() of records given in batches, all in one transaction, so that a long file's
    // entries are never held at once: next fills the (emptied) batch and returns whether more may
    // come; it sets *abandon to have nothing stored (then false, with an empty lastError()). next
    // runs while the memory is held: it must not call this memory.
    using NextBatch = std::function<bool(QVector<MemoryRecord> *batch, bool *abandon)>;
    bool storeBatches(const NextBatch &next, StoreCounts *counts = nullptr, bool replaceHuman = true);

    // The language pairs (from, to) that have entries, sorted.
    QVector<QPair<QString, QString>> pairs() const;
    // Calls visit with each source text of the pair and the entry a look-up gives it (human first,
    // then the latest machine entry of either term-base setting), sorted by source, until visit
    // returns false. One read snapshot; visit must not call this memory. False on a failed read.
    bool forEachEntry(
        const QString &from, const QString &to, const std::function<bool(const MemoryRecord &)> &visit) const;
    // The languages detected in the sources of the pair's entries, sorted, each once; an empty string
    // stands for entries that name none.
    QStringList detectedLanguages(const QString &from, const QString &to) const;
    // The number of entries (source texts) of the pair, as forEachEntry() would give them.
    int count(const QString &from, const QString &to) const;

    // Records that the tool wrote a file at path (absolute, cleaned) with the given SHA-256.
    bool recordOutput(const QString &path, const QByteArray &sha256);
    // The SHA-256 the tool last recorded for path; empty when it never wrote there.
    QByteArray outputHash(const QString &path) const;

    // Records that a review file naming the document `name` was exported from path (absolute), so
    // that its import finds the document without the file carrying a path.
    bool recordReviewDocument(const QString &name, const QString &path);
    // The path the last review file of that document name was exported from; empty when none.
    QString reviewDocument(const QString &name) const;

    // Why the last lookup() or store() failed, for diagnostics; empty after a success.
    QString lastError() const;

private:
    TranslationMemory();
    struct Private;
    std::unique_ptr<Private> d;
};

// Why a memory file could not be used, for the front ends to word: the kind open() set, the file,
// and what the system or SQLite said (empty when nothing).
struct MemoryOpenError
{
    TranslationMemory::Error kind = TranslationMemory::Error::None;
    QString path;
    QString detail;
    bool ok() const { return kind == TranslationMemory::Error::None; }
};

// open() with its error as one value.
std::unique_ptr<TranslationMemory> openMemory(const QString &path, MemoryOpenError *error);

} // namespace service
