// The batch window's Start checks, without the window: which problem stops a run, in what order,
// and that the output folder is made only when everything before it holds.

#include "batch/startcheck.h"
#include "batch/words.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using Problem = batch::StartCheck::Problem;

// Runs batch::checkStart against a real temporary folder and compares the problem it reports, the
// details that go with it and whether the output folder appeared on disk. Problem is declared a
// metatype so that it can be a column of test data. Each case starts from a folder that init has
// just made, so a folder created by one case cannot show up in the next. The last test needs no
// disk: it fills in results by hand and checks the sentences made from them.
Q_DECLARE_METATYPE(Problem)

class TestStartCheck : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this by its name before each test function, and again before each row of data.
    void init();
    void firstProblemStops_data();
    void firstProblemStops();
    void eachProblemHasWords();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestStartCheck::init()
{
    // Assigning the new folder destroys the previous one, which removes its files from disk.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("a")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("b")));
    // An empty file, there to stand where a folder is needed: "taken/out" cannot be made beneath
    // it.
    QFile file(m_dir->filePath(QStringLiteral("taken")));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Qt Test calls this before init, when the folder for the cases does not exist yet, so the names
// stay relative and the test completes them.
void TestStartCheck::firstProblemStops_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("toRun");
    QTest::addColumn<bool>("kinds");
    QTest::addColumn<QString>("appid");
    QTest::addColumn<QString>("secretKey");
    QTest::addColumn<QString>("folder"); // under the temporary folder; "" for none chosen
    QTest::addColumn<Problem>("problem");
    QTest::addColumn<bool>("folderMade");

    const QStringList one { QStringLiteral("a/x.docx") };
    const QStringList twins { QStringLiteral("a/x.docx"), QStringLiteral("b/x.docx") };
    const QString id = QStringLiteral("2024");
    const QString key = QStringLiteral("key");
    const QString out = QStringLiteral("out/new");
    // clang-format off
    QTest::newRow("nothing listed")      << QStringList() << QStringList() << true  << id << key << out << Problem::NoDocuments << false;
    // Documents are listed but none is left to run. The row above has both lists empty and must
    // report the missing documents instead.
    QTest::newRow("all saved")           << one           << QStringList() << true  << id << key << out << Problem::AllSaved    << false;
    QTest::newRow("no kind ticked")      << one           << one           << false << id << key << out << Problem::NoKinds     << false;
    // The key is missing too, which fixes the order: the APPID is reported first.
    QTest::newRow("no APPID")            << one           << one           << true  << QString() << QString() << out << Problem::NoAppid << false;
    QTest::newRow("no key")              << one           << one           << true  << id << QString() << out << Problem::NoSecretKey << false;
    // Different folders but one file name, x.docx, headed for a single output folder.
    QTest::newRow("same names")          << twins         << twins         << true  << id << key << out << Problem::SameNames   << false;
    QTest::newRow("no folder chosen")    << one           << one           << true  << id << key << QString() << Problem::NoFolder << false;
    QTest::newRow("folder is a file")    << one           << one           << true  << id << key << QStringLiteral("taken/out") << Problem::Folder << false;
    QTest::newRow("ready: folder made")  << one           << one           << true  << id << key << out << Problem::None        << true;
    // clang-format on
}

void TestStartCheck::firstProblemStops()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, toRun);
    QFETCH(bool, kinds);
    QFETCH(QString, appid);
    QFETCH(QString, secretKey);
    QFETCH(QString, folder);
    QFETCH(Problem, problem);
    QFETCH(bool, folderMade);

    const QDir dir(m_dir->path());
    // The x.docx files are never written; the ready case passes without them.
    const auto paths = [&dir](const QStringList &names) {
        QStringList list;
        for (const QString &name : names)
            list.append(dir.filePath(name));
        return list;
    };
    engine::FastRunOptions options;
    // One part is enough to count as ticked; otherwise the options keep their defaults, which must
    // be reported as NoKinds.
    if (kinds)
        options.job.parts = { ooxml::StoryKind::Body };
    // Joining an empty name would give the temporary folder itself, which exists, and the NoFolder
    // case would not be reached.
    const QString where = folder.isEmpty() ? QString() : dir.filePath(folder);
    const batch::StartCheck check
        = batch::checkStart(paths(listed), paths(toRun), options, appid, secretKey, where);
    QCOMPARE(check.problem, problem);
    QCOMPARE(check.ok(), problem == Problem::None);
    // Each detail is set for its own problem and stays ok for all the others.
    QCOMPARE(!check.same.ok(), problem == Problem::SameNames);
    QCOMPARE(!check.folder.ok(), problem == Problem::Folder);
    // Looks at out/new whatever folder the case names, so a stop at any earlier check must leave
    // it unmade.
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("out/new"))).isDir(), folderMade);
}

// Each problem is said in the window's words; a run that can start says nothing.
void TestStartCheck::eachProblemHasWords()
{
    // None is left out here and checked below through a default StartCheck.
    for (Problem problem : { Problem::AllSaved, Problem::NoDocuments, Problem::NoKinds, Problem::NoAppid,
             Problem::NoSecretKey, Problem::SameNames, Problem::NoFolder, Problem::Folder }) {
        batch::StartCheck check;
        check.problem = problem;
        // Both details are filled in whichever problem is set, so one body serves all eight.
        check.same.kind = engine::InputError::Kind::SameName;
        check.same.path = QStringLiteral("/b/x.docx");
        check.same.other = QStringLiteral("/a/x.docx");
        check.folder.kind = engine::OutputFolderError::Kind::NotWritable;
        check.folder.folder = QStringLiteral("/out");
        QVERIFY2(!batch::startCheckWords(check).isEmpty(), qPrintable(QString::number(int(problem))));
    }
    QCOMPARE(batch::startCheckWords({}), QString());
    batch::StartCheck noFolder;
    noFolder.problem = Problem::NoFolder;
    QCOMPARE(batch::startCheckWords(noFolder), QStringLiteral("请先选择输出文件夹。"));
}

QTEST_GUILESS_MAIN(TestStartCheck)
#include "tst_startcheck.moc"
