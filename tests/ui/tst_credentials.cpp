// Loading and storing the saved credentials: key1.txt in the working directory, the secret key
// in the credential store.
#include "secrets/secretstore.h"
#include "ui/mainwindow.h"
#include "windowtest.h"

#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

class TestCredentials : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loading_data();
    void loading();
    void storingReplacesTheFile();
    void roundTrip();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousDir;
};

void TestCredentials::initTestCase()
{
    // A skip in initTestCase() skips all the tests of the class, so none of them stores a secret
    // in another keyring.
    if (!throwAwayKeyring())
        QSKIP("needs the throw-away keyring of scripts/with-keyring");
    m_previousDir = QDir::currentPath();
}

void TestCredentials::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestCredentials::cleanup()
{
    // The "no permission" row leaves the file unreadable. The result is not checked, because
    // key1.txt need not exist.
    QFile::setPermissions(QStringLiteral("key1.txt"), QFile::ReadOwner | QFile::WriteOwner);
    // The working directory is moved away before the folder under it is removed.
    QVERIFY(QDir::setCurrent(m_previousDir));
    m_dir.reset();
}

void TestCredentials::loading_data()
{
    QTest::addColumn<QString>("kind"); // "file", "none", "folder" or "unreadable"
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("appid");
    QTest::addColumn<QString>("key");

    // The credential store holds "stored" in every row.
    QTest::newRow("no file") << "none" << QByteArray() << ""
                             << "";
    QTest::newRow("two lines, LF") << "file" << QByteArray("id\nkey\n") << "id"
                                   << "key";
    QTest::newRow("two lines, CR LF") << "file" << QByteArray("id\r\nkey\r\n") << "id"
                                      << "key";
    // A lone CR ends a line too.
    QTest::newRow("two lines, CR") << "file" << QByteArray("id\rkey\r") << "id"
                                   << "key";
    QTest::newRow("no last terminator") << "file" << QByteArray("id\nkey") << "id"
                                        << "key";
    // With no second line, the secret comes from the credential store.
    QTest::newRow("one line") << "file" << QByteArray("id\n") << "id"
                              << "stored";
    QTest::newRow("one line, CR LF") << "file" << QByteArray("id\r\n") << "id"
                                     << "stored";
    // Unlike a missing file, an empty one still brings in the stored secret.
    QTest::newRow("empty file") << "file" << QByteArray() << ""
                                << "stored";
    // A second line that is there but empty counts as an empty secret, and the store is not asked.
    QTest::newRow("empty second line") << "file" << QByteArray("id\n\n") << "id"
                                       << "";
    QTest::newRow("spaces kept") << "file" << QByteArray(" id \n key \n") << " id "
                                 << " key ";
    QTest::newRow("third line ignored") << "file" << QByteArray("id\nkey\nmore\n") << "id"
                                        << "key";
    // The bytes are not valid UTF-8, and the whole content is dropped, even the readable second
    // line.
    QTest::newRow("not text") << "file" << QByteArray("\x80\xfe id\nkey\n") << ""
                              << "";
    // If key1.txt exists but can't be read, both boxes stay empty and the stored secret is not
    // used; the next row expects the same.
    QTest::newRow("a folder") << "folder" << QByteArray() << ""
                              << "";
    QTest::newRow("no permission") << "unreadable" << QByteArray("id\nkey\n") << ""
                                   << "";
}

void TestCredentials::loading()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, appid);
    QFETCH(QString, key);

    // Written for every row, so that an empty expected key proves the store was passed over rather
    // than empty.
    QVERIFY(secrets::writeSecret(QStringLiteral("stored")).ok);
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(QStringLiteral("key1.txt")));
    } else if (kind != QLatin1String("none")) {
        QFile file(QStringLiteral("key1.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
        file.close();
        if (kind == QLatin1String("unreadable")) {
            // Permission bits don't hold root back, so the row would load the file and fail.
            if (geteuid() == 0)
                QSKIP("root can read a file without read permission");
            QVERIFY(file.setPermissions(QFile::WriteOwner));
        }
    }

    // The window loads the credentials while it is constructed, so the file has to be ready by
    // now.
    MainWindow window;
    QCOMPARE(window.lineEdit->text(), appid);
    QCOMPARE(window.lineEdit_2->text(), key);
    // Loading neither creates key1.txt nor removes it.
    QCOMPARE(QFile::exists(QStringLiteral("key1.txt")), kind != QLatin1String("none"));
}

void TestCredentials::storingReplacesTheFile()
{
    {
        // The inner scope closes the file, so its content is on disk before the window reads it.
        QFile file(QStringLiteral("key1.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old-id\nold-secret\nthird\n");
    }
    MainWindow window;
    const MainWindow::SaveResult result
        = window.save_key(QStringLiteral(" 2024 id "), QStringLiteral("new secret"));
    QVERIFY(result.fileSaved);
    QVERIFY(result.secretSaved);

    QFile file(QStringLiteral("key1.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Only the id and a line feed remain: the old secret and the third line are gone, and the
    // spaces around the id are kept.
    QCOMPARE(file.readAll(), QByteArray(" 2024 id \n"));
    QCOMPARE(secrets::readSecret(), std::optional<QString>(QStringLiteral("new secret")));
}

void TestCredentials::roundTrip()
{
    {
        // The first window is destroyed before the second is made, so the values can only come
        // back through the file and the store. The secret mixes Chinese and ASCII to check its
        // encoding on the way.
        MainWindow first;
        const MainWindow::SaveResult result
            = first.save_key(QStringLiteral("20240101"), QStringLiteral("秘钥 key"));
        QVERIFY(result.fileSaved && result.secretSaved);
    }
    MainWindow next;
    QCOMPARE(next.lineEdit->text(), QStringLiteral("20240101"));
    QCOMPARE(next.lineEdit_2->text(), QStringLiteral("秘钥 key"));
}

QTEST_MAIN(TestCredentials)
#include "tst_credentials.moc"
