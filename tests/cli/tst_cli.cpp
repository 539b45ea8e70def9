// docx-translator-cli --classic, the window's job: options, credentials, exit statuses, and whole runs
// on a real document.

#include "cli/cli.h"
#include "support/fixture.h"
#include "support/jobharness.h"
#include "testconfig.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Checks the command line's --classic mode from two sides: as a child process, where exit statuses
// and both output streams are compared, and in-process through cli::run(), where a corpus document
// is translated and compared paragraph by paragraph. Both sides are answered by the fake service
// in m_harness, which hands out queued behaviours and records the requests. initTestCase() has to
// succeed first, since it starts that harness and writes the small document the status rows name.
// init() then resets the harness, so that the request counts of one row do not run into the next.
Q_DECLARE_METATYPE(FakeService::Behaviour)

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void exitStatus_data();
    void exitStatus();
    void translatesCorpusDocument_data();
    void translatesCorpusDocument();

private:
    JobHarness m_harness;
    // Both references bind to members of m_harness, which therefore has to stay declared above
    // them: members are initialised in the order of their declaration.
    QTemporaryDir &m_inputs = m_harness.inputs;
    QTemporaryDir &m_work = m_harness.work;
};

void TestCli::initTestCase()
{
    QVERIFY(m_harness.start());
    QVERIFY(fixture::writeBody(
        m_inputs.filePath(QStringLiteral("small.docx")), fixture::paragraphs({ QStringLiteral("Hello") })));
}

// QtTest calls this before each data row as well as before each test function, so a behaviour left
// queued or a request counted in one row is gone in the next.
void TestCli::init()
{
    m_harness.reset();
}

// translatesCorpusDocument() puts both variables into this process's own environment and leaves
// them there, so they are taken out once all tests have run.
void TestCli::cleanupTestCase()
{
    qunsetenv("DOCX_TRANSLATOR_APPID");
    qunsetenv("DOCX_TRANSLATOR_SECRET_KEY");
}

// The request count tells how far a run got: 0 when it ends on the arguments or credentials, 1
// when it ends after the probe of the service.
void TestCli::exitStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("appidSet");
    QTest::addColumn<bool>("secretSet");
    QTest::addColumn<int>("probeBehaviour"); // -1: the service answers normally
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("message"); // expected in stderr, or in stdout for --help

    const QString small = m_inputs.filePath(QStringLiteral("small.docx"));
    // Nothing creates this file; the path just has to name a document that is not there.
    const QString absent = m_inputs.filePath(QStringLiteral("absent.docx"));
    const int normal = -1;
    // The behaviours travel through the table as int, which leaves -1 free for a row that queues
    // nothing.
    const int rejected = int(FakeService::Behaviour::ErrorReply);
    const int html = int(FakeService::Behaviour::Html);

    // clang-format off
    QTest::newRow("help")              << QStringList { QStringLiteral("--help") }                      << false << false << normal   << int(cli::Translated)          << 0 << QStringLiteral("DOCX_TRANSLATOR_SECRET_KEY");
    // The rows with wrong arguments set both credentials, so that the arguments are the one thing
    // that can end the run.
    QTest::newRow("no file")           << QStringList {}                                                 << true  << true  << normal   << int(cli::UsageError)          << 0 << QStringLiteral("exactly one");
    QTest::newRow("two files")         << QStringList { small, small }                                   << true  << true  << normal   << int(cli::UsageError)          << 0 << QStringLiteral("exactly one");
    QTest::newRow("unknown option")    << QStringList { QStringLiteral("--fast"), small }                << true  << true  << normal   << int(cli::UsageError)          << 0 << QStringLiteral("fast");
    QTest::newRow("unknown language")  << QStringList { QStringLiteral("--to"), QStringLiteral("fr"), small } << true << true << normal << int(cli::UsageError)        << 0 << QStringLiteral("--to");
    QTest::newRow("unknown mode")      << QStringList { QStringLiteral("--mode"), QStringLiteral("both"), small } << true << true << normal << int(cli::UsageError)     << 0 << QStringLiteral("--mode");
    // One variable is missing at a time, and the message has to name that variable.
    QTest::newRow("no APPID")          << QStringList { small }                                          << false << true  << normal   << int(cli::UsageError)          << 0 << QStringLiteral("DOCX_TRANSLATOR_APPID");
    QTest::newRow("no secret key")     << QStringList { small }                                          << true  << false << normal   << int(cli::UsageError)          << 0 << QStringLiteral("DOCX_TRANSLATOR_SECRET_KEY");
    QTest::newRow("rejected")          << QStringList { small }                                          << true  << true  << rejected << int(cli::CredentialsRejected) << 1 << QStringLiteral("rejected");
    QTest::newRow("unreachable")       << QStringList { small }                                          << true  << true  << html     << int(cli::ServiceUnreachable)  << 1 << QStringLiteral("cannot be reached");
    // The service answers normally here, and one request is still counted: the credentials are
    // probed even though the document cannot be opened.
    QTest::newRow("missing document")  << QStringList { absent }                                         << true  << true  << normal   << int(cli::DocumentFailed)      << 1 << QStringLiteral("-----无法打开文档：");
    // clang-format on
}

void TestCli::exitStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, appidSet);
    QFETCH(bool, secretSet);
    QFETCH(int, probeBehaviour);
    QFETCH(int, status);
    QFETCH(int, requests);
    QFETCH(QString, message);

    // Queued before the process starts, because the probe is the request that has to receive it.
    if (probeBehaviour >= 0)
        m_harness.fake.enqueue(FakeService::Behaviour(probeBehaviour));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child inherits this process's environment. Both variables are removed first, so that
    // values already set on the machine cannot fill in for a row that wants them missing.
    env.remove(QStringLiteral("DOCX_TRANSLATOR_APPID"));
    env.remove(QStringLiteral("DOCX_TRANSLATOR_SECRET_KEY"));
    if (appidSet)
        env.insert(QStringLiteral("DOCX_TRANSLATOR_APPID"), JobHarness::appid());
    if (secretSet)
        env.insert(QStringLiteral("DOCX_TRANSLATOR_SECRET_KEY"), JobHarness::secretKey());

    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TEST_BINARY_DIR "/cli/docx-translator-cli"),
        QStringList { QStringLiteral("--classic") } + arguments);
    QVERIFY(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());

    // Compared before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    // Help is the one row that ends with cli::Translated, so its text is looked for in standard
    // output; the other rows' messages belong in standard error. A failure prints both streams.
    QVERIFY2((status == cli::Translated ? out : err).contains(message), qPrintable(out + err));
    QCOMPARE(m_harness.fake.requests().size(), requests);
    // Whatever the row, the secret key must appear in neither stream.
    QVERIFY(!out.contains(JobHarness::secretKey()));
    QVERIFY(!err.contains(JobHarness::secretKey()));
    // None of these runs may leave a file in the work folder.
    QVERIFY(QDir(m_work.path()).entryList(QDir::Files).isEmpty());
}

void TestCli::translatesCorpusDocument_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("bilingual");

    // No options are passed, so this row pins the defaults: Chinese as the target and the
    // bilingual layout.
    QTest::newRow("defaults: zh, bilingual") << QStringList {} << QStringLiteral("zh") << true;
    QTest::newRow("en, single") << QStringList { QStringLiteral("--to"), QStringLiteral("en"),
        QStringLiteral("--mode"), QStringLiteral("single") }
                                << QStringLiteral("en") << false;
}

void TestCli::translatesCorpusDocument()
{
    QFETCH(QStringList, options);
    QFETCH(QString, to);
    QFETCH(bool, bilingual);

    // Merged cells across rows and columns, and several paragraphs in one cell.
    const QString name = QStringLiteral("docxjs__tests_render-test_table-spans_document.docx");
    const QString path = m_inputs.filePath(name);
    // QFile::copy() refuses to overwrite, so the copy made for the row before has to go first.
    QFile::remove(path);
    QVERIFY(QFile::copy(QStringLiteral(TEST_CORPUS_DIR "/") + name, path));
    // cli::run() works inside this process, so the credentials go into its own environment and not
    // into a child's.
    qputenv("DOCX_TRANSLATOR_APPID", JobHarness::appid().toUtf8());
    qputenv("DOCX_TRANSLATOR_SECRET_KEY", JobHarness::secretKey().toUtf8());

    QStringList out;
    QStringList err;
    // The lambdas collect lines by reference, so out and err have to outlive the run.
    const cli::Output output { [&out](const QString &line) { out.append(line); },
        [&err](const QString &line) { err.append(line); } };
    const int status
        = cli::run(QStringList { QStringLiteral("docx-translator-cli"), QStringLiteral("--classic") }
                + options + QStringList { path },
            output);
    QCOMPARE(status, int(cli::Translated));
    QVERIFY(out.isEmpty());
    // contains() on a list compares whole lines. The last line is compared by its start, since
    // more follows the prefix, and "ok", the probe's text, must not be a line of its own.
    QVERIFY(err.contains(QStringLiteral("-----正在翻译表格------")));
    QVERIFY(err.last().startsWith(QStringLiteral("-----已保存：")));
    QVERIFY(!err.contains(QStringLiteral("ok")));
    QVERIFY(m_harness.engineLines().contains(QStringLiteral("table_num: 1")));
    for (int ms : m_harness.pauses())
        QVERIFY(ms == 1500 || ms == 2000);

    const QList<FakeService::Request> requests = m_harness.fake.requests();
    QVERIFY(requests.size() >= 2);
    QCOMPARE(requests.first().q, QStringLiteral("ok")); // the probe
    // Starts at 1 because request 0 is the probe, whose target language is not compared.
    for (int i = 1; i < requests.size(); ++i)
        QCOMPARE(requests.at(i).to, to);

    const QJsonObject before = fixture::dumpDocx(path);
    const QJsonObject after = fixture::dumpDocx(m_work.filePath(QStringLiteral("translated-") + name));
    // An empty dump would leave no paragraphs to compare, and the loop below would pass without
    // checking anything.
    QVERIFY(!before.isEmpty());
    QVERIFY(!after.isEmpty());
    QList<int> shapeBefore, shapeAfter;
    const QStringList textsBefore = fixture::tableParagraphs(before, &shapeBefore);
    const QStringList textsAfter = fixture::tableParagraphs(after, &shapeAfter);
    // The table's shape has to match before the paragraphs are paired by index.
    QCOMPARE(shapeAfter, shapeBefore);
    int translated = 0;
    for (int i = 0; i < textsBefore.size(); ++i) {
        const QString &text = textsBefore.at(i);
        QString expected = text;
        // For "Hello" and the target en, the single layout expects "en:Hello" and the bilingual
        // one "Hello", a line break and "en:Hello". Blank paragraphs have to stay as they were.
        if (!text.trimmed().isEmpty()) {
            const QString translation = to + QLatin1Char(':') + text;
            expected = bilingual ? text + QLatin1Char('\n') + translation : translation;
            ++translated;
        }
        QCOMPARE(textsAfter.at(i), expected);
    }
    // Guards against a table of blank paragraphs, with which the loop would prove nothing.
    QVERIFY(translated > 10);
    // Both rows write a copy of the same name, so this one is removed, which also proves that it
    // was there.
    QVERIFY(QFile::remove(m_work.filePath(QStringLiteral("translated-") + name)));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
