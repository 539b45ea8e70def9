// The translation job's body pass, its save and its life on the worker thread.

#include "ooxml/wordml/document.h"
#include "support/fixture.h"
#include "support/jobharness.h"
#include "support/lines.h"
#include "testconfig.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// Drives a WorkThread job over small .docx files against a fake translation service, then checks
// what was sent, announced, waited for and saved. Data functions supply rows of paragraphs with
// the expected requests or texts; the test slot builds the input, configures the worker, runs it
// through the shared harness and reads the saved copy back with bodyTexts(). Tests that call
// translate() see the passes alone, while runThreaded() also yields the closing "ok" or failure
// message. Saved copies are mostly named relative to the current directory, so that must be the
// harness's work directory whenever a test begins. The metatypes let these two types serve as data
// columns.
Q_DECLARE_METATYPE(QList<QStringList>)
Q_DECLARE_METATYPE(FakeService::Behaviour)

namespace {

// Reads the body paragraphs back in document order. A file that cannot be opened gives a single
// marker text holding the error code, so a comparison fails with the reason shown and is not
// mistaken for a document without paragraphs, which gives an empty list.
QStringList bodyTexts(const QString &path)
{
    ooxml::Error error;
    const auto doc = ooxml::Document::open(path, &error);
    if (!doc)
        return { QStringLiteral("<cannot open: ") + error.code() + QLatin1Char('>') };
    QStringList texts;
    for (const ooxml::Paragraph &para : doc->paragraphs())
        texts.append(para.text());
    return texts;
}

} // namespace

// The slots share one harness and one pair of directories. Qt Test calls init() before each test
// and each data row, so no test may count on requests, triggers or saved copies left by an earlier
// one.
class TestBodyPass : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void batching_data();
    void batching();
    void writeBack_data();
    void writeBack();
    void outputNameAndPlace();
    void openFailure_data();
    void openFailure();
    void saveFailure();
    void unwritableWorkingDirectory();
    void jobOnThreadEndsWithOk();
    void interruptionSavesNothing();
    void secondsText_data();
    void secondsText();

private:
    QString input(const QString &name, const QStringList &paragraphs);

    // Must stay declared before the two references: members are initialised in declaration order,
    // and the references bind to directories inside this object.
    JobHarness m_harness;
    QTemporaryDir &m_inputs = m_harness.inputs;
    QTemporaryDir &m_work = m_harness.work;
};

void TestBodyPass::initTestCase()
{
    QVERIFY(m_harness.start());
}

// Empties the work directory as well as the harness's records, because several tests compare its
// whole listing. The inputs directory is left alone, so a row that reuses a name such as
// batching.docx writes over the previous row's file.
void TestBodyPass::init()
{
    m_harness.reset();
    const QStringList leftovers = QDir(m_work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString &name : leftovers) {
        // Folders need their own branch since QFile::remove() does not delete them; saveFailure()
        // leaves one behind on purpose.
        QFileInfo info(m_work.filePath(name));
        if (info.isDir())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
}

// Writes a document with these body paragraphs into the inputs directory and returns its path, or
// an empty string when writing fails. QVERIFY cannot be used here because it returns without a
// value. The name may contain a subfolder, which the caller has to create first.
QString TestBodyPass::input(const QString &name, const QStringList &paragraphs)
{
    const QString path = m_inputs.filePath(name);
    if (!fixture::writeBody(path, fixture::paragraphs(paragraphs)))
        return QString();
    return path;
}

// The rows pin down the batching rule: a paragraph joins the current batch first, and the batch
// closes once its text is past 600 UTF-8 bytes. A batch can therefore exceed 600, and a long
// paragraph is sent whole, not split.
void TestBodyPass::batching_data()
{
    QTest::addColumn<QStringList>("paragraphs");
    QTest::addColumn<QList<QStringList>>("batches"); // texts of each body request, in order
    QTest::addColumn<QList<int>>("untouched"); // paragraphs that must stay exactly as they were

    // ASCII letters take one byte and this CJK character three, so the rows can tell a limit in
    // bytes from one in characters.
    const QString a300(300, QLatin1Char('a'));
    const QString b300(300, QLatin1Char('b'));
    const QString cjk200(200, QChar(0x4E2D)); // 600 UTF-8 bytes
    const QString cjk201(201, QChar(0x4E2D)); // 603 UTF-8 bytes
    const QString x = QStringLiteral("x");
    const QString y = QStringLiteral("y");

    QTest::newRow("one short paragraph")
        << QStringList { x } << QList<QStringList> { { x } } << QList<int> {};
    QTest::newRow("300+300 bytes is not past 600")
        << QStringList { a300, b300 } << QList<QStringList> { { a300, b300 } } << QList<int> {};
    // 300 + 300 = 600 is not past the limit, so x still joins; 601 then closes the batch and y
    // starts the next. This also shows that the line feeds joining the paragraphs are not counted:
    // with one counted, the first two would already make 601 and x would go to the second batch.
    QTest::newRow("a third paragraph joins 300+300 and closes") << QStringList { a300, b300, x,
        y } << QList<QStringList> { { a300, b300, x }, { y } } << QList<int> {};
    QTest::newRow("200 CJK characters fit an empty buffer")
        << QStringList { cjk200 } << QList<QStringList> { { cjk200 } } << QList<int> {};
    QTest::newRow("200 CJK characters, then anything closes")
        << QStringList { cjk200, x, y } << QList<QStringList> { { cjk200, x }, { y } } << QList<int> {};
    // 603 bytes are past the limit at once, although 201 characters are far below 600.
    QTest::newRow("201 CJK characters close on their own")
        << QStringList { cjk201, x } << QList<QStringList> { { cjk201 }, { x } } << QList<int> {};
    QTest::newRow("201 CJK characters close with the buffer")
        << QStringList { x, cjk201, y } << QList<QStringList> { { x, cjk201 }, { y } } << QList<int> {};
    // The ends lose ideographic and no-break spaces as well as plain ones. The inner line feed
    // goes without a space in its place, giving "leadinner"; if it stayed, the request would seem
    // to hold one more paragraph, since line feeds separate them there.
    QTest::newRow("trimmed, line feeds removed, inner blanks kept")
        << QStringList { QStringLiteral(" \u3000 lead\ninner  text\t\u00a0") }
        << QList<QStringList> { { QStringLiteral("leadinner  text") } } << QList<int> {};
    // Only index 2 has text to send. The other four must come back unchanged, including the one
    // that mixes wide blanks with line breaks.
    QTest::newRow("whitespace-only and break-only paragraphs skipped")
        << QStringList { QStringLiteral(" \t\u00a0\u3000\u2003"), QStringLiteral("\n"), x,
               QStringLiteral("\u3000\n\u202f\n"), QString() }
        << QList<QStringList> { { x } } << QList<int> { 0, 1, 3, 4 };
    // With nothing to send, the body pass makes no request, announces no segment and does not
    // pause, yet a copy is still saved.
    QTest::newRow("no body paragraphs") << QStringList {} << QList<QStringList> {} << QList<int> {};
    QTest::newRow("only empty paragraphs")
        << QStringList { QString(), QStringLiteral("   ") } << QList<QStringList> {} << QList<int> { 0, 1 };
}

// Compares requests, announcements and pauses as complete ordered lists, so an extra or misplaced
// one fails as surely as a missing one.
void TestBodyPass::batching()
{
    QFETCH(QStringList, paragraphs);
    QFETCH(QList<QStringList>, batches);
    QFETCH(QList<int>, untouched);

    WorkThread worker;
    JobHarness::configure(worker, input(QStringLiteral("batching.docx"), paragraphs));
    QVERIFY(m_harness.translate(worker));

    // Every body batch is one request; the table pass announces its batch 0 but, having no text,
    // neither sends it nor pauses after it.
    const QList<FakeService::Request> requests = m_harness.fake.requests();
    // The count is checked first because the loop below indexes requests by batch number.
    QCOMPARE(requests.size(), batches.size());
    QStringList expectedTriggers;
    QList<int> expectedPauses;
    for (int i = 0; i < batches.size(); ++i) {
        QCOMPARE(requests.at(i).q, batches.at(i).join(QLatin1Char('\n')));
        QVERIFY(requests.at(i).signatureOk);
        // Announced segment numbers start at 1, while the table pass counts its batches from 0.
        expectedTriggers.append(QStringLiteral("-----正在翻译第%1段-----").arg(i + 1));
        expectedPauses.append(1500);
    }
    expectedTriggers << QStringLiteral("-----正在翻译表格------")
                     << QStringLiteral("-----正在翻译表格:0------");
    QCOMPARE(m_harness.triggers(), expectedTriggers);
    QCOMPARE(m_harness.pauses(), expectedPauses);

    const QStringList out = bodyTexts(WorkThread::outputName(worker.fpath));
    // Skipped paragraphs keep their place in the saved copy, so the counts must match before the
    // untouched indexes can be used on both lists.
    QCOMPARE(out.size(), paragraphs.size());
    for (int i : untouched)
        QCOMPARE(out.at(i), paragraphs.at(i));
}

// Each row combines an output mode with a reply from the service. All rows fit in one body batch,
// so a plain run has the single 1500 pause, and any pause before it comes from handling an error.
void TestBodyPass::writeBack_data()
{
    QTest::addColumn<int>("modelindex");
    QTest::addColumn<FakeService::Behaviour>("behaviour");
    QTest::addColumn<int>("times");
    QTest::addColumn<QStringList>("paragraphs");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QList<int>>("pauses");

    using B = FakeService::Behaviour;
    // The first text has leading blanks and a line break, so what is sent ("Leadline") differs
    // from what the document holds. That shows whether write-back uses the original or the cleaned
    // text.
    const QStringList two { QStringLiteral("  Lead\nline"), QStringLiteral("Second") };
    const QList<int> plain { 1500 };

    QTest::newRow("bilingual keeps the source as read")
        << 1 << B::Translate << 0 << two
        << QStringList { QStringLiteral("  Lead\nline\nzh:Leadline"), QStringLiteral("Second\nzh:Second") }
        << plain;
    QTest::newRow("single replaces with the translation")
        << 0 << B::Translate << 0 << two
        << QStringList { QStringLiteral("zh:Leadline"), QStringLiteral("zh:Second") } << plain;
    QTest::newRow("modelindex other than 1 is single")
        << 7 << B::Translate << 0 << two
        << QStringList { QStringLiteral("zh:Leadline"), QStringLiteral("zh:Second") } << plain;
    // One result arrives for two paragraphs. Results are matched by position, so the second
    // paragraph stays as it was, without even a bilingual line added.
    QTest::newRow("short result leaves the last paragraph")
        << 1 << B::ShortResult << 1 << two
        << QStringList { QStringLiteral("  Lead\nline\nzh:Leadline"), two.at(1) } << plain;
    QTest::newRow("empty result leaves every paragraph") << 0 << B::EmptyObject << 1 << two << two << plain;
    QTest::newRow("extra result is ignored")
        << 0 << B::ExtraResult << 1 << two
        << QStringList { QStringLiteral("zh:Leadline"), QStringLiteral("zh:Second") } << plain;
    // The error text is written to both paragraphs as if it were their translation. Only one error
    // is queued, so a repeated request would have been translated; the expected text thus shows
    // that this error is not retried. The job waits 2000 for the error and then the usual 1500.
    QTest::newRow("error reply, bilingual")
        << 1 << B::ErrorReply << 1 << two
        << QStringList { QStringLiteral("  Lead\nline\n鉴权错误"), QStringLiteral("Second\n鉴权错误") }
        << QList<int> { 2000, 1500 };
    QTest::newRow("error reply, single")
        << 0 << B::ErrorReply << 1 << two
        << QStringList { QStringLiteral("鉴权错误"), QStringLiteral("鉴权错误") }
        << QList<int> { 2000, 1500 };
    // Seven drops use up the attempts: six are each followed by a 10000 wait, and after the
    // seventh the network error text is written and only the normal 1500 pause follows.
    QTest::newRow("service gives up, bilingual")
        << 1 << B::Drop << 7 << two
        << QStringList { QStringLiteral("  Lead\nline\n网络错误"), QStringLiteral("Second\n网络错误") }
        << QList<int> { 10000, 10000, 10000, 10000, 10000, 10000, 1500 };
    QTest::newRow("service gives up, single")
        << 0 << B::Drop << 7 << two << QStringList { QStringLiteral("网络错误"), QStringLiteral("网络错误") }
        << QList<int> { 10000, 10000, 10000, 10000, 10000, 10000, 1500 };
}

void TestBodyPass::writeBack()
{
    QFETCH(int, modelindex);
    QFETCH(FakeService::Behaviour, behaviour);
    QFETCH(int, times);
    QFETCH(QStringList, paragraphs);
    QFETCH(QStringList, expected);
    QFETCH(QList<int>, pauses);

    // Zero means no special reply is queued, leaving the fake service to its normal translating
    // behaviour.
    if (times > 0)
        m_harness.fake.enqueue(behaviour, times);
    WorkThread worker;
    JobHarness::configure(worker, input(QStringLiteral("writeback.docx"), paragraphs), modelindex);
    QVERIFY(m_harness.translate(worker));

    QCOMPARE(bodyTexts(WorkThread::outputName(worker.fpath)), expected);
    QCOMPARE(m_harness.pauses(), pauses);
    // The table pass is reached even when the body batch ended in an error or a short reply.
    QCOMPARE(m_harness.triggers().last(), QStringLiteral("-----正在翻译表格:0------"));
}

// The output name drops the input's folder: docs/report.docx becomes translated-report.docx in the
// current directory. Full listings of both folders are compared, so a stray temporary file or a
// second copy beside the source would fail too.
void TestBodyPass::outputNameAndPlace()
{
    QVERIFY(QDir(m_inputs.path()).mkpath(QStringLiteral("docs")));
    const QString path = input(QStringLiteral("docs/report.docx"), { QStringLiteral("Hello") });
    const QByteArray before = fileBytes(path);

    WorkThread worker;
    JobHarness::configure(worker, path);
    QVERIFY(m_harness.translate(worker));

    QCOMPARE(WorkThread::outputName(path), QStringLiteral("translated-report.docx"));
    QCOMPARE(worker.savedPath(), m_work.filePath(QStringLiteral("translated-report.docx")));
    QVERIFY(!m_harness.triggers().join(QLatin1Char('|')).contains(QStringLiteral("当前目录无法写入")));
    QCOMPARE(
        QDir(m_work.path()).entryList(QDir::Files), QStringList { QStringLiteral("translated-report.docx") });
    QCOMPARE(QDir(m_inputs.filePath(QStringLiteral("docs"))).entryList(QDir::Files),
        QStringList { QStringLiteral("report.docx") });
    QCOMPARE(fileBytes(path), before);
    QCOMPARE(bodyTexts(m_work.filePath(QStringLiteral("translated-report.docx"))),
        QStringList { QStringLiteral("Hello\nzh:Hello") });
}

void TestBodyPass::openFailure_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("content"); // written to path first unless empty

    QTest::newRow("missing file") << m_inputs.filePath(QStringLiteral("absent.docx")) << QByteArray();
    QTest::newRow("not a zip package")
        << m_inputs.filePath(QStringLiteral("text.docx")) << QByteArray("just some text, not a package\n");
    QTest::newRow("truncated package")
        << m_inputs.filePath(QStringLiteral("truncated.docx"))
        << fileBytes(QStringLiteral(TEST_CORPUS_DIR "/poi__test-data_document_truncated62886.docx"));
}

// A document that cannot be opened must end the job with one message, before any request is sent
// or any file created.
void TestBodyPass::openFailure()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, content);
    if (!content.isEmpty()) {
        // Declared inside the block so that its destructor flushes and closes the file before the
        // job opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), content.size());
    }

    WorkThread worker;
    JobHarness::configure(worker, path);
    QVERIFY(m_harness.runThreaded(worker));

    const QStringList triggers = m_harness.triggers();
    QCOMPARE(triggers.size(), 1);
    // The pattern demands some text after the colon, so a message without a reason fails.
    QVERIFY2(
        QRegularExpression(QStringLiteral("^-----无法打开文档：.+-----$")).match(triggers.first()).hasMatch(),
        qPrintable(triggers.first()));
    QVERIFY(m_harness.fake.requests().isEmpty());
    QVERIFY(QDir(m_work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    // Nothing on standard output claims that a conversion finished.
    for (const QString &line : m_harness.lines())
        QVERIFY2(!line.contains(QStringLiteral("转换结束")), qPrintable(line));
}

void TestBodyPass::saveFailure()
{
    const QString path = input(QStringLiteral("blocked.docx"), { QStringLiteral("Hello") });
    // A folder where the copy should go: the save cannot replace it.
    QVERIFY(QDir(m_work.path()).mkdir(QStringLiteral("translated-blocked.docx")));

    WorkThread worker;
    JobHarness::configure(worker, path);
    QVERIFY(m_harness.runThreaded(worker));

    // Translation has already run by the time saving fails, so earlier announcements are expected
    // and only the last trigger is the failure message.
    const QStringList triggers = m_harness.triggers();
    QVERIFY(!triggers.contains(QStringLiteral("ok")));
    QVERIFY2(QRegularExpression(QStringLiteral("^-----保存失败：.+-----$")).match(triggers.last()).hasMatch(),
        qPrintable(triggers.last()));
    QVERIFY(QFileInfo(m_work.filePath(QStringLiteral("translated-blocked.docx"))).isDir());
    // Hidden entries are listed too, so that a temporary file with a leading dot cannot go
    // unnoticed after the failed save.
    QCOMPARE(QDir(m_work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { QStringLiteral("translated-blocked.docx") });
}

void TestBodyPass::unwritableWorkingDirectory()
{
    // /proc takes no new file, not even from root, whom permission bits do not stop.
    const QString path = input(QStringLiteral("menu.docx"), { QStringLiteral("Hello") });
    const QString beside = m_inputs.filePath(QStringLiteral("translated-menu.docx"));
    QVERIFY(QDir::setCurrent(QStringLiteral("/proc")));
    WorkThread worker;
    JobHarness::configure(worker, path);
    // The result is kept and checked only after the directory is restored. QVERIFY leaves the
    // function on failure, which would otherwise strand later tests in /proc.
    const bool done = m_harness.runThreaded(worker);
    QVERIFY(QDir::setCurrent(m_work.path()));
    QVERIFY(done);

    // Only the last two triggers matter here: the notice naming the fallback place beside the
    // source, then "ok", since saving there counts as success.
    QCOMPARE(m_harness.triggers().mid(m_harness.triggers().size() - 2),
        (QStringList { QStringLiteral("-----当前目录无法写入，已保存到：") + beside + QStringLiteral("-----"),
            QStringLiteral("ok") }));
    QCOMPARE(worker.savedPath(), beside);
    QCOMPARE(bodyTexts(beside), QStringList { QStringLiteral("Hello\nzh:Hello") });
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/translated-menu.docx")));
}

void TestBodyPass::jobOnThreadEndsWithOk()
{
    // Two jobs on one worker: the second runs with its own settings and nothing of the first.
    WorkThread worker;
    // The last two arguments are the output mode and the target language: 1, 0 gives bilingual
    // text with "zh", and the second job's 0, 1 gives a plain replacement in "en".
    JobHarness::configure(worker, input(QStringLiteral("first.docx"), { QStringLiteral("First") }), 1, 0);
    QVERIFY(m_harness.runThreaded(worker));
    QCOMPARE(m_harness.triggers(),
        (QStringList { QStringLiteral("-----正在翻译第1段-----"), QStringLiteral("-----正在翻译表格------"),
            QStringLiteral("-----正在翻译表格:0------"), QStringLiteral("ok") }));
    // The optional minus sign allows for a clock that was set back during the job. A fraction is
    // required because secondsText() writes one even for whole seconds.
    const QRegularExpression elapsed(QStringLiteral("^--------转换结束,耗时-?\\d+\\.\\d+秒--------$"));
    QVERIFY2(elapsed.match(m_harness.lines().last()).hasMatch(), qPrintable(m_harness.lines().last()));
    QCOMPARE(bodyTexts(QStringLiteral("translated-first.docx")),
        QStringList { QStringLiteral("First\nzh:First") });

    // Clears the recorded requests and triggers, so the counts of one below belong to the second
    // job alone. Saved copies stay, which lets the last check confirm that the first job's output
    // was not touched.
    m_harness.reset();
    JobHarness::configure(worker, input(QStringLiteral("second.docx"), { QStringLiteral("Second") }), 0, 1);
    QVERIFY(m_harness.runThreaded(worker));
    QCOMPARE(m_harness.triggers().last(), QStringLiteral("ok"));
    QCOMPARE(m_harness.triggers().count(QStringLiteral("ok")), 1);
    QVERIFY(elapsed.match(m_harness.lines().last()).hasMatch());
    const QList<FakeService::Request> requests = m_harness.fake.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().q, QStringLiteral("Second"));
    QCOMPARE(requests.first().to, QStringLiteral("en"));
    QCOMPARE(
        bodyTexts(QStringLiteral("translated-second.docx")), QStringList { QStringLiteral("en:Second") });
    QCOMPARE(bodyTexts(QStringLiteral("translated-first.docx")),
        QStringList { QStringLiteral("First\nzh:First") });
}

void TestBodyPass::interruptionSavesNothing()
{
    // 400 + 400 = 800 bytes close the first batch after two paragraphs, leaving the third for a
    // second request that must not be sent once the interruption is seen.
    const QString path = input(QStringLiteral("closing.docx"),
        { QString(400, QLatin1Char('a')), QString(400, QLatin1Char('b')), QString(400, QLatin1Char('c')) });
    // The window's destruction requests the interruption while the job waits after its first batch.
    m_harness.setOnPause([]() { QThread::currentThread()->requestInterruption(); });

    WorkThread worker;
    JobHarness::configure(worker, path);
    QVERIFY(m_harness.runThreaded(worker));

    QCOMPARE(m_harness.fake.requests().size(), 1);
    QCOMPARE(m_harness.pauses(), QList<int> { 1500 });
    QVERIFY(!m_harness.triggers().contains(QStringLiteral("ok")));
    QVERIFY(QDir(m_work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// The expected form is the shortest decimal text that still identifies the double, with at least
// one digit after the point and without an exponent at either extreme.
void TestBodyPass::secondsText_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("whole seconds") << 12.0 << QStringLiteral("12.0");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0.0");
    QTest::newRow("a tenth") << 0.1 << QStringLiteral("0.1");
    QTest::newRow("sum not exactly 0.3") << 0.1 + 0.2 << QStringLiteral("0.30000000000000004");
    QTest::newRow("two thirds") << 2.0 / 3.0 << QStringLiteral("0.6666666666666666");
    QTest::newRow("tiny, no exponent") << 1.5e-05 << QStringLiteral("0.000015");
    QTest::newRow("large, no exponent") << 1e21 << QStringLiteral("1000000000000000000000.0");
    QTest::newRow("clock stepped back") << -0.25 << QStringLiteral("-0.25");
}

void TestBodyPass::secondsText()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(WorkThread::secondsText(seconds), text);
    // Checks the table itself: the expected text must read back as the given number. QCOMPARE
    // allows a small tolerance for doubles, so it is the text comparison above that fixes the
    // exact digits.
    QCOMPARE(text.toDouble(), seconds);
}

// Runs on a QCoreApplication, so no display is needed. The include after it supplies the
// meta-object code for a Q_OBJECT class defined in a source file.
QTEST_GUILESS_MAIN(TestBodyPass)
#include "tst_bodypass.moc"
