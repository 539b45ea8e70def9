// docx-translator-cli's copies on a bad day: links at the output name and as the output folder,
// names that are not UTF-8, broken packages, copies deleted or edited, and a second language into
// the same folder. Each case: the exit status, the line that says why, and the folder afterwards.

#include "cli/cli.h"
#include "support/clirun.h"
#include "support/fixture.h"
#include "support/jobharness.h"
#include "testconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

namespace {

// What happens to the folder before the run under test.
enum class Before {
    Nothing,
    LinkAtName, // out/translated-small.docx is a link to a file elsewhere
    DanglingLinkAtName, // ... to nothing
    OutputFolderIsLink, // the output folder is a link to another folder
    UndecodableInFolder, // the input folder holds a .docx whose name is not UTF-8
    SecondLayoutDeleted, // an earlier run saved both layouts; the second copy is deleted
    SecondLayoutEdited, // ... the second copy is edited
    OtherLanguage, // an earlier run into Chinese saved its copy
};

QString operator""_s(const char *text, std::size_t size)
{
    return QString::fromUtf8(text, int(size));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(Before)

class TestOutputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void faults_data();
    void faults();
    void undecodableArgument();

private:
    CliRun run(const QStringList &arguments);

    JobHarness m_harness;
    QTemporaryDir m_cacheHome;
    QString m_folder; // this case's own folder, where "out" is the output folder
};

void TestOutputs::initTestCase()
{
    QVERIFY(m_harness.start());
    QVERIFY(m_cacheHome.isValid());
    qputenv("XDG_CACHE_HOME", m_cacheHome.path().toUtf8());
    const QDir inputs(m_harness.inputs.path());
    QVERIFY(inputs.mkpath(QStringLiteral("folder")));
    const QString body = fixture::paragraphs({ QStringLiteral("Hello"), QStringLiteral("World") });
    QVERIFY(fixture::writeBody(inputs.filePath(QStringLiteral("small.docx")), body));
    QVERIFY(fixture::writeBody(inputs.filePath(QStringLiteral("folder/good.docx")), body));
    // Two entries named word/document.xml: readers differ on which one counts.
    QList<fixture::Entry> twice
        = fixture::packageEntries(fixture::paragraphDocument("<w:r><w:t>One</w:t></w:r>"));
    twice.append(
        fixture::Entry { "word/document.xml", fixture::paragraphDocument("<w:r><w:t>Two</w:t></w:r>") });
    QVERIFY(writeFile(inputs.filePath(QStringLiteral("duplicate.docx")), fixture::quirkyZip(twice, {})));
    QVERIFY(!fixture::writeDocx(inputs.filePath(QStringLiteral("latin1.docx")),
        fixture::paragraphDocument("<w:r><w:t>caf\xE9</w:t></w:r>"))
                 .isEmpty());
}

void TestOutputs::init()
{
    m_harness.reset();
}

CliRun TestOutputs::run(const QStringList &arguments)
{
    QStringList full { QStringLiteral("--qps"), QStringLiteral("1000"), QStringLiteral("--cache"),
        QDir(m_folder).filePath(QStringLiteral("memory.sqlite")), QStringLiteral("--output-dir"),
        QDir(m_folder).filePath(QStringLiteral("out")) };
    for (const QString &argument : arguments)
        full.append(
            argument.startsWith(QLatin1Char('@')) ? m_harness.inputs.filePath(argument.mid(1)) : argument);
    return runCli(full);
}

void TestOutputs::faults_data()
{
    QTest::addColumn<Before>("before");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // in what the run printed
    QTest::addColumn<QStringList>("folder"); // the output folder's entries afterwards; "@" marks a link

    const QString link = QStringLiteral("translated-small.docx@");
    const QString copy = QStringLiteral("translated-small.docx");
    const QStringList two { QStringLiteral("--mode"), QStringLiteral("bilingual,single") };
    const QString bilingual = QStringLiteral("translated-small.bilingual.docx");
    const QString single = QStringLiteral("translated-small.single.docx");
    const int saved = cli::Translated;
    const int failed = cli::DocumentFailed;

    // clang-format off
    QTest::newRow("link at the output name")
        << Before::LinkAtName << QStringList { "@small.docx"_s } << failed
        << "cannot save: it is a symbolic link"_s << QStringList { link };
    QTest::newRow("link at the output name, --overwrite")
        << Before::LinkAtName << QStringList { "--overwrite"_s, "@small.docx"_s } << failed
        << "cannot save: it is a symbolic link"_s << QStringList { link };
    QTest::newRow("dangling link at the output name, --overwrite")
        << Before::DanglingLinkAtName << QStringList { "--overwrite"_s, "@small.docx"_s } << failed
        << "cannot save: it is a symbolic link"_s << QStringList { link };
    QTest::newRow("link as the output folder")
        << Before::OutputFolderIsLink << QStringList { "@small.docx"_s } << saved
        << "saved: "_s << QStringList { copy };
    QTest::newRow("name not UTF-8 in a folder")
        << Before::UndecodableInFolder << QStringList { "@folder"_s } << saved
        << "skipped, its name is not valid UTF-8 (rename it to translate it): "_s + m_harness.inputs.filePath("folder/caf\\xE9.docx"_s)
        << QStringList { "translated-good.docx"_s };
    QTest::newRow("duplicate entry")
        << Before::Nothing << QStringList { "@duplicate.docx"_s } << failed
        << "duplicate entry: two entries of the package are named word/document.xml"_s << QStringList {};
    QTest::newRow("invalid UTF-8 in a part")
        << Before::Nothing << QStringList { "@latin1.docx"_s } << failed
        << "the part word/document.xml holds text that is not valid UTF-8"_s << QStringList {};
    QTest::newRow("second layout's copy deleted")
        << Before::SecondLayoutDeleted << two + QStringList { "@small.docx"_s } << saved
        << "translated-small.single.docx"_s << QStringList { bilingual, single };
    QTest::newRow("second layout's copy edited")
        << Before::SecondLayoutEdited << two + QStringList { "@small.docx"_s } << saved
        << "kept "_s << QStringList { bilingual, "translated-small.single (2).docx"_s, single };
    QTest::newRow("a second language into the same folder")
        << Before::OtherLanguage << QStringList { "--to"_s, "en"_s, "@small.docx"_s } << saved
        << "translated-small.en.docx"_s << QStringList { copy, "translated-small.en.docx"_s };
    // clang-format on
}

void TestOutputs::faults()
{
    QFETCH(Before, before);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QStringList, folder);

    QTemporaryDir here;
    QVERIFY(here.isValid());
    m_folder = here.path();
    const QDir dir(m_folder);
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.txt"));
    const QByteArray elsewhereBytes("somebody's file");
    QVERIFY(writeFile(elsewhere, elsewhereBytes));
    const QByteArray undecodable
        = QFile::encodeName(m_harness.inputs.filePath(QStringLiteral("folder"))) + "/caf\xE9.docx";
    const QStringList two { QStringLiteral("--mode"), QStringLiteral("bilingual,single"),
        QStringLiteral("@small.docx") };
    QString single = QDir(out).filePath(QStringLiteral("translated-small.single.docx"));
    QString bilingual = QDir(out).filePath(QStringLiteral("translated-small.bilingual.docx"));
    QByteArray untouched; // a copy of an earlier run that must stay as it is
    QString untouchedPath;

    switch (before) {
    case Before::Nothing:
        break;
    case Before::LinkAtName:
    case Before::DanglingLinkAtName:
        QVERIFY(dir.mkpath(QStringLiteral("out")));
        QVERIFY(QFile::link(before == Before::LinkAtName ? elsewhere : dir.filePath(QStringLiteral("gone")),
            QDir(out).filePath(QStringLiteral("translated-small.docx"))));
        break;
    case Before::OutputFolderIsLink:
        QVERIFY(dir.mkpath(QStringLiteral("real")));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("real")), out));
        break;
    case Before::UndecodableInFolder: {
        FILE *f = std::fopen(undecodable.constData(), "w");
        QVERIFY(f);
        std::fclose(f);
        break;
    }
    case Before::SecondLayoutDeleted:
    case Before::SecondLayoutEdited: {
        const CliRun first = run(two);
        QVERIFY2(first.status == cli::Translated, qPrintable(first.all()));
        QVERIFY(QFileInfo::exists(single));
        untouchedPath = before == Before::SecondLayoutEdited ? single : QString();
        if (before == Before::SecondLayoutDeleted) {
            QVERIFY(QFile::remove(single));
        } else {
            untouched = "edited by a person";
            QVERIFY(writeFile(single, untouched));
        }
        break;
    }
    case Before::OtherLanguage: {
        const CliRun first = run({ QStringLiteral("@small.docx") });
        QVERIFY2(first.status == cli::Translated, qPrintable(first.all()));
        untouchedPath = QDir(out).filePath(QStringLiteral("translated-small.docx"));
        untouched = readFile(untouchedPath);
        QVERIFY(!untouched.isEmpty());
        break;
    }
    }

    const CliRun result = run(arguments);
    if (before == Before::UndecodableInFolder)
        QVERIFY(std::remove(undecodable.constData()) == 0);
    QVERIFY2(result.status == status, qPrintable(result.all()));
    QVERIFY2(result.all().contains(message), qPrintable(result.all()));

    // The folder afterwards.
    const QString real = before == Before::OutputFolderIsLink ? dir.filePath(QStringLiteral("real")) : out;
    QStringList entries;
    for (const QFileInfo &entry : QDir(real).entryInfoList(
             QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        entries.append(entry.fileName() + (entry.isSymLink() ? QStringLiteral("@") : QString()));
    QCOMPARE(entries, folder);
    // Nothing written through a link; an earlier copy kept is as it was.
    QCOMPARE(readFile(elsewhere), elsewhereBytes);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("gone"))));
    if (!untouchedPath.isEmpty())
        QCOMPARE(readFile(untouchedPath), untouched);
    // Every copy saved opens as a package.
    for (const QString &name : folder) {
        if (!name.endsWith(QLatin1Char('@')) && QDir(real).filePath(name) != untouchedPath)
            QVERIFY2(!fixture::storedNames(QDir(real).filePath(name)).isEmpty(), qPrintable(name));
    }
    if (before == Before::SecondLayoutDeleted)
        QVERIFY(QFileInfo::exists(bilingual) && QFileInfo::exists(single));
}

void TestOutputs::undecodableArgument()
{
    // Through the program itself: the shell hands it the name's bytes as they are, which Qt would
    // have turned into another name before the command line saw them.
    QTemporaryDir here;
    QVERIFY(here.isValid());
    QProcess process;
    process.setWorkingDirectory(here.path());
    process.start(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), QStringLiteral("exec \"$0\" --dry-run \"$(printf 'caf\\351.docx')\""),
            QStringLiteral(TEST_BINARY_DIR "/cli/docx-translator-cli") });
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), int(cli::UsageError));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.contains(
                 QStringLiteral("the name is not valid UTF-8 (rename it to translate it): caf\\xE9.docx")),
        qPrintable(err));
    QCOMPARE(QDir(here.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // The same check in the process, on raw arguments: only the undecodable one is named.
    QStringList lines;
    const cli::Output output { [&lines](const QString &line) { lines.append(line); },
        [&lines](const QString &line) { lines.append(line); }, -1 };
    const char *const argv[] = { "docx-translator-cli", "good.docx", "\xFF\xFE.docx", "报告.docx" };
    QCOMPARE(cli::refuseUndecodableArguments(4, argv, output), int(cli::UsageError));
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).endsWith(QStringLiteral(": \\xFF\\xFE.docx")));
    lines.clear();
    QCOMPARE(cli::refuseUndecodableArguments(2, argv, output), int(cli::Translated));
    QVERIFY(lines.isEmpty());
}

QTEST_GUILESS_MAIN(TestOutputs)
#include "tst_outputs.moc"
