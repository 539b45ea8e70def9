// The start flow of the main window against the fake service: boxes, states, whole jobs.
#include "engine/classic/workthread.h"
#include "secrets/secretstore.h"
#include "service/client.h"
#include "service/pause.h"
#include "support/fakeservice.h"
#include "testconfig.h"
#include "ui/forms.h"
#include "ui/mainwindow.h"
#include "windowtest.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>
#include <atomic>

namespace {

const QString appid = QStringLiteral("20240101000001");
const QString secret = QStringLiteral("s3cret-Key");
const QString hint = QStringLiteral("小提示");
// These texts are compared in full with what the window shows, so a change of wording there has to
// be made here too.
const QString missingText = QStringLiteral("请输入APPID和SECRET_KEY！\n\n获取方式点击Yes即可知道");
const QString rejectedText = QStringLiteral("APPID和SECRET_KEY输入错误！\n\n获取方式点击Yes即可知道");
const QString unreachableText = QStringLiteral("无法连接翻译服务，请检查网络后重试");
const QString noFileText = QStringLiteral("请选择文件");
const QString idleText = QStringLiteral("选取文件并翻译（目前仅支持docx）");
const QString busyText = QStringLiteral("转换中，请等待...");
// The leading line feed starts a new paragraph in the log; a test that looks at the last paragraph
// alone has to drop it.
const QString doneText = QStringLiteral("\n转换完成，翻译好的文档文件存于软件目录");
const QString failedText = QStringLiteral("\n翻译未完成，没有生成翻译好的文档");
// In milliseconds. It is the upper limit of a wait, which ends as soon as its condition holds.
const int jobTimeout = 60000;

// A failed check returns from this helper only: the test is marked as failed, but its caller goes
// on.
void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QString lastParagraph(const QTextBrowser *log)
{
    return log->document()->lastBlock().text();
}

} // namespace

// The tests drive the window by clicks. The credentials check, the boxes and the file choice are
// over when mouseClick() returns, with ScriptedUser standing in for the user; the translation then
// runs on window.thread, so its end is awaited with QTRY_VERIFY_WITH_TIMEOUT, which keeps the
// event loop running.
class TestFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaults();
    void tutorialButton();
    void followDialogIsModeless();
    void missingCredentials_data();
    void missingCredentials();
    void probeWithoutPass_data();
    void probeWithoutPass();
    void cancelledFileChoice();
    void wholeJob_data();
    void wholeJob();
    void failedJob();
    void startRightAfterOkIsNotLost();
    void unwritableKeyFileDoesNotStopTheJob();
    void closingWhileAJobRuns();

private:
    QString copyDocument(const QString &name = QStringLiteral("input.docx"));
    void fillCredentials(MainWindow &window, const QString &id = appid, const QString &key = secret);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeService> m_service;
    QString m_previousDir;
};

void TestFlow::initTestCase()
{
    // As the program's entry does: the follow dialog's image comes from this collection.
    Q_INIT_RESOURCE(qrcode);
    if (!throwAwayKeyring())
        QSKIP("needs the throw-away keyring of scripts/with-keyring: jobs store the secret key");
    // Pauses end at once, so jobs don't wait in real time. The handler is shared by the whole
    // process: a test that replaces it has to put this one back.
    service::setPauseHandler([](int) {});
    m_previousDir = QDir::currentPath();
}

void TestFlow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // A new service for each test starts with no recorded requests, so tests can count them from
    // zero. It knows this one pair of id and secret; a different key is rejected.
    m_service = std::make_unique<FakeService>(appid, secret);
    QVERIFY(m_service->start());
}

void TestFlow::cleanup()
{
    m_service.reset();
    // As the folder is the working directory, it is left before it is removed.
    QVERIFY(QDir::setCurrent(m_previousDir));
    m_dir.reset();
}

// Returns the full path, for ScriptedUser to hand out as the chosen file. The job writes its
// result as "translated-" and the name into the working directory, which is this same folder.
QString TestFlow::copyDocument(const QString &name)
{
    const QString target = m_dir->filePath(name);
    QFile::copy(
        QStringLiteral(TEST_CORPUS_DIR "/python-docx__features_steps_test_files_blk-paras-and-tables.docx"),
        target);
    return target;
}

// Only fills the boxes; nothing is stored until a job is started.
void TestFlow::fillCredentials(MainWindow &window, const QString &id, const QString &key)
{
    window.lineEdit->setText(id);
    window.lineEdit_2->setText(key);
}

void TestFlow::defaults()
{
    MainWindow window;
    // The two preset choices: this one gives the target "zh" and the next one modelindex 1, as the
    // "defaults" row of wholeJob() confirms.
    QVERIFY(window.radioButton_2->isChecked());
    QVERIFY(window.radioButton_9->isChecked());
    QCOMPARE(window.pushButton->text(), idleText);
    QVERIFY(window.pushButton->isEnabled());
    QVERIFY(window.textBrowser->toPlainText().isEmpty());
    QVERIFY(window.lineEdit->text().isEmpty());
    // Stays empty even if the credential store holds a secret, because there is no key1.txt.
    QVERIFY(window.lineEdit_2->text().isEmpty());
    QVERIFY(!QFile::exists(QStringLiteral("key1.txt")));
}

void TestFlow::tutorialButton()
{
    // Has to exist before the click, to catch the address instead of a browser opening it.
    BrowserSpy browser;
    MainWindow window;
    QTest::mouseClick(window.pushButton_3, Qt::LeftButton);
    QCOMPARE(browser.opened, QList<QUrl> { QUrl(MainWindow::tutorialAddress()) });
    QCOMPARE(MainWindow::tutorialAddress(), QStringLiteral("https://fanyi-api.baidu.com/doc/21"));
}

void TestFlow::followDialogIsModeless()
{
    // Declared before the window, so it is destroyed after it: the window uses the dialog but is
    // given only a pointer.
    QDialog dialog;
    Ui_Dialog form;
    form.setupUi(&dialog);
    MainWindow window(&dialog);
    window.show();
    QVERIFY(!dialog.isVisible());

    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    const QRect placed = dialog.geometry();
    // A click while the dialog is open must leave it where it is.
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    QCOMPARE(dialog.geometry(), placed);

    dialog.close();
    QVERIFY(!dialog.isVisible());
    // Closing only hides the dialog, so the same one can be shown again.
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
}

void TestFlow::missingCredentials_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("yes");

    QTest::newRow("no APPID, Yes") << ""
                                   << "key" << true;
    QTest::newRow("no key, Yes") << "id"
                                 << "" << true;
    QTest::newRow("neither, closed") << ""
                                     << "" << false;
}

void TestFlow::missingCredentials()
{
    QFETCH(QString, id);
    QFETCH(QString, key);
    QFETCH(bool, yes);

    ScriptedUser user;
    user.answer = yes ? QMessageBox::Yes : QMessageBox::No;
    BrowserSpy browser;
    MainWindow window;
    fillCredentials(window, id, key);

    QTest::mouseClick(window.pushButton, Qt::LeftButton);

    QCOMPARE(user.boxes.size(), 1);
    QCOMPARE(user.boxes.at(0).title, hint);
    QCOMPARE(user.boxes.at(0).text, missingText);
    QCOMPARE(browser.opened.size(), yes ? 1 : 0);
    if (yes)
        QCOMPARE(browser.opened.at(0), QUrl(MainWindow::tutorialAddress()));
    // The boxes are checked for emptiness before anything is sent, so the service sees no request
    // and no file is asked for.
    QVERIFY(m_service->requests().isEmpty());
    QVERIFY(user.fileRequests.isEmpty());
    QVERIFY(window.pushButton->isEnabled());
    QCOMPARE(window.pushButton->text(), idleText);
    QVERIFY(!QFile::exists(QStringLiteral("key1.txt")));
}

void TestFlow::probeWithoutPass_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("behaviour"); // -1: the service answers normally
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("opensTutorial");

    const int normal = -1;
    // Only a rejection leads to the tutorial. In the two rows about an unreachable service the
    // answer is Yes as well, yet no page is opened.
    QTest::newRow("rejected, Yes") << "wrong" << normal << true << rejectedText << true;
    QTest::newRow("rejected, closed") << "wrong" << normal << false << rejectedText << false;
    QTest::newRow("connection dropped")
        << secret << int(FakeService::Behaviour::Drop) << true << unreachableText << false;
    QTest::newRow("not JSON") << secret << int(FakeService::Behaviour::Html) << true << unreachableText
                              << false;
}

void TestFlow::probeWithoutPass()
{
    QFETCH(QString, key);
    QFETCH(int, behaviour);
    QFETCH(bool, yes);
    QFETCH(QString, text);
    QFETCH(bool, opensTutorial);

    // Queued before the click, so that the probe is the request that meets it.
    if (behaviour >= 0)
        m_service->enqueue(FakeService::Behaviour(behaviour));
    // The store outlives the single test and may hold another test's secret, so the later check
    // compares with this value rather than with nothing.
    const std::optional<QString> storedBefore = secrets::readSecret();
    ScriptedUser user;
    user.answer = yes ? QMessageBox::Yes : QMessageBox::No;
    BrowserSpy browser;
    MainWindow window;
    fillCredentials(window, appid, key);

    QTest::mouseClick(window.pushButton, Qt::LeftButton);

    // Exactly one request: a dropped connection or an unreadable answer does not make the probe
    // try again.
    QCOMPARE(m_service->requests().size(), 1);
    QCOMPARE(m_service->requests().at(0).q, QStringLiteral("ok"));
    QCOMPARE(user.boxes.size(), 1);
    QCOMPARE(user.boxes.at(0).title, hint);
    QCOMPARE(user.boxes.at(0).text, text);
    QCOMPARE(browser.opened.size(), opensTutorial ? 1 : 0);
    QVERIFY(user.fileRequests.isEmpty());
    QVERIFY(window.pushButton->isEnabled());
    QCOMPARE(window.pushButton->text(), idleText);
    // The worker has the new credentials although the probe failed, while the file and the store
    // are left as they were.
    QCOMPARE(window.thread->appid, appid);
    QCOMPARE(window.thread->secretkey, key);
    QVERIFY(!QFile::exists(QStringLiteral("key1.txt")));
    QCOMPARE(secrets::readSecret(), storedBefore);
}

void TestFlow::cancelledFileChoice()
{
    // No file is queued, so the file choice comes back empty.
    ScriptedUser user;
    MainWindow window;
    fillCredentials(window);
    // Choices other than the defaults, so that the later checks of dstindex (3) and modelindex (0)
    // show they were passed on even though no job starts.
    window.radioButton_5->setChecked(true);
    window.radioButton->setChecked(true);
    bool busyWhileChoosing = false;
    // The state has to be sampled while the file is being chosen: by the time the click returns,
    // the button is back to its idle state.
    user.onFileRequest = [&] {
        busyWhileChoosing = !window.pushButton->isEnabled() && window.pushButton->text() == busyText;
    };

    QTest::mouseClick(window.pushButton, Qt::LeftButton);

    QVERIFY(busyWhileChoosing);
    QCOMPARE(user.fileRequests.size(), 1);
    QCOMPARE(user.fileRequests.at(0).caption, QStringLiteral("选择要翻译的文档"));
    QCOMPARE(user.fileRequests.at(0).filter, QStringLiteral("文件格式(*.docx)"));
    QCOMPARE(user.fileRequests.at(0).dir, QDir::homePath());
    QCOMPARE(user.boxes.size(), 1);
    QCOMPARE(user.boxes.at(0).title, hint);
    QCOMPARE(user.boxes.at(0).text, noFileText);
    QVERIFY(window.pushButton->isEnabled());
    QCOMPARE(window.pushButton->text(), idleText);
    QCOMPARE(window.thread->dstindex, 3);
    QCOMPARE(window.thread->modelindex, 0);
    QVERIFY(!QFile::exists(QStringLiteral("key1.txt")));
    QVERIFY(!window.thread->isRunning());

    // The next click probes again.
    QTest::mouseClick(window.pushButton, Qt::LeftButton);
    // Two in all, one for each click: a passed probe is not remembered.
    QCOMPARE(m_service->requests().size(), 2);
}

void TestFlow::wholeJob_data()
{
    QTest::addColumn<QString>("language"); // empty: the default
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("modelindex");

    // Empty names leave the radio buttons untouched, which tests the presets themselves.
    QTest::newRow("defaults") << ""
                              << ""
                              << "zh" << 1;
    QTest::newRow("traditional, single") << "radioButton_8"
                                         << "radioButton"
                                         << "cht" << 0;
    QTest::newRow("english, bilingual") << "radioButton_3"
                                        << "radioButton_9"
                                        << "en" << 1;
}

void TestFlow::wholeJob()
{
    QFETCH(QString, language);
    QFETCH(QString, mode);
    QFETCH(QString, to);
    QFETCH(int, modelindex);

    // An old file with both lines, to show below that a job replaces it and leaves no secret in
    // it.
    writeFile(QStringLiteral("key1.txt"), "old-id\nold-key\n");
    ScriptedUser user;
    user.files << copyDocument();
    MainWindow window;
    fillCredentials(window);
    for (const QString &name : { language, mode }) {
        if (!name.isEmpty())
            window.findChild<QRadioButton *>(name)->setChecked(true);
    }

    QTest::mouseClick(window.pushButton, Qt::LeftButton);
    QVERIFY(user.boxes.isEmpty());
    // The click has returned while the job goes on in its thread, so the button must still be
    // disabled.
    QVERIFY(!window.pushButton->isEnabled());
    QCOMPARE(window.pushButton->text(), busyText);
    QTRY_VERIFY_WITH_TIMEOUT(window.pushButton->isEnabled(), jobTimeout);

    QCOMPARE(window.pushButton->text(), idleText);
    QVERIFY(QFile::exists(QStringLiteral("translated-input.docx")));
    // The line feed at the front of doneText is the paragraph break and not part of the last
    // paragraph, hence mid(1). The next check covers the break as well.
    QCOMPARE(lastParagraph(window.textBrowser), doneText.mid(1));
    QVERIFY(window.textBrowser->toPlainText().endsWith(doneText));
    QCOMPARE(window.thread->modelindex, modelindex);
    const QList<FakeService::Request> requests = m_service->requests();
    QVERIFY(requests.size() > 1);
    // Request 0 is the probe, so the targets are compared from request 1 on.
    for (int i = 1; i < requests.size(); ++i)
        QCOMPARE(requests.at(i).to, to);

    // Only the APPID goes into the file; the secret key goes to the credential store.
    QFile keyFile(QStringLiteral("key1.txt"));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    QCOMPARE(keyFile.readAll(), appid.toUtf8() + '\n');
    QCOMPARE(secrets::readSecret(), std::optional<QString>(secret));
}

void TestFlow::failedJob()
{
    // The name passes as a document but the content can't be opened, so the failure arises in the
    // worker, after the probe and the file choice have gone well.
    writeFile(QStringLiteral("broken.docx"), "this is no zip archive");
    ScriptedUser user;
    user.files << m_dir->filePath(QStringLiteral("broken.docx"));
    MainWindow window;
    fillCredentials(window);

    QTest::mouseClick(window.pushButton, Qt::LeftButton);
    QVERIFY(!window.pushButton->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(window.pushButton->isEnabled(), jobTimeout);

    QCOMPARE(window.pushButton->text(), idleText);
    QVERIFY(window.textBrowser->toPlainText().endsWith(failedText));
    QVERIFY(!window.textBrowser->toPlainText().contains(doneText));
    // The worker's own line about the document stands above.
    QVERIFY(window.textBrowser->document()->blockCount() > 2);
    QVERIFY(!QFile::exists(QStringLiteral("translated-broken.docx")));
    // A failed job is reported in the log only, not in a message box.
    QVERIFY(user.boxes.isEmpty());
}

void TestFlow::startRightAfterOkIsNotLost()
{
    ScriptedUser user;
    // Handed out in this order, one for each start.
    user.files << copyDocument(QStringLiteral("first.docx")) << copyDocument(QStringLiteral("second.docx"));
    MainWindow window;
    fillCredentials(window);

    // Hold the first job's thread right after it has sent "ok", until the second start is asked.
    QSemaphore gate;
    // exchange() returns the old value: the first "ok" finds false and waits at the gate, the
    // second job's "ok" finds true and passes.
    std::atomic<bool> held { false };
    // The direct connection runs the lambda in the thread that emits the signal. Queued, it would
    // block the test's own thread, which is the one that has to open the gate.
    connect(
        window.thread.get(), &WorkThread::trigger, window.thread.get(),
        [&](const QString &line) {
            if (line == QLatin1String("ok") && !held.exchange(true))
                gate.acquire();
        },
        Qt::DirectConnection);

    QTest::mouseClick(window.pushButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.pushButton->isEnabled(), jobTimeout);
    // The button is free again while the first job's thread has not finished: this is the gap in
    // which the second start is made.
    QVERIFY(window.thread->isRunning());

    QTest::mouseClick(window.pushButton, Qt::LeftButton);
    QCOMPARE(user.fileRequests.size(), 2);
    QVERIFY(!window.pushButton->isEnabled());
    QCOMPARE(window.pushButton->text(), busyText);
    // Opened only after the second start has been taken, so the first thread ends with that start
    // already waiting.
    gate.release();
    QTRY_VERIFY_WITH_TIMEOUT(window.pushButton->isEnabled(), jobTimeout);

    QVERIFY(QFile::exists(QStringLiteral("translated-first.docx")));
    QVERIFY(QFile::exists(QStringLiteral("translated-second.docx")));
    // Both jobs' lines stay in the log view, and no late end of the first job disturbs the second.
    QCOMPARE(window.textBrowser->toPlainText().count(doneText), 2);
    QVERIFY(!window.textBrowser->toPlainText().contains(failedText));
}

void TestFlow::unwritableKeyFileDoesNotStopTheJob()
{
    // A folder of that name can't be opened for writing, so storing the APPID fails in both jobs.
    QVERIFY(QDir().mkdir(QStringLiteral("key1.txt")));
    ScriptedUser user;
    user.files << copyDocument(QStringLiteral("a.docx")) << copyDocument(QStringLiteral("b.docx"));
    MainWindow window;
    fillCredentials(window);

    for (int job = 0; job < 2; ++job) {
        QTest::mouseClick(window.pushButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.pushButton->isEnabled(), jobTimeout);
    }

    QVERIFY(QFile::exists(QStringLiteral("translated-a.docx")));
    QVERIFY(QFile::exists(QStringLiteral("translated-b.docx")));
    const QStringList lines = window.textBrowser->toPlainText().split(QLatin1Char('\n'));
    // Two jobs fail to write the file, but the log names it once.
    QCOMPARE(lines.filter(QStringLiteral("key1.txt")).size(), 1);
    QVERIFY(QFileInfo(QStringLiteral("key1.txt")).isDir());
    // The secret is stored even though the file could not be written.
    QCOMPARE(secrets::readSecret(), std::optional<QString>(secret));
}

void TestFlow::closingWhileAJobRuns()
{
    // Every pause of the job holds it until it is asked to stop.
    std::atomic<bool> paused { false };
    // The handler refers to a local variable, so it must be replaced before this function returns.
    // It runs in the job's thread, and only an interruption request ends its loop.
    service::setPauseHandler([&](int) {
        paused = true;
        while (!QThread::currentThread()->isInterruptionRequested())
            QThread::yieldCurrentThread();
    });
    ScriptedUser user;
    user.files << copyDocument();
    // Held by pointer so that the test picks the moment at which the window is destroyed.
    auto window = std::make_unique<MainWindow>();
    fillCredentials(*window);
    QTest::mouseClick(window->pushButton, Qt::LeftButton);
    // Waits until the job is inside a pause, so the window is certain to close in the middle of
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(paused.load(), jobTimeout);
    QVERIFY(window->thread->isRunning());

    // The destructor has to ask the thread to stop and wait for it; without the request the pause
    // would never end.
    window.reset();
    // Only now is the job over, so the handler can be exchanged without letting a held pause go
    // early.
    service::setPauseHandler([](int) {});
    QVERIFY(!QFile::exists(QStringLiteral("translated-input.docx")));
}

QTEST_MAIN(TestFlow)
#include "tst_flow.moc"
