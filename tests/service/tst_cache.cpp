/*
 * Tests a translation cache kept in one SQLite file, from the key it looks up by to what survives
 * the kill of a writing process. Qt Test calls init() before every test and data row, so each run
 * works on a path in a fresh temporary directory. The tests reach the file from three sides:
 * through the cache object, through raw SQLite connections that inspect or lock it, and through
 * separate writer processes that report batch numbers on standard output. The writer tests turn
 * those numbers back into texts with writerTexts(), which must match the format the writer stores.
 */
#include "service/cache.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sqlite3.h>

using service::TranslationCache;

// Needed for addColumn and QFETCH to carry the enum, and it must stand at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(TranslationCache::Error)

namespace {

const QString kEn = QStringLiteral("en");
const QString kZh = QStringLiteral("zh");

// A file that cannot be opened gives a marker instead of empty bytes. Otherwise the "empty file"
// row below, which expects no bytes at all, would also pass when the cache had deleted the file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Opening with WriteOnly truncates, so the file ends up with exactly these bytes; a short write
// counts as failure.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs SQL on the file through a connection of its own, as another program would: the first column
// of every row, one line each, or "error: ..." .
QString rawQuery(const QString &path, const char *sql)
{
    // Both pointers start as null because finalize and close below also run when opening or
    // preparing failed, and SQLite accepts null in both.
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    QStringList rows;
    int rc = sqlite3_open(QFile::encodeName(path).constData(), &db);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    // SQLITE_ROW is turned back into SQLITE_OK inside the loop so that the next round steps again;
    // the loop ends with SQLITE_DONE or an error code in rc. A statement without rows, such as
    // CREATE TABLE, ends at once and gives an empty string.
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        rc = SQLITE_OK;
    }
    // The error text belongs to the connection, so it is copied before the statement and the
    // connection go away.
    const QString answer = rc == SQLITE_DONE
        ? rows.join(QLatin1Char('\n'))
        : QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
    // The statement goes first: sqlite3_close() refuses to close a connection that still has one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return answer;
}

// Returns null on failure after printing the reason. QVERIFY returns from a void function and
// cannot be used here, so every caller checks the pointer itself.
std::unique_ptr<TranslationCache> openOrFail(const QString &path)
{
    TranslationCache::Error error;
    QString message;
    auto cache = TranslationCache::open(path, &error, &message);
    if (!cache)
        qWarning("%s", qPrintable(message));
    return cache;
}

// Batch 3 of "left" is "left 3 0" to "left 3 9". The writer builds its texts the same way, and a
// change on one side alone would make the lookups below miss.
QStringList writerTexts(const QString &prefix, int batch)
{
    QStringList texts;
    for (int i = 0; i < 10; ++i)
        texts << QStringLiteral("%1 %2 %3").arg(prefix).arg(batch).arg(i);
    return texts;
}

// The batches a cache_writer reported as committed, from its whole output.
QList<int> reportedBatches(const QByteArray &output)
{
    // Lines that are not a number are skipped, among them the empty piece that split() leaves
    // after the last line feed: "0\n1\n" gives 0 and 1.
    QList<int> batches;
    for (const QByteArray &line : output.split('\n')) {
        bool ok = false;
        const int batch = line.toInt(&ok);
        if (ok)
            batches << batch;
    }
    return batches;
}

} // namespace

class CacheTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void keyKeepsLanguagesAndTermBaseApart_data();
    void keyKeepsLanguagesAndTermBaseApart();
    void storeRefusesWhatIsNotATranslation();

    void newCacheUnderXdgCacheHome();
    void foreignFilesAreRefusedAndKept_data();
    void foreignFilesAreRefusedAndKept();
    void lockedFileIsReported();
    void aLongWriteBlocksOnlyWriters();
    void twoProcessesShareOneFile();
    void killedWriterLosesNothingCommitted_data();
    void killedWriterLosesNothingCommitted();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// The old directory is deleted with its contents when the new one takes its place. m_path names a
// file that does not exist yet, so a test that opens it starts by creating the cache.
void CacheTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("translations.sqlite"));
}

void CacheTest::keyKeepsLanguagesAndTermBaseApart_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("termBase");
    QTest::addColumn<QString>("expected"); // empty: a miss

    QTest::newRow("same key") << kEn << kZh << false << "plain";
    QTest::newRow("with the term base") << kEn << kZh << true << "termed";
    QTest::newRow("other source language") << QStringLiteral("auto") << kZh << false << "";
    QTest::newRow("other target language") << kEn << QStringLiteral("jp") << false << "";
}

// Stores one text twice, with and without the term base, and looks it up under the row's key. The
// second store must not replace the first, or the "same key" row would find "termed".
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
    // value() gives an empty string for a missing key, so the size is needed to tell a miss from
    // an empty translation that was stored.
    QCOMPARE(found.size(), expected.isEmpty() ? 0 : 1);
}

void CacheTest::storeRefusesWhatIsNotATranslation()
{
    auto cache = openOrFail(m_path);
    QVERIFY(cache);
    const QStringList texts { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") };

    // Three texts with two translations cannot be paired. The store must refuse the batch as a
    // whole, so not even "a" may be found afterwards.
    QVERIFY(!cache->store(kEn, kZh, false, texts, { QStringLiteral("A"), QStringLiteral("B") }));
    QVERIFY(!cache->lastError().isEmpty());
    QVERIFY(cache->lookup(kEn, kZh, false, texts).isEmpty());

    // The two Chinese strings are the marks the client returns in place of a translation after a
    // network or an authentication error. The store succeeds but leaves them out; once cached,
    // they would come back as if they were translations.
    QVERIFY(cache->store(kEn, kZh, false, texts,
        { QStringLiteral("网络错误"), QStringLiteral("B"), QStringLiteral("鉴权错误") }));
    const QHash<QString, QString> expected { { QStringLiteral("b"), QStringLiteral("B") } };
    QCOMPARE(cache->lookup(kEn, kZh, false, texts), expected);
}

void CacheTest::newCacheUnderXdgCacheHome()
{
    // Unset and set to empty are different states, so the flag is saved beside the value.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir->path()));
    const QString path = TranslationCache::defaultPath();
    // The variable is restored before the first check, because a failing QCOMPARE returns at once
    // and would leave it changed for the tests that follow.
    wasSet ? qputenv("XDG_CACHE_HOME", saved) : qunsetenv("XDG_CACHE_HOME");

    QCOMPARE(path, m_dir->filePath(QStringLiteral("docx-translator/translations.sqlite")));
    // The docx-translator directory does not exist in the fresh temporary directory, so it has to
    // be created on the way. The returned cache is dropped at the end of this statement, and the
    // queries below see a closed file.
    QVERIFY(openOrFail(path));
    // WAL mode is recorded in the file itself, which is why a new connection can see it.
    QCOMPARE(rawQuery(path, "PRAGMA journal_mode"), QStringLiteral("wal"));
    QCOMPARE(rawQuery(path, "PRAGMA user_version"), QStringLiteral("1"));
    QCOMPARE(rawQuery(path, "PRAGMA integrity_check"), QStringLiteral("ok"));
    // Nothing but the database is left beside it.
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("docx-translator"))).entryList(QDir::Files),
        QStringList { QStringLiteral("translations.sqlite") });
}

// Qt Test calls this before init(), so m_path is not ready here and the sample databases are made
// in a directory of their own.
void CacheTest::foreignFilesAreRefusedAndKept_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TranslationCache::Error>("expected");

    QByteArray noise(4096, '\0');
    // The fixed seed gives the same bytes on every run. fillRange() counts 32-bit words, hence
    // 4096 / 4 = 1024.
    QRandomGenerator random(20261216);
    random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);

    // Databases made here, then kept as bytes: another program's, and a later version's cache.
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other.sqlite"));
    QCOMPARE(rawQuery(other, "CREATE TABLE notes (body TEXT)"), QString());
    const QString later = dir.filePath(QStringLiteral("later.sqlite"));
    QVERIFY(openOrFail(later));
    // This connection is the last one on the file, and closing it moves the write-ahead log into
    // the main file. readAll() below therefore gets the new version number from the main file
    // alone.
    QCOMPARE(rawQuery(later, "PRAGMA user_version = 99"), QString());

    using E = TranslationCache::Error;
    QTest::newRow("random bytes") << noise << E::NotADatabase;
    QTest::newRow("text file") << QByteArray("translations\n译文\n") << E::NotADatabase;
    QTest::newRow("empty file") << QByteArray() << E::NotADatabase;
    // The length is given because the 16-byte header ends in a NUL byte, where the constructor
    // would otherwise stop.
    QTest::newRow("header, then noise") << QByteArray("SQLite format 3\0", 16) + noise << E::NotADatabase;
    QTest::newRow("another program's database") << readAll(other) << E::Foreign;
    QTest::newRow("a later version's cache") << readAll(later) << E::TooNew;
}

void CacheTest::foreignFilesAreRefusedAndKept()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TranslationCache::Error, expected);

    QVERIFY(writeAll(m_path, bytes));
    // Starts as None so that the comparison below shows that open() set it.
    TranslationCache::Error error = TranslationCache::Error::None;
    QString message;
    QVERIFY(!TranslationCache::open(m_path, &error, &message));
    QCOMPARE(error, expected);
    QVERIFY2(message.contains(m_path) && message.contains(QStringLiteral("不使用缓存")), qPrintable(message));
    // A refused file must stay byte for byte as it was, and the next check rules out a journal or
    // a renamed copy beside it.
    QCOMPARE(readAll(m_path), bytes);
    QCOMPARE(
        QDir(m_dir->path()).entryList(QDir::Files), QStringList { QStringLiteral("translations.sqlite") });
}

void CacheTest::lockedFileIsReported()
{
    // Creates the cache and closes it again, so that the holder locks a complete database.
    QVERIFY(openOrFail(m_path));
    sqlite3 *holder = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &holder), SQLITE_OK);
    // In WAL mode BEGIN EXCLUSIVE alone still lets readers in; the exclusive locking mode keeps
    // them out too.
    QCOMPARE(
        sqlite3_exec(holder, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
        SQLITE_OK);

    TranslationCache::Error error = TranslationCache::Error::None;
    QString message;
    QVERIFY(!TranslationCache::open(m_path, 20, &error, &message));
    QCOMPARE(error, TranslationCache::Error::Locked);
    QVERIFY2(message.contains(m_path), qPrintable(message));

    // Closing rolls back the open transaction and frees the lock, and the same file must then open
    // normally.
    sqlite3_close(holder);
    QVERIFY(TranslationCache::open(m_path, 20, &error, &message));
}

void CacheTest::aLongWriteBlocksOnlyWriters()
{
    TranslationCache::Error error = TranslationCache::Error::None;
    QString message;
    auto cache = TranslationCache::open(m_path, 20, &error, &message);
    QVERIFY2(cache, qPrintable(message));
    const QStringList first { QStringLiteral("first") }, second { QStringLiteral("second") };
    QVERIFY(cache->store(kEn, kZh, false, first, first));

    sqlite3 *holder = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &holder), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock without changing anything. In WAL mode readers go on,
    // so the store must fail while the lookup still finds the first text.
    QCOMPARE(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QVERIFY(!cache->store(kEn, kZh, false, second, second));
    QVERIFY(!cache->lastError().isEmpty());
    QCOMPARE(cache->lookup(kEn, kZh, false, first).size(), 1);

    sqlite3_close(holder);
    // The same cache object must work again after its failed store, without being reopened.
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
        // A batch count of 0 makes the writer go on until it is told to stop.
        writers.back()->start(QStringLiteral(CACHE_WRITER), { m_path, prefix, QStringLiteral("0") });
    }
    QByteArray output[2];
    // Waits for the left writer first; the right one keeps storing meanwhile, so it may be well
    // past the overlap when its turn comes.
    for (int i = 0; i < 2; ++i) {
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
        reported[i] = reportedBatches(output[i] + writers[i]->readAllStandardOutput());
    }

    auto cache = openOrFail(m_path);
    QVERIFY(cache);
    for (int i = 0; i < 2; ++i) {
        for (int batch : reported[i]) {
            const QStringList texts = writerTexts(prefixes[i], batch);
            const QHash<QString, QString> found = cache->lookup(kEn, kZh, false, texts);
            QCOMPARE(found.size(), texts.size());
            QCOMPARE(found.value(texts.last()), QStringLiteral("T ") + texts.last());
        }
    }
    // A writer told to terminate finishes and reports its current batch, so the row count is
    // exact. With 100 and 130 batches reported, the table must hold 2300 rows; the prefixes keep
    // the texts apart.
    const int rows = 10 * (reported[0].size() + reported[1].size());
    QCOMPARE(rawQuery(m_path, "SELECT count(*) FROM translations"), QString::number(rows));
    QCOMPARE(rawQuery(m_path, "PRAGMA integrity_check"), QStringLiteral("ok"));
}

void CacheTest::killedWriterLosesNothingCommitted_data()
{
    QTest::addColumn<int>("killAfter"); // batches reported before the kill

    QTest::newRow("first batch") << 1;
    QTest::newRow("a few") << 7;
    QTest::newRow("many") << 120;
}

void CacheTest::killedWriterLosesNothingCommitted()
{
    QFETCH(int, killAfter);

    QVERIFY(openOrFail(m_path));
    QProcess writer;
    writer.start(QStringLiteral(CACHE_WRITER), { m_path, QStringLiteral("killed"), QStringLiteral("0") });
    QByteArray output;
    while (reportedBatches(output).size() < killAfter) {
        QVERIFY2(writer.waitForReadyRead(30000), writer.readAllStandardError().constData());
        output += writer.readAllStandardOutput();
    }
    writer.kill(); // SIGKILL: no destructor, no close, possibly in the middle of a commit
    QVERIFY(writer.waitForFinished(30000));
    // A crash exit shows that the signal ended the writer, not an error of its own.
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
    // Batches reported between the last read and the kill are still in the pipe, and they count as
    // committed too.
    output += writer.readAllStandardOutput();
    const QList<int> reported = reportedBatches(output);
    QVERIFY(reported.size() >= killAfter);

    // This is the first connection after the kill, so SQLite recovers from the log left behind
    // before it checks the file.
    QCOMPARE(rawQuery(m_path, "PRAGMA integrity_check"), QStringLiteral("ok"));
    auto cache = openOrFail(m_path);
    QVERIFY(cache);
    // Checks the reported batches alone: the kill may fall between a commit and its report, so one
    // more batch may be in the file.
    for (int batch : reported)
        QCOMPARE(cache->lookup(kEn, kZh, false, writerTexts(QStringLiteral("killed"), batch)).size(), 10);
}

// QProcess needs an application object, which this macro creates without a GUI.
QTEST_GUILESS_MAIN(CacheTest)
#include "tst_cache.moc"
