/*
 * Exercises the translation memory on real SQLite files: what a look-up finds, how entries of
 * people and of the service compete, how older files are upgraded, and what happens with foreign,
 * locked or shared files. Each test gets an empty directory and opens the memory at one path
 * inside it. Many tests close the memory and open it again, or look at the file through a separate
 * SQLite connection, so that they judge what reached the disk. The tests on concurrency and on
 * sudden death start a separate writer program and compare the batches it reports on its output
 * with the rows found afterwards.
 */
#include "service/memory.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sqlite3.h>

using service::MemoryEntry;
using service::MemoryRecord;
using service::Origin;
using service::StoreCounts;
using service::TranslationMemory;

// Lets the enum be a column type of a data table, which addColumn and QFETCH need in
// foreignFilesAreRefusedAndKept().
Q_DECLARE_METATYPE(TranslationMemory::Error)

namespace {

const QString kEn = QStringLiteral("en");
const QString kZh = QStringLiteral("zh");

// The marker keeps a failed read apart from an empty file. With an empty result instead, the
// "empty file" row would pass even if the file had vanished.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Replaces the whole content. The file is closed when the function returns, so the bytes are
// written out before the caller opens the path with SQLite.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs SQL on the file through a connection of its own, as another program would: the first column
// of every row, one line each, or "error: ..." .
QString rawQuery(const QString &path, const char *sql)
{
    // Both start as null because SQLite accepts null when finalizing and closing, so the clean-up
    // below also works if opening or preparing failed.
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    QStringList rows;
    int rc = sqlite3_open(QFile::encodeName(path).constData(), &db);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    // A row sets rc to SQLITE_ROW, and the body puts it back to SQLITE_OK so that the loop goes
    // on. It ends with SQLITE_DONE or an error code. A statement without rows, such as CREATE
    // TABLE, is done at the first step and gives an empty string. Only the first statement in the
    // text is run.
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        rc = SQLITE_OK;
    }
    // The message belongs to the connection, so it has to be copied before the connection is
    // closed.
    const QString answer = rc == SQLITE_DONE
        ? rows.join(QLatin1Char('\n'))
        : QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
    // The statement must go first: sqlite3_close() refuses to close a connection that still has an
    // unfinalized statement, which would leave the file open.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return answer;
}

// Runs several statements on a file of its own making, as an earlier version did; "" or the error.
QString rawScript(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    char *error = nullptr;
    int rc = sqlite3_open(QFile::encodeName(path).constData(), &db);
    // Unlike rawQuery(), sqlite3_exec() runs every statement in the text and stops at the first
    // that fails.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // The error text is set by sqlite3_exec() only. If opening failed it is still null, and the
    // connection is asked instead.
    const QString detail
        = rc == SQLITE_OK ? QString() : QString::fromUtf8(error ? error : sqlite3_errmsg(db));
    // The text was allocated by SQLite and must be released by it. The QString above already holds
    // its own copy.
    sqlite3_free(error);
    // Closing the last connection to a file in WAL mode moves the log into the database, so the
    // tests start from a single complete file.
    sqlite3_close(db);
    return detail;
}

// Prints the reason and returns null instead of asserting, because QVERIFY only leaves the
// function it stands in and needs one that returns void. Each caller has to check the pointer
// itself.
std::unique_ptr<TranslationMemory> openOrFail(const QString &path)
{
    TranslationMemory::Error error;
    QString message;
    auto cache = TranslationMemory::open(path, &error, &message);
    if (!cache)
        qWarning("%s", qPrintable(message));
    return cache;
}

// Opens a memory an earlier version wrote; null unless it was brought to this version's schema.
std::unique_ptr<TranslationMemory> openMigrated(const QString &path)
{
    auto memory = openOrFail(path);
    // The version is read through a second connection while the memory is open, so it shows what
    // the migration has committed. An "error: ..." answer differs from "4" as well and counts as
    // not migrated.
    if (memory && rawQuery(path, "PRAGMA user_version") != QLatin1String("4")) {
        qWarning("not migrated: schema %s", qPrintable(rawQuery(path, "PRAGMA user_version")));
        memory.reset();
    }
    return memory;
}

// Rebuilds the ten source texts of one batch, for instance "left 3 0" to "left 3 9" for prefix
// "left" and batch 3. The format must agree with the one used by the writer program, or the
// look-ups in the two process tests find nothing.
QStringList writerTexts(const QString &prefix, int batch)
{
    QStringList texts;
    for (int i = 0; i < 10; ++i)
        texts << QStringLiteral("%1 %2 %3").arg(prefix).arg(batch).arg(i);
    return texts;
}

// The batches a memory_writer reported as committed, from its whole output.
QList<int> reportedBatches(const QByteArray &output)
{
    QList<int> batches;
    for (const QByteArray &line : output.split('\n')) {
        bool ok = false;
        // Lines that are not a number are skipped, among them the empty piece after the last line
        // break. Callers pass the output gathered so far and not just the latest chunk, so a
        // number split between two reads is put together again.
        const int batch = line.toInt(&ok);
        if (ok)
            batches << batch;
    }
    return batches;
}

} // namespace

// QtTest calls init() before each test function and again before each data row, so no entry passes
// from one case to the next. The memories are local to the tests and are closed when these return,
// before the directory is replaced.
class CacheTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void keyKeepsLanguagesAndTermBaseApart_data();
    void keyKeepsLanguagesAndTermBaseApart();
    void storeRefusesWhatIsNotATranslation();

    void humanEntryWinsAndIsNeverOverwritten_data();
    void humanEntryWinsAndIsNeverOverwritten();
    void storeEntriesCountsWhatItDid();
    void storeEntriesIsAllOrNothing();
    void entriesAreEnumeratedPerPair();
    void cacheOfTheFirstSchemaMigratesInPlace();
    void memoryOfSchemaThreeMigratesInPlace();
    void detectedLanguageIsKept();
    void outputsAreRecordedByHash();

    void newCacheUnderXdgCacheHome();
    void foreignFilesAreRefusedAndKept_data();
    void foreignFilesAreRefusedAndKept();
    void lockedFileIsReported();
    void aLongWriteBlocksOnlyWriters();
    void twoProcessesShareOneFile();
    void killedWriterLosesNothingCommitted_data();
    void killedWriterLosesNothingCommitted();

private:
    // Owns the directory of the current case; destroying the object deletes the directory with its
    // content.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// The new directory is made before reset() deletes the old one. The database file is not created
// here, so a test that opens the path starts with a missing file.
void CacheTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("translations.sqlite"));
}

// Two translations of one text are stored, which differ in the term base flag. The rows vary one
// part of the key at a time.
void CacheTest::keyKeepsLanguagesAndTermBaseApart_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("termBase");
    QTest::addColumn<QString>("expected"); // empty: a miss

    QTest::newRow("same key") << kEn << kZh << false << "plain";
    QTest::newRow("with the term base") << kEn << kZh << true << "termed";
    // "auto" is a key of its own and no wildcard: an entry stored for en is not found under it.
    QTest::newRow("other source language") << QStringLiteral("auto") << kZh << false << "";
    QTest::newRow("other target language") << kEn << QStringLiteral("jp") << false << "";
}

void CacheTest::keyKeepsLanguagesAndTermBaseApart()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, termBase);
    QFETCH(QString, expected);

    const QStringList text { QStringLiteral("Terms and conditions") };
    {
        auto cache = openOrFail(m_path);
        QVERIFY(cache);
        QVERIFY(cache->store(kEn, kZh, false, text, { QStringLiteral("plain") }));
        QVERIFY(cache->store(kEn, kZh, true, text, { QStringLiteral("termed") }));
    }
    // Read back through a new connection: what was stored is on disk, not in the object.
    auto cache = openOrFail(m_path);
    QVERIFY(cache);
    const QHash<QString, QString> found = cache->lookup(from, to, termBase, text);
    QCOMPARE(found.value(text.first()), expected);
    // value() gives an empty string for a missing key too, so only the size shows that a miss is
    // absent from the result.
    QCOMPARE(found.size(), expected.isEmpty() ? 0 : 1);
}

// Covers two kinds of refusal. A list of the wrong length fails the call and stores nothing, while
// a translation that is really an error message is left out and the rest of the batch is stored.
void CacheTest::storeRefusesWhatIsNotATranslation()
{
    auto cache = openOrFail(m_path);
    QVERIFY(cache);
    const QStringList texts { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") };

    // Three texts and two translations: no pairing can be relied on, so not even "a" and "b" may
    // be stored.
    QVERIFY(!cache->store(kEn, kZh, false, texts, { QStringLiteral("A"), QStringLiteral("B") }));
    QVERIFY(!cache->lastError().isEmpty());
    QVERIFY(cache->lookup(kEn, kZh, false, texts).isEmpty());

    // The call succeeds although the first and third answers are error texts of the service. Only
    // "b" is kept, so the other two can be asked for again.
    QVERIFY(cache->store(kEn, kZh, false, texts,
        { QStringLiteral("网络错误"), QStringLiteral("B"), QStringLiteral("鉴权错误") }));
    const QHash<QString, QString> expected { { QStringLiteral("b"), QStringLiteral("B") } };
    QCOMPARE(cache->lookup(kEn, kZh, false, texts), expected);
}

void CacheTest::humanEntryWinsAndIsNeverOverwritten_data()
{
    QTest::addColumn<bool>("termBase"); // the setting of the machine answers and of the look-up

    QTest::newRow("without the term base") << false;
    QTest::newRow("with the term base") << true;
}

void CacheTest::humanEntryWinsAndIsNeverOverwritten()
{
    QFETCH(bool, termBase);
    const QStringList text { QStringLiteral("Terms and conditions") };
    // Taken in whole seconds before the first store, so that the entry's creation time cannot be
    // smaller.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    {
        auto cache = openOrFail(m_path);
        QVERIFY(cache);
        QVERIFY(cache->store(kEn, kZh, termBase, text, { QStringLiteral("machine draft") }));
        QCOMPARE(cache->lookupEntries(kEn, kZh, termBase, text).value(text.first()).origin, Origin::Machine);
        // storeHuman() takes no term base setting: a correction holds for both, which the loop
        // below checks.
        QVERIFY(cache->storeHuman(kEn, kZh, text, { QStringLiteral("条款与条件") }));
        // A later answer of the service, as a run that asked before the import would store it.
        QVERIFY(cache->store(kEn, kZh, termBase, text, { QStringLiteral("machine again") }));
        // The other setting had no machine entry yet. Storing one now must not hide the correction
        // there either.
        QVERIFY(cache->store(kEn, kZh, !termBase, text, { QStringLiteral("machine other") }));
    }
    auto cache = openOrFail(m_path);
    QVERIFY(cache);
    // Looks under both settings through a new connection; the machine answers stored before and
    // after the correction must not surface in either.
    for (bool setting : { termBase, !termBase }) {
        const MemoryEntry entry = cache->lookupEntries(kEn, kZh, setting, text).value(text.first());
        QCOMPARE(entry.translation, QStringLiteral("条款与条件"));
        QCOMPARE(entry.origin, Origin::Human);
        QVERIFY(entry.createdAt >= before && entry.changedAt >= entry.createdAt);
        QCOMPARE(cache->lookup(kEn, kZh, setting, text).value(text.first()), QStringLiteral("条款与条件"));
    }
    // Another pair is not touched by the correction.
    QVERIFY(cache->lookup(kEn, QStringLiteral("jp"), termBase, text).isEmpty());
}

void CacheTest::storeEntriesCountsWhatItDid()
{
    auto cache = openOrFail(m_path);
    QVERIFY(cache);
    QVERIFY(cache->store(kEn, kZh, false, { QStringLiteral("a"), QStringLiteral("b") },
        { QStringLiteral("machine a"), QStringLiteral("machine b") }));
    QVERIFY(cache->storeHuman(kEn, kZh, { QStringLiteral("c") }, { QStringLiteral("human c") }));

    // Builds a record for en to zh without the term base, with fixed dates 1000 and 2000 that no
    // clock would give. The last two strings stay empty.
    const auto record = [](const char *source, const char *translation, Origin origin) {
        return MemoryRecord { kEn, kZh, false, QString::fromUtf8(source),
            { QString::fromUtf8(translation), origin, 1000, 2000, QString(), QString() } };
    };
    StoreCounts counts;
    // The source "c" comes twice: the machine text is turned away because a person's entry exists,
    // then the identical human text changes nothing.
    QVERIFY(cache->storeEntries({ record("a", "machine a", Origin::Machine), // unchanged
                                    record("b", "human b", Origin::Human), // machine made human
                                    record("c", "machine c", Origin::Machine), // human kept
                                    record("c", "human c", Origin::Human), // unchanged
                                    record("d", "machine d", Origin::Machine) }, // added
        &counts));
    // The five records are each counted once: d is added, b replaced, a and the second c are
    // unchanged, and the first c leaves the human entry in place, so 1 + 1 + 2 + 1 = 5.
    QCOMPARE(counts.added, 1);
    QCOMPARE(counts.replaced, 1);
    QCOMPARE(counts.unchanged, 2);
    QCOMPARE(counts.keptHuman, 1);

    const QHash<QString, MemoryEntry> found = cache->lookupEntries(kEn, kZh, false,
        { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d") });
    QCOMPARE(found.value(QStringLiteral("b")).translation, QStringLiteral("human b"));
    QCOMPARE(found.value(QStringLiteral("b")).origin, Origin::Human);
    QCOMPARE(found.value(QStringLiteral("c")).translation, QStringLiteral("human c"));
    // Dates given with a record are kept, as a memory imported from another tool carries them.
    QCOMPARE(found.value(QStringLiteral("d")).createdAt, qint64(1000));
    QCOMPARE(found.value(QStringLiteral("d")).changedAt, qint64(2000));
    QCOMPARE(found.value(QStringLiteral("d")).origin, Origin::Machine);
}

void CacheTest::storeEntriesIsAllOrNothing()
{
    auto cache = openOrFail(m_path);
    QVERIFY(cache);
    const QStringList texts { QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three") };
    // One empty translation in the middle rejects the whole list, valid neighbours included. This
    // is stricter than store(), which leaves out unusable answers and keeps the rest.
    QVERIFY(!cache->storeHuman(kEn, kZh, texts, { QStringLiteral("一"), QString(), QStringLiteral("三") }));
    QVERIFY(!cache->lastError().isEmpty());
    QVERIFY(!cache->storeHuman(kEn, kZh, texts, { QStringLiteral("一") }));
    QVERIFY(cache->lookup(kEn, kZh, false, texts).isEmpty());
    // The look-up could only miss these three texts; the count also shows that no other entry was
    // left for the pair.
    QCOMPARE(cache->count(kEn, kZh), 0);

    StoreCounts counts;
    QVERIFY(cache->storeHuman(
        kEn, kZh, texts, { QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三") }, &counts));
    QCOMPARE(counts.added, 3);
    // The texts were stored without naming a term base setting, so asking with it switched on must
    // find all three.
    QCOMPARE(cache->lookup(kEn, kZh, true, texts).size(), 3);
}

void CacheTest::entriesAreEnumeratedPerPair()
{
    auto cache = openOrFail(m_path);
    QVERIFY(cache);
    QVERIFY(cache->store(kEn, kZh, false, { QStringLiteral("b") }, { QStringLiteral("machine b") }));
    // Gives "a" two machine entries, one for each term base setting. The termed one has the later
    // change date, 2000 against 1000, so it is the one to be enumerated.
    QVERIFY(cache->storeEntries(
        { { kEn, kZh, false, QStringLiteral("a"),
              { QStringLiteral("machine a"), Origin::Machine, 1000, 1000, QString(), QString() } },
            { kEn, kZh, true, QStringLiteral("a"),
                { QStringLiteral("termed a"), Origin::Machine, 1000, 2000, QString(), QString() } } }));
    // Corrects a text that already has a machine entry, so that "b" must come out once, as the
    // human version.
    QVERIFY(cache->storeHuman(kEn, kZh, { QStringLiteral("b") }, { QStringLiteral("human b") }));
    QVERIFY(cache->store(kZh, kEn, false, { QStringLiteral("甲") }, { QStringLiteral("first") }));

    const QVector<QPair<QString, QString>> expectedPairs { { kEn, kZh }, { kZh, kEn } };
    QCOMPARE(cache->pairs(), expectedPairs);
    // Counts source texts and not rows: "a" has two machine entries but adds one, and "b" adds the
    // other.
    QCOMPARE(cache->count(kEn, kZh), 2);

    QStringList seen;
    QVERIFY(cache->forEachEntry(kEn, kZh, [&](const MemoryRecord &record) {
        seen << record.source + QLatin1Char('=') + record.entry.translation
                + (record.entry.origin == Origin::Human ? QStringLiteral(" (human)") : QString());
        return true;
    }));
    // One entry per source text, sorted; "a" has two machine entries and the latest is given.
    QCOMPARE(seen, QStringList({ QStringLiteral("a=termed a"), QStringLiteral("b=human b (human)") }));

    int visited = 0;
    // The callback returns false on its first call, since 1 < 1 does not hold. That ends the walk
    // after one entry, and stopping early still counts as success.
    QVERIFY(cache->forEachEntry(kEn, kZh, [&](const MemoryRecord &) { return ++visited < 1; }));
    QCOMPARE(visited, 1);
}

void CacheTest::cacheOfTheFirstSchemaMigratesInPlace()
{
    // A cache as the previous version wrote it, with that version's SQL.
    {
        const char *const sql
            = "PRAGMA application_id = 1146378307;"
              "PRAGMA journal_mode = WAL;"
              "CREATE TABLE translations ("
              " source_language TEXT NOT NULL, target_language TEXT NOT NULL,"
              " term_base INTEGER NOT NULL, source TEXT NOT NULL, translation TEXT NOT NULL,"
              " stored_at INTEGER NOT NULL,"
              " PRIMARY KEY (source_language, target_language, term_base, source)"
              ") WITHOUT ROWID;"
              "INSERT INTO translations VALUES ('en', 'zh', 0, 'Hello', '你好', 1700000000);"
              "INSERT INTO translations VALUES ('en', 'zh', 1, 'Hello', '您好', 1700000001);"
              "PRAGMA user_version = 1;";
        // An empty answer means that the whole script ran, so a failure further down comes from
        // the migration and not from the setup.
        QCOMPARE(rawScript(m_path, sql), QString());
    }
    auto cache = openMigrated(m_path);
    QVERIFY(cache);
    const QStringList text { QStringLiteral("Hello") };
    for (bool termBase : { false, true }) {
        const MemoryEntry entry = cache->lookupEntries(kEn, kZh, termBase, text).value(text.first());
        QCOMPARE(entry.translation, termBase ? QStringLiteral("您好") : QStringLiteral("你好"));
        QCOMPARE(entry.origin, Origin::Machine);
        // The first schema has a single date, stored_at. After the migration it serves as both the
        // creation and the change date.
        QCOMPARE(entry.createdAt, termBase ? qint64(1700000001) : qint64(1700000000));
        QCOMPARE(entry.changedAt, entry.createdAt);
    }
    // The migrated file takes what the new schema holds.
    QVERIFY(cache->storeHuman(kEn, kZh, text, { QStringLiteral("哈喽") }));
    // The script above creates no table for outputs, so this works only if the migration added
    // one.
    QVERIFY(cache->recordOutput(QStringLiteral("/out/translated-a.docx"), QByteArray(32, 'x')));
    // The old connection is closed before the path is opened again, so the checks below read the
    // file and not the state of an object. This also opens a migrated file a second time.
    cache.reset();
    cache = openOrFail(m_path);
    QVERIFY(cache);
    // Asked with the term base on, where "您好" was stored before the migration: the correction wins
    // over the migrated entry as well.
    QCOMPARE(cache->lookup(kEn, kZh, true, text).value(text.first()), QStringLiteral("哈喽"));
    QCOMPARE(cache->outputHash(QStringLiteral("/out/translated-a.docx")), QByteArray(32, 'x'));
}

void CacheTest::memoryOfSchemaThreeMigratesInPlace()
{
    // A memory as the version before the detected language wrote it: a machine entry under "auto", a
    // person's correction with the draft it replaced, an output and a review document.
    const char *const sql
        = "PRAGMA application_id = 1146378307;"
          "PRAGMA journal_mode = WAL;"
          "CREATE TABLE translations ("
          " source_language TEXT NOT NULL, target_language TEXT NOT NULL,"
          " term_base INTEGER NOT NULL, source TEXT NOT NULL, translation TEXT NOT NULL,"
          " stored_at INTEGER NOT NULL, origin INTEGER NOT NULL DEFAULT 0,"
          " created_at INTEGER NOT NULL DEFAULT 0, draft TEXT,"
          " PRIMARY KEY (source_language, target_language, term_base, source)"
          ") WITHOUT ROWID;"
          "CREATE TABLE outputs (path TEXT NOT NULL PRIMARY KEY, sha256 BLOB NOT NULL,"
          " written_at INTEGER NOT NULL) WITHOUT ROWID;"
          "CREATE TABLE review_documents (name TEXT NOT NULL PRIMARY KEY, path TEXT NOT NULL,"
          " exported_at INTEGER NOT NULL) WITHOUT ROWID;"
          "INSERT INTO translations VALUES ('auto', 'zh', 0, 'Hello', '你好', 1700000001, 0, 1700000000, "
          "NULL);"
          "INSERT INTO translations VALUES ('en', 'zh', 0, 'Bye', '再见了', 1700000003, 1, 1700000002, "
          "'再见');"
          "INSERT INTO outputs VALUES ('/out/translated-a.docx', x'00', 1700000004);"
          "INSERT INTO review_documents VALUES ('a.docx', '/docs/a.docx', 1700000005);"
          "PRAGMA user_version = 3;";
    // The inserts give their values by position, in the column order of CREATE TABLE: change date,
    // origin, creation date, draft. For "Hello" that is 1700000001, 0, 1700000000 and NULL.
    QCOMPARE(rawScript(m_path, sql), QString());
    auto memory = openMigrated(m_path);
    QVERIFY(memory);
    // Every entry kept, with its origin, dates and draft; none names a detected language.
    const MemoryEntry machine
        = memory->lookupEntries(QStringLiteral("auto"), kZh, false, { QStringLiteral("Hello") })
              .value(QStringLiteral("Hello"));
    QCOMPARE(machine.translation, QStringLiteral("你好"));
    QCOMPARE(machine.origin, Origin::Machine);
    QCOMPARE(machine.createdAt, qint64(1700000000));
    QCOMPARE(machine.changedAt, qint64(1700000001));
    QVERIFY(machine.detected.isEmpty());
    // The row was stored with term_base 0 and is asked for with the term base on, so a migrated
    // correction must hold for both settings too.
    const MemoryEntry human
        = memory->lookupEntries(kEn, kZh, true, { QStringLiteral("Bye") }).value(QStringLiteral("Bye"));
    QCOMPARE(human.translation, QStringLiteral("再见了"));
    QCOMPARE(human.origin, Origin::Human);
    QCOMPARE(human.draft, QStringLiteral("再见"));
    // The blob x'00' is one zero byte. The length is given explicitly, as a zero would end a plain
    // C string.
    QCOMPARE(memory->outputHash(QStringLiteral("/out/translated-a.docx")), QByteArray(1, '\0'));
    QCOMPARE(memory->reviewDocument(QStringLiteral("a.docx")), QStringLiteral("/docs/a.docx"));
    // An entry without a detected language is reported as an empty string and not left out, so the
    // list has one element and is not empty.
    QCOMPARE(memory->detectedLanguages(QStringLiteral("auto"), kZh), QStringList { QString() });
    // The migrated file takes the new column.
    QVERIFY(memory->store(QStringLiteral("auto"), kZh, false, { QStringLiteral("Hello") },
        { QStringLiteral("您好") }, QStringLiteral("en")));
    memory.reset();
    memory = openOrFail(m_path);
    QVERIFY(memory);
    // The empty string is gone because the store replaced the only entry of this pair and did not
    // add a second one.
    QCOMPARE(memory->detectedLanguages(QStringLiteral("auto"), kZh), QStringList { kEn });
    QCOMPARE(rawQuery(m_path, "PRAGMA integrity_check"), QStringLiteral("ok"));
}

void CacheTest::detectedLanguageIsKept()
{
    const QString kAuto = QStringLiteral("auto");
    auto memory = openOrFail(m_path);
    QVERIFY(memory);
    // The last argument names the language detected for the whole batch, so both texts get it. The
    // next call omits it, and its entry has none.
    QVERIFY(memory->store(kAuto, kZh, false, { QStringLiteral("Hello"), QStringLiteral("Bye") },
        { QStringLiteral("你好"), QStringLiteral("再见") }, kEn));
    QVERIFY(memory->store(kAuto, kZh, false, { QStringLiteral("Salut") }, { QStringLiteral("嗨") }));
    // Two entries with en yield it once, and the empty string of the third sorts first.
    QCOMPARE(memory->detectedLanguages(kAuto, kZh), (QStringList { QString(), kEn }));
    // A person's correction keeps what the service detected in the source.
    QVERIFY(memory->storeHuman(kAuto, kZh, { QStringLiteral("Hello") }, { QStringLiteral("您好") }));
    const MemoryEntry human = memory->lookupEntries(kAuto, kZh, false, { QStringLiteral("Hello") })
                                  .value(QStringLiteral("Hello"));
    QCOMPARE(human.origin, Origin::Human);
    QCOMPARE(human.detected, kEn);
    QHash<QString, QString> detected;
    QVERIFY(memory->forEachEntry(kAuto, kZh, [&](const MemoryRecord &record) {
        detected.insert(record.source, record.entry.detected);
        return true;
    }));
    QCOMPARE(detected.value(QStringLiteral("Hello")), kEn);
    QCOMPARE(detected.value(QStringLiteral("Bye")), kEn);
    // A missing key would also read as an empty string, so the presence of the entry is checked
    // before its value.
    QVERIFY(detected.contains(QStringLiteral("Salut")));
    QCOMPARE(detected.value(QStringLiteral("Salut")), QString());
}

void CacheTest::outputsAreRecordedByHash()
{
    const QString first = QStringLiteral("/out/translated-a.docx");
    const QString second = QStringLiteral("/out/translated-b.docx");
    {
        auto cache = openOrFail(m_path);
        QVERIFY(cache);
        // A path that was never recorded gives an empty hash and not an error.
        QVERIFY(cache->outputHash(first).isEmpty());
        QVERIFY(cache->recordOutput(first, QByteArray(32, 'a')));
        QVERIFY(cache->recordOutput(second, QByteArray(32, 'b')));
        QVERIFY(cache->recordOutput(first, QByteArray(32, 'c'))); // written again: the last one counts
    }
    auto cache = openOrFail(m_path);
    QVERIFY(cache);
    QCOMPARE(cache->outputHash(first), QByteArray(32, 'c'));
    QCOMPARE(cache->outputHash(second), QByteArray(32, 'b'));
    QVERIFY(cache->outputHash(QStringLiteral("/out/translated-c.docx")).isEmpty());
}

void CacheTest::newCacheUnderXdgCacheHome()
{
    // Kept apart from the value because qgetenv() returns an empty array both for an unset
    // variable and for one set to nothing.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir->path()));
    const QString path = TranslationMemory::defaultPath();
    // Restored before the first check: a failing QCOMPARE leaves the function at once, and the
    // changed variable would then affect the tests that follow.
    wasSet ? qputenv("XDG_CACHE_HOME", saved) : qunsetenv("XDG_CACHE_HOME");

    QCOMPARE(path, m_dir->filePath(QStringLiteral("docx-translator/translations.sqlite")));
    // The subdirectory does not exist yet, so opening has to create it. The returned memory is
    // destroyed at the end of this statement, which closes the file before the queries below.
    QVERIFY(openOrFail(path));
    QCOMPARE(rawQuery(path, "PRAGMA journal_mode"), QStringLiteral("wal"));
    QCOMPARE(rawQuery(path, "PRAGMA user_version"), QStringLiteral("4"));
    QCOMPARE(rawQuery(path, "PRAGMA integrity_check"), QStringLiteral("ok"));
    // Nothing but the database is left beside it.
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("docx-translator"))).entryList(QDir::Files),
        QStringList { QStringLiteral("translations.sqlite") });
}

// QtTest calls this function before init(), so m_path is not ready for it and the sample databases
// are made in a directory of their own. The rows hold copies of the bytes, which outlive that
// directory.
void CacheTest::foreignFilesAreRefusedAndKept_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TranslationMemory::Error>("expected");

    QByteArray noise(4096, '\0');
    // A fixed seed gives the same noise in each run, so a failure can be repeated. The length is
    // passed in 32-bit words: 4096 / 4 = 1024.
    QRandomGenerator random(20261216);
    random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);

    // Databases made here, then kept as bytes: another program's, and a later version's cache.
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other.sqlite"));
    QCOMPARE(rawQuery(other, "CREATE TABLE notes (body TEXT)"), QString());
    const QString later = dir.filePath(QStringLiteral("later.sqlite"));
    QVERIFY(openOrFail(later));
    // Raises the version of a file that is otherwise a valid memory, so the version is the only
    // reason to refuse it. Closing the connection puts the change into the main file, which is the
    // one read into the row.
    QCOMPARE(rawQuery(later, "PRAGMA user_version = 99"), QString());

    using E = TranslationMemory::Error;
    QTest::newRow("random bytes") << noise << E::NotADatabase;
    QTest::newRow("text file") << QByteArray("translations\n译文\n") << E::NotADatabase;
    QTest::newRow("empty file") << QByteArray() << E::NotADatabase;
    // The length of 16 keeps the zero byte that ends the SQLite header text; without it the array
    // would stop after 15 bytes. The file thus starts like a database and is wrong only after
    // that.
    QTest::newRow("header, then noise") << QByteArray("SQLite format 3\0", 16) + noise << E::NotADatabase;
    QTest::newRow("another program's database") << readAll(other) << E::Foreign;
    QTest::newRow("a later version's cache") << readAll(later) << E::TooNew;
}

void CacheTest::foreignFilesAreRefusedAndKept()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TranslationMemory::Error, expected);

    QVERIFY(writeAll(m_path, bytes));
    // Starts as None, so the comparison below passes only if open() really sets the reason.
    TranslationMemory::Error error = TranslationMemory::Error::None;
    QString detail;
    QVERIFY(!TranslationMemory::open(m_path, &error, &detail));
    QCOMPARE(error, expected);
    // A later version's cache names its schema version.
    QCOMPARE(detail == QLatin1String("99"), expected == TranslationMemory::Error::TooNew);
    // Refusing must leave the file byte for byte as it was, and the listing below shows that no
    // log or journal was left beside it.
    QCOMPARE(readAll(m_path), bytes);
    QCOMPARE(
        QDir(m_dir->path()).entryList(QDir::Files), QStringList { QStringLiteral("translations.sqlite") });
}

void CacheTest::lockedFileIsReported()
{
    // Creates the database and closes it at once, so the holder below locks an existing file in
    // WAL mode.
    QVERIFY(openOrFail(m_path));
    sqlite3 *holder = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &holder), SQLITE_OK);
    // In WAL mode BEGIN EXCLUSIVE alone would still let others read. The exclusive locking mode
    // shuts out readers too, so opening the memory must fail.
    QCOMPARE(
        sqlite3_exec(holder, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
        SQLITE_OK);

    TranslationMemory::Error error = TranslationMemory::Error::None;
    QString detail;
    QVERIFY(!TranslationMemory::open(m_path, 20, &error, &detail));
    QCOMPARE(error, TranslationMemory::Error::Locked);
    // What SQLite said, as it said it.
    QVERIFY2(detail.contains(QStringLiteral("locked")), qPrintable(detail));

    // Closing drops the lock and rolls back the empty transaction.
    sqlite3_close(holder);
    // The same two variables still hold the failure from above, so a successful open has to reset
    // the error to None and clear the detail.
    QVERIFY(TranslationMemory::open(m_path, 20, &error, &detail));
    QCOMPARE(error, TranslationMemory::Error::None);
    QCOMPARE(detail, QString());
}

void CacheTest::aLongWriteBlocksOnlyWriters()
{
    TranslationMemory::Error error = TranslationMemory::Error::None;
    QString message;
    auto cache = TranslationMemory::open(m_path, 20, &error, &message);
    QVERIFY2(cache, qPrintable(message));
    const QStringList first { QStringLiteral("first") }, second { QStringLiteral("second") };
    QVERIFY(cache->store(kEn, kZh, false, first, first));

    sqlite3 *holder = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &holder), SQLITE_OK);
    // Takes the write lock without writing anything. Readers are not held up by it in WAL mode,
    // which the look-up below relies on.
    QCOMPARE(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QVERIFY(!cache->store(kEn, kZh, false, second, second));
    QVERIFY(!cache->lastError().isEmpty());
    // Comes right after the failed store on the same object, so it also shows that the failure
    // left the connection usable.
    QCOMPARE(cache->lookup(kEn, kZh, false, first).size(), 1);

    sqlite3_close(holder);
    // The lock went away with the holder; the store that failed before now succeeds without
    // opening the memory again.
    QVERIFY(cache->store(kEn, kZh, false, second, second));
    QCOMPARE(cache->lookup(kEn, kZh, false, first + second).size(), 2);
}

void CacheTest::twoProcessesShareOneFile()
{
    // Both start on a missing file, so they also race to create it; both go on storing until each has
    // stored `overlap` batches, so that their writes and reads interleave for a while.
    const int overlap = 100;
    const QStringList prefixes { QStringLiteral("left"), QStringLiteral("right") };
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QString &prefix : prefixes) {
        writers.emplace_back(new QProcess);
        // MEMORY_WRITER has to be a macro that expands to a string literal with the program's
        // path, since QStringLiteral takes nothing else.
        writers.back()->start(QStringLiteral(MEMORY_WRITER), { m_path, prefix, QStringLiteral("0") });
    }
    QByteArray output[2];
    for (int i = 0; i < 2; ++i) {
        // The output is kept in full and counted anew after each read. If nothing arrives for 30
        // seconds, the test stops and shows what the writer printed as its error.
        while (reportedBatches(output[i]).size() < overlap) {
            QVERIFY2(writers[i]->waitForReadyRead(30000), writers[i]->readAllStandardError().constData());
            output[i] += writers[i]->readAllStandardOutput();
        }
    }
    QList<int> reported[2];
    for (int i = 0; i < 2; ++i) {
        writers[i]->terminate(); // each then checks that every batch it stored is still there
        QVERIFY(writers[i]->waitForFinished(30000));
        QVERIFY2(writers[i]->exitStatus() == QProcess::NormalExit && writers[i]->exitCode() == 0,
            writers[i]->readAllStandardError().constData());
        // Batches stored between the last read and the end are still in the pipe, so the rest is
        // read after the process has finished. The row count below would be too high without them.
        reported[i] = reportedBatches(output[i] + writers[i]->readAllStandardOutput());
    }

    auto cache = openOrFail(m_path);
    QVERIFY(cache);
    for (int i = 0; i < 2; ++i) {
        for (int batch : reported[i]) {
            const QStringList texts = writerTexts(prefixes[i], batch);
            const QHash<QString, QString> found = cache->lookup(kEn, kZh, false, texts);
            QCOMPARE(found.size(), texts.size());
            // The writer stores each text with "T " in front as its translation, so "left 3 9"
            // must give "T left 3 9".
            QCOMPARE(found.value(texts.last()), QStringLiteral("T ") + texts.last());
        }
    }
    // Ten rows per reported batch: with 100 and 130 batches, 10 * 230 = 2300. The equality shows
    // both that no batch was lost and that nothing was stored without being reported.
    const int rows = 10 * (reported[0].size() + reported[1].size());
    QCOMPARE(rawQuery(m_path, "SELECT count(*) FROM translations"), QString::number(rows));
    QCOMPARE(rawQuery(m_path, "PRAGMA integrity_check"), QStringLiteral("ok"));
}

void CacheTest::killedWriterLosesNothingCommitted_data()
{
    QTest::addColumn<int>("killAfter"); // batches reported before the kill

    // The rows place the kill at different ages of the file, from just after the first commit to a
    // log filled by many of them.
    QTest::newRow("first batch") << 1;
    QTest::newRow("a few") << 7;
    QTest::newRow("many") << 120;
}

void CacheTest::killedWriterLosesNothingCommitted()
{
    QFETCH(int, killAfter);

    // Creates the database beforehand, so the kill hits a writer that is storing and not one that
    // is setting up the schema.
    QVERIFY(openOrFail(m_path));
    QProcess writer;
    writer.start(QStringLiteral(MEMORY_WRITER), { m_path, QStringLiteral("killed"), QStringLiteral("0") });
    QByteArray output;
    while (reportedBatches(output).size() < killAfter) {
        QVERIFY2(writer.waitForReadyRead(30000), writer.readAllStandardError().constData());
        output += writer.readAllStandardOutput();
    }
    writer.kill(); // SIGKILL: no destructor, no close, possibly in the middle of a commit
    QVERIFY(writer.waitForFinished(30000));
    // Confirms that the signal ended the process; a writer that had already stopped by itself
    // would make the test meaningless.
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
    // Numbers written before the kill remain readable in the pipe. Those batches were reported as
    // committed, so they must be checked as well.
    output += writer.readAllStandardOutput();
    const QList<int> reported = reportedBatches(output);
    QVERIFY(reported.size() >= killAfter);

    // This is the first connection after the kill, so SQLite recovers from the log left behind
    // before it answers.
    QCOMPARE(rawQuery(m_path, "PRAGMA integrity_check"), QStringLiteral("ok"));
    auto cache = openOrFail(m_path);
    QVERIFY(cache);
    // Only the reported batches are looked up, and the total is not compared: the writer may have
    // been killed after a commit but before reporting it.
    for (int batch : reported)
        QCOMPARE(cache->lookup(kEn, kZh, false, writerTexts(QStringLiteral("killed"), batch)).size(), 10);
}

// An application object without a GUI is enough here, and QProcess works with it.
QTEST_GUILESS_MAIN(CacheTest)
#include "tst_memory.moc"
