// The batch window driven in-process against the fake service: the list, the estimate against the
// command line's dry run, a run against the command line's copies, Stop and Start again, account
// errors, bad input, and documents dropped while a run goes.

#include "batch/batchwindow.h"
#include "batch/dialogs.h"
#include "cli/cli.h"
#include "engine/report/report.h"
#include "service/client.h"
#include "support/fixture.h"
#include "support/jobharness.h"
#include "support/lines.h"
#include "support/scaledclock.h"
#include "support/workbookfixture.h"
#include "testconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>
#include <memory>

namespace {

struct Box
{
    QMessageBox::Icon icon;
    QString text;
};
QStringList repeated(const QString &text, int times)
{
    QStringList list;
    for (int i = 0; i < times; ++i)
        list.append(text);
    return list;
}

// The lines of text the service received, each as often as it came (the credential check left out).
QStringList sentLines(const FakeService &fake)
{
    QStringList lines;
    for (const FakeService::Request &r : fake.requests()) {
        if (r.q != QLatin1String("ok"))
            lines += r.q.split(QLatin1Char('\n'));
    }
    return lines;
}

qint64 sentCharacters(const FakeService &fake)
{
    qint64 n = 0;
    for (const FakeService::Request &r : fake.requests())
        n += r.q == QLatin1String("ok") ? 0 : r.q.toUcs4().size();
    return n;
}

// Latin words of a text that is meant to be all Chinese, with the names it may quote left out: file
// names, the service's APPID and the name of the file format.
QStringList englishWords(QString text, const QStringList &names)
{
    for (const QString &name : names)
        text.remove(name);
    text.remove(QStringLiteral("APPID"));
    text.remove(QStringLiteral("docx"));
    QStringList found;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("[A-Za-z]{2,}")).globalMatch(text);
    while (it.hasNext())
        found.append(it.next().captured());
    return found;
}

bool partChoicesContain(const QString &label)
{
    for (const auto &choice : batch::partChoices()) {
        if (choice.second == label)
            return true;
    }
    return false;
}

} // namespace

class TestBatchWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void partChoices();
    void fitsDefaultWidth();
    void estimateMatchesDryRun();
    void runMatchesCommandLine();
    void stopAndStartAgain();
    void accountError_data();
    void accountError();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void unreadableDocument();
    void unreadablePart();
    void emptyFolder();
    void droppedWhileRunning();
    void settingsRemembered();
    void rowsFollowTheirDocuments();
    void summaryCountsWhatWasSent_data();
    void summaryCountsWhatWasSent();
    void startAfterSettingsChange_data();
    void startAfterSettingsChange();
    void deleteKeyAndControlsDuringARun();
    void enterInAFieldStartsNothing();
    void refusedAppidNotKept();
    void outputFolderThatCannotOpen();
    void twoLayoutsInOneRun();
    void editedOutputsAskedOnce_data();
    void editedOutputsAskedOnce();
    void everyLayoutsCopyChecked_data();
    void everyLayoutsCopyChecked();
    void languageInTheName();
    void fileManagerExitStatus_data();
    void fileManagerExitStatus();
    void closeDuringARun_data();
    void closeDuringARun();
    void charactersColumnFollowsTheEstimate();
    void otherWordFilesNamed();
    void workbooksInAFolder();
    void savedRowsRememberedAcrossRestart();

private:
    void drop(const QStringList &paths);
    bool waitEstimate();
    bool run(int timeoutMs = 60000);
    void setTier(const char *name);
    QString input(const char *path) const { return m_harness.inputs.filePath(QLatin1String(path)); }
    QString corpus(const char *name);
    QStringList statuses() const;
    // The command line in-process, with the credentials and the same cache folder.
    QStringList commandLine(const QStringList &arguments, int *status);

    JobHarness m_harness;
    ScaledClock m_clock { 50 };
    std::unique_ptr<QTemporaryDir> m_home; // settings and cache of one test
    std::unique_ptr<batch::BatchWindow> m_window;
    QList<Box> m_boxes;
    QStringList m_shownFolders;
    bool m_fileManager = true; // whether showing a folder succeeds
    QStringList m_questions; // asked through the seam, answered with m_answer
    QMessageBox::StandardButton m_answer = QMessageBox::Cancel;
    QStringList m_choices; // asked through the seam with buttons of their own, answered with m_choice
    int m_choice = -1;
    QString m_nextFolder; // what the folder dialog answers
};

void TestBatchWindow::initTestCase()
{
    QVERIFY(m_harness.start());
    QCoreApplication::setOrganizationName(QStringLiteral("docx-translator-test"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_batch_window"));
    const QDir inputs(m_harness.inputs.path());
    for (const char *folder : { "two", "same/a", "same/b", "empty", "mixed", "partial", "late", "corpus" })
        QVERIFY(inputs.mkpath(QLatin1String(folder)));
    const QStringList body { QStringLiteral("Hello"), QStringLiteral("World"), QStringLiteral("Hello") };
    for (const char *path : { "small.docx", "two/x.docx", "two/y.docx", "same/a/r.docx", "same/b/r.docx",
             "mixed/good.docx", "late/l1.docx", "late/l2.docx" })
        QVERIFY(fixture::writeBody(input(path), fixture::paragraphs(body)));
    // Two hundred distinct paragraphs: some twenty requests of the standard tier.
    QStringList many;
    for (int i = 0; i < 200; ++i)
        many.append(
            QStringLiteral("Paragraph %1 of a long document, which goes out in many requests.").arg(i));
    QVERIFY(fixture::writeBody(input("long.docx"), fixture::paragraphs(many)));
    // A document whose footer part is not well-formed XML: it is translated without it.
    QVERIFY(fixture::writeBodyWithFooter(
        input("partial/footer.docx"), fixture::paragraphs(body), "<w:ftr><w:p></w:ftr>"));
    QFile broken(input("mixed/broken.docx"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    QVERIFY(broken.write("not a package") > 0);
    broken.close();
    QVERIFY(
        QFile::copy(QStringLiteral(TEST_CORPUS_DIR "/poi__test-data_document_bug53475-password-is-pass.docx"),
            input("mixed/protected.docx")));
    for (const char *name : { "mammoth.js__test_test-data_footnotes.docx",
             "mammoth.js__test_test-data_comments.docx", "docling__tests_data_docx_sources_textbox.docx" })
        QVERIFY(!corpus(name).isEmpty());

    batch::Dialogs seams;
    seams.message = [this](QWidget *, QMessageBox::Icon icon, const QString &, const QString &text) {
        m_boxes.append({ icon, text });
    };
    seams.openFiles
        = [](QWidget *, const QString &, const QString &, const QString &) { return QStringList(); };
    seams.folder = [this](QWidget *, const QString &, const QString &) { return m_nextFolder; };
    seams.showFolder = [this](const QString &folder, const std::function<void(bool)> &done) {
        m_shownFolders.append(folder);
        done(m_fileManager);
    };
    seams.choice = [this](QWidget *, const QString &, const QString &text, const QStringList &buttons, int) {
        m_choices.append(text + QLatin1Char('|') + buttons.join(QLatin1Char('|')));
        return m_choice;
    };
    seams.question = [this](QWidget *, const QString &, const QString &text, QMessageBox::StandardButtons,
                         QMessageBox::StandardButton) {
        m_questions.append(text);
        return m_answer;
    };
    batch::setDialogs(seams);
}

QString TestBatchWindow::corpus(const char *name)
{
    const QString path = input("corpus/") + QLatin1String(name);
    if (!QFile::exists(path) && !QFile::copy(QStringLiteral(TEST_CORPUS_DIR "/") + QLatin1String(name), path))
        return QString();
    return path;
}

void TestBatchWindow::init()
{
    m_harness.reset();
    m_harness.fake.clearQueue();
    m_harness.fake.setErrorAfter(0);
    m_harness.fake.setLatency(0);
    m_boxes.clear();
    m_shownFolders.clear();
    m_fileManager = true;
    m_questions.clear();
    m_answer = QMessageBox::Cancel;
    m_choices.clear();
    m_choice = -1;
    m_nextFolder.clear();
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // Settings and the cache of this test alone, never the user's.
    qputenv("XDG_CONFIG_HOME", m_home->filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", m_home->filePath(QStringLiteral("cache")).toUtf8());
    // QSettings finds its file once per process: start each test from none of the last one's.
    QSettings settings;
    settings.clear();
    settings.setValue(QStringLiteral("appid"), JobHarness::appid());
    settings.setValue(QStringLiteral("outputDir"), m_home->filePath(QStringLiteral("out")));
    settings.sync();
    m_window = std::make_unique<batch::BatchWindow>(m_clock);
    m_window->findChild<QLineEdit *>(QStringLiteral("secret"))->setText(JobHarness::secretKey());
    m_window->show();
}

void TestBatchWindow::cleanup()
{
    m_window.reset();
    m_home.reset();
}

void TestBatchWindow::drop(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = m_window->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QSignalSpy listed(m_window.get(), &batch::BatchWindow::listingDone);
    QCoreApplication::sendEvent(m_window.get(), &dropped);
    QVERIFY(listed.wait(10000));
}

bool TestBatchWindow::waitEstimate()
{
    return QTest::qWaitFor([this] { return m_window->estimateReady(); }, 30000);
}

bool TestBatchWindow::run(int timeoutMs)
{
    QSignalSpy finished(m_window.get(), &batch::BatchWindow::runFinished);
    m_window->findChild<QPushButton *>(QStringLiteral("start"))->click();
    return m_window->isRunning() && finished.wait(timeoutMs);
}

void TestBatchWindow::setTier(const char *name)
{
    auto *tier = m_window->findChild<QComboBox *>(QStringLiteral("tier"));
    QVERIFY(tier);
    const int index = tier->findData(QLatin1String(name));
    QVERIFY(index >= 0);
    tier->setCurrentIndex(index);
}

QStringList TestBatchWindow::statuses() const
{
    const QAbstractItemModel *list = m_window->findChild<QTableView *>()->model();
    QStringList texts;
    for (int r = 0; r < list->rowCount(); ++r)
        texts.append(list->index(r, batch::DocumentList::StatusColumn).data().toString());
    return texts;
}

QStringList TestBatchWindow::commandLine(const QStringList &arguments, int *status)
{
    qputenv("DOCX_TRANSLATOR_APPID", JobHarness::appid().toUtf8());
    qputenv("DOCX_TRANSLATOR_SECRET_KEY", JobHarness::secretKey().toUtf8());
    QStringList out;
    const cli::Output output { [&out](const QString &line) { out.append(line); }, [](const QString &) {},
        -1 };
    *status = cli::run(QStringList { QStringLiteral("docx-translator-cli") } + arguments, output, m_clock);
    return out;
}

void TestBatchWindow::partChoices()
{
    const auto choices = batch::partChoices();
    QCOMPARE(choices.size(), int(ooxml::storyKinds().size()));
    QCOMPARE(choices.first().first, ooxml::StoryKind::Body);
    QCOMPARE(choices.first().second, QStringLiteral("正文"));
    // Every choice is a check box of the window, ticked at first.
    for (const auto &choice : choices) {
        QCheckBox *box = nullptr;
        for (QCheckBox *candidate : m_window->findChildren<QCheckBox *>()) {
            if (candidate->text() == choice.second)
                box = candidate;
        }
        QVERIFY2(box && box->isChecked(), qPrintable(choice.second));
    }
}

// However many kinds of text there are, their check boxes wrap instead of widening the window past
// the size it opens at, and each is shown whole. Measured in a desktop's usual font (the offscreen
// platform's own is a third larger).
void TestBatchWindow::fitsDefaultWidth()
{
    const auto restoreFont = qScopeGuard([font = QApplication::font()] { QApplication::setFont(font); });
    QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 9));
    batch::BatchWindow window(m_clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY2(window.minimumSizeHint().width() <= batch::BatchWindow::defaultSize().width(),
        qPrintable(QString::number(window.minimumSizeHint().width())));
    QCOMPARE(window.size(), batch::BatchWindow::defaultSize());
    for (QCheckBox *box : window.findChildren<QCheckBox *>()) {
        const QRect inWindow(box->mapTo(&window, QPoint(0, 0)), box->size());
        QVERIFY2(window.rect().contains(inWindow), qPrintable(box->text()));
        QVERIFY2(box->width() >= box->sizeHint().width(), qPrintable(box->text()));
    }
}

// Files and a folder, dropped and added: the estimate shows what the command line's dry run shows.
void TestBatchWindow::estimateMatchesDryRun()
{
    drop({ input("small.docx"), input("corpus") });
    m_window->addPaths({ input("two") });
    QVERIFY(QTest::qWaitFor([this] { return m_window->documents().size() == 6; }, 10000));
    QVERIFY(waitEstimate());
    const batch::BatchWindow::Estimate estimate = m_window->estimate();
    QVERIFY(estimate.ready);
    QVERIFY(estimate.characters > 0);

    int status = -1;
    const QStringList plan = commandLine(
        QStringList { QStringLiteral("--dry-run"), QStringLiteral("--max-chars"), QStringLiteral("1000") }
            + m_window->documents(),
        &status);
    QCOMPARE(status, int(cli::Translated));
    const QStringList total = tableRow(plan, QStringLiteral("total"));
    QCOMPARE(estimate.characters, total.value(3).toLongLong());
    QCOMPARE(estimate.requests, total.value(4).toInt());
    QVERIFY(m_window->findChild<QLabel *>(QStringLiteral("estimate"))->text().contains(total.value(4)));
    QCOMPARE(m_harness.fake.requests().size(), 0);

    // Changing a setting estimates again: fewer kinds, fewer characters.
    for (QCheckBox *box : m_window->findChildren<QCheckBox *>()) {
        if (box->text() != QStringLiteral("正文") && box->isChecked())
            box->setChecked(false);
    }
    QVERIFY(waitEstimate());
    QVERIFY(m_window->estimate().characters < estimate.characters);
}

// The window's copies are byte for byte the command line's.
void TestBatchWindow::runMatchesCommandLine()
{
    setTier("premium");
    drop({ input("corpus"), input("small.docx") });
    QVERIFY(waitEstimate());
    const QStringList documents = m_window->documents();
    QVERIFY(run());
    QCOMPARE(m_harness.fake.requests().first().q, QStringLiteral("ok")); // the check goes first
    QCOMPARE(statuses(), repeated(QStringLiteral("已保存"), documents.size()));
    auto *summaryBox = m_window->findChild<QPlainTextEdit *>(QStringLiteral("summary"));
    const QString summary = summaryBox->toPlainText();
    QVERIFY2(
        summary.contains(QStringLiteral("已保存 %1 / %1 个文档").arg(documents.size())), qPrintable(summary));
    // More lines than the box shows: it opens at the first, not at the last kind of text.
    QVERIFY(summaryBox->document()->blockCount() * summaryBox->fontMetrics().lineSpacing()
        > summaryBox->viewport()->height());
    QCOMPARE(summaryBox->cursorForPosition(QPoint(1, 1)).block().blockNumber(), 0);
    QVERIFY(summary.contains(QStringLiteral("脚注：")));
    QVERIFY(m_boxes.isEmpty());
    m_window->findChild<QPushButton *>(QStringLiteral("openOutput"))->click();
    QCOMPARE(m_shownFolders, QStringList { m_home->filePath(QStringLiteral("out")) });

    const QString cliOut = m_home->filePath(QStringLiteral("cli"));
    int status = -1;
    commandLine(
        words("--qps 1000 --max-chars 6000 --no-cache --output-dir") + QStringList { cliOut } + documents,
        &status);
    QCOMPARE(status, int(cli::Translated));
    for (const QString &document : documents) {
        const QString name = QStringLiteral("translated-") + QFileInfo(document).fileName();
        const QByteArray windowCopy = fileBytes(m_home->filePath(QStringLiteral("out/")) + name);
        QVERIFY2(!windowCopy.isEmpty(), qPrintable(name));
        QVERIFY2(windowCopy == fileBytes(QDir(cliOut).filePath(name)), qPrintable(name));
    }
}

// Stop half way saves nothing half done; Start again pays only for what is missing.
void TestBatchWindow::stopAndStartAgain()
{
    const QString doc = input("long.docx");
    m_harness.fake.setLatency(20);

    int status = -1;
    commandLine(words("--qps 1000 --max-chars 1000 --no-cache --output-dir")
            + QStringList { m_home->filePath(QStringLiteral("whole")), doc },
        &status);
    QCOMPARE(status, int(cli::Translated));
    const qint64 whole = sentCharacters(m_harness.fake);
    const int wholeRequests = m_harness.fake.requests().size();
    QVERIFY(wholeRequests > 10);
    m_harness.reset();

    drop({ doc });
    QVERIFY(waitEstimate());
    QSignalSpy finished(m_window.get(), &batch::BatchWindow::runFinished);
    m_window->findChild<QPushButton *>(QStringLiteral("start"))->click();
    QVERIFY(QTest::qWaitFor(
        [this, wholeRequests] { return m_harness.fake.requests().size() >= wholeRequests / 2; }, 30000));
    m_window->findChild<QPushButton *>(QStringLiteral("stop"))->click();
    QVERIFY(finished.wait(30000));
    const QString output = m_home->filePath(QStringLiteral("out/translated-")) + QFileInfo(doc).fileName();
    QVERIFY(!QFile::exists(output));
    QVERIFY(!statuses().first().startsWith(QStringLiteral("已保存")));
    QVERIFY(m_boxes.isEmpty());
    const qint64 stopped = sentCharacters(m_harness.fake);
    QVERIFY(stopped > 0 && stopped < whole);

    // The estimate now counts only what the cache lacks.
    QVERIFY(waitEstimate());
    QVERIFY(m_window->estimate().characters < whole);
    m_harness.reset();
    QVERIFY(run());
    QCOMPARE(statuses(), QStringList { QStringLiteral("已保存") });
    const qint64 resumed = sentCharacters(m_harness.fake);
    QVERIFY2((stopped + resumed) * 10 <= whole * 11,
        qPrintable(QStringLiteral("%1 + %2 against %3").arg(stopped).arg(resumed).arg(whole)));
    QVERIFY(fileBytes(output)
        == fileBytes(m_home->filePath(QStringLiteral("whole/translated-")) + QFileInfo(doc).fileName()));
}

void TestBatchWindow::accountError_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("after"); // requests answered first; 0: the credential check itself

    QTest::newRow("balance spent") << 54004 << 1;
    QTest::newRow("no such language") << 58001 << 1;
    QTest::newRow("service closed") << 58002 << 1;
    QTest::newRow("not authenticated") << 90107 << 1;
    QTest::newRow("unknown APPID at the check") << 52003 << 0;
    QTest::newRow("wrong signature at the check") << 54001 << 0;
}

// An error of the account stops the run at once with one box that says what happened and what to do.
void TestBatchWindow::accountError()
{
    QFETCH(int, code);
    QFETCH(int, after);

    setTier("premium");
    drop({ input("two") });
    m_harness.fake.setErrorAfter(code, after);
    QVERIFY(run());
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().icon, QMessageBox::Critical);
    QVERIFY2(m_boxes.first().text.contains(QString::number(code)), qPrintable(m_boxes.first().text));
    // One sentence per fact: the box never says twice that nothing is paid twice.
    QVERIFY2(m_boxes.first().text.count(QStringLiteral("重复收费")) <= 1, qPrintable(m_boxes.first().text));
    QCOMPARE(m_harness.fake.requests().size(), after + 1); // nothing after the error
    QVERIFY(!QDir(m_home->filePath(QStringLiteral("out"))).exists(QStringLiteral("translated-x.docx")));
    QVERIFY(!statuses().contains(QStringLiteral("已保存")));
    QVERIFY(!m_window->isRunning());
}

void TestBatchWindow::refusedBeforeSending_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QString>("output"); // "": the test's output folder
    QTest::addColumn<bool>("credentials");
    QTest::addColumn<QString>("message");

    QTest::newRow("same names") << words("same/a same/b") << QString() << true << QStringLiteral("r.docx");
    QTest::newRow("output not writable") << words("small.docx") << QStringLiteral("/proc/docx-translator")
                                         << true << QStringLiteral("无法写入输出文件夹");
    QTest::newRow("no credentials") << words("small.docx") << QString() << false
                                    << QStringLiteral("APPID 和密钥");
}

void TestBatchWindow::refusedBeforeSending()
{
    QFETCH(QStringList, inputs);
    QFETCH(QString, output);
    QFETCH(bool, credentials);
    QFETCH(QString, message);

    QStringList paths;
    for (const QString &path : inputs)
        paths.append(m_harness.inputs.filePath(path));
    drop(paths);
    if (!output.isEmpty()) {
        m_window->findChild<QLineEdit *>(QStringLiteral("output"))->setText(output);
    }
    if (!credentials) {
        m_window->findChild<QLineEdit *>(QStringLiteral("secret"))->clear();
    }
    m_window->findChild<QPushButton *>(QStringLiteral("start"))->click();
    QVERIFY(!m_window->isRunning());
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY2(m_boxes.first().text.contains(message), qPrintable(m_boxes.first().text));
    QTest::qWait(50);
    QCOMPARE(m_harness.fake.requests().size(), 0);
}

// A document that cannot be opened (not a package, or protected by a password) is marked with its
// reason; the others are saved.
void TestBatchWindow::unreadableDocument()
{
    setTier("premium");
    drop({ input("mixed") });
    QVERIFY(waitEstimate());
    QVERIFY(run());
    const QStringList texts = statuses();
    QCOMPARE(texts.size(), 3);
    QVERIFY2(texts.at(0).startsWith(QStringLiteral("无法打开：")), qPrintable(texts.at(0))); // broken.docx
    QCOMPARE(texts.at(1), QStringLiteral("已保存")); // good.docx
    QVERIFY2(texts.at(2).startsWith(QStringLiteral("无法打开：")), qPrintable(texts.at(2))); // protected.docx
    QVERIFY(m_boxes.isEmpty());
}

// A document with a part that cannot be read is saved without it; the summary names the part and why,
// in Chinese.
void TestBatchWindow::unreadablePart()
{
    drop({ input("partial/footer.docx") });
    QVERIFY(waitEstimate());
    QVERIFY(run());
    QCOMPARE(statuses(), QStringList { QStringLiteral("已保存") });
    const QString summary = m_window->findChild<QPlainTextEdit *>(QStringLiteral("summary"))->toPlainText();
    QVERIFY2(
        summary.contains(QStringLiteral("未能读取：footer.docx: word/footer1.xml：文档内容不是有效的 XML")),
        qPrintable(summary));
    // No English word but the names it quotes: the file's, the part's and the format's.
    const QStringList english = englishWords(summary,
        { QStringLiteral("footer.docx"), QStringLiteral("word/footer1.xml"), QStringLiteral("XML") });
    QVERIFY2(english.isEmpty(), qPrintable(english.join(QLatin1Char(' ')) + QLatin1Char('\n') + summary));
    QVERIFY(m_boxes.isEmpty());
}

void TestBatchWindow::emptyFolder()
{
    drop({ input("empty") });
    QCOMPARE(m_window->documents(), QStringList {});
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY2(m_boxes.first().text.contains(
                 QStringLiteral("文件夹中没有 .docx 文档、.pptx 演示文稿或 .xlsx 工作簿：")),
        qPrintable(m_boxes.first().text));
}

// A folder dropped while a run goes waits for the next run; it is never lost.
void TestBatchWindow::droppedWhileRunning()
{
    const QString doc = input("long.docx");
    m_harness.fake.setLatency(20);
    drop({ doc });
    QVERIFY(waitEstimate());
    QSignalSpy finished(m_window.get(), &batch::BatchWindow::runFinished);
    m_window->findChild<QPushButton *>(QStringLiteral("start"))->click();
    QVERIFY(m_window->isRunning());
    QVERIFY(QTest::qWaitFor([this] { return m_harness.fake.requests().size() >= 3; }, 30000));
    drop({ input("late") });
    QCOMPARE(m_window->documents().size(), 3);
    QCOMPARE(statuses().mid(1), repeated(QStringLiteral("等待下一次开始"), 2));
    QVERIFY(finished.wait(60000));
    QCOMPARE(statuses(),
        (QStringList { QStringLiteral("已保存"), QStringLiteral("等待"), QStringLiteral("等待") }));

    // The next Start takes the ones that wait.
    m_harness.reset();
    QVERIFY(run());
    QCOMPARE(statuses(), repeated(QStringLiteral("已保存"), 3));
    for (const FakeService::Request &request : m_harness.fake.requests())
        QVERIFY2(request.q == QLatin1String("ok") || request.q == QLatin1String("Hello\nWorld"),
            qPrintable(request.q));
}

void TestBatchWindow::settingsRemembered()
{
    setTier("advanced");
    for (QCheckBox *box : m_window->findChildren<QCheckBox *>()) {
        if (box->text() == QStringLiteral("页脚"))
            box->setChecked(false);
    }
    m_window->close();
    m_window = std::make_unique<batch::BatchWindow>(m_clock);
    const engine::FastRunOptions options = m_window->runOptions();
    QCOMPARE(options.job.qps, 10.0);
    QVERIFY(!options.job.parts.contains(ooxml::StoryKind::Footers));
    QVERIFY(options.job.parts.contains(ooxml::StoryKind::Headers));
    QCOMPARE(options.job.outputDir, m_home->filePath(QStringLiteral("out")));
    QCOMPARE(m_window->findChild<QLineEdit *>(QStringLiteral("appid"))->text(), JobHarness::appid());
}

// Documents packed into shared requests: each row shows its own share answered, between 0 and 100,
// and 100 once saved.
void TestBatchWindow::rowsFollowTheirDocuments()
{
    drop({ input("two"), input("long.docx"), input("late"), input("small.docx") });
    QVERIFY(waitEstimate());
    const QStringList documents = m_window->documents();
    QCOMPARE(documents.size(), 6);
    QMap<QString, QList<int>> percents;
    QMap<QString, QList<engine::DocumentState>> states;
    connect(m_window.get(), &batch::BatchWindow::rowChanged, this, [&](const QString &path) {
        const batch::BatchWindow::RowState state = m_window->rowState(path);
        percents[path].append(state.percent);
        states[path].append(state.state);
    });
    QVERIFY(run());
    QVERIFY(m_harness.fake.requests().size() > 3);
    for (const QString &path : documents) {
        QVERIFY2(states.value(path).contains(engine::DocumentState::Translating), qPrintable(path));
        QCOMPARE(states.value(path).last(), engine::DocumentState::Saved);
        QCOMPARE(percents.value(path).last(), 100);
        for (int percent : percents.value(path))
            QVERIFY2(percent >= 0 && percent <= 100, qPrintable(path));
    }
    // The long document's share grew request by request, not in one step.
    QVERIFY(
        QSet<int>(percents.value(input("long.docx")).begin(), percents.value(input("long.docx")).end()).size()
        > 3);
    for (const QString &text : statuses())
        QCOMPARE(text, QStringLiteral("已保存"));
}

void TestBatchWindow::summaryCountsWhatWasSent_data()
{
    QTest::addColumn<int>("stopAfter"); // requests received before Stop is pressed; 0: no Stop
    QTest::addColumn<int>("code"); // the service's error from request `after` on; 0: none
    QTest::addColumn<int>("after");

    QTest::newRow("Stop after 4") << 4 << 0 << 0;
    QTest::newRow("balance spent after 3") << 0 << 54004 << 4;
    QTest::newRow("APPID refused at the check") << 0 << 52003 << 0;
}

// After Stop or an error of the account, the summary says what the service received, what it
// translated and what is left, in Chinese only; so does the box.
void TestBatchWindow::summaryCountsWhatWasSent()
{
    QFETCH(int, stopAfter);
    QFETCH(int, code);
    QFETCH(int, after);

    m_harness.fake.setLatency(20);
    drop({ input("long.docx"), input("mixed") });
    QVERIFY(waitEstimate());
    if (code)
        m_harness.fake.setErrorAfter(code, after);
    QSignalSpy finished(m_window.get(), &batch::BatchWindow::runFinished);
    m_window->findChild<QPushButton *>(QStringLiteral("start"))->click();
    if (stopAfter) {
        QVERIFY(QTest::qWaitFor([&] { return m_harness.fake.requests().size() >= stopAfter + 1; }, 30000));
        m_window->findChild<QPushButton *>(QStringLiteral("stop"))->click();
    }
    QVERIFY(finished.wait(30000));

    const QList<FakeService::Request> received = m_harness.fake.requests().mid(1);
    // The key check ("ok", 2 characters) is sent and translated too: the totals are the service's.
    qint64 translated = 2;
    for (int i = 0; i < received.size(); ++i) {
        if (!code || i + 1 < after)
            translated += received.at(i).q.toUcs4().size();
    }
    const QString summary = m_window->findChild<QPlainTextEdit *>(QStringLiteral("summary"))->toPlainText();
    if (code == 52003) {
        QVERIFY(received.isEmpty());
        QCOMPARE(m_boxes.size(), 1);
    } else {
        QVERIFY(!received.isEmpty());
        const QString sent
            = QStringLiteral("已发送 %1 个字符，%2 次请求（含 1 次密钥检查）；翻译服务译出 %3 个字符")
                  .arg(engine::number(sentCharacters(m_harness.fake) + 2))
                  .arg(received.size() + 1)
                  .arg(engine::number(translated));
        QVERIFY2(summary.contains(sent), qPrintable(summary + QLatin1Char('\n') + sent));
        QVERIFY2(summary.contains(QStringLiteral("尚未翻译：")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("无法打开（2 个）：broken.docx、protected.docx")),
            qPrintable(summary));
        QCOMPARE(m_boxes.size(), code ? 1 : 0);
    }
    QStringList texts { summary, m_window->findChild<QLabel *>(QStringLiteral("progressText"))->text() };
    for (const Box &box : qAsConst(m_boxes))
        texts.append(box.text);
    texts += statuses();
    QStringList names;
    for (const QString &path : m_window->documents())
        names.append(QFileInfo(path).fileName());
    const QStringList english = englishWords(texts.join(QLatin1Char('\n')), names);
    QVERIFY2(english.isEmpty(),
        qPrintable(english.join(QLatin1Char(' ')) + QLatin1Char('\n') + texts.join(QLatin1Char('\n'))));
}

void TestBatchWindow::startAfterSettingsChange_data()
{
    QTest::addColumn<QString>("change");

    QTest::newRow("target language") << QStringLiteral("to");
    QTest::newRow("output folder") << QStringLiteral("output");
    QTest::newRow("nothing") << QString();
}

// Start translates what the settings ask for: a document saved under other settings again, one saved
// under the same ones not; what goes out is what the estimate said.
void TestBatchWindow::startAfterSettingsChange()
{
    QFETCH(QString, change);

    setTier("premium");
    drop({ input("two") });
    QVERIFY(waitEstimate());
    QVERIFY(run());
    QCOMPARE(statuses(), repeated(QStringLiteral("已保存"), 2));
    m_harness.reset();

    QString out = m_home->filePath(QStringLiteral("out"));
    if (change == QLatin1String("to")) {
        auto *to = m_window->findChild<QComboBox *>(QStringLiteral("to"));
        to->setCurrentIndex(to->findData(QStringLiteral("de")));
    } else if (change == QLatin1String("output")) {
        out = m_home->filePath(QStringLiteral("elsewhere"));
        auto *output = m_window->findChild<QLineEdit *>(QStringLiteral("output"));
        output->setText(out);
        emit output->editingFinished();
    }
    QVERIFY(waitEstimate());
    const QString label = m_window->findChild<QLabel *>(QStringLiteral("estimate"))->text();
    if (change.isEmpty()) {
        QVERIFY2(label.contains(QStringLiteral("都已按当前设置保存")), qPrintable(label));
        m_window->findChild<QPushButton *>(QStringLiteral("start"))->click();
        QVERIFY(!m_window->isRunning());
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_harness.fake.requests().size(), 0);
        return;
    }
    const qint64 estimated = m_window->estimate().characters;
    const int requests = m_window->estimate().requests;
    QVERIFY(run());
    QCOMPARE(statuses(), repeated(QStringLiteral("已保存"), 2));
    QCOMPARE(sentCharacters(m_harness.fake), estimated);
    QCOMPARE(m_harness.fake.requests().size() - 1, requests);
    for (const char *name : { "translated-x.docx", "translated-y.docx" })
        QVERIFY2(QFile::exists(QDir(out).filePath(QLatin1String(name))), name);
    if (change == QLatin1String("to")) {
        QVERIFY(estimated > 0);
        QCOMPARE(m_harness.fake.requests().last().to, QStringLiteral("de"));
    }
}

// Delete removes the selected rows; during a run the list keeps its rows, and its buttons say so.
void TestBatchWindow::deleteKeyAndControlsDuringARun()
{
    drop({ input("two"), input("small.docx") });
    auto *table = m_window->findChild<QTableView *>();
    table->setFocus();
    table->selectRow(0);
    QTest::keyClick(table, Qt::Key_Delete);
    QCOMPARE(m_window->documents(), QStringList({ input("two/y.docx"), input("small.docx") }));

    m_harness.fake.setLatency(50);
    QSignalSpy finished(m_window.get(), &batch::BatchWindow::runFinished);
    m_window->findChild<QPushButton *>(QStringLiteral("start"))->click();
    QVERIFY(m_window->isRunning());
    for (const char *name : { "remove", "clear", "chooseOutput" })
        QVERIFY2(!m_window->findChild<QPushButton *>(QLatin1String(name))->isEnabled(), name);
    table->selectRow(0);
    QTest::keyClick(table, Qt::Key_Delete);
    QCOMPARE(m_window->documents().size(), 2);
    // The output folder cannot change under a run: the field says where the copies go.
    auto *output = m_window->findChild<QLineEdit *>(QStringLiteral("output"));
    const QString folder = output->text();
    m_nextFolder = m_home->filePath(QStringLiteral("elsewhere"));
    m_window->findChild<QPushButton *>(QStringLiteral("chooseOutput"))->click();
    QCOMPARE(output->text(), folder);
    QVERIFY(finished.wait(30000));
    for (const char *name : { "remove", "clear", "chooseOutput" })
        QVERIFY2(m_window->findChild<QPushButton *>(QLatin1String(name))->isEnabled(), name);
    QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("translated-small.docx"))));
    m_window->findChild<QPushButton *>(QStringLiteral("chooseOutput"))->click();
    QCOMPARE(output->text(), m_nextFolder);
}

// Enter in a field moves on and sends nothing; Enter on the focused Start button starts the run.
void TestBatchWindow::enterInAFieldStartsNothing()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    drop({ input("small.docx") });
    auto *appid = m_window->findChild<QLineEdit *>(QStringLiteral("appid"));
    auto *secret = m_window->findChild<QLineEdit *>(QStringLiteral("secret"));
    auto *output = m_window->findChild<QLineEdit *>(QStringLiteral("output"));
    appid->setFocus();
    QTest::keyClick(appid, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), secret);
    QTest::keyClick(secret, Qt::Key_Enter);
    QCOMPARE(QApplication::focusWidget(), m_window->findChild<QComboBox *>(QStringLiteral("from")));
    output->setFocus();
    QTest::keyClick(output, Qt::Key_Return);
    QVERIFY(!m_window->isRunning());
    QCOMPARE(m_harness.fake.requests().size(), 0);

    QSignalSpy finished(m_window.get(), &batch::BatchWindow::runFinished);
    auto *start = m_window->findChild<QPushButton *>(QStringLiteral("start"));
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Return);
    QVERIFY(m_window->isRunning() || !finished.isEmpty());
    QVERIFY(finished.count() == 1 || finished.wait(30000));
    QCOMPARE(statuses(), QStringList { QStringLiteral("已保存") });
}

// An APPID the service refused never replaces the one kept.
void TestBatchWindow::refusedAppidNotKept()
{
    drop({ input("small.docx") });
    m_window->findChild<QLineEdit *>(QStringLiteral("appid"))->setText(QStringLiteral("20249999999999999"));
    QVERIFY(run());
    QCOMPARE(m_boxes.size(), 1);
    m_window->close();
    QCOMPARE(QSettings().value(QStringLiteral("appid")).toString(), JobHarness::appid());
}

// "打开输出文件夹" that cannot show the folder says so, in a box.
void TestBatchWindow::outputFolderThatCannotOpen()
{
    auto *open = m_window->findChild<QPushButton *>(QStringLiteral("openOutput"));
    QVERIFY(QDir().mkpath(m_home->filePath(QStringLiteral("out"))));
    m_fileManager = false;
    open->setEnabled(true);
    open->click();
    QCOMPARE(m_shownFolders.size(), 1);
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY2(m_boxes.first().text.contains(QStringLiteral("文件管理器")), qPrintable(m_boxes.first().text));
    QVERIFY(englishWords(m_boxes.first().text, { m_home->filePath(QStringLiteral("out")) }).isEmpty());
}

// Each ticked layout is saved from the one run: the estimate and the requests are those of one.
void TestBatchWindow::twoLayoutsInOneRun()
{
    setTier("premium");
    auto *bilingual = m_window->findChild<QCheckBox *>(QStringLiteral("layout-bilingual"));
    auto *sideBySide = m_window->findChild<QCheckBox *>(QStringLiteral("layout-side-by-side"));
    QVERIFY(bilingual && sideBySide);
    QVERIFY(bilingual->isChecked() && !sideBySide->isChecked());
    // The last ticked layout cannot be unticked.
    bilingual->setChecked(false);
    QVERIFY(bilingual->isChecked());

    drop({ input("two") });
    QVERIFY(waitEstimate());
    const batch::BatchWindow::Estimate one = m_window->estimate();
    sideBySide->setChecked(true);
    QVERIFY(waitEstimate());
    QCOMPARE(m_window->estimate().characters, one.characters);
    QCOMPARE(m_window->estimate().requests, one.requests);
    QCOMPARE(m_window->runOptions().job.layouts,
        (QList<engine::Layout> { engine::Layout::Bilingual, engine::Layout::SideBySide }));

    QVERIFY(run());
    QCOMPARE(statuses(), repeated(QStringLiteral("已保存"), 2));
    QCOMPARE(m_harness.fake.requests().size(), 1 + one.requests); // the credential check, then the texts
    const QDir out(m_home->filePath(QStringLiteral("out")));
    QCOMPARE(out.entryList(QDir::Files),
        QStringList({ QStringLiteral("translated-x.bilingual.docx"),
            QStringLiteral("translated-x.side-by-side.docx"), QStringLiteral("translated-y.bilingual.docx"),
            QStringLiteral("translated-y.side-by-side.docx") }));
    QVERIFY(fileBytes(out.filePath(QStringLiteral("translated-x.side-by-side.docx"))).size() > 0);

    // Remembered for the next window.
    m_window->close();
    m_window = std::make_unique<batch::BatchWindow>(m_clock);
    QCOMPARE(m_window->runOptions().job.layouts,
        (QList<engine::Layout> { engine::Layout::Bilingual, engine::Layout::SideBySide }));
}

void TestBatchWindow::editedOutputsAskedOnce_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("files"); // the output folder after the run
    QTest::addColumn<bool>("sent"); // the run went ahead

    const QStringList kept { QStringLiteral("translated-x (2).docx"), QStringLiteral("translated-x.docx"),
        QStringLiteral("translated-y (2).docx"), QStringLiteral("translated-y.docx") };
    const QStringList replaced { QStringLiteral("translated-x.docx"), QStringLiteral("translated-y.docx") };
    QTest::newRow("keep them") << int(QMessageBox::No) << kept << true;
    QTest::newRow("replace them") << int(QMessageBox::Yes) << replaced << true;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << replaced << false;
}

// Outputs a person edited after the last run: the window asks once for the whole run whether to
// replace them; unedited ones are replaced without a question.
void TestBatchWindow::editedOutputsAskedOnce()
{
    QFETCH(int, answer);
    QFETCH(QStringList, files);
    QFETCH(bool, sent);

    drop({ input("two/x.docx"), input("two/y.docx") });
    QVERIFY(run());
    const QDir out(m_home->filePath(QStringLiteral("out")));
    QCOMPARE(out.entryList(QDir::Files, QDir::Name),
        (QStringList { QStringLiteral("translated-x.docx"), QStringLiteral("translated-y.docx") }));
    // Saved under the same settings, the rows are skipped: added anew, they are translated again.
    m_window->findChild<QPushButton *>(QStringLiteral("clear"))->click();
    drop({ input("two/x.docx"), input("two/y.docx") });
    QVERIFY(run()); // unedited: replaced, nothing asked
    QVERIFY(m_questions.isEmpty());
    QCOMPARE(out.entryList(QDir::Files).size(), 2);

    for (const char *name : { "translated-x.docx", "translated-y.docx" }) {
        QVERIFY(QFile::remove(out.filePath(QLatin1String(name))));
        QVERIFY(fixture::writeBody(
            out.filePath(QLatin1String(name)), fixture::paragraphs({ QStringLiteral("已校对") })));
    }
    const QByteArray edited = fileBytes(out.filePath(QStringLiteral("translated-x.docx")));
    m_harness.reset();
    m_answer = QMessageBox::StandardButton(answer);
    if (sent) {
        QVERIFY(run());
    } else {
        m_window->findChild<QPushButton *>(QStringLiteral("start"))->click();
        QVERIFY(!m_window->isRunning());
    }
    QCOMPARE(m_questions.size(), 1);
    QVERIFY2(
        m_questions.first().startsWith(QStringLiteral("2 个已有的译文")), qPrintable(m_questions.first()));
    QVERIFY(m_questions.first().contains(QStringLiteral("translated-y.docx")));
    QCOMPARE(out.entryList(QDir::Files, QDir::Name), files);
    QCOMPARE(m_harness.fake.requests().isEmpty(), !sent);
    const bool keptEdited = answer != QMessageBox::Yes;
    QCOMPARE(fileBytes(out.filePath(QStringLiteral("translated-x.docx"))) == edited, keptEdited);
    const QString summary = m_window->findChild<QPlainTextEdit *>(QStringLiteral("summary"))->toPlainText();
    QCOMPARE(summary.contains(
                 QStringLiteral("translated-x.docx 在本程序保存后被修改过（或不是本程序写的），已保留；"
                                "新译文另存为 translated-x (2).docx")),
        answer == QMessageBox::No);
}

void TestBatchWindow::everyLayoutsCopyChecked_data()
{
    QTest::addColumn<bool>("edited"); // else deleted
    QTest::addColumn<QStringList>("files"); // the output folder after the second run

    const QStringList both { QStringLiteral("translated-x.bilingual.docx"),
        QStringLiteral("translated-x.single.docx") };
    QTest::newRow("second copy deleted") << false << both;
    QTest::newRow("second copy edited")
        << true << QStringList { both.at(0), QStringLiteral("translated-x.single (2).docx"), both.at(1) };
}

// A document saved in two layouts is skipped as saved only while both copies stand as written: a
// second copy deleted or edited since is saved again (the edited one kept, as the user answers).
void TestBatchWindow::everyLayoutsCopyChecked()
{
    QFETCH(bool, edited);
    QFETCH(QStringList, files);

    setTier("premium");
    m_window->findChild<QCheckBox *>(QStringLiteral("layout-single"))->setChecked(true);
    drop({ input("two/x.docx") });
    QVERIFY(waitEstimate());
    QVERIFY(run());
    const QDir out(m_home->filePath(QStringLiteral("out")));
    const QString single = out.filePath(QStringLiteral("translated-x.single.docx"));
    QVERIFY(QFileInfo::exists(single));
    QCOMPARE(m_window->documentsToRun(), QStringList());

    QByteArray editedBytes;
    if (edited) {
        QVERIFY(QFile::remove(single));
        QVERIFY(fixture::writeBody(single, fixture::paragraphs({ QStringLiteral("已校对") })));
        editedBytes = fileBytes(single);
    } else {
        QVERIFY(QFile::remove(single));
    }
    QCOMPARE(m_window->documentsToRun(), QStringList({ input("two/x.docx") }));
    QCOMPARE(m_window->skippedAsSaved(), 0);
    m_harness.reset();
    m_answer = QMessageBox::No;
    QVERIFY(run());
    QCOMPARE(m_questions.size(), edited ? 1 : 0);
    if (edited)
        QVERIFY2(m_questions.first().contains(QStringLiteral("translated-x.single.docx")),
            qPrintable(m_questions.first()));
    QCOMPARE(out.entryList(QDir::Files, QDir::Name), files);
    if (edited)
        QCOMPARE(fileBytes(single), editedBytes);
    QCOMPARE(m_window->documentsToRun(), QStringList());
}

// Into another language, the copies of the first stay: the new ones say their language.
void TestBatchWindow::languageInTheName()
{
    setTier("premium");
    drop({ input("two/x.docx") });
    QVERIFY(waitEstimate());
    QVERIFY(run());
    const QDir out(m_home->filePath(QStringLiteral("out")));
    const QByteArray first = fileBytes(out.filePath(QStringLiteral("translated-x.docx")));
    QVERIFY(!first.isEmpty());

    auto *to = m_window->findChild<QComboBox *>(QStringLiteral("to"));
    to->setCurrentIndex(to->findData(QStringLiteral("de")));
    QVERIFY(waitEstimate());
    m_harness.reset();
    QVERIFY(run());
    QVERIFY(m_questions.isEmpty());
    QCOMPARE(out.entryList(QDir::Files, QDir::Name),
        QStringList({ QStringLiteral("translated-x.de.docx"), QStringLiteral("translated-x.docx") }));
    QCOMPARE(fileBytes(out.filePath(QStringLiteral("translated-x.docx"))), first);
    QCOMPARE(
        m_window->rowState(input("two/x.docx")).output, out.filePath(QStringLiteral("translated-x.de.docx")));
}

void TestBatchWindow::fileManagerExitStatus_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("failed");
    QTest::newRow("shown") << QByteArray("exit 0") << false;
    // What xdg-open answers when no program can open a folder.
    QTest::newRow("no file manager") << QByteArray("exit 3") << true;
}

// The real way of showing a folder reads the opener's exit status: an opener that starts but shows
// nothing is a failure the window reports.
void TestBatchWindow::fileManagerExitStatus()
{
#if !defined(Q_OS_UNIX) || defined(Q_OS_MACOS)
    QSKIP("xdg-open is the opener on Linux only");
#endif
    QFETCH(QByteArray, script);
    QFETCH(bool, failed);
    const QString bin = m_home->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    QFile opener(QDir(bin).filePath(QStringLiteral("xdg-open")));
    QVERIFY(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/asked\"\n" + script + "\n");
    opener.close();
    QVERIFY(opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    const auto restore = qScopeGuard([path] { qputenv("PATH", path); });
    qputenv("PATH", bin.toUtf8() + ':' + path);

    int answers = 0;
    bool shown = false;
    batch::systemDialogs().showFolder(m_home->path(), [&answers, &shown](bool ok) {
        ++answers;
        shown = ok;
    });
    QVERIFY(QTest::qWaitFor([&answers] { return answers > 0; }, 10000));
    QCOMPARE(answers, 1);
    QCOMPARE(shown, !failed);
    QCOMPARE(fileBytes(QDir(bin).filePath(QStringLiteral("asked"))).trimmed(), m_home->path().toUtf8());
}

void TestBatchWindow::closeDuringARun_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("asked");
    QTest::newRow("wait for the answers") << QStringLiteral("close") << 0 << true << true;
    QTest::newRow("cancel") << QStringLiteral("close") << 2 << false << true;
    QTest::newRow("box closed") << QStringLiteral("close") << -1 << false << true;
    QTest::newRow("logging out") << QStringLiteral("session") << -1 << true << false;
}

// Closing during a run asks once; waiting stores every answer on its way before the window closes,
// so that the next window's Start sends no line twice (the service's log says what it received).
// The window is gone as soon as it closes, as the program ends with its last window.
void TestBatchWindow::closeDuringARun()
{
    QFETCH(QString, how);
    QFETCH(int, choice);
    QFETCH(bool, closes);
    QFETCH(bool, asked);

    const QString doc = input("long.docx");
    m_harness.fake.setLatency(100); // several requests on their way at any time
    // The credential check waits for its slow answer on the sped-up clock.
    const int probeTimeout = service::probeTimeout();
    service::setProbeTimeout(service::requestTimeout());
    const auto restore = qScopeGuard([probeTimeout] { service::setProbeTimeout(probeTimeout); });
    drop({ doc });
    QVERIFY(waitEstimate());
    m_window->findChild<QPushButton *>(QStringLiteral("start"))->click();
    QVERIFY(QTest::qWaitFor([this] { return m_harness.fake.requests().size() >= 4; }, 30000));
    m_choice = choice;
    if (how == QLatin1String("session"))
        m_window->finishRun(); // what logging out does before it closes the window
    m_window->close();
    if (asked) {
        QCOMPARE(m_choices,
            QStringList { QStringLiteral("翻译仍在进行：|等待已发出的请求并保存后关闭|"
                                         "立即关闭（已付费的译文会丢失）|取消") });
    } else {
        QVERIFY(m_choices.isEmpty());
    }
    if (!closes) {
        QVERIFY(m_window->isVisible());
        QVERIFY(m_window->isRunning());
        m_window->stop();
        QVERIFY(QTest::qWaitFor([this] { return !m_window->isRunning(); }, 30000));
        return;
    }
    QVERIFY(QTest::qWaitFor([this] { return !m_window->isVisible(); }, 30000));
    QVERIFY(!m_window->isRunning());
    QCOMPARE(m_choices.size(), asked ? 1 : 0);
    m_window.reset();
    const QStringList before = sentLines(m_harness.fake);
    QVERIFY(!before.isEmpty());
    const QString output = m_home->filePath(QStringLiteral("out/translated-long.docx"));
    QVERIFY(!QFile::exists(output));

    m_harness.fake.setLatency(0);
    m_harness.reset();
    m_window = std::make_unique<batch::BatchWindow>(m_clock);
    m_window->findChild<QLineEdit *>(QStringLiteral("secret"))->setText(JobHarness::secretKey());
    drop({ doc });
    QVERIFY(run());
    QCOMPARE(statuses(), QStringList { QStringLiteral("已保存") });
    const QStringList after = sentLines(m_harness.fake);
    QVERIFY(!after.isEmpty());
    for (const QString &line : after)
        QVERIFY2(!before.contains(line), qPrintable(line));
}

// The characters column shows the estimate of the settings as they stand: a saved row that Start
// skips shows 0, a row being estimated shows none of the figures of other settings.
void TestBatchWindow::charactersColumnFollowsTheEstimate()
{
    setTier("premium");
    drop({ input("two") });
    QVERIFY(waitEstimate());
    const QAbstractItemModel *list = m_window->findChild<QTableView *>()->model();
    auto column = [list] {
        QStringList texts;
        for (int r = 0; r < list->rowCount(); ++r)
            texts.append(list->index(r, batch::DocumentList::CharactersColumn).data().toString());
        return texts;
    };
    const QStringList first = column();
    QVERIFY(first.first().toInt() > 0);
    QVERIFY(run());
    QVERIFY(waitEstimate());
    QCOMPARE(column(), repeated(QStringLiteral("0"), 2));

    // Another language: the rows are estimated again, and nothing of before stands meanwhile.
    auto *to = m_window->findChild<QComboBox *>(QStringLiteral("to"));
    to->setCurrentIndex(to->findData(QStringLiteral("de")));
    QVERIFY(!m_window->estimateReady());
    QCOMPARE(column(), repeated(QStringLiteral("…"), 2));
    QVERIFY(waitEstimate());
    QCOMPARE(column(), first);

    for (QCheckBox *box : m_window->findChildren<QCheckBox *>()) {
        if (partChoicesContain(box->text()))
            box->setChecked(false);
    }
    QVERIFY(waitEstimate());
    QCOMPARE(column(), repeated(QStringLiteral("—"), 2));
}

// A folder's Word files that are not .docx are not listed, and a line of the window names them;
// presentations with macros another.
void TestBatchWindow::otherWordFilesNamed()
{
    const QDir folder(input("other"));
    QVERIFY(QDir().mkpath(folder.path()));
    QVERIFY(fixture::writeBody(
        folder.filePath(QStringLiteral("a.docx")), fixture::paragraphs({ QStringLiteral("Hi") })));
    for (const char *name : { "b.docm", "c.dotx", "~$lock.docm", "d.pptm" })
        QVERIFY(fixture::writeBody(
            folder.filePath(QLatin1String(name)), fixture::paragraphs({ QStringLiteral("Hi") })));
    drop({ folder.path() });
    QCOMPARE(m_window->documents(), QStringList { folder.filePath(QStringLiteral("a.docx")) });
    const QString summary = m_window->findChild<QPlainTextEdit *>(QStringLiteral("summary"))->toPlainText();
    QVERIFY2(summary.contains(QStringLiteral(
                 "未添加 2 个不是 .docx 的 Word 文件（另存为 .docx 后才能翻译）：b.docm、c.dotx")),
        qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral(
                 "未添加 1 个含有宏的 PowerPoint 演示文稿（另存为 .pptx 后才能翻译）：d.pptm")),
        qPrintable(summary));
    QVERIFY(!summary.contains(QStringLiteral("~$")));
}

// A folder of workbooks: .xlsx and .xltx listed and translated, a workbook with macros named as not
// added, with its reason.
void TestBatchWindow::workbooksInAFolder()
{
    const QDir folder(input("books"));
    QVERIFY(QDir().mkpath(folder.path()));
    const fixture::WorkbookSpec book { { "<t>Price list</t>" },
        { { fixture::row(1, fixture::stringCell("A1", 0)), {}, {}, {}, {} } }, {} };
    for (const char *name : { "a.xlsx", "b.xltx", "c.xlsm" })
        QVERIFY(!fixture::writeWorkbook(folder.filePath(QLatin1String(name)), book).isEmpty());
    drop({ folder.path() });
    QCOMPARE(m_window->documents(),
        (QStringList {
            folder.filePath(QStringLiteral("a.xlsx")), folder.filePath(QStringLiteral("b.xltx")) }));
    const QString summary = m_window->findChild<QPlainTextEdit *>(QStringLiteral("summary"))->toPlainText();
    QVERIFY2(summary.contains(
                 QStringLiteral("未添加 1 个含有宏的 Excel 工作簿（另存为 .xlsx 后才能翻译）：c.xlsm")),
        qPrintable(summary));
    QVERIFY(waitEstimate());
    QVERIFY(run());
    QCOMPARE(statuses(), repeated(QStringLiteral("已保存"), 2));
    // The cell's text and the title "Book", sent once for both workbooks, after the credential check.
    QStringList sent;
    for (const FakeService::Request &request : m_harness.fake.requests())
        sent.append(request.q);
    QCOMPARE(sent, (QStringList { QStringLiteral("ok"), QStringLiteral("Price list\nBook") }));
    const QDir out(m_home->filePath(QStringLiteral("out")));
    for (const char *name : { "translated-a.xlsx", "translated-b.xltx" }) {
        // The bilingual layout: the source, a line break and the translation in the cell.
        const QByteArray strings
            = fixture::readEntry(out.filePath(QLatin1String(name)), "xl/sharedStrings.xml");
        QVERIFY2(strings.contains("Price list\n"), name);
    }
    QVERIFY(!QFile::exists(out.filePath(QStringLiteral("translated-c.xlsm"))));
}

// Documents saved under the settings as they stand are skipped by the next window too, while
// neither the document nor its copy changed.
void TestBatchWindow::savedRowsRememberedAcrossRestart()
{
    const QDir folder(input("kept"));
    QVERIFY(QDir().mkpath(folder.path()));
    for (const char *name : { "x.docx", "y.docx" })
        QVERIFY(fixture::writeBody(
            folder.filePath(QLatin1String(name)), fixture::paragraphs({ QStringLiteral("Kept") })));
    setTier("premium");
    drop({ folder.path() });
    QVERIFY(run());
    QCOMPARE(statuses(), repeated(QStringLiteral("已保存"), 2));
    m_window->close();
    m_window = std::make_unique<batch::BatchWindow>(m_clock);
    m_window->findChild<QLineEdit *>(QStringLiteral("secret"))->setText(JobHarness::secretKey());
    m_harness.reset();
    drop({ folder.path() });
    QVERIFY(waitEstimate());
    QCOMPARE(statuses(), repeated(QStringLiteral("已保存"), 2));
    QCOMPARE(m_window->skippedAsSaved(), 2);
    const QString estimate = m_window->findChild<QLabel *>(QStringLiteral("estimate"))->text();
    QVERIFY2(estimate.contains(QStringLiteral("2 个文档都已按当前设置保存")), qPrintable(estimate));
    m_window->findChild<QPushButton *>(QStringLiteral("start"))->click();
    QVERIFY(!m_window->isRunning());
    QCOMPARE(m_harness.fake.requests().size(), 0);
    QCOMPARE(m_boxes.size(), 1);

    // A document changed since is translated again; the other stays skipped.
    m_window->close();
    QVERIFY(fixture::writeBody(
        folder.filePath(QStringLiteral("y.docx")), fixture::paragraphs({ QStringLiteral("Changed") })));
    m_window = std::make_unique<batch::BatchWindow>(m_clock);
    drop({ folder.path() });
    QCOMPARE(m_window->documentsToRun(), QStringList { folder.filePath(QStringLiteral("y.docx")) });
}

QTEST_MAIN(TestBatchWindow)
#include "tst_batchwindow.moc"
