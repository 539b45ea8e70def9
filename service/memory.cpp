#include "service/memory.h"

#include "service/client.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <unistd.h>

namespace service {

namespace {

    // The schema this version writes. Each entry of kMigrations takes the file from version i to i + 1,
    // so a later version adds an entry and older caches are brought up to date on open.
    constexpr int kSchemaVersion = 4;
    const char *const kMigrations[kSchemaVersion] = {
        "CREATE TABLE translations ("
        " source_language TEXT NOT NULL,"
        " target_language TEXT NOT NULL,"
        " term_base INTEGER NOT NULL,"
        " source TEXT NOT NULL,"
        " translation TEXT NOT NULL,"
        " stored_at INTEGER NOT NULL," // seconds since 1970-01-01 UTC
        " PRIMARY KEY (source_language, target_language, term_base, source)"
        ") WITHOUT ROWID",
        // Each entry's origin (0 machine, 1 human) and the date it was first stored; stored_at is
        // the date of its last change. Human entries are kept under term_base 0 and stand for both.
        // The outputs the tool wrote, by their SHA-256, so that one a person edited is kept.
        "ALTER TABLE translations ADD COLUMN origin INTEGER NOT NULL DEFAULT 0;"
        "ALTER TABLE translations ADD COLUMN created_at INTEGER NOT NULL DEFAULT 0;"
        "UPDATE translations SET created_at = stored_at;"
        "CREATE TABLE outputs ("
        " path TEXT NOT NULL PRIMARY KEY,"
        " sha256 BLOB NOT NULL,"
        " written_at INTEGER NOT NULL"
        ") WITHOUT ROWID",
        // The machine translation a person's entry replaced, so that a review file still holding
        // the machine's text reads as unchanged instead of undoing the correction.
        // Where the document of each review file's name was exported from: the file itself names
        // the document only, so that it carries no path of the user's.
        "ALTER TABLE translations ADD COLUMN draft TEXT;"
        "CREATE TABLE review_documents ("
        " name TEXT NOT NULL PRIMARY KEY,"
        " path TEXT NOT NULL,"
        " exported_at INTEGER NOT NULL"
        ") WITHOUT ROWID",
        // The language the service detected in the source (its code), for entries asked of "auto":
        // review files name it as their source language. Null where the reply named none.
        "ALTER TABLE translations ADD COLUMN detected TEXT",
    };

    // Marks the file as ours, so that another program's database at the same path is never altered.
    constexpr int kApplicationId = 0x44545843;

    QString errorText(sqlite3 *db)
    {
        return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    }

    TranslationMemory::Error errorOf(int code)
    {
        switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return TranslationMemory::Error::Locked;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return TranslationMemory::Error::NotADatabase;
        default:
            return TranslationMemory::Error::CannotOpen;
        }
    }

    // A prepared statement that is finalized with its owner.
    class Statement
    {
    public:
        Statement() = default;
        Statement(const Statement &) = delete;
        Statement &operator=(const Statement &) = delete;
        ~Statement() { sqlite3_finalize(m_stmt); }

        int prepare(sqlite3 *db, const char *sql)
        {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
        }
        sqlite3_stmt *get() const { return m_stmt; }

        // SQLITE_TRANSIENT: SQLite copies the bytes, so the temporary QByteArray may go.
        void bind(int index, const QString &text)
        {
            const QByteArray utf8 = text.toUtf8();
            sqlite3_bind_text(m_stmt, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
        }
        void bind(int index, qint64 value) { sqlite3_bind_int64(m_stmt, index, value); }
        // NULL for an empty text.
        void bindOptional(int index, const QString &text)
        {
            if (text.isEmpty())
                sqlite3_bind_null(m_stmt, index);
            else
                bind(index, text);
        }
        int step() { return sqlite3_step(m_stmt); }
        void reset()
        {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
        QString text(int column) const
        {
            const auto *bytes = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
            return QString::fromUtf8(bytes, sqlite3_column_bytes(m_stmt, column));
        }

    private:
        sqlite3_stmt *m_stmt = nullptr;
    };

    int exec(sqlite3 *db, const char *sql)
    {
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    }

    // Reads one integer PRAGMA; returns the SQLite result code.
    int pragmaValue(sqlite3 *db, const char *sql, int *value)
    {
        Statement statement;
        int rc = statement.prepare(db, sql);
        if (rc != SQLITE_OK)
            return rc;
        rc = statement.step();
        if (rc != SQLITE_ROW)
            return rc;
        *value = sqlite3_column_int(statement.get(), 0);
        return SQLITE_OK;
    }

    // The fixed fields of an SQLite file header, checked before SQLite is let near the file, so that a
    // file of another kind is not even given a journal beside it.
    bool looksLikeSqlite(const QByteArray &header)
    {
        if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
            return false;
        const auto byte = [&](int i) { return static_cast<unsigned char>(header.at(i)); };
        const int pageSize = byte(16) << 8 | byte(17);
        const bool pageSizeOk = pageSize == 1 || (pageSize >= 512 && (pageSize & (pageSize - 1)) == 0);
        return pageSizeOk && byte(21) == 64 && byte(22) == 32 && byte(23) == 32;
    }

    // The handle of an open database, closed with its owner (after the statements declared later).
    struct Connection
    {
        sqlite3 *db = nullptr;
        Connection() = default;
        Connection(const Connection &) = delete;
        Connection &operator=(const Connection &) = delete;
        ~Connection() { close(); }
        void close()
        {
            sqlite3_close_v2(db);
            db = nullptr;
        }
        sqlite3 *release()
        {
            sqlite3 *taken = db;
            db = nullptr;
            return taken;
        }
    };

    // Applies the migrations from `from` up to kSchemaVersion in one write transaction.
    int migrate(sqlite3 *db, int from)
    {
        int rc = exec(db, "BEGIN IMMEDIATE");
        if (rc != SQLITE_OK)
            return rc;
        // Another process may have migrated while this one waited for the lock.
        int current = from;
        rc = pragmaValue(db, "PRAGMA user_version", &current);
        for (int version = current; rc == SQLITE_OK && version < kSchemaVersion; ++version)
            rc = exec(db, kMigrations[version]);
        if (rc == SQLITE_OK && current < kSchemaVersion) {
            const QByteArray sql = "PRAGMA user_version = " + QByteArray::number(kSchemaVersion);
            rc = exec(db, sql.constData());
        }
        if (rc == SQLITE_OK)
            rc = exec(db, "COMMIT");
        if (rc != SQLITE_OK)
            exec(db, "ROLLBACK");
        return rc;
    }

    // Builds a new cache beside path and moves it into place only if no file has appeared there
    // meanwhile, so that the path never holds a half-made database and a file that another process
    // created first is kept.
    TranslationMemory::Error create(const QString &path, QString *detail)
    {
        const QString temporary = path + QStringLiteral(".new-") + QUuid::createUuid().toString(QUuid::Id128);
        {
            Connection connection;
            int rc = sqlite3_open_v2(QFile::encodeName(temporary).constData(), &connection.db,
                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
            if (rc == SQLITE_OK) {
                const QByteArray id = "PRAGMA application_id = " + QByteArray::number(kApplicationId);
                rc = exec(connection.db, id.constData());
            }
            if (rc == SQLITE_OK)
                rc = exec(connection.db, "PRAGMA journal_mode = WAL");
            if (rc == SQLITE_OK)
                rc = migrate(connection.db, 0);
            if (rc != SQLITE_OK) {
                *detail = errorText(connection.db);
                connection.close();
                QFile::remove(temporary);
                return TranslationMemory::Error::CannotOpen;
            }
        }
        // link() fails when path exists, and then the file another process made first is used. (A rename
        // could replace it, and QFile::rename falls back to copying over it.)
        const int linked
            = ::link(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData());
        const int linkError = errno;
        QFile::remove(temporary);
        if (linked != 0 && linkError != EEXIST) {
            *detail = QString::fromLocal8Bit(std::strerror(linkError));
            return TranslationMemory::Error::CannotOpen;
        }
        return TranslationMemory::Error::None;
    }

} // namespace

struct TranslationMemory::Private
{
    Connection connection;
    Statement select;
    Statement insert;
    Statement upsert;
    QString lastError;
    // The statements are shared, so calls from two threads take turns.
    QMutex mutex;

    sqlite3 *db() const { return connection.db; }

    // Writes one row of a table beside the translations: bind sets ?1 and ?2, ?3 is the time now.
    bool writeRow(const char *sql, const std::function<void(Statement &)> &bind)
    {
        const QMutexLocker lock(&mutex);
        Statement statement;
        int rc = statement.prepare(db(), sql);
        if (rc == SQLITE_OK) {
            bind(statement);
            statement.bind(3, QDateTime::currentSecsSinceEpoch());
            rc = statement.step();
        }
        if (rc != SQLITE_DONE) {
            lastError = errorText(db());
            return false;
        }
        lastError.clear();
        return true;
    }

    void fail()
    {
        lastError = errorText(db());
        exec(db(), "ROLLBACK");
    }

    // The entries of (from, to, text), with from and to bound already, inside a transaction the
    // caller holds: the human one and the machine one of termBase. Returns the SQLite code of the
    // last step (SQLITE_DONE on success).
    struct Found
    {
        bool human = false;
        bool machine = false; // under the term-base setting asked
        MemoryEntry humanEntry;
        MemoryEntry machineEntry;
    };
    int find(const QString &text, bool termBase, Found *found)
    {
        select.bind(3, text);
        int rc;
        while ((rc = select.step()) == SQLITE_ROW) {
            sqlite3_stmt *row = select.get();
            MemoryEntry entry;
            entry.translation = select.text(0);
            entry.origin = sqlite3_column_int(row, 1) == 1 ? Origin::Human : Origin::Machine;
            entry.createdAt = sqlite3_column_int64(row, 2);
            entry.changedAt = sqlite3_column_int64(row, 3);
            const bool rowTermBase = sqlite3_column_int(row, 4) != 0;
            entry.draft = select.text(5);
            entry.detected = select.text(6);
            if (entry.origin == Origin::Human) {
                found->human = true;
                found->humanEntry = entry;
            } else if (rowTermBase == termBase) {
                found->machine = true;
                found->machineEntry = entry;
            }
        }
        sqlite3_reset(select.get());
        return rc;
    }
};

TranslationMemory::TranslationMemory()
    : d(new Private)
{
}

TranslationMemory::~TranslationMemory() = default;

QString TranslationMemory::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/docx-translator/translations.sqlite");
}

std::unique_ptr<TranslationMemory> TranslationMemory::open(const QString &path, Error *error, QString *detail)
{
    return open(path, DefaultBusyTimeout, error, detail);
}

std::unique_ptr<TranslationMemory> TranslationMemory::open(
    const QString &path, int busyTimeoutMs, Error *error, QString *detailSeen)
{
    const auto failure = [&](Error kind, const QString &detail) {
        *error = kind;
        if (detailSeen)
            *detailSeen = detail;
        return std::unique_ptr<TranslationMemory>();
    };

    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return failure(Error::CannotOpen, QDir::toNativeSeparators(info.absolutePath()));
    QString detail;
    if (!info.exists() && create(path, &detail) != Error::None)
        return failure(Error::CannotOpen, detail);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(Error::CannotOpen, file.errorString());
    if (!looksLikeSqlite(file.read(100)))
        return failure(Error::NotADatabase, QString());
    file.close();

    Connection connection;
    int rc = sqlite3_open_v2(
        QFile::encodeName(path).constData(), &connection.db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK)
        return failure(errorOf(rc), errorText(connection.db));
    sqlite3_busy_timeout(connection.db, busyTimeoutMs);

    int applicationId = 0;
    int version = 0;
    rc = pragmaValue(connection.db, "PRAGMA application_id", &applicationId);
    if (rc == SQLITE_OK)
        rc = pragmaValue(connection.db, "PRAGMA user_version", &version);
    if (rc != SQLITE_OK)
        return failure(errorOf(rc), errorText(connection.db));
    if (applicationId != kApplicationId)
        return failure(Error::Foreign, QString());
    if (version > kSchemaVersion)
        return failure(Error::TooNew, QString::number(version));
    if (version < kSchemaVersion && (rc = migrate(connection.db, version)) != SQLITE_OK)
        return failure(errorOf(rc), errorText(connection.db));

    // A reply is kept once its transaction commits: in WAL mode with synchronous=NORMAL a killed
    // process loses nothing committed, and only a power cut can lose the last few replies.
    rc = exec(connection.db, "PRAGMA synchronous = NORMAL");

    std::unique_ptr<TranslationMemory> cache(new TranslationMemory);
    Private &p = *cache->d;
    if (rc == SQLITE_OK)
        rc = p.select.prepare(connection.db,
            "SELECT translation, origin, created_at, stored_at, term_base, draft, detected FROM translations"
            " WHERE source_language = ?1 AND target_language = ?2 AND term_base IN (0, 1)"
            " AND source = ?3");
    if (rc == SQLITE_OK)
        rc = p.insert.prepare(connection.db,
            "INSERT INTO translations"
            " (source_language, target_language, term_base, source, translation, stored_at, origin,"
            " created_at, detected)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, ?6, ?7)"
            " ON CONFLICT (source_language, target_language, term_base, source)"
            " DO UPDATE SET translation = excluded.translation, stored_at = excluded.stored_at,"
            " detected = excluded.detected"
            " WHERE origin = 0");
    if (rc == SQLITE_OK)
        rc = p.upsert.prepare(connection.db,
            "INSERT OR REPLACE INTO translations"
            " (source_language, target_language, term_base, source, translation, stored_at, origin,"
            " created_at, draft, detected)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    if (rc != SQLITE_OK)
        return failure(errorOf(rc), errorText(connection.db));
    p.connection.db = connection.release();
    *error = Error::None;
    if (detailSeen)
        detailSeen->clear();
    return cache;
}

std::unique_ptr<TranslationMemory> openMemory(const QString &path, MemoryOpenError *error)
{
    error->path = path;
    return TranslationMemory::open(path, &error->kind, &error->detail);
}

QHash<QString, QString> TranslationMemory::lookup(
    const QString &from, const QString &to, bool termBase, const QStringList &texts) const
{
    QHash<QString, QString> found;
    const QHash<QString, MemoryEntry> entries = lookupEntries(from, to, termBase, texts);
    found.reserve(entries.size());
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        found.insert(it.key(), it->translation);
    return found;
}

QHash<QString, MemoryEntry> TranslationMemory::lookupEntries(
    const QString &from, const QString &to, bool termBase, const QStringList &texts) const
{
    QHash<QString, MemoryEntry> found;
    if (texts.isEmpty())
        return found;
    const QMutexLocker lock(&d->mutex);
    // One read transaction: one snapshot for the whole batch, and no lock taken per text.
    if (exec(d->db(), "BEGIN") != SQLITE_OK) {
        d->fail();
        return found;
    }
    Statement &select = d->select;
    select.bind(1, from);
    select.bind(2, to);
    int rc = SQLITE_DONE;
    for (const QString &text : texts) {
        Private::Found entry;
        rc = d->find(text, termBase, &entry);
        if (rc != SQLITE_DONE)
            break;
        if (entry.human)
            found.insert(text, entry.humanEntry);
        else if (entry.machine)
            found.insert(text, entry.machineEntry);
    }
    select.reset();
    if (rc != SQLITE_DONE) {
        d->fail();
        return found;
    }
    exec(d->db(), "COMMIT");
    d->lastError.clear();
    return found;
}

bool TranslationMemory::store(const QString &from, const QString &to, bool termBase, const QStringList &texts,
    const QStringList &translations, const QString &detected)
{
    const QMutexLocker lock(&d->mutex);
    if (texts.size() != translations.size()) {
        // A caller's mistake: a code and the numbers, which the front ends show as the store's detail.
        d->lastError = QStringLiteral("mismatched-lists %1/%2").arg(texts.size()).arg(translations.size());
        return false;
    }
    if (exec(d->db(), "BEGIN IMMEDIATE") != SQLITE_OK) {
        d->fail();
        return false;
    }
    Statement &insert = d->insert;
    insert.bind(1, from);
    insert.bind(2, to);
    insert.bind(3, qint64(termBase));
    insert.bind(6, QDateTime::currentSecsSinceEpoch());
    insert.bindOptional(7, detected);
    int rc = SQLITE_DONE;
    for (int i = 0; i < texts.size() && rc == SQLITE_DONE; ++i) {
        if (isPlaceholder(translations.at(i)))
            continue;
        insert.bind(4, texts.at(i));
        insert.bind(5, translations.at(i));
        rc = insert.step();
        sqlite3_reset(insert.get());
    }
    insert.reset();
    if (rc != SQLITE_DONE || exec(d->db(), "COMMIT") != SQLITE_OK) {
        d->fail();
        return false;
    }
    d->lastError.clear();
    return true;
}

bool TranslationMemory::storeHuman(const QString &from, const QString &to, const QStringList &texts,
    const QStringList &translations, StoreCounts *counts)
{
    if (texts.size() != translations.size()) {
        const QMutexLocker lock(&d->mutex);
        // A caller's mistake: a code and the numbers, which the front ends show as the store's detail.
        d->lastError = QStringLiteral("mismatched-lists %1/%2").arg(texts.size()).arg(translations.size());
        return false;
    }
    QVector<MemoryRecord> records;
    records.reserve(texts.size());
    for (int i = 0; i < texts.size(); ++i)
        records.append({ from, to, false, texts.at(i),
            { translations.at(i), Origin::Human, 0, 0, QString(), QString() } });
    return storeEntries(records, counts);
}

bool TranslationMemory::storeEntries(
    const QVector<MemoryRecord> &records, StoreCounts *counts, bool replaceHuman)
{
    bool given = false;
    return storeBatches(
        [&](QVector<MemoryRecord> *batch, bool *) {
            if (!given)
                *batch = records;
            given = true;
            return false;
        },
        counts, replaceHuman);
}

bool TranslationMemory::storeBatches(const NextBatch &next, StoreCounts *counts, bool replaceHuman)
{
    const QMutexLocker lock(&d->mutex);
    if (exec(d->db(), "BEGIN IMMEDIATE") != SQLITE_OK) {
        d->fail();
        return false;
    }
    StoreCounts done;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    Statement &select = d->select;
    Statement &upsert = d->upsert;
    int rc = SQLITE_DONE;
    QVector<MemoryRecord> records;
    bool more = true;
    bool abandon = false;
    while (more && rc == SQLITE_DONE) {
        records.clear();
        more = next(&records, &abandon);
        if (abandon)
            break;
        for (const MemoryRecord &record : qAsConst(records)) {
            if (record.source.isEmpty() || record.entry.translation.isEmpty() || record.from.isEmpty()
                || record.to.isEmpty()) {
                select.reset();
                upsert.reset();
                exec(d->db(), "ROLLBACK");
                d->lastError = QStringLiteral("incomplete-entry"); // a caller's mistake, as above
                return false;
            }
        }
        for (const MemoryRecord &record : qAsConst(records)) {
            const bool human = record.entry.origin == Origin::Human;
            const bool termBase = human ? false : record.termBase;
            select.bind(1, record.from);
            select.bind(2, record.to);
            Private::Found found;
            rc = d->find(record.source, termBase, &found);
            if (rc != SQLITE_DONE)
                break;
            const bool present = human ? found.human : found.machine;
            const MemoryEntry &existing = human ? found.humanEntry : found.machineEntry;
            if (!human && found.human) {
                ++done.keptHuman;
                continue;
            }
            if (present && existing.translation == record.entry.translation) {
                ++done.unchanged;
                continue;
            }
            if (human && present && !replaceHuman) {
                ++(existing.draft == record.entry.translation ? done.unchanged : done.conflicts);
                continue;
            }
            // A machine entry under this key is made human in place.
            const bool replacing = present || (human && found.machine);
            ++(replacing ? done.replaced : done.added);
            const MemoryEntry &previous = present ? existing : found.machineEntry;
            const qint64 created = record.entry.createdAt > 0 ? record.entry.createdAt
                : replacing && previous.createdAt > 0         ? previous.createdAt
                                                              : now;
            upsert.bind(1, record.from);
            upsert.bind(2, record.to);
            upsert.bind(3, qint64(termBase));
            upsert.bind(4, record.source);
            upsert.bind(5, record.entry.translation);
            upsert.bind(6, record.entry.changedAt > 0 ? record.entry.changedAt : now);
            upsert.bind(7, qint64(human ? 1 : 0));
            upsert.bind(8, created);
            // A person's entry keeps the machine's translation it replaced (or the one its predecessor
            // kept); a machine entry has none.
            const QString draft = !human                           ? QString()
                : !record.entry.draft.isEmpty()                    ? record.entry.draft
                : found.human && !found.humanEntry.draft.isEmpty() ? found.humanEntry.draft
                : found.machine                                    ? found.machineEntry.translation
                                                                   : QString();
            upsert.bindOptional(9, draft);
            // The language detected in the source is the service's word on the source text: kept when
            // a person's translation replaces the machine's.
            upsert.bindOptional(10,
                !record.entry.detected.isEmpty()                          ? record.entry.detected
                    : found.human && !found.humanEntry.detected.isEmpty() ? found.humanEntry.detected
                                                                          : found.machineEntry.detected);
            rc = upsert.step();
            sqlite3_reset(upsert.get());
            if (rc != SQLITE_DONE)
                break;
        }
    }
    select.reset();
    upsert.reset();
    if (abandon) {
        exec(d->db(), "ROLLBACK");
        d->lastError.clear();
        return false;
    }
    if (rc != SQLITE_DONE || exec(d->db(), "COMMIT") != SQLITE_OK) {
        d->fail();
        return false;
    }
    if (counts)
        *counts = done;
    d->lastError.clear();
    return true;
}

QVector<QPair<QString, QString>> TranslationMemory::pairs() const
{
    QVector<QPair<QString, QString>> found;
    const QMutexLocker lock(&d->mutex);
    Statement statement;
    int rc = statement.prepare(
        d->db(), "SELECT DISTINCT source_language, target_language FROM translations ORDER BY 1, 2");
    while (rc == SQLITE_OK && (rc = statement.step()) == SQLITE_ROW) {
        found.append({ statement.text(0), statement.text(1) });
        rc = SQLITE_OK;
    }
    d->lastError = rc == SQLITE_DONE ? QString() : errorText(d->db());
    return found;
}

bool TranslationMemory::forEachEntry(
    const QString &from, const QString &to, const std::function<bool(const MemoryRecord &)> &visit) const
{
    const QMutexLocker lock(&d->mutex);
    Statement statement;
    // Human first, then the latest machine entry: the first row of each source is the one kept.
    int rc = statement.prepare(d->db(),
        "SELECT source, translation, origin, created_at, stored_at, term_base, detected FROM translations"
        " WHERE source_language = ?1 AND target_language = ?2"
        " ORDER BY source, origin DESC, stored_at DESC");
    if (rc != SQLITE_OK) {
        d->lastError = errorText(d->db());
        return false;
    }
    statement.bind(1, from);
    statement.bind(2, to);
    MemoryRecord record;
    record.from = from;
    record.to = to;
    bool first = true;
    while ((rc = statement.step()) == SQLITE_ROW) {
        QString source = statement.text(0);
        if (!first && source == record.source)
            continue;
        first = false;
        sqlite3_stmt *row = statement.get();
        record.source = std::move(source);
        record.entry.translation = statement.text(1);
        record.entry.origin = sqlite3_column_int(row, 2) == 1 ? Origin::Human : Origin::Machine;
        record.entry.createdAt = sqlite3_column_int64(row, 3);
        record.entry.changedAt = sqlite3_column_int64(row, 4);
        record.termBase = sqlite3_column_int(row, 5) != 0;
        record.entry.detected = statement.text(6);
        if (!visit(record)) {
            rc = SQLITE_DONE;
            break;
        }
    }
    d->lastError = rc == SQLITE_DONE ? QString() : errorText(d->db());
    return rc == SQLITE_DONE;
}

QStringList TranslationMemory::detectedLanguages(const QString &from, const QString &to) const
{
    QStringList found;
    const QMutexLocker lock(&d->mutex);
    Statement statement;
    int rc = statement.prepare(d->db(),
        "SELECT DISTINCT coalesce(detected, '') FROM translations"
        " WHERE source_language = ?1 AND target_language = ?2 ORDER BY 1");
    if (rc == SQLITE_OK) {
        statement.bind(1, from);
        statement.bind(2, to);
    }
    while (rc == SQLITE_OK && (rc = statement.step()) == SQLITE_ROW) {
        found.append(statement.text(0));
        rc = SQLITE_OK;
    }
    d->lastError = rc == SQLITE_DONE ? QString() : errorText(d->db());
    return found;
}

int TranslationMemory::count(const QString &from, const QString &to) const
{
    const QMutexLocker lock(&d->mutex);
    Statement statement;
    int rc = statement.prepare(d->db(),
        "SELECT COUNT(DISTINCT source) FROM translations"
        " WHERE source_language = ?1 AND target_language = ?2");
    if (rc != SQLITE_OK)
        return 0;
    statement.bind(1, from);
    statement.bind(2, to);
    return statement.step() == SQLITE_ROW ? sqlite3_column_int(statement.get(), 0) : 0;
}

bool TranslationMemory::recordOutput(const QString &path, const QByteArray &sha256)
{
    return d->writeRow(
        "INSERT OR REPLACE INTO outputs (path, sha256, written_at) VALUES (?1, ?2, ?3)", [&](Statement &row) {
            row.bind(1, path);
            sqlite3_bind_blob(row.get(), 2, sha256.constData(), sha256.size(), SQLITE_TRANSIENT);
        });
}

QByteArray TranslationMemory::outputHash(const QString &path) const
{
    const QMutexLocker lock(&d->mutex);
    Statement statement;
    if (statement.prepare(d->db(), "SELECT sha256 FROM outputs WHERE path = ?1") != SQLITE_OK)
        return QByteArray();
    statement.bind(1, path);
    if (statement.step() != SQLITE_ROW)
        return QByteArray();
    const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement.get(), 0));
    return QByteArray(bytes, sqlite3_column_bytes(statement.get(), 0));
}

bool TranslationMemory::recordReviewDocument(const QString &name, const QString &path)
{
    return d->writeRow(
        "INSERT OR REPLACE INTO review_documents (name, path, exported_at) VALUES (?1, ?2, ?3)",
        [&](Statement &row) {
            row.bind(1, name);
            row.bind(2, path);
        });
}

QString TranslationMemory::reviewDocument(const QString &name) const
{
    const QMutexLocker lock(&d->mutex);
    Statement statement;
    if (statement.prepare(d->db(), "SELECT path FROM review_documents WHERE name = ?1") != SQLITE_OK)
        return QString();
    statement.bind(1, name);
    return statement.step() == SQLITE_ROW ? statement.text(0) : QString();
}

QString TranslationMemory::lastError() const
{
    const QMutexLocker lock(&d->mutex);
    return d->lastError;
}

} // namespace service
