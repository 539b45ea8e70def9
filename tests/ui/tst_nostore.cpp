// The main window on a session without a credential store (ctest points D-Bus nowhere): the secret
// key is kept nowhere, the log view says so once, and jobs still run.
#include "secrets/secretstore.h"
#include "service/pause.h"
#include "support/fakeservice.h"
#include "testconfig.h"
#include "ui/mainwindow.h"
#include "windowtest.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString appid = QStringLiteral("20240101000001");
const QString secret = QStringLiteral("s3cret-Key");
} // namespace

class TestNoStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void storeIsUnavailable();
    void oneLineFileLoadsTheAppidOnly();
    void jobsRunAndTheLogSaysItOnce();

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
};

void TestNoStore::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_previousDir = QDir::currentPath();
    // The tests open key1.txt and the translated documents by relative names, so all of them land
    // in the temporary folder.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    service::setPauseHandler([](int) {});
}

void TestNoStore::cleanupTestCase()
{
    // Leave the folder before m_dir's destructor removes it, as some systems refuse to delete the
    // current folder.
    QDir::setCurrent(m_previousDir);
}

void TestNoStore::storeIsUnavailable()
{
    const secrets::StoreResult result = secrets::writeSecret(secret);
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    QVERIFY(!secrets::readSecret());
}

void TestNoStore::oneLineFileLoadsTheAppidOnly()
{
    {
        // The inner scope closes the file, and so flushes it, before the window reads it. With one
        // line only, key_init() asks the store for the secret and gets none.
        QFile file(QStringLiteral("key1.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("id\n");
    }
    MainWindow window;
    QCOMPARE(window.lineEdit->text(), QStringLiteral("id"));
    QVERIFY(window.lineEdit_2->text().isEmpty());
    QVERIFY(window.pushButton->isEnabled());
}

void TestNoStore::jobsRunAndTheLogSaysItOnce()
{
    FakeService service(appid, secret);
    QVERIFY(service.start());
    const QString source
        = QStringLiteral(TEST_CORPUS_DIR "/python-docx__features_steps_test_files_blk-paras-and-tables.docx");
    QVERIFY(QFile::copy(source, m_dir.filePath(QStringLiteral("a.docx"))));
    QVERIFY(QFile::copy(source, m_dir.filePath(QStringLiteral("b.docx"))));
    ScriptedUser user;
    // Handed out in order: the first job gets a.docx, the second b.docx.
    user.files << m_dir.filePath(QStringLiteral("a.docx")) << m_dir.filePath(QStringLiteral("b.docx"));
    MainWindow window;
    // Replaces the "id" loaded from the key1.txt that the previous test left behind.
    window.lineEdit->setText(appid);
    window.lineEdit_2->setText(secret);

    for (int job = 0; job < 2; ++job) {
        QTest::mouseClick(window.pushButton, Qt::LeftButton);
        // slotstart() disables the button before it returns, and the job's "ok" enables it again.
        // A refused start would leave it enabled too, but would show a box, which is checked
        // below.
        QTRY_VERIFY_WITH_TIMEOUT(window.pushButton->isEnabled(), 60000);
    }

    QVERIFY(user.boxes.isEmpty());
    QVERIFY(QFile::exists(QStringLiteral("translated-a.docx")));
    QVERIFY(QFile::exists(QStringLiteral("translated-b.docx")));
    const QString log = window.textBrowser->toPlainText();
    // Saving the secret fails in both jobs, but m_secretFailureShown lets only the first failure
    // reach the log.
    QCOMPARE(log.count(QStringLiteral("SECRET KEY不会被记住")), 1);
    QVERIFY(!log.contains(secret));
    QFile file(QStringLiteral("key1.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), appid.toUtf8() + '\n');
}

QTEST_MAIN(TestNoStore)
#include "tst_nostore.moc"
