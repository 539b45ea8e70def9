// The batch window's words for what the layers below report as values: here, the translation
// memory's refusal of its file, which the memory gives as a kind, the file and what SQLite said.

#include "batch/words.h"
#include "cli/words.h"

#include <QTest>

using Error = service::TranslationMemory::Error;

Q_DECLARE_METATYPE(Error)

class TestBatchWords : public QObject
{
    Q_OBJECT

private slots:
    void memoryRefusal_data();
    void memoryRefusal();
};

void TestBatchWords::memoryRefusal_data()
{
    QTest::addColumn<Error>("kind");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("chinese"); // the window's sentence, before what SQLite said
    QTest::addColumn<QString>("english"); // the command line's

    // clang-format off
    QTest::newRow("cannot open")  << Error::CannotOpen   << QStringLiteral("Permission denied") << "无法打开翻译缓存 /c/m.sqlite。"            << "cannot be created, read or written: Permission denied";
    QTest::newRow("not SQLite")   << Error::NotADatabase << QString()                         << "/c/m.sqlite 不是翻译缓存数据库，或已经损坏。" << "not an SQLite database";
    QTest::newRow("foreign")      << Error::Foreign      << QString()                         << "/c/m.sqlite 是其他程序的数据库"            << "another program's database";
    QTest::newRow("too new")      << Error::TooNew       << QStringLiteral("99")              << "由较新版本的程序写成"                      << "written by a newer version";
    QTest::newRow("locked")       << Error::Locked       << QStringLiteral("database is locked") << "翻译缓存 /c/m.sqlite 被其他进程长时间占用。" << "locked: database is locked";
    // clang-format on
}

void TestBatchWords::memoryRefusal()
{
    QFETCH(Error, kind);
    QFETCH(QString, detail);
    QFETCH(QString, chinese);
    QFETCH(QString, english);

    const service::MemoryOpenError error { kind, QStringLiteral("/c/m.sqlite"), detail };
    const QString words = batch::memoryErrorWords(error);
    QVERIFY2(words.contains(chinese), qPrintable(words));
    // What SQLite said stands in the sentence, and the run's consequence ends it.
    QVERIFY2(detail.isEmpty() || words.contains(QStringLiteral("（") + detail + QStringLiteral("）")),
        qPrintable(words));
    QVERIFY2(words.endsWith(QStringLiteral("本次不使用缓存，已译的内容会重新付费翻译。")), qPrintable(words));
    const QString inEnglish = cli::cacheErrorWords(error);
    QVERIFY2(inEnglish.contains(english), qPrintable(inEnglish));
    QVERIFY(batch::memoryErrorWords({}).isEmpty());
    QVERIFY(cli::cacheErrorWords({}).isEmpty());
}

QTEST_GUILESS_MAIN(TestBatchWords)
#include "tst_batchwords.moc"
