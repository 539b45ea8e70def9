// The batch window's review buttons, offscreen, with their dialogs answered by the test: the list's
// documents exported as XLIFF files from the cache, a corrected file imported, and the document it was
// made from rebuilt from the cache alone.

#include "batch/batchwindow.h"
#include "batch/dialogs.h"
#include "batch/review.h"
#include "cli/cli.h"
#include "support/fixture.h"
#include "support/jobharness.h"
#include "support/scaledclock.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Drives the window's export and import buttons against the fake service and checks what the user
// would read in the message boxes. initTestCase installs the replacement dialogs once; they answer
// from m_nextFolder and m_nextFiles and record into m_boxes and m_openedIn, so answers are set
// before a click and records read after it. Each test starts with openWindow, which gives it a new
// home folder, an empty cache and an empty m_boxes. The main path runs from a command line
// translation into the cache, out to an XLIFF file, through an edit of its bytes, and back through
// the import into the output folder.
class TestBatchReview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exportThenImport();
    void refusedFile();
    void exportFailuresInChinese();

private:
    void openWindow();
    void drop(const QString &path);

    JobHarness m_harness;
    ScaledClock m_clock { 50 };
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<batch::BatchWindow> m_window;
    // Texts of the message boxes in the order shown; only openWindow empties it, so a later box of
    // the same test is found with last().
    QStringList m_boxes;
    QString m_nextFolder;
    // What the file dialog answers; an empty list stands for a dialog the user cancelled.
    QStringList m_nextFiles;
    QStringList m_openedIn; // the folder each file dialog opened in
    QString m_document;
};

void TestBatchReview::initTestCase()
{
    QVERIFY(m_harness.start());
    // The fake then translates word by word in source order: into German, "Plain text one." comes
    // back as "de:Plain de:text de:one.", the literal the import test looks for and edits.
    m_harness.fake.setWordByWord(FakeService::WordOrder::Kept);
    QCoreApplication::setOrganizationName(QStringLiteral("docx-translator-test"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_batch_review"));
    m_document = m_harness.inputs.filePath(QStringLiteral("notice.docx"));
    QVERIFY(fixture::writeBody(m_document,
        fixture::paragraphs({ QStringLiteral("Plain text one."), QStringLiteral("Plain text two.") })));
    batch::Dialogs seams;
    // A real message box would hold up click() until someone closed it; this one records the text
    // and returns at once.
    seams.message = [this](QWidget *, QMessageBox::Icon, const QString &, const QString &text) {
        m_boxes.append(text);
    };
    seams.openFiles = [this](QWidget *, const QString &, const QString &dir, const QString &) {
        m_openedIn.append(dir);
        return m_nextFiles;
    };
    seams.folder = [this](QWidget *, const QString &, const QString &) { return m_nextFolder; };
    seams.showFolder = [](const QString &, const std::function<void(bool)> &done) { done(true); };
    batch::setDialogs(seams);
}

void TestBatchReview::openWindow()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("XDG_CONFIG_HOME", m_home->filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", m_home->filePath(QStringLiteral("cache")).toUtf8());
    // QSettings finds its file once per process, so the new XDG_CONFIG_HOME does not move it for
    // later tests; clear() is what removes an earlier test's values.
    QSettings settings;
    settings.clear();
    settings.setValue(QStringLiteral("appid"), JobHarness::appid());
    // Language, layout, tier and output folder match the options exportThenImport gives the
    // command line, so the window looks for the same translations and the same copy.
    settings.setValue(QStringLiteral("to"), QStringLiteral("de"));
    settings.setValue(QStringLiteral("layouts"), QStringList { QStringLiteral("single") });
    settings.setValue(QStringLiteral("tier"), QStringLiteral("premium"));
    settings.setValue(QStringLiteral("outputDir"), m_home->filePath(QStringLiteral("out")));
    settings.sync();
    m_window = std::make_unique<batch::BatchWindow>(m_clock);
    m_window->show();
    m_boxes.clear();
}

void TestBatchReview::drop(const QString &path)
{
    // wait() only counts a signal that arrives while it waits, so this relies on the listing being
    // reported from the event loop, after addPaths has returned.
    QSignalSpy listed(m_window.get(), &batch::BatchWindow::listingDone);
    m_window->addPaths({ path });
    QVERIFY(listed.wait(10000));
    // The whole list is compared, so drop() only suits a window whose list is still empty.
    QCOMPARE(m_window->documents(), QStringList { path });
}

void TestBatchReview::exportThenImport()
{
    openWindow();
    // A run on the command line fills the cache the window shares.
    qputenv("DOCX_TRANSLATOR_APPID", JobHarness::appid().toUtf8());
    qputenv("DOCX_TRANSLATOR_SECRET_KEY", JobHarness::secretKey().toUtf8());
    const cli::Output quiet { [](const QString &) {}, [](const QString &) {}, -1 };
    QCOMPARE(cli::run({ QStringLiteral("docx-translator-cli"), QStringLiteral("--to"), QStringLiteral("de"),
                          QStringLiteral("--mode"), QStringLiteral("single"), QStringLiteral("--tier"),
                          QStringLiteral("premium"), QStringLiteral("--output-dir"),
                          m_home->filePath(QStringLiteral("out")), m_document },
                 quiet, m_clock),
        0);
    drop(m_document);

    m_nextFolder = m_home->filePath(QStringLiteral("review"));
    // The folder has to exist before the export; exportFailuresInChinese gets its write error by
    // leaving this step out.
    QVERIFY(QDir().mkpath(m_nextFolder));
    m_window->findChild<QPushButton *>(QStringLiteral("exportReview"))->click();
    QCOMPARE(m_boxes.size(), 1);
    // Two paragraphs give two segments, and both have a translation because the command line run
    // put them in the cache.
    QVERIFY2(m_boxes.first().contains(QStringLiteral("notice.xlf：2 段，其中 2 段有译文")),
        qPrintable(m_boxes.first()));
    const QString xliff = QDir(m_nextFolder).filePath(QStringLiteral("notice.xlf"));
    QFile file(xliff);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // replace() does nothing when the text is absent, so its presence is checked first; otherwise
    // a failed edit would only show up later as a wrong import count.
    QVERIFY(bytes.contains("de:Plain de:text de:one."));
    bytes.replace("de:Plain de:text de:one.", "Klartext eins.");
    // The corrected sentence is shorter, 14 bytes for 24, so without truncation the end of the old
    // file would remain after the new one.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    // Compared again after the import: an equal count shows that the document was rebuilt without
    // asking the service for anything.
    const int sent = m_harness.fake.requests().size();
    // The import opens where the review files went, in this window and in the next.
    m_nextFiles.clear();
    m_openedIn.clear();
    m_window = std::make_unique<batch::BatchWindow>(m_clock);
    // With no file to return, this click acts as a cancelled dialog; only the folder it was asked
    // to open in matters.
    m_window->findChild<QPushButton *>(QStringLiteral("importReview"))->click();
    QCOMPARE(m_openedIn, QStringList { m_nextFolder });
    drop(m_document);
    m_nextFiles = QStringList { xliff };
    QSignalSpy finished(m_window.get()->findChild<batch::ReviewActions *>(), &batch::ReviewActions::finished);
    m_window->findChild<QPushButton *>(QStringLiteral("importReview"))->click();
    // The import may finish inside click() or later; the count covers the first case, which wait()
    // alone would miss.
    QVERIFY(finished.count() == 1 || finished.wait(30000));
    QVERIFY(!m_window->isRunning());
    const QString text = m_boxes.last();
    // One of the two segments was edited and the other left as exported, hence 1 changed, 1
    // unchanged and 0 refused.
    QVERIFY2(
        text.contains(QStringLiteral("notice.xlf：导入 1 条修改，1 条未改，0 条被拒绝")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("重新生成 1 个文档")), qPrintable(text));
    QCOMPARE(m_harness.fake.requests().size(), sent);
    // The command line run used this output folder too, so the file's existence proves little; the
    // corrected sentence inside it is the evidence.
    const QByteArray output = fixture::readEntry(
        m_home->filePath(QStringLiteral("out/translated-notice.docx")), "word/document.xml");
    QVERIFY2(output.contains("Klartext eins."),
        qPrintable(text
            + QDir(m_home->filePath(QStringLiteral("out"))).entryList(QDir::Files).join(QLatin1Char(' '))));
    QVERIFY(output.contains("de:Plain de:text de:two."));
}

void TestBatchReview::refusedFile()
{
    openWindow();
    drop(m_document);
    const QString bad = m_home->filePath(QStringLiteral("bad.xlf"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The entity is declared but not used, so the declaration alone must be enough for the
    // refusal.
    file.write("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"boom\">]><xliff version=\"1.2\"/>");
    file.close();
    m_nextFiles = QStringList { bad };
    m_window->findChild<QPushButton *>(QStringLiteral("importReview"))->click();
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY2(
        m_boxes.first().contains(QStringLiteral("bad.xlf：文件含有 DTD 声明")), qPrintable(m_boxes.first()));
    QVERIFY(m_boxes.first().contains(QStringLiteral("未导入任何内容")));
}

// A document that cannot be read and a review file that cannot be written are each said in the
// window's language: no English word but the file names.
void TestBatchReview::exportFailuresInChinese()
{
    openWindow();
    const QString broken = m_home->filePath(QStringLiteral("broken.docx"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a package");
    file.close();
    QSignalSpy listed(m_window.get(), &batch::BatchWindow::listingDone);
    // drop() takes a single path, so both are added here; the broken file is listed like the other
    // and fails only when the export reads it.
    m_window->addPaths({ broken, m_document });
    QVERIFY(listed.wait(10000));
    QCOMPARE(m_window->documents().size(), 2);

    // Never created, so writing notice.xlf fails while notice.docx itself is readable.
    m_nextFolder = m_home->filePath(QStringLiteral("no such folder"));
    m_window->findChild<QPushButton *>(QStringLiteral("exportReview"))->click();
    QCOMPARE(m_boxes.size(), 1);
    const QString text = m_boxes.first();
    QVERIFY2(text.startsWith(QStringLiteral("没有导出任何审校文件")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("broken.docx：不是有效的 docx 文件")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("notice.docx：无法写入 ")), qPrintable(text));
    QString rest = text;
    // Full names go before the bare "docx": removing that first would turn "notice.docx" into
    // "notice.", which no longer matches and would be taken for an English word.
    for (const QString &name : { QDir::toNativeSeparators(m_nextFolder), QStringLiteral("broken.docx"),
             QStringLiteral("notice.docx"), QStringLiteral("notice.xlf") })
        rest.remove(name);
    rest.remove(QStringLiteral("docx"));
    QVERIFY2(!rest.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}"))), qPrintable(text));
}

QTEST_MAIN(TestBatchReview)
#include "tst_batchreview.moc"
