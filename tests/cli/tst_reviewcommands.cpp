// The review loop on the command line, in-process against the fake service: translate, export the
// units as XLIFF, correct them, import, and run again: the corrections come from the cache with
// their formatting, nothing is sent, and each unit refused is named. An independent reader (the
// translate toolkit) reads every exported file with the same units and texts.

#include "cli/cli.h"
#include "engine/review/xliff.h"
#include "support/clirun.h"
#include "support/fixture.h"
#include "support/jobharness.h"
#include "testconfig.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// The compiler passes the literal's length, so the text is decoded without a search for its end.
// The cast is there because Qt takes the size as an int. The suffix yields a real QString, which
// lets plain literals fill the braces of a QStringList.
QString operator""_s(const char *text, std::size_t size)
{
    return QString::fromUtf8(text, static_cast<int>(size));
}

using Run = CliRun;

// Both arguments go into the markup as they stand, with no escaping, so text must hold no XML
// special characters and look must be whole run property elements. An empty look leaves out the
// property element altogether. The xml:space attribute matters because the callers put blanks at
// the edges of runs, as in "The " before "contract"; without it a reader may drop them.
QString run(const QString &look, const QString &text)
{
    return QStringLiteral("<w:r>")
        + (look.isEmpty() ? QString() : QStringLiteral("<w:rPr>") + look + QStringLiteral("</w:rPr>"))
        + QStringLiteral("<w:t xml:space=\"preserve\">") + text + QStringLiteral("</w:t></w:r>");
}

const QString kBold = QStringLiteral("<w:b/>");
const QString kItalic = QStringLiteral("<w:i/>");

// Each body paragraph of a package's document part as its runs read: plain text as it stands, a
// bold run as [b:text], an italic one as [i:text], neighbours of one look merged.
QStringList describe(const QByteArray &xml)
{
    QStringList paragraphs;
    // look belongs to the run being read, pendingLook to the text gathered in pending but not yet
    // written to current. Keeping them apart is what merges neighbours: runs "The ", bold
    // "contract" and " ends" become "The [b:contract] ends".
    QString look;
    QString current;
    QString pendingLook;
    QString pending;
    // Moves the gathered text into the paragraph, in brackets when it has a look. With nothing
    // gathered it does nothing, so a change of look before any text leaves no empty brackets.
    auto flush = [&]() {
        if (pending.isEmpty())
            return;
        current += pendingLook.isEmpty()
            ? pending
            : QLatin1Char('[') + pendingLook + QLatin1Char(':') + pending + QLatin1Char(']');
        pending.clear();
    };
    QXmlStreamReader r(xml);
    // atEnd() also turns true on a parse error, so empty or broken XML ends the loop and gives
    // only the paragraphs closed before it. For an entry that could not be read the result is an
    // empty list.
    while (!r.atEnd()) {
        r.readNext();
        // The name without its prefix, so w:p is compared as "p".
        const QStringRef name = r.name();
        if (r.isStartElement()) {
            if (name == QLatin1String("p")) {
                current.clear();
            } else if (name == QLatin1String("r")) {
                // Every run starts plain; without this a bold run's look would carry over into the
                // plain run after it.
                look.clear();
            } else if (name == QLatin1String("b") || name == QLatin1String("i")) {
                // Only one look is kept for a run: with both elements present, the later one wins.
                look = name.toString();
            } else if (name == QLatin1String("t") || name == QLatin1String("tab")) {
                // readElementText() moves the reader to the closing tag, so the text is taken once
                // and whole. A tab has no text of its own and is written as a tab character.
                const QString text = name == QLatin1String("t") ? r.readElementText() : QStringLiteral("\t");
                // The old text has to be written out before pendingLook changes, or it would be
                // put in brackets under the look of the new run.
                if (look != pendingLook)
                    flush();
                pendingLook = look;
                pending += text;
            }
        } else if (r.isEndElement() && name == QLatin1String("p")) {
            // The last run's text is still pending when its paragraph closes. A paragraph without
            // text is added as an empty string, so positions in the result keep matching the
            // paragraphs of the document.
            flush();
            paragraphs.append(current);
        }
    }
    return paragraphs;
}

// A translation project of the tool that translates a present target: the export's file as its
// source, the export's TMX in tm/auto. Its source language is the one the export names (the
// language the service detected): the tool takes a TMX's pairs only from variants of the project's
// source language.
bool writeOmegatProject(
    const QDir &project, const QString &xliff, const QString &tmx, const QByteArray &sourceLanguage)
{
    // mkpath() makes the missing parents too, the project folder included, and succeeds for a
    // folder that already exists.
    for (const char *folder : { "source", "target", "tm/auto", "glossary", "omegat", "dictionary" }) {
        if (!project.mkpath(QLatin1String(folder)))
            return false;
    }
    QFile settings(project.filePath(QStringLiteral("omegat.project")));
    if (!settings.open(QIODevice::WriteOnly))
        return false;
    // The language is written into the XML unescaped, so it must be a plain code such as "en".
    // Sentence segmentation is off so that a unit of several sentences stays one segment, as it is
    // one pair in the TMX. The target is fixed to German, the language the test translates into.
    settings.write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<omegat><project "
                   "version=\"1.0\"><source_dir>__DEFAULT__</source_dir><source_dir_excludes/>"
                   "<target_dir>__DEFAULT__</target_dir><tm_dir>__DEFAULT__</tm_dir><glossary_dir>__DEFAULT__"
                   "</glossary_dir><glossary_file>__DEFAULT__</glossary_file><dictionary_dir>__DEFAULT__"
                   "</dictionary_dir><source_lang>"
        + sourceLanguage
        + "</source_lang><target_lang>de</target_lang><source_tok>"
          "org.omegat.tokenizer.LuceneEnglishTokenizer</source_tok><target_tok>"
          "org.omegat.tokenizer.LuceneGermanTokenizer</target_tok><sentence_seg>false</sentence_seg>"
          "<support_default_translations>true</support_default_translations><remove_tags>false"
          "</remove_tags></project></omegat>\n");
    settings.close();
    // QFile::copy() never overwrites, so a second call on the same project folder returns false.
    // The settings are closed first, which puts them on disk before the tool is run.
    return QFile::copy(xliff, project.filePath(QStringLiteral("source/contract.xlf")))
        && QFile::copy(tmx, project.filePath(QStringLiteral("tm/auto/contract.tmx")));
}

// Runs the tool in console mode on the project, headless, with a home of its own; its output when
// it fails.
QString runOmegat(const QString &program, const QDir &project, const QStringList &arguments)
{
    QProcess omegat;
    // Starts from the caller's environment, so that PATH and the like still reach the tool, and
    // replaces only HOME.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), project.filePath(QStringLiteral("home")));
    omegat.setProcessEnvironment(environment);
    // Errors and ordinary output come through one channel, so the single readAll() below reports
    // both.
    omegat.setProcessChannelMode(QProcess::MergedChannels);
    // The Java option comes first and the project folder last, with the mode's own arguments
    // between them.
    omegat.start(program,
        QStringList { QStringLiteral("-Djava.awt.headless=true") } + arguments
            + QStringList { project.path() });
    // The wait is limited to three minutes and also fails when the program cannot be started. The
    // exit code means something only after a normal exit, hence the order of the checks. Success
    // is the empty string, which is what callers test for.
    if (!omegat.waitForFinished(180000) || omegat.exitStatus() != QProcess::NormalExit
        || omegat.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromLocal8Bit(omegat.readAll());
    return QString();
}

// The texts of every <seg> of a TMX file.
QStringList segments(const QString &path)
{
    QFile file(path);
    QStringList texts;
    // A file that cannot be opened gives an empty list, which the callers' checks on size or
    // content then report.
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    QXmlStreamReader xml(&file);
    // readNextStartElement() returns false at a closing tag as well as at the end of the file, so
    // its result alone would stop the loop early. The atEnd() test keeps it going until the
    // document is finished or broken.
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (xml.isStartElement() && xml.name() == QLatin1String("seg"))
            texts.append(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        else if (!xml.isStartElement())
            xml.readNext();
    }
    return texts;
}

} // namespace

// Qt Test calls the private slots in the order declared, initTestCase() first, and runs a slot
// with a matching _data() slot once for each row. The fake service and the source document are
// shared by all tests, while each test or row makes its own temporary folder with its own
// memory.sqlite, so no correction leaks from one into another.
class TestReviewLoop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void changedCopySendsOnlyTheChange();
    void conflictsKeepPeoplesWork();
    void sideBySideDocument();
    void unreadableDocumentInEnglish();
    void readByToolkit_data();
    void readByToolkit();
    void omegatRoundTrip();

private:
    // The arguments every step of a loop in dir shares: its cache, its output folder, German.
    static QStringList loopArguments(const QTemporaryDir &dir);
    // The document rebuilt from the cache alone into dir/out, its body paragraphs described (see
    // describe()); empty when the run failed or sent anything.
    QStringList rebuiltFromMemory(const QStringList &common, const QTemporaryDir &dir);

    // Its fake service keeps the requests of all tests so far. A test that wants to show nothing
    // was sent therefore compares the count with one taken earlier, never with zero.
    JobHarness m_harness;
    // A member, not a local, because the environment variable set in initTestCase() points into it
    // until the last test has run.
    QTemporaryDir m_cacheHome;
    // The four-paragraph document written once in initTestCase(). The tests only read it; the one
    // that needs a changed version writes a copy.
    QString m_document;
};

// A failed check here keeps Qt Test from running any of the tests, which all rely on the service
// and the document.
void TestReviewLoop::initTestCase()
{
    QVERIFY(m_harness.start());
    QVERIFY(m_cacheHome.isValid());
    // Set before the first command runs. The commands run in this process, so they see the
    // variable, and a cache in the default place stays out of the user's own folder.
    qputenv("XDG_CACHE_HOME", m_cacheHome.path().toUtf8());
    // Each word translated on its own, so that a span's translation stands inside its paragraph's.
    m_harness.fake.setWordByWord(FakeService::WordOrder::Kept);
    m_document = m_harness.inputs.filePath(QStringLiteral("contract.docx"));
    // The paragraph numbers used throughout come from this order: 0 has one bold word, 1 an italic
    // and a bold one, 2 and 3 are plain. Each becomes one unit, so adding or moving a paragraph
    // shifts the expected counts and positions in nearly every test.
    const QString body = QStringLiteral("<w:p>") + run({}, "The "_s) + run(kBold, "contract"_s)
        + run({}, " ends in May."_s) + QStringLiteral("</w:p><w:p>") + run({}, "See the "_s)
        + run(kItalic, "manual"_s) + run({}, " and the "_s) + run(kBold, "annex"_s) + run({}, " today."_s)
        + QStringLiteral("</w:p>") + fixture::paragraphs({ "Plain text one."_s, "Plain text two."_s });
    QVERIFY(fixture::writeBody(m_document, body));
}

// Everything is derived from dir, so calls with the same folder share one cache and one output
// folder. Single mode matters to rebuiltFromMemory(), which reads the output under the name
// translated-contract.docx.
QStringList TestReviewLoop::loopArguments(const QTemporaryDir &dir)
{
    return { "--to"_s, "de"_s, "--mode"_s, "single"_s, "--tier"_s, "premium"_s, "--cache"_s,
        dir.filePath(QStringLiteral("memory.sqlite")), "--output-dir"_s,
        dir.filePath(QStringLiteral("out")) };
}

// common has to name dir/out as the output folder, as loopArguments() does, because the result is
// read from there.
QStringList TestReviewLoop::rebuiltFromMemory(const QStringList &common, const QTemporaryDir &dir)
{
    const int before = m_harness.fake.requests().size();
    // The left side runs the command and is evaluated first, so the count on the right is taken
    // after the run. A rebuild that succeeded but sent a request is thus treated as failed.
    if (runCli(common + QStringList { "--memory-only"_s, m_document }).status != 0
        || m_harness.fake.requests().size() != before)
        return {};
    return describe(fixture::readEntry(
        dir.filePath(QStringLiteral("out/translated-contract.docx")), "word/document.xml"));
}

// A document the review steps cannot read is named with why, in English.
void TestReviewLoop::unreadableDocumentInEnglish()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Copied under a short name, so that the message can be checked for exactly "locked.docx:
    // ...".
    const QString locked = dir.filePath(QStringLiteral("locked.docx"));
    QVERIFY(QFile::copy(
        QStringLiteral(TEST_CORPUS_DIR "/poi__test-data_document_bug53475-password-is-pass.docx"), locked));
    // Only the cache is shared by the two commands. The export also needs a target language; the
    // import is given none.
    const QStringList memory { "--cache"_s, dir.filePath(QStringLiteral("memory.sqlite")) };
    const Run exported
        = runCli(memory + QStringList { "--to"_s, "de"_s, "--export-xliff"_s, dir.path(), locked });
    QVERIFY(exported.status != 0);
    QVERIFY2(exported.err.join(QLatin1Char('\n'))
                 .contains("locked.docx: the document is protected by a password"_s),
        qPrintable(exported.err.join(QLatin1Char('\n'))));

    // A file that starts as a package but is cut short: not a side-by-side document one can read.
    const QString cut = dir.filePath(QStringLiteral("cut.docx"));
    QFile file(cut);
    // The first four bytes are the signature that opens a ZIP entry, so the file looks like a
    // package by its start. The blank after \x04 is needed: a hex escape takes in every hex digit
    // that follows, and the "a" of "and" is one.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("PK\x03\x04 and nothing more") > 0);
    // Closing writes out the buffered bytes; the import opens the file by its path.
    file.close();
    const Run imported = runCli(memory + QStringList { "--import-review"_s, cut });
    QVERIFY(imported.status != 0);
    QVERIFY2(
        imported.err.join(QLatin1Char('\n')).contains("cannot open: the file is damaged or incomplete"_s),
        qPrintable(imported.err.join(QLatin1Char('\n'))));
    // Both streams of both runs are searched for Chinese characters, so a message left
    // untranslated is caught wherever it was printed, not only in the lines checked above.
    for (const Run &run : { exported, imported }) {
        const QString all = (run.out + run.err).join(QLatin1Char('\n'));
        QVERIFY2(!all.contains(QRegularExpression(QStringLiteral("\\p{Han}"))), qPrintable(all));
    }
}

void TestReviewLoop::roundTrip_data()
{
    QTest::addColumn<QString>("from"); // in the exported file; {4} stands for the fourth unit's id
    QTest::addColumn<QString>("to");
    // The number expected twice: in the import's summary, and as the count of units marked
    // "translated" when the document is exported again.
    QTest::addColumn<int>("imported");
    QTest::addColumn<QString>("refused"); // what the report says of the fourth unit, when not imported
    QTest::addColumn<int>("paragraph"); // of the output to look at
    QTest::addColumn<QString>("expected"); // as describe() gives it

    // The opening tag letter for letter as the export writes it for a machine translation, since
    // roundTrip() looks for it as plain text. It lets the last two rows act on the whole element
    // and not just on its text.
    const QString target
        = QStringLiteral("<target xml:space=\"preserve\" state=\"needs-review-translation\">");
    QTest::newRow("corrected word") << "de:Plain de:text de:one."_s
                                    << "Klartext eins."_s << 1 << QString() << 2 << "Klartext eins."_s;
    // Without its <g> pair the word is still imported, as plain text: "Vertrag" comes out with no
    // [b:] around it.
    QTest::newRow("deleted <g> pair")
        << "<g id=\"1\" ctype=\"x-format\">de:contract</g> de:ends"_s
        << "Vertrag de:ends"_s << 1 << QString() << 0 << "de:The Vertrag de:ends de:in de:May."_s;
    // The id ties a pair to its formatting, not its position. Id 2 was the bold word and id 1 the
    // italic one, so after the swap the output has bold "Anhang" first and italic "Handbuch"
    // second.
    QTest::newRow("two swapped pairs")
        << "<g id=\"1\" ctype=\"x-format\">de:manual</g> de:and de:the <g id=\"2\" ctype=\"x-format\">de:annex</g>"_s
        << "<g id=\"2\" ctype=\"x-format\">Anhang</g> de:and de:the <g id=\"1\" ctype=\"x-format\">Handbuch</g>"_s
        << 1 << QString() << 1 << "de:See de:the [b:Anhang] de:and de:the [i:Handbuch] de:today."_s;
    // The fourth unit is given an id the document does not have. The report names that id, nothing
    // is imported, and the paragraph keeps its machine translation.
    QTest::newRow("unknown id") << "id=\"{4}\""_s
                                << "id=\"body-000000000000-1\""_s << 0
                                << "refused body-000000000000-1: unknown id"_s << 3
                                << "de:Plain de:text de:two."_s;
    // The whole element is removed. That counts as a unit not translated yet, which is skipped and
    // not refused, so the text looked for here is part of the summary.
    QTest::newRow("missing target") << target + "de:Plain de:text de:two.</target>"_s << QString() << 0
                                    << ", 1 without a translation skipped"_s << 3
                                    << "de:Plain de:text de:two."_s;
    // Here the element stays but holds nothing. That is refused by id and not taken as a wish for
    // an empty paragraph, so the cached translation stands.
    QTest::newRow("empty target") << target + "de:Plain de:text de:two.</target>"_s << target + "</target>"_s
                                  << 0 << "refused {4}: empty target"_s << 3 << "de:Plain de:text de:two."_s;
}

void TestReviewLoop::roundTrip()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, imported);
    QFETCH(QString, refused);
    QFETCH(int, paragraph);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList common = loopArguments(dir);
    // This run fills the cache; the export after it takes its targets from there.
    QCOMPARE(runCli(common + QStringList { m_document }).status, 0);
    const Run exported = runCli(common + QStringList { "--export-xliff"_s, dir.path(), m_document });
    QCOMPARE(exported.status, 0);

    const QString path = dir.filePath(QStringLiteral("contract.xlf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString xliff = QString::fromUtf8(file.readAll());
    file.close();
    // The file is parsed before it is edited for two reasons: it shows that the export itself
    // reads without error, and it gives the id of the fourth unit, which the rows can only write
    // as {4}.
    engine::xliff::File units;
    engine::xliff::ReadFailure failure;
    QCOMPARE(engine::xliff::read(xliff.toUtf8(), &units, &failure), engine::xliff::ReadError::None);
    QCOMPARE(units.units.size(), 4);
    const QString fourth = units.units.at(3).id;
    from.replace(QLatin1String("{4}"), fourth);
    refused.replace(QLatin1String("{4}"), fourth);
    // A replace that finds nothing changes nothing and says nothing. Without this check a row
    // whose text no longer matches the export would test an unedited file.
    QVERIFY2(xliff.contains(from), qPrintable(from));
    xliff.replace(from, to);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(xliff.toUtf8());
    file.close();

    const Run report = runCli(common + QStringList { "--import-review"_s, path });
    // The import exits with 0 even in the rows where a unit is refused or skipped; only the report
    // tells them apart.
    QCOMPARE(report.status, 0);
    QVERIFY2(report.out.value(0).startsWith(path + QStringLiteral(": %1 imported").arg(imported)),
        qPrintable(report.out.join(QLatin1Char('\n'))));
    if (!refused.isEmpty())
        QVERIFY2(report.out.join(QLatin1Char('\n')).contains(refused),
            qPrintable(report.out.join(QLatin1Char('\n'))));

    // Exported again, the corrected units are a person's.
    QTemporaryDir again;
    QVERIFY(again.isValid());
    QCOMPARE(runCli(common + QStringList { "--export-xliff"_s, again.path(), m_document }).status, 0);
    QFile reexported(again.filePath(QStringLiteral("contract.xlf")));
    QVERIFY(reexported.open(QIODevice::ReadOnly));
    QCOMPARE(engine::xliff::read(reexported.readAll(), &units, &failure), engine::xliff::ReadError::None);
    // Rows that import nothing expect 0 here, so this also shows that a refused or skipped unit is
    // not marked as a person's work.
    const int human = static_cast<int>(std::count_if(units.units.begin(), units.units.end(),
        [](const engine::xliff::Unit &unit) { return unit.state == QLatin1String("translated"); }));
    QCOMPARE(human, imported);

    // Rebuilt from the cache alone: nothing is sent.
    const QStringList output = rebuiltFromMemory(common, dir);
    // Checked on its own because value() gives an empty string for a missing entry, which would
    // hide that the run itself failed.
    QVERIFY(!output.isEmpty());
    QCOMPARE(output.value(paragraph), expected);
}

void TestReviewLoop::changedCopySendsOnlyTheChange()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // No output folder yet: the last run below is given its own, so that its result is found in a
    // known place.
    const QStringList common { "--to"_s, "de"_s, "--mode"_s, "single"_s, "--tier"_s, "premium"_s, "--cache"_s,
        dir.filePath(QStringLiteral("memory.sqlite")) };
    QCOMPARE(runCli(common + QStringList { m_document }).status, 0);
    QCOMPARE(runCli(common + QStringList { "--export-xliff"_s, dir.path(), m_document }).status, 0);
    const QString path = dir.filePath(QStringLiteral("contract.xlf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString xliff = QString::fromUtf8(file.readAll());
    file.close();
    QVERIFY(xliff.contains(QLatin1String("de:Plain de:text de:one.")));
    // Only the third paragraph is corrected; this is the text that must come back from the cache
    // for the changed copy.
    xliff.replace(QLatin1String("de:Plain de:text de:one."), QLatin1String("Klartext eins."));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(xliff.toUtf8());
    file.close();
    QCOMPARE(runCli(common + QStringList { "--import-review"_s, path }).status, 0);

    // A new version of the document: its last paragraph changed, the others as they were.
    const QString copy = dir.filePath(QStringLiteral("contract.docx"));
    QByteArray xml = fixture::readEntry(m_document, "word/document.xml");
    QVERIFY(xml.contains("Plain text two."));
    xml.replace("Plain text two.", "Plain text four.");
    // 8 is the length of "<w:body>". writeBody() is given paragraphs alone, as in initTestCase(),
    // so the slice runs from just after that tag to just before the section properties.
    const int body = xml.indexOf("<w:body>") + 8;
    QVERIFY(fixture::writeBody(copy, QString::fromUtf8(xml.mid(body, xml.indexOf("<w:sectPr/>") - body))));
    // Taken after the first translation, so only requests caused by the changed copy are looked
    // at.
    const int before = m_harness.fake.requests().size();
    QCOMPARE(
        runCli(common + QStringList { "--output-dir"_s, dir.filePath(QStringLiteral("out")), copy }).status,
        0);
    QStringList sent;
    const QList<FakeService::Request> requests = m_harness.fake.requests();
    for (int i = before; i < requests.size(); ++i) {
        // One request can carry several texts, one to a line, so they are split to be compared
        // singly. Requests for another target language are left out.
        if (requests.at(i).to == QLatin1String("de"))
            sent += requests.at(i).q.split(QLatin1Char('\n'));
    }
    // The whole list is compared, so a paragraph sent without need, or the changed one sent twice,
    // fails as well.
    QCOMPARE(sent, QStringList { "Plain text four."_s });
    const QStringList output = describe(fixture::readEntry(
        dir.filePath(QStringLiteral("out/translated-contract.docx")), "word/document.xml"));
    QCOMPARE(output.value(2), "Klartext eins."_s);
    QCOMPARE(output.value(3), "de:Plain de:text de:four."_s);
}

// Two reviewers correct the same unit differently: one import keeps the first file's and lists the
// second's as a conflict (summary, line, --report); the rebuild writes the kept one; only
// --prefer-import lets a later file replace it.
void TestReviewLoop::conflictsKeepPeoplesWork()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList common { "--to"_s, "de"_s, "--mode"_s, "single"_s, "--tier"_s, "premium"_s, "--cache"_s,
        dir.filePath(QStringLiteral("memory.sqlite")), "--output-dir"_s,
        dir.filePath(QStringLiteral("out")) };
    QCOMPARE(runCli(common + QStringList { m_document }).status, 0);
    QStringList files;
    for (const QString &correction : { "Klartext eins."_s, "Schlichter Text eins."_s }) {
        // The folder is named by the number of files so far, 0 and then 1, because both exports
        // are called contract.xlf. Both are made before any import, so each still holds the
        // machine translation that is looked for below.
        const QString folder = dir.filePath(QString::number(files.size()));
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(runCli(common + QStringList { "--export-xliff"_s, folder, m_document }).status, 0);
        files.append(folder + QStringLiteral("/contract.xlf"));
        QFile file(files.last());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QString xliff = QString::fromUtf8(file.readAll());
        QVERIFY(xliff.contains(QLatin1String("de:Plain de:text de:one.")));
        xliff.replace(QLatin1String("de:Plain de:text de:one."), correction);
        // Opening for reading and writing keeps the old content, so it is cut here. Qt also moves
        // the position back to the start, and the new text begins at byte 0. The file is closed
        // when the loop's body ends, before the import reads it.
        QVERIFY(file.resize(0));
        file.write(xliff.toUtf8());
    }
    // Rebuilds from the cache and returns the third paragraph, the one under dispute, or an empty
    // string when the run fails. It is called several times on one output file, hence --overwrite.
    const auto rebuilt = [&]() {
        if (runCli(common + QStringList { "--memory-only"_s, "--overwrite"_s, m_document }).status != 0)
            return QString();
        return describe(fixture::readEntry(dir.filePath(QStringLiteral("out/translated-contract.docx")),
                            "word/document.xml"))
            .value(2);
    };

    const QString json = dir.filePath(QStringLiteral("import.json"));
    // The order of the files decides: the first one's correction is kept, and the second is
    // measured against it.
    const Run both = runCli(common + QStringList { "--import-review"_s, "--report"_s, json } + files);
    const QString said = both.out.join(QLatin1Char('\n'));
    QCOMPARE(both.status, 0);
    QVERIFY2(both.out.value(0).endsWith(": 1 imported, 3 unchanged, 0 refused"_s), qPrintable(said));
    // A conflict has a count of its own: 0 imported, 3 unchanged, 0 refused and 1 conflict make up
    // the four units.
    QVERIFY2(both.out.contains(files.at(1) + ": 0 imported, 3 unchanged, 0 refused, 1 conflict(s) kept"_s),
        qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("  conflict "))
            && said.contains(
                files.at(0) + " gives \"Klartext eins.\", kept; this file gives \"Schlichter Text eins.\""_s),
        qPrintable(said));
    QFile report(json);
    QVERIFY(report.open(QIODevice::ReadOnly));
    // A report that is missing its content or is not JSON gives an empty array here, which the
    // size check below catches.
    const QJsonArray imports
        = QJsonDocument::fromJson(report.readAll()).object().value("imports"_s).toArray();
    QCOMPARE(imports.size(), 2);
    QCOMPARE(imports.at(0).toObject().value("imported"_s).toInt(), 1);
    const QJsonArray conflicts = imports.at(1).toObject().value("conflicts"_s).toArray();
    QCOMPARE(conflicts.size(), 1);
    QCOMPARE(conflicts.at(0).toObject().value("kept"_s).toString(), "Klartext eins."_s);
    QCOMPARE(conflicts.at(0).toObject().value("given"_s).toString(), "Schlichter Text eins."_s);
    // Counted once for the rest of the test: the three rebuilds and the two further imports must
    // leave it unchanged, which the last line checks.
    const int before = m_harness.fake.requests().size();
    QCOMPARE(rebuilt(), "Klartext eins."_s);

    // Later, alone: still a conflict with the person's translation, unless the file is preferred.
    const Run later = runCli(common + QStringList { "--import-review"_s, files.at(1) });
    QVERIFY2(later.out.value(1).contains("the memory keeps a person's \"Klartext eins.\""_s),
        qPrintable(later.out.join(QLatin1Char('\n'))));
    QCOMPARE(rebuilt(), "Klartext eins."_s);
    const Run preferred
        = runCli(common + QStringList { "--import-review"_s, "--prefer-import"_s, files.at(1) });
    QVERIFY2(
        preferred.out.value(0).endsWith(
            ": 1 imported, 3 unchanged, 0 refused (1 replaced a person's translation: --prefer-import)"_s),
        qPrintable(preferred.out.join(QLatin1Char('\n'))));
    QCOMPARE(rebuilt(), "Schlichter Text eins."_s);
    QCOMPARE(m_harness.fake.requests().size(), before);
}

void TestReviewLoop::sideBySideDocument()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The mode is left out because the test needs two: side by side for the document to correct,
    // single for the rebuild, both on the same cache.
    const QStringList common { "--to"_s, "de"_s, "--tier"_s, "premium"_s, "--cache"_s,
        dir.filePath(QStringLiteral("memory.sqlite")) };
    const QString out = dir.filePath(QStringLiteral("out"));
    QCOMPARE(runCli(common + QStringList { "--mode"_s, "side-by-side"_s, "--output-dir"_s, out, m_document })
                 .status,
        0);
    // The output's name is read from the folder and not assumed; exactly one file must be there.
    const QStringList written = QDir(out).entryList(QDir::Files);
    QCOMPARE(written.size(), 1);

    // A reviewer corrects one translation cell in Word.
    QByteArray xml = fixture::readEntry(QDir(out).filePath(written.first()), "word/document.xml");
    // Exactly one occurrence, so the replace below changes one cell and nothing else.
    QCOMPARE(xml.count("de:Plain de:text de:one."), 1);
    // The tags in the cells are part of the body that is cut out as raw XML below, so the edited
    // document carries them on.
    QVERIFY(xml.contains("<w:tag w:val=\"dtu:auto:de:0:body-"));
    xml.replace("de:Plain de:text de:one.", "Klartext eins.");
    const int body = xml.indexOf("<w:body>") + 8;
    // The last one is taken because a paragraph inside the body can hold section properties too,
    // while the body's own stand at its end. The tag is left open, as it may have attributes.
    const int end = xml.lastIndexOf("<w:sectPr");
    const QString edited = dir.filePath(QStringLiteral("edited.docx"));
    QVERIFY(fixture::writeBody(edited, QString::fromUtf8(xml.mid(body, end - body))));

    const Run report = runCli(common + QStringList { "--import-review"_s, edited });
    QCOMPARE(report.status, 0);
    QVERIFY2(report.out.value(0).startsWith(edited + QStringLiteral(": 1 imported, 3 unchanged, 0 refused")),
        qPrintable(report.out.join(QLatin1Char('\n'))));

    // From here on nothing may be sent: the correction made in a table cell has to come out of the
    // cache as an ordinary paragraph in single mode.
    const int before = m_harness.fake.requests().size();
    const QString rebuilt = dir.filePath(QStringLiteral("rebuilt"));
    QCOMPARE(runCli(common
                 + QStringList { "--mode"_s, "single"_s, "--memory-only"_s, "--output-dir"_s, rebuilt,
                     m_document })
                 .status,
        0);
    QCOMPARE(m_harness.fake.requests().size(), before);
    const QStringList output = describe(fixture::readEntry(
        QDir(rebuilt).filePath(QStringLiteral("translated-contract.docx")), "word/document.xml"));
    QCOMPARE(output.value(2), "Klartext eins."_s);
    // The neighbouring paragraph was not touched and keeps its machine translation.
    QCOMPARE(output.value(3), "de:Plain de:text de:two."_s);
}

void TestReviewLoop::readByToolkit_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("translate"); // first, so that the units have targets

    // m_document is already set here, since initTestCase() runs before any data slot. The
    // untranslated row is the counterpart: no targets, and "und" as the source language.
    QTest::newRow("formatted, translated") << m_document << true;
    QTest::newRow("formatted, not translated") << m_document << false;
    for (const char *name : { "docling__tests_data_docx_sources_textbox.docx",
             "OpenXmlPowerTools__OpenXmlPowerToolsExamples_DocumentBuilder04_Jupiter.docx",
             "docling__tests_data_docx_sources_word_tables.docx" })
        QTest::newRow(name) << QStringLiteral(TEST_CORPUS_DIR "/") + QLatin1String(name) << true;
}

void TestReviewLoop::readByToolkit()
{
    QFETCH(QString, document);
    QFETCH(bool, translate);
    QVERIFY(QFileInfo::exists(document));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList common { "--to"_s, "de"_s, "--tier"_s, "premium"_s, "--cache"_s,
        dir.filePath(QStringLiteral("memory.sqlite")) };
    if (translate)
        QCOMPARE(runCli(common + QStringList { document }).status, 0);
    QCOMPARE(runCli(common + QStringList { "--export-xliff"_s, dir.path(), document }).status, 0);
    // completeBaseName() drops only the last suffix, so the name matches the export's even for a
    // document with other dots in it.
    const QString path = dir.filePath(QFileInfo(document).completeBaseName() + QStringLiteral(".xlf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    engine::xliff::File ours;
    engine::xliff::ReadFailure failure;
    // Kept as bytes, because the header is also checked as text after the parser has read the
    // units.
    const QByteArray bytes = file.readAll();
    QCOMPARE(engine::xliff::read(bytes, &ours, &failure), engine::xliff::ReadError::None);
    QVERIFY(!ours.units.isEmpty());
    // The source language the service detected in every unit (the fake one: English), else "und".
    QVERIFY2(bytes.contains(translate ? "source-language=\"en\"" : "source-language=\"und\""),
        bytes.left(600).constData());

    QProcess python;
    // A separate Python process reads the exported file by path and prints its units as a JSON
    // array, so the two lists compared below come from two independent parsers.
    python.start(QStringLiteral(TEST_PYTHON), { QStringLiteral(TEST_SOURCE_DIR "/cli/xliffdump.py"), path });
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const QJsonArray theirs = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // The units are then compared by position, so both readers must agree on the order as well as
    // on the number.
    QCOMPARE(theirs.size(), ours.units.size());
    int targets = 0;
    for (int i = 0; i < theirs.size(); ++i) {
        const QJsonObject unit = theirs.at(i).toObject();
        const engine::xliff::Unit &our = ours.units.at(i);
        QCOMPARE(unit.value(QStringLiteral("id")).toString(), our.id);
        QCOMPARE(unit.value(QStringLiteral("source")).toString(), our.source.text);
        // A missing target has to be null on the other side, not an empty string, so that "no
        // translation" and "an empty one" are told apart.
        QCOMPARE(unit.value(QStringLiteral("target")).isNull(), !our.hasTarget);
        if (our.hasTarget) {
            QCOMPARE(unit.value(QStringLiteral("target")).toString(), our.target.text);
            ++targets;
        }
    }
    // Works both ways: a translated document must have at least one target, an untranslated one
    // none.
    QCOMPARE(targets > 0, translate);
}

// The form for a tool that translates a present target, through that tool itself: it shows every
// unit with its source, fills in the translations from the TMX beside the file (codes as <g0>), and
// what a reviewer changes in its project memory comes back, from its target file and from its
// project memory, as a person's translation that a rebuild from the cache alone writes.
void TestReviewLoop::omegatRoundTrip()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("omegat"));
    // A machine without the tool skips this test and does not fail it.
    if (program.isEmpty())
        QSKIP(
            "OmegaT is not installed (scripts/setup installs Debian's omegat): its round trip is not tried");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cache = dir.filePath(QStringLiteral("memory.sqlite"));
    const QStringList common = loopArguments(dir);
    QCOMPARE(runCli(common + QStringList { m_document }).status, 0);
    const QString review = dir.filePath(QStringLiteral("review"));
    const Run exported = runCli(
        common + QStringList { "--export-xliff"_s, review, "--xliff-form"_s, "omegat"_s, m_document });
    QCOMPARE(exported.status, 0);
    QVERIFY2(exported.out.join(QLatin1Char('\n')).contains(QLatin1String("4 units, 4 with a translation")),
        qPrintable(exported.out.join(QLatin1Char('\n'))));
    const QString tmx = review + QStringLiteral("/contract.tmx");
    // Each unit gives two segments, its source and then its translation, so four units make eight
    // and the sources stand at the even positions.
    const QStringList suggested = segments(tmx);
    QCOMPARE(suggested.size(), 8);
    QVERIFY2(suggested.contains(QStringLiteral("The <g0>contract</g0> ends in May.")),
        qPrintable(suggested.join(QLatin1Char('|'))));

    // The source language the service detected in the run, the file's and its memory's.
    QFile exportedFile(review + QStringLiteral("/contract.xlf"));
    QVERIFY(exportedFile.open(QIODevice::ReadOnly));
    // The languages are attributes near the top of the file, so its first 1000 bytes are enough.
    const QByteArray head = exportedFile.read(1000);
    exportedFile.close();
    QVERIFY2(head.contains("source-language=\"en\" target-language=\"de\""), head.constData());
    QFile suggestionsFile(tmx);
    QVERIFY(suggestionsFile.open(QIODevice::ReadOnly));
    QVERIFY(suggestionsFile.readAll().contains("srclang=\"en\""));
    const QDir project(dir.filePath(QStringLiteral("project")));
    // "en" has to be the language the two checks above found in the file and its TMX; with another
    // one the tool would not use the pairs.
    QVERIFY(writeOmegatProject(project, review + QStringLiteral("/contract.xlf"), tmx, "en"));
    // Every unit is shown, with its source: the tool's memory of its segments as they stand.
    const QString pseudo = dir.filePath(QStringLiteral("pseudo.tmx"));
    // With the type "equal" each segment's translation is its own source, so the written TMX lists
    // what the tool shows.
    QString failed = runOmegat(program, project,
        { "--mode=console-createpseudotranslatetmx"_s, "--pseudotranslatetmx="_s + pseudo,
            "--pseudotranslatetype=equal"_s });
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const QStringList shown = segments(pseudo);
    // Steps by two to look up only the sources; the translations at the odd positions are not part
    // of this memory.
    for (int i = 0; i < suggested.size(); i += 2)
        QVERIFY2(shown.contains(suggested.at(i)),
            qPrintable(suggested.at(i) + QStringLiteral(" not in ") + shown.join(QLatin1Char('|'))));

    // The translations from tm/auto fill every target.
    failed = runOmegat(program, project, { "--mode=console-translate"_s });
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    engine::xliff::File translated;
    engine::xliff::ReadFailure failure;
    QFile target(project.filePath(QStringLiteral("target/contract.xlf")));
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(engine::xliff::read(target.readAll(), &translated, &failure), engine::xliff::ReadError::None);
    target.close();
    QCOMPARE(translated.units.size(), 4);
    for (const engine::xliff::Unit &unit : qAsConst(translated.units)) {
        // The fake service's translations differ from their source, so an equal text would mean
        // that the tool left the unit unfilled. The count of codes shows that the formatting came
        // through as well.
        QVERIFY2(unit.target.text != unit.source.text, qPrintable(unit.target.text));
        QCOMPARE(unit.target.codes.size(), unit.source.codes.size());
    }

    // A reviewer's edit, as the tool keeps it in its project memory.
    QFile saved(project.filePath(QStringLiteral("omegat/project_save.tmx")));
    QVERIFY(saved.open(QIODevice::WriteOnly));
    saved.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tmx SYSTEM \"tmx11.dtd\">\n<tmx "
                "version=\"1.1\"><header creationtool=\"OmegaT\" o-tmf=\"OmegaT TMX\" adminlang=\"EN-US\" "
                "datatype=\"plaintext\" creationtoolversion=\"3.6.0\" segtype=\"paragraph\" srclang=\"en\"/>"
                "<body><tu><tuv lang=\"en\"><seg>Plain text one.</seg></tuv><tuv lang=\"de\" "
                "changeid=\"reviewer\" changedate=\"20261218T013500Z\"><seg>Klartext eins.</seg></tuv></tu>"
                "</body></tmx>\n");
    saved.close();
    // The target file is only renewed by another run. Its one changed unit is what the import
    // below counts: 1 imported, 3 unchanged.
    failed = runOmegat(program, project, { "--mode=console-translate"_s });
    QVERIFY2(failed.isEmpty(), qPrintable(failed));

    const QString targetFile = project.filePath(QStringLiteral("target/contract.xlf"));
    const Run imported = runCli(common + QStringList { "--import-review"_s, targetFile });
    QCOMPARE(imported.status, 0);
    QCOMPARE(imported.out.value(0), targetFile + QStringLiteral(": 1 imported, 3 unchanged, 0 refused"));
    // The project memory says the same: with the run's detected source, nothing new.
    const Run memory = runCli(
        { "--cache"_s, cache, "--from"_s, "auto"_s, "--to"_s, "de"_s, "--import-tmx"_s, saved.fileName() });
    QCOMPARE(memory.status, 0);
    QVERIFY2(memory.out.join(QLatin1Char('\n'))
                 .contains(QLatin1String("0 entr(ies) added, 0 changed, 1 already there")),
        qPrintable(memory.out.join(QLatin1Char('\n'))));

    const QStringList output = rebuiltFromMemory(common, dir);
    QVERIFY(!output.isEmpty());
    QCOMPARE(output.value(2), QStringLiteral("Klartext eins."));
}

// Provides a main() with a core application and no window system, which is enough for the commands
// and child processes used here.
QTEST_GUILESS_MAIN(TestReviewLoop)
#include "tst_reviewcommands.moc"
