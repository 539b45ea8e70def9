/*
 * Follows a translated copy from its name to the decision whether an older file there may be
 * replaced. Names and folders are checked first, then the records kept in the translation memory:
 * a copy counts as the tool's own while the hash of its bytes is among those recorded for its
 * path. On that rest the choice between the plain name, one with the language and a numbered one,
 * and the list of files kept. Each of these tests opens its own memory in a temporary folder. The
 * last tests deal with file names that are not valid UTF-8.
 */
#include "batch/words.h"
#include "cli/words.h"
#include "engine/outputs/outputclaim.h"
#include "engine/outputs/outputnames.h"
#include "engine/run/inputs.h"
#include "service/memory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

using Kind = engine::OutputFolderError::Kind;
// Test columns store their values in QVariant, which needs these types declared as metatypes.
Q_DECLARE_METATYPE(engine::Layout)
Q_DECLARE_METATYPE(QList<engine::Layout>)

class TestOutput : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void outputPath_data();
    void outputPath();
    void folder_data();
    void folder();
    void workingDirectory();
    void claims();
    void languageNames_data();
    void languageNames();
    void linksAreNeitherKeptNorNumbered();
    void escapedNames_data();
    void escapedNames();
    void undecodableDocuments();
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
    // What outputName makes must be recognised as an output, and the document's own name must not
    // be, or the two could be confused.
    QVERIFY(engine::isOutputName(output));
    QVERIFY(!engine::isOutputName(QFileInfo(input).fileName()));
    QVERIFY(output.startsWith(engine::outputPrefix()));
}

// The list of layouts says what the whole run makes, the single layout which of these copies is
// being named.
void TestOutput::outputPath_data()
{
    using engine::Layout;
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("folder"); // "." stands for the working directory, given as ""
    QTest::addColumn<QList<Layout>>("layouts");
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QString>("path"); // "." stands for the working directory

    // With one layout the name needs no addition; with three, each copy of a document needs a name
    // of its own.
    const QList<Layout> one { Layout::Bilingual };
    const QList<Layout> three { Layout::Bilingual, Layout::Single, Layout::SideBySide };
    // clang-format off
    QTest::newRow("working directory") << "/in/a.docx" << "."          << one   << Layout::Bilingual  << "./translated-a.docx";
    QTest::newRow("absolute folder")   << "a.docx"     << "/out"       << one   << Layout::Bilingual  << "/out/translated-a.docx";
    // The path is cleaned as text, "/out/x/../" becoming "/out", without such folders having to
    // exist.
    QTest::newRow("folder cleaned")    << "a.docx"     << "/out/x/../" << one   << Layout::Bilingual  << "/out/translated-a.docx";
    QTest::newRow("relative folder")   << "a.docx"     << "out"        << one   << Layout::Bilingual  << "./out/translated-a.docx";
    QTest::newRow("several layouts")   << "/in/a.docx" << "/out"       << three << Layout::SideBySide << "/out/translated-a.side-by-side.docx";
    // Without a suffix the layout simply ends the name.
    QTest::newRow("no suffix")         << "/in/a"      << "/out"       << three << Layout::Single     << "/out/translated-a.single";
    // The number of layouts decides, not which one it is: Single alone gets the plain name.
    QTest::newRow("one layout, named") << "a.docx"     << "/out"       << QList<Layout> { Layout::Single } << Layout::Single << "/out/translated-a.docx";
    // clang-format on
}

void TestOutput::outputPath()
{
    QFETCH(QString, input);
    QFETCH(QString, folder);
    QFETCH(QList<engine::Layout>, layouts);
    QFETCH(engine::Layout, layout);
    QFETCH(QString, path);
    const QString here = QDir::currentPath();
    // The leading dot is replaced by the working directory and the slash is kept, so
    // "./out/translated-a.docx" becomes that directory followed by "/out/translated-a.docx".
    const QString expected = path.startsWith(QLatin1String("./")) ? here + path.mid(1) : path;
    // A dot in the row is turned into the empty folder, which is how the options ask for the
    // working directory.
    const engine::OutputOptions options { folder == QLatin1String(".") ? QString() : folder, layouts };
    QCOMPARE(engine::outputPath(input, layout, options), expected);
}

void TestOutput::folder_data()
{
    // Rows that fail below the temporary folder leave message and label empty, as their path is
    // not known until the test runs.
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
    QTest::newRow("not writable")  << "/proc"        << int(Kind::NotWritable)
                                   << "cannot write to the output folder: /proc"
                                   << "无法写入输出文件夹：/proc\n请选择一个可以写入的文件夹。";
    QTest::newRow("a file")        << "file"         << int(Kind::CannotCreate) << "" << "";
    // A link to a folder is followed, as every other program follows it: people link their folders
    // to where the space is. A dangling one names no folder.
    QTest::newRow("link to a folder") << "linked"    << int(Kind::None)         << "" << "";
    // The link exists but its target does not, so it can neither be used as a folder nor be
    // replaced by a new one.
    QTest::newRow("dangling link") << "dangling"     << int(Kind::CannotCreate) << "" << "";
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
    // The first argument is the target, the second the link's own name.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("out")), dir.filePath(QStringLiteral("linked"))));
    // Nothing called "gone" is ever made here, which leaves this link dangling; making such a link
    // still succeeds.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("dangling"))));

    const QString path = folder.startsWith(QLatin1Char('/')) ? folder : dir.filePath(folder);
    const engine::OutputFolderError error = engine::prepareOutputFolder(path);
    QCOMPARE(int(error.kind), kind);
    QCOMPARE(error.ok(), kind == int(Kind::None));
    if (error.ok()) {
        QVERIFY(QFileInfo(path).isDir());
        // The error itself holds no text: the command line and the batch window each word it on
        // their own, and both must stay silent on success.
        QVERIFY(cli::folderErrorWords(error).isEmpty());
        QVERIFY(batch::folderErrorWords(error).isEmpty());
        // The check leaves nothing behind.
        QCOMPARE(QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        return;
    }
    QCOMPARE(error.folder, path);
    if (!message.isEmpty()) {
        QCOMPARE(cli::folderErrorWords(error), message);
        QCOMPARE(batch::folderErrorWords(error), label);
    } else {
        // The command line's sentence ends with the path, while the window's label goes on with a
        // second line, so there the path is only looked for.
        QVERIFY(cli::folderErrorWords(error).endsWith(path));
        QVERIFY(batch::folderErrorWords(error).contains(path));
    }
}

void TestOutput::workingDirectory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // The empty path is resolved when the call is made, so the same argument gives two different
    // answers around the change of directory.
    const engine::OutputFolderError here = engine::prepareOutputFolder(QString());
    QVERIFY(QDir::setCurrent(QStringLiteral("/proc")));
    const engine::OutputFolderError proc = engine::prepareOutputFolder(QString());
    // Restored before the results are checked, because a failed check returns at once and the
    // later tests would start in /proc.
    QVERIFY(QDir::setCurrent(previous));
    QVERIFY(here.ok());
    QCOMPARE(proc.kind, Kind::NotWritable);
    QCOMPARE(proc.folder, QStringLiteral("/proc"));
}

namespace {

// Replaces whatever the file held. A short write counts as a failure, and the file is closed when
// the function returns.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Gives the 32 raw bytes of the digest, not their hexadecimal text, as this is the form the
// records are compared in.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The reason for a failure is dropped, so callers have to check the pointer. The database lies
// inside the given folder; callers declare the folder first, so the memory is closed before the
// folder is removed.
std::unique_ptr<service::TranslationMemory> openMemory(const QTemporaryDir &dir)
{
    service::TranslationMemory::Error error = service::TranslationMemory::Error::None;
    QString message;
    return service::TranslationMemory::open(dir.filePath(QStringLiteral("memory.sqlite")), &error, &message);
}

} // namespace

// Walks one path through a series of recordings and writes. The order matters, since each step
// builds on the hashes the earlier ones left behind.
void TestOutput::claims()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto memory = openMemory(dir);
    QVERIFY(memory);
    engine::OutputPolicy policy;
    // The policy only borrows the memory, which has to outlive it.
    policy.memory = memory.get();
    policy.language = QStringLiteral("zh");
    const QString path = dir.filePath(QStringLiteral("translated-a.docx"));

    QVERIFY(writeFile(path, "first copy"));
    // A file without a record belongs to somebody else and may not be replaced.
    QVERIFY(!engine::isReplaceable(path, memory.get()));
    // The hash comes from the caller, which makes it possible to record a copy that is not on the
    // disk yet.
    QVERIFY(engine::recordOutput(path, sha256("first copy"), policy));
    QVERIFY(engine::isReplaceable(path, memory.get()));
    // The next copy is recorded before it takes the name: stopped in between, the first copy is
    // still the tool's, and so is the second once it stands there.
    QVERIFY(engine::recordOutput(path, sha256("second copy"), policy));
    QVERIFY(engine::isReplaceable(path, memory.get()));
    QVERIFY(writeFile(path, "second copy"));
    QVERIFY(engine::isReplaceable(path, memory.get()));
    const engine::OutputRecord record = engine::outputRecord(path, memory.get());
    // The newest hash comes first, followed by the one before it.
    QCOMPARE(record.hashes, QList<QByteArray>({ sha256("second copy"), sha256("first copy") }));
    QCOMPARE(record.language, QStringLiteral("zh"));
    // Two copies back is not the tool's any more; an edit never is.
    QVERIFY(engine::recordOutput(path, sha256("third copy"), policy));
    // The record now holds the third and second hashes. The second copy still stands on the disk,
    // so it matches; the first, written next, no longer does.
    QVERIFY(engine::isReplaceable(path, memory.get()));
    QVERIFY(writeFile(path, "first copy"));
    QVERIFY(!engine::isReplaceable(path, memory.get()));
    QVERIFY(writeFile(path, "third copy, edited"));
    QVERIFY(!engine::isReplaceable(path, memory.get()));
    // A record of an earlier version holds the hash alone: the copy is the tool's, in no known language.
    QVERIFY(memory->recordOutput(path, sha256("third copy, edited")));
    QVERIFY(engine::isReplaceable(path, memory.get()));
    QCOMPARE(engine::outputRecord(path, memory.get()).language, QString());
}

// Each row sets up what stands at translated-a.docx and at its English name, then gives the path
// chosen and the file that is left alone because of it. An empty "kept" means that no file stood
// in the way.
void TestOutput::languageNames_data()
{
    QTest::addColumn<QString>("standing"); // the language of the tool's copy at the name; "-": none recorded
    QTest::addColumn<bool>("edited"); // the copy at the name was edited since
    QTest::addColumn<bool>("deleted"); // ... or deleted
    QTest::addColumn<bool>("editedLanguageCopy"); // an edited copy stands at the language's name
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("planned"); // another document of the run is saved as translated-a.en.docx
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("kept");

    // The run translates into English.
    // clang-format off
    QTest::newRow("the same language")        << "en" << false << false << false << false << false << "translated-a.docx"        << "";
    // The edit makes the file the user's, so it is kept and the new copy gets a number.
    QTest::newRow("the same, edited")         << "en" << true  << false << false << false << false << "translated-a (2).docx"    << "translated-a.docx";
    QTest::newRow("another language")         << "zh" << false << false << false << false << false << "translated-a.en.docx"     << "";
    // The record still says Chinese, so the English name is taken as if there had been no edit.
    // Nothing is reported as kept, since the run does not want that name.
    QTest::newRow("another, edited")          << "zh" << true  << false << false << false << false << "translated-a.en.docx"     << "";
    // A record without its file holds no claim, and the plain name is free again.
    QTest::newRow("another, deleted")         << "zh" << false << true  << false << false << false << "translated-a.docx"        << "";
    // Overwriting does not extend to a copy in another language, which would be lost although both
    // can stand side by side.
    QTest::newRow("another, overwrite")       << "zh" << false << false << false << true  << false << "translated-a.en.docx"     << "";
    // The number is added after the language, giving "translated-a.en (2).docx", and the kept file
    // is the one at the English name.
    QTest::newRow("language's copy edited")   << "zh" << false << false << true  << false << false << "translated-a.en (2).docx" << "translated-a.en.docx";
    // With no language on record there is nothing to tell the copies apart, so the tool's own copy
    // is replaced.
    QTest::newRow("no language recorded")     << ""   << false << false << false << false << false << "translated-a.docx"        << "";
    // Without any record the file is treated like an edited one.
    QTest::newRow("not the tool's")           << "-"  << false << false << false << false << false << "translated-a (2).docx"    << "translated-a.docx";
    // The English name is only promised, not yet on the disk, so it is avoided but no file is
    // reported as kept.
    QTest::newRow("another document's name")  << "zh" << false << false << false << false << true  << "translated-a.en (2).docx" << "";
    // clang-format on
}

void TestOutput::languageNames()
{
    QFETCH(QString, standing);
    QFETCH(bool, edited);
    QFETCH(bool, deleted);
    QFETCH(bool, editedLanguageCopy);
    QFETCH(bool, overwrite);
    QFETCH(bool, planned);
    QFETCH(QString, chosen);
    QFETCH(QString, kept);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto memory = openMemory(dir);
    QVERIFY(memory);
    const QString path = dir.filePath(QStringLiteral("translated-a.docx"));
    QVERIFY(writeFile(path, "a copy"));
    engine::OutputPolicy before;
    before.memory = memory.get();
    before.language = standing;
    // With "-" the file stays unrecorded, while an empty language is still recorded, as a copy
    // whose language is unknown.
    if (standing != QStringLiteral("-"))
        QVERIFY(engine::recordOutput(path, sha256("a copy"), before));
    // The record is made from the first bytes, so a write after it leaves a file whose hash no
    // longer matches. Recording last would make the edit look like the tool's own copy.
    if (edited)
        QVERIFY(writeFile(path, "a copy, edited"));
    if (deleted)
        QVERIFY(QFile::remove(path));
    const QString english = dir.filePath(QStringLiteral("translated-a.en.docx"));
    // The recorded hash is of other bytes than those written, which is what makes this copy count
    // as edited.
    if (editedLanguageCopy) {
        // Copied from the first policy to use the same memory; only the language differs.
        engine::OutputPolicy earlier = before;
        earlier.language = QStringLiteral("en");
        QVERIFY(writeFile(english, "an English copy, edited"));
        QVERIFY(engine::recordOutput(english, sha256("an English copy"), earlier));
    }

    engine::OutputPolicy policy;
    policy.memory = memory.get();
    policy.language = QStringLiteral("en");
    policy.overwrite = overwrite;
    // Planned names are full paths, as chooseOutput compares them with the paths it would give
    // out.
    if (planned)
        policy.planned.insert(english);
    const engine::OutputChoice choice = engine::chooseOutput(path, policy);
    QCOMPARE(choice.path, dir.filePath(chosen));
    // An empty column stands for no path at all; joined to the folder it would give the folder
    // itself.
    QCOMPARE(choice.kept, kept.isEmpty() ? QString() : dir.filePath(kept));
    // The window asks about the same files the run keeps.
    QCOMPARE(engine::keptOutputs({ path }, policy),
        kept.isEmpty() ? QStringList() : QStringList { dir.filePath(kept) });
}

// A link stands at the output's name and points to a file the tool did not make. Treating it as a
// kept file would lead to a numbered name beside it.
void TestOutput::linksAreNeitherKeptNorNumbered()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto memory = openMemory(dir);
    QVERIFY(memory);
    const QString path = dir.filePath(QStringLiteral("translated-a.docx"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("elsewhere")), "somebody's"));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), path));
    // The answer has to be the same whether or not overwriting was asked for.
    for (const bool overwrite : { false, true }) {
        engine::OutputPolicy policy;
        policy.memory = memory.get();
        policy.language = QStringLiteral("en");
        policy.overwrite = overwrite;
        // Chosen as it is, for saving to refuse: a link is reported, not worked around.
        const engine::OutputChoice choice = engine::chooseOutput(path, policy);
        // The path of the link comes back, not that of the file it points to.
        QCOMPARE(choice.path, path);
        QVERIFY(choice.kept.isEmpty());
        QCOMPARE(engine::keptOutputs({ path }, policy), QStringList());
    }
}

// Names that are valid UTF-8 are shown as they are; a byte that cannot be decoded is shown as a
// backslash, an x and two hexadecimal digits.
void TestOutput::escapedNames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    // clang-format off
    QTest::newRow("plain")          << QByteArray("report.docx")           << "report.docx";
    QTest::newRow("Chinese")        << QByteArray("报告.docx")              << "报告.docx";
    // 0xE9 would open a sequence of three bytes, but a dot follows, so it stands alone and is
    // escaped.
    QTest::newRow("Latin-1 byte")   << QByteArray("caf\xE9.docx")          << "caf\\xE9.docx";
    // These are the first two of three bytes. Each is escaped by itself, and the dot after them is
    // left as it is.
    QTest::newRow("cut sequence")   << QByteArray("\xE6\x8A.docx")         << "\\xE6\\x8A.docx";
    // A real backslash is escaped too. Otherwise this name, which holds the four characters \xE9,
    // would look the same as one holding the byte 0xE9.
    QTest::newRow("backslash")      << QByteArray("a\\xE9.docx")           << "a\\x5CxE9.docx";
    // clang-format on
}

void TestOutput::escapedNames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(engine::escapedName(bytes), shown);
}

// Makes files whose names have no QString form, which works on Linux file systems that take any
// bytes in a name.
void TestOutput::undecodableDocuments()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The names are joined as bytes, since a trip through QString would lose the ones that do not
    // decode.
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    for (const QByteArray &name : { QByteArray("good.docx"), QByteArray("caf\xE9.docx"),
             QByteArray("\xFF.DOCX"), QByteArray("notes\xE9.txt"), QByteArray("macro.docm"),
             QByteArray("d\xE9"
                        "ck.pptx"),
             QByteArray("show\xE9.PPSX") }) {
        // QFile cannot name these: the bytes go to the system as they are.
        const QByteArray path = folder + name;
        FILE *f = std::fopen(path.constData(), "w");
        QVERIFY(f);
        std::fclose(f);
    }
    // Only documents are listed: the text file is left out although its name does not decode
    // either, and the suffix may be in capitals. The order is that of the raw bytes, with 0xFF
    // last; sorted by the escaped text, the backslash would put that name first.
    QCOMPARE(engine::undecodableDocuments(dir.path()),
        QStringList({ dir.path() + QStringLiteral("/caf\\xE9.docx"),
            dir.path() + QStringLiteral("/d\\xE9ck.pptx"), dir.path() + QStringLiteral("/show\\xE9.PPSX"),
            dir.path() + QStringLiteral("/\\xFF.DOCX") }));
    // The folder's listing names them beside its documents, instead of leaving them out unsaid.
    const engine::InputListing listing = engine::listInputs({ dir.path() });
    // These are removed by their bytes, because the temporary folder's own clean-up goes through
    // Qt names, which cannot reach them. It is done before the listing is checked, so a failure
    // there does not leave them behind.
    for (const QByteArray &name :
        { QByteArray("caf\xE9.docx"), QByteArray("\xFF.DOCX"), QByteArray("notes\xE9.txt"),
            QByteArray("d\xE9"
                       "ck.pptx"),
            QByteArray("show\xE9.PPSX") })
        QCOMPARE(std::remove(QByteArray(folder + name).constData()), 0);
    QCOMPARE(listing.documents, QStringList({ dir.path() + QStringLiteral("/good.docx") }));
    // The same four as above, counted here apart from the documents that can be opened.
    QCOMPARE(listing.undecodable.size(), 4);
    // A macro document has a readable name but is not taken as input, so it is listed separately.
    QCOMPARE(listing.otherWordFiles, QStringList({ dir.path() + QStringLiteral("/macro.docm") }));
}

QTEST_GUILESS_MAIN(TestOutput)
#include "tst_outputnames.moc"
