/*
 * Checks how a translated copy is named after its document and how the folder for it is made
 * ready, with the wording of each failure. The folder rows run against a fresh temporary folder,
 * while /proc serves as a place that refuses new files and folders, so the tests depend on Linux.
 * A row's path goes through prepareOutputFolder, and the error that comes back is checked for its
 * kind first and its words after. The working directory belongs to the whole process, so the last
 * test puts it back before it judges its results.
 */
#include "engine/output.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using Kind = engine::OutputFolderError::Kind;

class TestOutput : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void folder_data();
    void folder();
    void workingDirectory();
};

void TestOutput::names_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");

    // clang-format off
    QTest::newRow("bare")      << "report.docx"             << "translated-report.docx";
    QTest::newRow("in folder") << "/some/where/report.docx" << "translated-report.docx";
    QTest::newRow("relative")  << "a/b/c.docx"              << "translated-c.docx";
    QTest::newRow("spaces")    << "年度 报告.docx"           << "translated-年度 报告.docx";
    // clang-format on
}

void TestOutput::names()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QCOMPARE(engine::outputName(input), output);
    // The two functions have to agree: a name made by outputName is recognised as an output, and
    // the document's own name is not.
    QVERIFY(engine::isOutputName(output));
    QVERIFY(!engine::isOutputName(QFileInfo(input).fileName()));
    QVERIFY(output.startsWith(engine::outputPrefix()));
}

void TestOutput::folder_data()
{
    // A failing row with an empty message is one whose path lies in the temporary folder and
    // cannot be written down beforehand; folder() then only looks for the path in the words.
    QTest::addColumn<QString>("folder"); // under the test's own folder; "/proc/..." as it is
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("label");

    // clang-format off
    QTest::newRow("exists")        << "out"          << int(Kind::None)         << "" << "";
    QTest::newRow("made, nested")  << "new/deeper"   << int(Kind::None)         << "" << "";
    QTest::newRow("cannot create") << "/proc/docx-translator-out" << int(Kind::CannotCreate)
                                   << "cannot create the output folder: /proc/docx-translator-out"
                                   << "无法写入输出文件夹：/proc/docx-translator-out\n请选择一个可以写入的文件夹。";
    // /proc exists, so nothing has to be created and it is the writing that fails; the row above
    // fails one step earlier.
    QTest::newRow("not writable")  << "/proc"        << int(Kind::NotWritable)
                                   << "cannot write to the output folder: /proc"
                                   << "无法写入输出文件夹：/proc\n请选择一个可以写入的文件夹。";
    // A plain file already has the name, so no folder can be made there.
    QTest::newRow("a file")        << "file"         << int(Kind::CannotCreate) << "" << "";
    // clang-format on
}

void TestOutput::folder()
{
    QFETCH(QString, folder);
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(QString, label);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    QFile file(dir.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // Paths from the root are used as they are, the others are put under the temporary folder.
    const QString path = folder.startsWith(QLatin1Char('/')) ? folder : dir.filePath(folder);
    const engine::OutputFolderError error = engine::prepareOutputFolder(path);
    QCOMPARE(int(error.kind), kind);
    QCOMPARE(error.ok(), kind == int(Kind::None));
    if (error.ok()) {
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY(error.message().isEmpty());
        QVERIFY(error.label().isEmpty());
        // The check leaves nothing behind.
        QCOMPARE(QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        return;
    }
    // The error carries the path as it was given, which both wordings repeat.
    QCOMPARE(error.folder, path);
    if (!message.isEmpty()) {
        QCOMPARE(error.message(), message);
        QCOMPARE(error.label(), label);
    } else {
        QVERIFY(error.message().endsWith(path));
        QVERIFY(error.label().contains(path));
    }
}

void TestOutput::workingDirectory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // An empty path stands for the working directory.
    const engine::OutputFolderError here = engine::prepareOutputFolder(QString());
    QVERIFY(QDir::setCurrent(QStringLiteral("/proc")));
    const engine::OutputFolderError proc = engine::prepareOutputFolder(QString());
    // A failed check leaves the function at once, so the directory is restored before the results
    // are compared.
    QVERIFY(QDir::setCurrent(previous));
    QVERIFY(here.ok());
    QCOMPARE(proc.kind, Kind::NotWritable);
    // The error names the real folder, not the empty string that was passed.
    QCOMPARE(proc.folder, QStringLiteral("/proc"));
}

QTEST_GUILESS_MAIN(TestOutput)
#include "tst_output.moc"
