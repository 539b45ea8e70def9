// Workbooks through docx-translator-cli's fast job, in-process against the fake service: the
// workbooks of the shared corpus translated in both cell layouts, every text a reader sees
// translated but the cells counted as kept, the entries without text byte for byte, openpyxl (an
// independent reader) loading every copy, and LibreOffice computing every formula to the same value
// before and after.

#include "cli/cli.h"
#include "support/clirun.h"
#include "support/fixture.h"
#include "support/jobharness.h"
#include "support/workbookfixture.h"
#include "testconfig.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Held apart from the other books: initTestCase copies it outside books/, so the run over that
// folder can end with status 0, and encryptedRefused passes it to the CLI by itself.
const QString kEncrypted = QStringLiteral("unstructured__example-docs_password_protected.xlsx");

// The parts of a workbook that hold the text a reader sees, which alone may change, the styles,
// which gain a wrapping copy of a cell's format in the bilingual layout, and the tables and the
// workbook's defined names, whose column names and references follow the translated header cells.
bool isStoryPart(const QString &name)
{
    // Static, so the pattern is compiled once. It is anchored at both ends:
    // xl/worksheets/sheet12.xml matches, while xl/worksheets/_rels/sheet12.xml.rels does not and
    // so has to stay byte for byte the same.
    static const QRegularExpression story(QStringLiteral(
        "^(xl/(sharedStrings|styles|worksheets/sheet\\d+|comments\\d*|threadedComments/threadedComment\\d+|"
        "drawings/drawing\\d+|charts/chart\\d+|tables/table\\d+|workbook)|docProps/core)\\.xml$"));
    return story.match(name).hasMatch();
}

// The checker's answer as JSON; an object with a problem when it did not answer.
QJsonObject check(const QStringList &arguments)
{
    QProcess python;
    python.start(QStringLiteral(TEST_PYTHON),
        QStringList { QStringLiteral(TEST_SOURCE_DIR "/cli/xlsxcheck.py") } + arguments);
    // A checker that could not start, ran past two minutes or exited with an error gives an array
    // of one string, even if standard error was empty, so a caller that wants no problems still
    // fails.
    if (!python.waitForFinished(120000) || python.exitCode() != 0)
        return { { QStringLiteral("problems"),
            QJsonArray { QString::fromUtf8(python.readAllStandardError()) } } };
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QString base(const QString &path)
{
    // Drops just the last suffix, so a name with dots inside keeps them: a.b.xlsx gives a.b. The
    // same key serves the names of the copies, the report's entries and the CSV files, so two
    // books must not share a base name.
    return QFileInfo(path).completeBaseName();
}

} // namespace

// Qt Test runs initTestCase first and skips the test slots if it fails, so they may rely on
// m_books being filled. They share the harness's directories, and each test that writes output
// uses a directory name of its own there.
class TestWorkbooks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void corpusWorkbooks();
    void encryptedRefused();
    void sideBySideRefusedWithItsReason();
    void macroWorkbooksNamedAsSkipped();
    void keptCellsNamed();
    void cutAtTheCellLimit();
    void neverTranslatedNamedWithWhy();

private:
    JobHarness m_harness;
    // Removed together with the test object, so nothing cached during these runs outlives them.
    QTemporaryDir m_cacheHome;
    // Paths of the copies under books/, not of the corpus files: the corpus books in name order,
    // then the generated tables.xlsx. The encrypted book is not among them.
    QStringList m_books;
};

void TestWorkbooks::initTestCase()
{
    QVERIFY(m_harness.start());
    QVERIFY(m_cacheHome.isValid());
    // The CLI runs inside this process, so a variable set here is what it sees. It has to be set
    // before the first runCli, or a cache in the user's home could answer in place of the service.
    qputenv("XDG_CACHE_HOME", m_cacheHome.path().toUtf8());
    const QDir corpus(QStringLiteral(TEST_CORPUS_DIR));
    const QDir inputs(m_harness.inputs.path());
    QVERIFY(inputs.mkpath(QStringLiteral("books")));
    // Sorting by name makes m_books.first(), which later tests take as their sample, the same book
    // on each run.
    for (const QString &name : corpus.entryList({ QStringLiteral("*.xlsx") }, QDir::Files, QDir::Name)) {
        const QString copy
            = inputs.filePath((name == kEncrypted ? QStringLiteral("") : QStringLiteral("books/")) + name);
        QVERIFY(QFile::copy(corpus.filePath(name), copy));
        if (name != kEncrypted)
            m_books.append(copy);
    }
    // Counted before tables.xlsx is added and without the encrypted book. It keeps a missing or
    // half-fetched corpus from passing the loops below with next to nothing checked.
    QVERIFY2(m_books.size() >= 8, "the corpus holds the workbooks");
    // A table whose formulas name its columns, which follow their translated header cells.
    using namespace fixture;
    // The cached results are the true ones: 3*2 is 6, 4*2 is 8, SUM of the prices is 7, Total
    // counts two items, so Total*2 is 4, and "*e*" matches both Apple and Pear. A reference still
    // naming "Unit price" after its header cell was translated would no longer compute these. Row
    // 5 lies outside the table's A1:C3, so its formulas reach the columns by name from elsewhere.
    const QString tables = writeWorkbook(inputs.filePath(QStringLiteral("books/tables.xlsx")),
        { { "<t>Item</t>", "<t>Unit price</t>", "<t>Apple</t>", "<t>Pear</t>" },
            { { row(1, stringCell("A1", 0) + stringCell("B1", 1) + inlineCell("C1", "Double"))
                    + row(2,
                        stringCell("A2", 2) + numberCell("B2", "3")
                            + formulaCell("C2", "Table1[[#This Row],[Unit price]]*2", "6", {}))
                    + row(3,
                        stringCell("A3", 3) + numberCell("B3", "4")
                            + formulaCell("C3", "Table1[[#This Row],[Unit price]]*2", "8", {}))
                    + row(5,
                        formulaCell("A5", "SUM(Table1[Unit price])", "7", {})
                            + formulaCell("B5", "Total*2", "4", {})
                            + formulaCell("C5", "COUNTIF(Table1[Item],\"*e*\")", "2", {})),
                {}, {},
                "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"1\" "
                "name=\"Table1\" displayName=\"Table1\" ref=\"A1:C3\"><autoFilter ref=\"A1:C3\"/>"
                "<tableColumns count=\"3\"><tableColumn id=\"1\" name=\"Item\"/><tableColumn id=\"2\" "
                "name=\"Unit price\"/><tableColumn id=\"3\" name=\"Double\"><calculatedColumnFormula>"
                "Table1[[#This Row],[Unit price]]*2</calculatedColumnFormula></tableColumn></tableColumns>"
                "<tableStyleInfo name=\"TableStyleMedium2\" showRowStripes=\"1\"/></table>",
                {} } },
            "<definedName name=\"Total\">COUNTA(Table1[Item])</definedName>" });
    QVERIFY(!tables.isEmpty());
    m_books.append(tables);
}

void TestWorkbooks::corpusWorkbooks()
{
    const QString out = m_harness.work.filePath(QStringLiteral("books"));
    const QString reportPath = m_harness.work.filePath(QStringLiteral("books.json"));
    QVERIFY(QDir().mkpath(out));
    // The folder is passed instead of single files, and both layouts come from one run, so one
    // report covers the lot.
    const CliRun run = runCli({ QStringLiteral("--to"), QStringLiteral("de"), QStringLiteral("--mode"),
        QStringLiteral("single,bilingual"), QStringLiteral("--output-dir"), out, QStringLiteral("--report"),
        reportPath, m_harness.inputs.filePath(QStringLiteral("books")) });
    QVERIFY2(run.status == 0, qPrintable(run.all()));

    QFile reportFile(reportPath);
    QVERIFY(reportFile.open(QIODevice::ReadOnly));
    QHash<QString, int> keptByBook;
    for (const QJsonValue &document :
        QJsonDocument::fromJson(reportFile.readAll()).object().value(QStringLiteral("documents")).toArray()) {
        // The report splits the kept cells into several counts, while the checker gives one
        // number, so they are summed: counts of 2 and 3 become 5.
        int kept = 0;
        for (const QJsonValue &count : document.toObject().value(QStringLiteral("keptCells")).toObject())
            kept += count.toInt();
        keptByBook.insert(base(document.toObject().value(QStringLiteral("input")).toString()), kept);
    }

    QStringList copies;
    int translated = 0;
    int kept = 0;
    for (const QString &input : qAsConst(m_books)) {
        // With two modes requested the layout becomes part of the name: tables.xlsx gives
        // translated-tables.single.xlsx. With one mode it is left out, as cutAtTheCellLimit
        // expects.
        const QString single
            = out + QStringLiteral("/translated-") + base(input) + QStringLiteral(".single.xlsx");
        const QString bilingual
            = out + QStringLiteral("/translated-") + base(input) + QStringLiteral(".bilingual.xlsx");
        QVERIFY2(QFileInfo::exists(single) && QFileInfo::exists(bilingual), qPrintable(base(input)));
        copies << single << bilingual;

        // Only the story parts change; every other entry is copied byte for byte.
        for (const QString &copy : { single, bilingual }) {
            for (const QByteArray &name : fixture::changedEntries(input, copy))
                QVERIFY2(isStoryPart(QString::fromUtf8(name)), name.constData());
        }
        // Every cell's text is translated or kept, and the kept ones are those the report counts.
        const QJsonObject cells = check({ input, single, bilingual, QStringLiteral("de:") });
        QVERIFY2(cells.value(QStringLiteral("problems")).toArray().isEmpty(),
            qPrintable(base(input) + QStringLiteral(": ")
                + QString::fromUtf8(QJsonDocument(cells).toJson(QJsonDocument::Compact))));
        // Two separate counts must agree: the checker's, taken from the workbooks, and the CLI's
        // own. A book the report does not list counts as 0 here, so it fails as soon as the
        // checker finds a kept cell in it.
        QCOMPARE(cells.value(QStringLiteral("kept")).toInt(), keptByBook.value(base(input)));
        translated += cells.value(QStringLiteral("translated")).toInt();
        kept += cells.value(QStringLiteral("kept")).toInt();
    }
    // Totals over the whole set, because a single book may have few texts or no kept cell. They
    // catch a checker that reports no problems because it found nothing to compare.
    QVERIFY(translated > 100);
    QVERIFY(kept > 0);

    // LibreOffice opens every copy and computes every formula to the value it has in the input.
    const QString soffice = QStringLiteral(TEST_SOFFICE);
    // The path is fixed at configure time, and CMake leaves a value ending in NOTFOUND when a
    // search fails. The skip comes after the checks above, so those still count on a machine
    // without LibreOffice.
    if (soffice.isEmpty() || soffice.endsWith(QLatin1String("NOTFOUND")))
        QSKIP("LibreOffice (soffice) not found: scripts/setup installs it");
    const QString csvDir = m_harness.work.filePath(QStringLiteral("csv"));
    // LibreOffice shows the values a workbook caches unless told to compute every formula on load.
    const QString profile = m_harness.work.filePath(QStringLiteral("profile"));
    // A profile of its own keeps the user's settings out of the result and a LibreOffice already
    // running from taking over the conversion. The settings file must lie in its user directory
    // before soffice starts.
    QVERIFY(QDir().mkpath(profile + QStringLiteral("/user")));
    QFile registry(profile + QStringLiteral("/user/registrymodifications.xcu"));
    QVERIFY(registry.open(QIODevice::WriteOnly));
    registry.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oor:items "
                   "xmlns:oor=\"http://openoffice.org/2001/registry\" "
                   "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                   "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n<item "
                   "oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop oor:name=\"OOXMLRecalcMode\" "
                   "oor:op=\"fuse\"><value>0</value></prop></item>\n</oor:items>\n");
    // Closing flushes the buffered text to disk. The QFile object lives on while soffice runs, so
    // without this the process could read an empty settings file and go on showing cached values.
    registry.close();
    QProcess office;
    office.setProcessChannelMode(QProcess::MergedChannels);
    // Every sheet to a CSV file of its own, values as shown (LibreOffice 7.2 and later).
    office.start(soffice,
        QStringList { QStringLiteral("-env:UserInstallation=file://") + profile, QStringLiteral("--headless"),
            QStringLiteral("--convert-to"),
            QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"),
            QStringLiteral("--outdir"), csvDir }
            + m_books + copies);
    // One process converts the inputs and both copies of each, hence the ten minutes. It also
    // returns false when soffice could not be started.
    QVERIFY(office.waitForFinished(600000));
    QCOMPARE(office.exitCode(), 0);
    int formulas = 0;
    for (const QString &input : qAsConst(m_books)) {
        for (const QString &layout : { QStringLiteral(".single"), QStringLiteral(".bilingual") }) {
            // The last two arguments are the beginnings of CSV paths, since each sheet has a file
            // of its own. Inputs and copies share csvDir without clashing because the copies'
            // names begin with "translated-".
            const QJsonObject values
                = check({ QStringLiteral("--formulas"), input, csvDir + QLatin1Char('/') + base(input),
                    csvDir + QStringLiteral("/translated-") + base(input) + layout });
            QVERIFY2(values.value(QStringLiteral("problems")).toArray().isEmpty(),
                qPrintable(base(input) + layout + QStringLiteral(": ")
                    + QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact))));
            formulas += values.value(QStringLiteral("formulas")).toInt();
        }
    }
    // Each input is checked once per layout, so its formulas are added twice. The sum serves just
    // to show that some formulas were compared.
    QVERIFY(formulas > 0);
}

void TestWorkbooks::encryptedRefused()
{
    const QString out = m_harness.work.filePath(QStringLiteral("encrypted"));
    QVERIFY(QDir().mkpath(out));
    const CliRun run = runCli({ QStringLiteral("--output-dir"), out, m_harness.inputs.filePath(kEncrypted) });
    QVERIFY(run.status != 0);
    QVERIFY2(run.all().contains(QLatin1String("protected by a password")), qPrintable(run.all()));
    // The refusal must come before anything is written: even a partial copy in the output
    // directory fails the test.
    QVERIFY(QDir(out).entryList(QDir::Files).isEmpty());
}

void TestWorkbooks::sideBySideRefusedWithItsReason()
{
    const QString out = m_harness.work.filePath(QStringLiteral("sbs"));
    QVERIFY(QDir().mkpath(out));
    const QString book = m_books.first();
    // The exit status is left unchecked on purpose of the test's scope: what matters is that one
    // layout's refusal does not cost the other its file.
    const CliRun run = runCli({ QStringLiteral("--mode"), QStringLiteral("single,side-by-side"),
        QStringLiteral("--output-dir"), out, book });
    QVERIFY(QFileInfo::exists(
        out + QStringLiteral("/translated-") + base(book) + QStringLiteral(".single.xlsx")));
    // The refused layout must leave no file under the name it would have had, and the message
    // below must say which layout was refused.
    QVERIFY(!QFileInfo::exists(
        out + QStringLiteral("/translated-") + base(book) + QStringLiteral(".side-by-side.xlsx")));
    QVERIFY2(run.all().contains(QLatin1String("(side-by-side): cannot save: the document has no body")),
        qPrintable(run.all()));
}

void TestWorkbooks::macroWorkbooksNamedAsSkipped()
{
    const QDir inputs(m_harness.inputs.path());
    QVERIFY(inputs.mkpath(QStringLiteral("macros")));
    QVERIFY(QFile::copy(m_books.first(), inputs.filePath(QStringLiteral("macros/a.xlsx"))));
    // The same bytes as a.xlsx under another suffix, so the file name alone tells the two apart.
    QVERIFY(QFile::copy(m_books.first(), inputs.filePath(QStringLiteral("macros/b.xlsm"))));
    const CliRun run = runCli({ QStringLiteral("--dry-run"), inputs.filePath(QStringLiteral("macros")) });
    // A skipped workbook is reported but is no failure: the status stays 0, and a.xlsx from the
    // same folder is still listed.
    QCOMPARE(run.status, 0);
    QVERIFY2(run.all().contains(QLatin1String(
                 "skipped, workbooks with macros (save them as .xlsx to translate them): b.xlsm")),
        qPrintable(run.all()));
    QVERIFY2(run.all().contains(QLatin1String("a.xlsx")), qPrintable(run.all()));
}

void TestWorkbooks::keptCellsNamed()
{
    using namespace fixture;
    // B1 and B2 share the string "Yes", and COUNTIF ignores case, so "yes" counts 2. Translating
    // those cells would bring the count to 0, so both are kept. A1, "Question", lies outside B1:B2
    // and is not counted, which makes the expected number 2, not 3.
    const QString path = writeWorkbook(m_harness.inputs.filePath(QStringLiteral("answers.xlsx")),
        { { "<t>Yes</t>", "<t>Question</t>" },
            { { row(1, stringCell("A1", 1) + stringCell("B1", 0)) + row(2, stringCell("B2", 0))
                    + row(3, formulaCell("C3", "COUNTIF(B1:B2,\"yes\")", "2", {})),
                {}, {}, {}, {} } },
            {} });
    QVERIFY(!path.isEmpty());
    const CliRun run = runCli({ QStringLiteral("--dry-run"), path });
    QCOMPARE(run.status, 0);
    QVERIFY2(run.all().contains(QLatin1String("answers.xlsx: 2 cells kept: formulas compare them")),
        qPrintable(run.all()));
}

void TestWorkbooks::cutAtTheCellLimit()
{
    using namespace fixture;
    // The fake service's translation is longer than its line: over the limit a cell holds.
    const QByteArray full(32767, 'a');
    const QString path = writeWorkbook(m_harness.inputs.filePath(QStringLiteral("long.xlsx")),
        { { "<t>" + full + "</t>" }, { { row(1, stringCell("A1", 0)), {}, {}, {}, {} } }, {} });
    const QString out = m_harness.work.filePath(QStringLiteral("long"));
    QVERIFY(QDir().mkpath(out));
    const CliRun run = runCli(
        { QStringLiteral("--mode"), QStringLiteral("single"), QStringLiteral("--output-dir"), out, path });
    QVERIFY2(run.status == 0, qPrintable(run.all()));
    QVERIFY2(run.all().contains(QLatin1String("1 workbook text cut at a cell's limit of 32,767 characters")),
        qPrintable(run.all()));
    const QJsonObject cells
        = check({ QStringLiteral("--lengths"), out + QStringLiteral("/translated-long.xlsx") });
    // Equality rather than an upper bound: a text cut too early, to 32,766 for example, fails as
    // well. So does a checker that gave no answer, as the missing value reads as 0.
    QCOMPARE(cells.value(QStringLiteral("longest")).toInt(), 32767);
}

// A dry run over a workbook says, under its table, what a workbook never has translated and why;
// one over Word documents alone does not.
void TestWorkbooks::neverTranslatedNamedWithWhy()
{
    using namespace fixture;
    // The book has one text, one number and one formula, but no validation list or pivot cache.
    // The lines about those are expected all the same, so the notice does not depend on what the
    // workbook contains.
    const QString book = writeWorkbook(m_harness.inputs.filePath(QStringLiteral("never.xlsx")),
        { { "<t>Price list</t>" },
            { { row(1, stringCell("A1", 0) + numberCell("B1", "3") + formulaCell("C1", "B1*2", "6", {})), {},
                {}, {}, {} } },
            {} });
    QVERIFY(!book.isEmpty());
    const CliRun run = runCli({ QStringLiteral("--dry-run"), book });
    QCOMPARE(run.status, 0);
    for (const char *line : { "never translated in workbooks, and why:",
             "  formulas and the cached results of formula cells, numbers, dates, booleans, errors: Excel "
             "computes them",
             "  sheet names and defined names: formulas, charts and links name them",
             "  data validation lists: the cells must hold one of their values",
             "  pivot caches: the pivot table shows its source's new texts when it is refreshed" })
        QVERIFY2(run.all().split(QLatin1Char('\n')).contains(QLatin1String(line)), qPrintable(run.all()));

    // The same text in a Word document, so the kind of file is what makes the difference.
    const QString document = m_harness.inputs.filePath(QStringLiteral("never.docx"));
    QVERIFY(writeBody(document, paragraphs({ QStringLiteral("Price list") })));
    const CliRun word = runCli({ QStringLiteral("--dry-run"), document });
    QCOMPARE(word.status, 0);
    QVERIFY2(!word.all().contains(QLatin1String("never translated")), qPrintable(word.all()));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestWorkbooks)
#include "tst_workbooks.moc"
