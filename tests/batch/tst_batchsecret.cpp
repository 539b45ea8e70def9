// The batch window and the credential store it shares with the first window: Start keeps the secret
// key there only once the service has accepted it.

#include "batch/batchwindow.h"
#include "batch/dialogs.h"
#include "secrets/secretstore.h"
#include "support/fixture.h"
#include "support/jobharness.h"
#include "support/scaledclock.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Runs one small document per data row with a typed key that differs from the stored one, then
// compares the store and the message boxes with the expected outcome. The credential store and the
// output folder outlive a row, so each row first writes a known key and removes the earlier
// copies. Without the throw-away keyring initTestCase skips, and Qt Test then runs none of the
// rows.
class TestBatchSecret : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keptOnceAccepted_data();
    void keptOnceAccepted();

private:
    JobHarness m_harness;
    ScaledClock m_clock { 50 };
    QTemporaryDir m_home;
    QStringList m_messages;
};

void TestBatchSecret::initTestCase()
{
    // The first window's entry is replaced here: never in a real keyring.
    if (!qEnvironmentVariableIsSet("DOCX_TRANSLATOR_THROWAWAY_KEYRING"))
        QSKIP("needs the throw-away keyring of scripts/with-keyring: the test writes the secret key");
    QVERIFY(m_harness.start());
    QVERIFY(m_home.isValid());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("docx-translator-test"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_batch_secret"));
    // Needs the config folder and the organization and application names set above, since they
    // decide which file the default constructor opens.
    QSettings settings;
    settings.setValue(QStringLiteral("appid"), JobHarness::appid());
    settings.setValue(QStringLiteral("outputDir"), m_home.filePath(QStringLiteral("out")));
    QVERIFY(fixture::writeBody(m_harness.inputs.filePath(QStringLiteral("one.docx")),
        fixture::paragraphs({ QStringLiteral("Hello") })));
    batch::Dialogs seams;
    // Recorded instead of shown, so that a refusal cannot block the run waiting for a click.
    seams.message = [this](QWidget *, QMessageBox::Icon, const QString &, const QString &text) {
        m_messages.append(text);
    };
    batch::setDialogs(seams);
}

void TestBatchSecret::keptOnceAccepted_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("the account's key") << JobHarness::secretKey() << true;
    QTest::newRow("a wrong key") << QStringLiteral("not-the-key") << false;
}

void TestBatchSecret::keptOnceAccepted()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    // Differs from the typed key of both rows, so the final check can tell a replaced entry from
    // an untouched one.
    const QString before = QStringLiteral("the first window's key");
    // Stored before the window is built, because the window fills its key field from the store.
    QVERIFY(secrets::writeSecret(before).ok);
    m_messages.clear();
    // No copy of an earlier row: a window skips a document whose copy it saved under these settings.
    QVERIFY(QDir(m_home.filePath(QStringLiteral("out"))).removeRecursively());

    batch::BatchWindow window(m_clock);
    auto *secret = window.findChild<QLineEdit *>(QStringLiteral("secret"));
    QCOMPARE(secret->text(), before);
    secret->setText(typed);
    QSignalSpy listed(&window, &batch::BatchWindow::listingDone);
    window.addPaths({ m_harness.inputs.filePath(QStringLiteral("one.docx")) });
    QVERIFY(listed.wait(10000));
    QSignalSpy finished(&window, &batch::BatchWindow::runFinished);
    window.findChild<QPushButton *>(QStringLiteral("start"))->click();
    // Both rows get this far: a wrong key is not refused at the click but by the service, during
    // the run.
    QVERIFY(window.isRunning());
    // A refused key also ends in runFinished, so one wait serves both rows.
    QVERIFY(finished.wait(30000));

    // An accepted key must leave no message at all, a refused one at least one.
    QCOMPARE(m_messages.isEmpty(), accepted);
    // Read after the run has ended: the first row expects the typed key, the second still "the
    // first window's key".
    QCOMPARE(secrets::readSecret(), std::optional<QString>(accepted ? typed : before));
}

QTEST_MAIN(TestBatchSecret)
#include "tst_batchsecret.moc"
