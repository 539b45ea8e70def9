// The command line's options and the documents its PATHs name.

#include "batch/words.h"
#include "cli/options.h"
#include "cli/words.h"
#include "engine/run/inputs.h"
#include "support/lines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Checks the command line in two stages: parsing arguments into options, and turning the PATHs
// they name into a list of documents. Qt Test pairs each slot with the `_data` slot of the same
// name and runs it once per row of that table. The parsing rows compare either chosen fields of
// the result or a fragment of the error. The expansion rows build a real folder tree on disk
// first. Rows share no state: options, errors and temporary folders are locals of the running
// slot.
class TestOptions : public QObject
{
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void expansion_data();
    void expansion();

private:
    static bool touch(const QString &path);
};

// Every option's reading, as "field=value" facts checked against the parsed options.
void TestOptions::accepted_data()
{
    // Column names and types must match the QFETCH calls in accepted(), which look the values up
    // by name.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("facts");

    // clang-format off
    QTest::newRow("defaults")        << words("a.docx")                                   << words("classic=0 from=auto to=zh bilingual=1 parts= qps=1 maxChars=1000 price=49 tier=standard dryRun=0 cache=1 termBase=0 inline=1 paths=a.docx");
    // The tier alone raises both limits, from the defaults of qps 1 and maxChars 1000 to 10 and
    // 6000.
    QTest::newRow("advanced")        << words("--tier advanced a.docx")             << words("qps=10 maxChars=6000 tier=advanced");
    QTest::newRow("premium")         << words("--tier premium a.docx")              << words("qps=100 maxChars=6000");
    // An explicit --qps replaces only the tier's rate: qps drops from premium's 100 to 2.5, while
    // maxChars stays at the tier's 6000.
    QTest::newRow("qps over tier")   << words("--tier premium --qps 2.5 a.docx") << words("qps=2.5 maxChars=6000");
    QTest::newRow("max-chars")       << words("--max-chars 300 a.docx")             << words("qps=1 maxChars=300");
    QTest::newRow("languages")       << words("--from en --to fra a.docx")    << words("from=en to=fra");
    // The bilingual fact is 0 here because the layout list no longer consists of exactly
    // Bilingual.
    QTest::newRow("single")          << words("--mode single a.docx")               << words("bilingual=0 layouts=single");
    QTest::newRow("several layouts") << words("--mode single,side-by-side a.docx") << words("layouts=single,side-by-side");
    // A repeated layout is dropped and the first mention keeps its place, so three names become
    // side-by-side,bilingual in the order typed.
    QTest::newRow("layouts once")    << words("--mode side-by-side,bilingual,side-by-side a.docx") << words("layouts=side-by-side,bilingual");
    QTest::newRow("classic, single") << words("--classic --mode single a.docx")    << words("classic=1 layouts=single");
    QTest::newRow("inline off")      << words("--inline-formatting off a.docx")     << words("inline=0");
    // Parts follow the same rule as layouts: the second footers is dropped, and footers stays
    // ahead of body.
    QTest::newRow("parts")           << words("--parts footers,body,footers a.docx") << words("parts=footers,body");
    // "all" gives the same empty list as leaving --parts out, so an empty list stands for no
    // restriction rather than for no parts.
    QTest::newRow("parts all")       << words("--parts all a.docx")                 << words("parts=");
    // Zero is the lowest price tested as valid; the refused table has -1.
    QTest::newRow("dry run, price")  << words("--dry-run --price 0 a b")      << words("dryRun=1 price=0 paths=a,b");
    QTest::newRow("cache file")      << words("--cache /tmp/c.sqlite a.docx")       << words("cache=1 cachePath=/tmp/c.sqlite");
    QTest::newRow("no cache")        << words("--no-cache --term-base a.docx")      << words("cache=0 termBase=1");
    QTest::newRow("output dir")      << words("--output-dir out a.docx")            << words("outputDir=out");
    QTest::newRow("classic")         << words("--classic --to wyw a.docx")       << words("classic=1 to=wyw");
    // Help and version are accepted without a PATH, which an ordinary run must have.
    QTest::newRow("help alone")      << words("--help")                                    << words("help=1");
    QTest::newRow("version alone")   << words("--version")                                 << words("version=1");
    // fromSet and toSet record whether the option was typed. They stay 0 here although from and to
    // hold their defaults, auto and zh.
    QTest::newRow("memory defaults") << words("a.docx")                                   << words("overwrite=0 memoryOnly=0 importTmx= exportTmx= fromSet=0 toSet=0");
    QTest::newRow("overwrite")       << words("--overwrite a.docx")                       << words("overwrite=1");
    QTest::newRow("memory only")     << words("--memory-only a.docx")                     << words("memoryOnly=1 cache=1");
    // An import may stand alone, so a missing PATH is no error here. Adding --memory-only brings
    // the requirement back, as a refused row shows.
    QTest::newRow("import alone")    << words("--import-tmx m.tmx")                       << words("importTmx=m.tmx paths=");
    QTest::newRow("export a pair")   << words("--export-tmx m.tmx --from en --to de")     << words("exportTmx=m.tmx fromSet=1 toSet=1 from=en to=de");
    QTest::newRow("import, run")     << words("--import-tmx m.tmx --memory-only a.docx")  << words("importTmx=m.tmx memoryOnly=1 paths=a.docx");
    // clang-format on
}

void TestOptions::accepted()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, facts);

    cli::Options options;
    QString error;
    // The argument list begins with the program name, as argv does, so the row's own words start
    // at the second element. On failure the parser's error becomes the test's message.
    QVERIFY2(cli::parseOptions(
                 QStringList { QStringLiteral("docx-translator-cli") } + arguments, &options, &error),
        qPrintable(error));
    const engine::JobOptions &job = options.run.job;
    // Layouts and parts are turned back into their names and joined with commas, so that one text
    // fact covers both content and order. An empty list becomes an empty value, as in "parts=".
    QStringList layouts;
    for (engine::Layout layout : job.layouts)
        layouts.append(engine::layoutName(layout));
    QStringList parts;
    for (ooxml::StoryKind kind : job.parts)
        parts.append(ooxml::storyKindName(kind));
    // Every field is flattened to text under its fact's key. Flags become 0 or 1, and numbers take
    // their short form, so a rate of 2.5 reads "2.5" and 10 reads "10". A new option needs an
    // entry here before a row can state a fact about it.
    const QHash<QString, QString> actual {
        { QStringLiteral("classic"), QString::number(options.classic) },
        { QStringLiteral("help"), QString::number(options.help) },
        { QStringLiteral("version"), QString::number(options.version) },
        { QStringLiteral("from"), job.from },
        { QStringLiteral("to"), job.to },
        { QStringLiteral("bilingual"),
            QString::number(job.layouts == QList<engine::Layout> { engine::Layout::Bilingual }) },
        { QStringLiteral("layouts"), layouts.join(QLatin1Char(',')) },
        { QStringLiteral("parts"), parts.join(QLatin1Char(',')) },
        { QStringLiteral("qps"), QString::number(job.qps) },
        { QStringLiteral("maxChars"), QString::number(job.maxChars) },
        { QStringLiteral("price"), QString::number(options.price) },
        { QStringLiteral("tier"), options.tier },
        { QStringLiteral("dryRun"), QString::number(job.dryRun) },
        { QStringLiteral("cache"), QString::number(options.run.useCache) },
        { QStringLiteral("cachePath"), options.run.cachePath },
        { QStringLiteral("termBase"), QString::number(job.termBase) },
        { QStringLiteral("outputDir"), job.outputDir },
        { QStringLiteral("inline"), QString::number(job.inlineFormatting) },
        { QStringLiteral("paths"), options.paths.join(QLatin1Char(',')) },
        { QStringLiteral("overwrite"), QString::number(job.overwrite) },
        { QStringLiteral("memoryOnly"), QString::number(job.memoryOnly) },
        { QStringLiteral("importTmx"), options.importTmx },
        { QStringLiteral("exportTmx"), options.exportTmx },
        { QStringLiteral("fromSet"), QString::number(options.fromSet) },
        { QStringLiteral("toSet"), QString::number(options.toSet) },
    };
    // Only the facts a row lists are compared; a change in another field passes unnoticed in that
    // row.
    for (const QString &fact : facts) {
        // Takes the text before the first equals sign: "qps=2.5" gives the key "qps".
        const QString key = fact.section(QLatin1Char('='), 0, 0);
        // Without this check a misspelt key would read as an empty value, and a fact expecting an
        // empty value would pass for the wrong reason.
        QVERIFY2(actual.contains(key), qPrintable(key));
        QCOMPARE(key + QLatin1Char('=') + actual.value(key), fact);
    }
}

void TestOptions::refused_data()
{
    // The message is a fragment that the error must contain, usually the option or value at fault,
    // so the surrounding wording can change freely.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // clang-format off
    QTest::newRow("no path")           << words("")                                          << QStringLiteral("at least one");
    QTest::newRow("unknown option")    << words("--fast a.docx")                      << QStringLiteral("fast");
    QTest::newRow("unknown tier")      << words("--tier gold a.docx")              << QStringLiteral("--tier");
    QTest::newRow("qps zero")          << words("--qps 0 a.docx")                  << QStringLiteral("--qps");
    QTest::newRow("qps not a number")  << words("--qps fast a.docx")               << QStringLiteral("--qps");
    // One above 6000, the value the higher tiers set in the accepted table.
    QTest::newRow("max-chars too big") << words("--max-chars 6001 a.docx")         << QStringLiteral("--max-chars");
    QTest::newRow("max-chars zero")    << words("--max-chars 0 a.docx")            << QStringLiteral("--max-chars");
    QTest::newRow("negative price")    << words("--price -1 a.docx")               << QStringLiteral("--price");
    QTest::newRow("unknown part")      << words("--parts body,margins a.docx")     << QStringLiteral("margins");
    // The trailing comma leaves an empty second name, which is refused rather than ignored.
    QTest::newRow("empty part")        << words("--parts body, a.docx")            << QStringLiteral("--parts");
    QTest::newRow("unknown mode")      << words("--mode both a.docx")              << QStringLiteral("--mode");
    // One unknown name refuses the whole list, although single is valid by itself.
    QTest::newRow("unknown in list")   << words("--mode single,both a.docx")       << QStringLiteral("both");
    QTest::newRow("empty in list")     << words("--mode single,,bilingual a.docx") << QStringLiteral("--mode");
    // Classic accepts --mode single in the other table, but not a list of two layouts, nor
    // side-by-side alone in the next row.
    QTest::newRow("classic, two modes") << words("--classic --mode single,bilingual a.docx") << QStringLiteral("--classic");
    QTest::newRow("classic, side")     << words("--classic --mode side-by-side a.docx") << QStringLiteral("--classic");
    QTest::newRow("inline, no value")  << words("--inline-formatting no a.docx")   << QStringLiteral("--inline-formatting");
    QTest::newRow("unknown target")    << words("--to xx a.docx")                  << QStringLiteral("--to");
    // The word auto is the default source, yet it is no valid target.
    QTest::newRow("auto as target")    << words("--to auto a.docx")                << QStringLiteral("--to");
    QTest::newRow("unknown source")    << words("--from xx a.docx")                << QStringLiteral("--from");
    QTest::newRow("cache and none")    << words("--cache c --no-cache a.docx")  << QStringLiteral("--no-cache");
    QTest::newRow("missing value")     << words("a.docx --tier")                      << QStringLiteral("tier");
    QTest::newRow("classic, two")      << words("--classic a.docx b.docx")         << QStringLiteral("exactly one");
    // Both halves are valid apart: fra is accepted without --classic, and --classic is accepted
    // with wyw. Only the combination is refused.
    QTest::newRow("classic, far to")   << words("--classic --to fra a.docx")    << QStringLiteral("--to");
    QTest::newRow("classic, tier")     << words("--classic --tier premium a")   << QStringLiteral("--tier");
    // The value "on" equals the default, so the refusal depends on the option being typed, not on
    // what it sets.
    QTest::newRow("classic, inline")   << words("--classic --inline-formatting on a") << QStringLiteral("--inline-formatting");
    QTest::newRow("classic, dry run")  << words("--classic --dry-run a.docx")      << QStringLiteral("--dry-run");
    QTest::newRow("classic, overwrite") << words("--classic --overwrite a.docx")   << QStringLiteral("--overwrite");
    QTest::newRow("memory, no cache")  << words("--memory-only --no-cache a.docx") << QStringLiteral("--memory-only");
    QTest::newRow("memory, dry run")   << words("--memory-only --dry-run a.docx")  << QStringLiteral("--dry-run");
    QTest::newRow("memory, no path")   << words("--memory-only --import-tmx m.tmx") << QStringLiteral("at least one");
    QTest::newRow("import, no cache")  << words("--import-tmx m.tmx --no-cache")   << QStringLiteral("--import-tmx");
    // The equals sign with nothing after it supplies an empty file name, which is refused even
    // though a PATH is present.
    QTest::newRow("export, no file")   << words("--export-tmx= a.docx")            << QStringLiteral("--export-tmx");
    // clang-format on
}

void TestOptions::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    cli::Options options;
    QString error;
    // A refusal needs both signs: a false return here, and an error naming the cause in the check
    // below.
    QVERIFY(!cli::parseOptions(
        QStringList { QStringLiteral("docx-translator-cli") } + arguments, &options, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
}

// Opening for writing creates an empty file, and the destructor closes it. The parent folder must
// already exist, so expansion() makes its folders first.
bool TestOptions::touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// PATHs relative to a folder laid out as: a/one.docx, a/two.docx, a/~$one.docx, a/translated-one.docx,
// a/notes.txt, a/sub/deep.docx, b/one.docx, b/three.docx, empty/, lone.docx.
void TestOptions::expansion_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("documents"); // empty: refused
    QTest::addColumn<QString>("message");

    // clang-format off
    QTest::newRow("one file")            << words("lone.docx")               << words("lone.docx")                  << QStringLiteral("");
    // A folder contributes its own .docx files only: the ~$ file, the translated- copy, the .txt
    // file and the document in a/sub are all left out.
    QTest::newRow("folder")              << words("a")                       << words("a/one.docx a/two.docx")   << QStringLiteral("");
    // Results follow the order of the PATHs, so lone.docx stays ahead of the contents of b.
    QTest::newRow("folder and file")     << words("lone.docx b")          << words("lone.docx b/one.docx b/three.docx") << QStringLiteral("");
    // The translated- prefix excludes a file only when a folder is scanned; naming the file
    // outright includes it.
    QTest::newRow("earlier output")      << words("a/translated-one.docx")   << words("a/translated-one.docx")      << QStringLiteral("");
    // Both folders hold a one.docx, and that clash refuses the whole request instead of dropping
    // one of them.
    QTest::newRow("same name, folders")  << words("a b")                  << words("")                               << QStringLiteral("one.docx");
    // A document named twice, by any spelling of its path, is one document.
    QTest::newRow("same file twice")     << words("lone.docx lone.docx")  << words("lone.docx")                      << QStringLiteral("");
    // The file named first keeps its place, and the folder then adds only what is new, so two.docx
    // comes before one.docx.
    QTest::newRow("file and its folder") << words("a/two.docx a")         << words("a/two.docx a/one.docx")          << QStringLiteral("");
    QTest::newRow("empty folder")        << words("empty")                   << words("")                               << QStringLiteral("empty");
    QTest::newRow("missing")             << words("gone.docx")               << words("")                               << QStringLiteral("gone.docx");
    // clang-format on
}

void TestOptions::expansion()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, documents);
    QFETCH(QString, message);

    // Each row gets a fresh tree, removed when the slot returns, including the early return of a
    // failed check.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir dir(root.path());
    // Creating a/sub also creates a, which is why a isn't listed.
    for (const char *folder : { "a/sub", "b", "empty" })
        QVERIFY(dir.mkpath(QLatin1String(folder)));
    for (const char *file : { "a/one.docx", "a/two.docx", "a/~$one.docx", "a/translated-one.docx",
             "a/notes.txt", "a/sub/deep.docx", "b/one.docx", "b/three.docx", "lone.docx" })
        QVERIFY(touch(dir.filePath(QLatin1String(file))));

    // Absolute paths keep the result independent of the directory the test is started from.
    QStringList absolute;
    for (const QString &path : paths)
        absolute.append(dir.filePath(path));
    QStringList expanded;
    const engine::InputError error = engine::expandInputs(absolute, &expanded);
    const bool ok = error.ok();
    // An empty documents column is the row's way of expecting a refusal, so success and a
    // non-empty list must go together.
    QCOMPARE(ok, !documents.isEmpty());
    if (ok) {
        QStringList relative;
        for (const QString &path : expanded)
            relative.append(dir.relativeFilePath(path));
        // The comparison covers order as well as content, after the temporary root has been
        // stripped from each path.
        QCOMPARE(relative, documents);
    } else {
        // The same error has two wordings, one for the command line and one for batch; each must
        // contain the fragment.
        QVERIFY2(cli::inputErrorWords(error).contains(message), qPrintable(cli::inputErrorWords(error)));
        QVERIFY(batch::inputErrorWords(error).contains(message));
    }
}

// Supplies a main() without a GUI, so the test needs no display. The moc file included after it is
// needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"
