// Presentations through docx-translator-cli's fast job, in-process against the fake service: the
// decks of the shared corpus translated in every layout, every text a viewer sees translated, the
// entries without text byte for byte, and LibreOffice (the independent reader) opening every copy;
// the translations, 40 % longer, kept inside the boxes that shrink or grow their text, measured on
// LibreOffice's PDFs (deckboxes.py); bad decks refused or their bad parts skipped, nothing lost.

#include "cli/cli.h"
#include "support/clirun.h"
#include "support/deckfixture.h"
#include "support/fixture.h"
#include "support/jobharness.h"
#include "testconfig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <cstring>
#include <pugixml.hpp>

namespace {

// The parts of a deck that hold the text a viewer sees, which alone may change.
bool isStoryPart(const QString &name)
{
    // Static, so the pattern is built once for the many names it is asked about. The anchors and
    // the number keep neighbours out: ppt/slides/slide12.xml matches, while
    // ppt/slides/_rels/slide12.xml.rels and ppt/presentation.xml do not. docProps/core.xml is the
    // one accepted name without a number.
    static const QRegularExpression story(QStringLiteral(
        "^(ppt/(slides/slide|notesSlides/notesSlide|comments/comment|charts/chart|slideLayouts/slideLayout|"
        "slideMasters/slideMaster)\\d+|docProps/core)\\.xml$"));
    return story.match(name).hasMatch();
}

// The story parts whose every paragraph a viewer sees: not the layouts' and masters', whose
// placeholders hold prompts shown only while editing.
bool isShownWhole(const QString &name)
{
    // What remains are slides, notes, comments and charts. The core properties are left out too,
    // since they are not shown on a slide.
    return isStoryPart(name) && !name.contains(QLatin1String("slideLayout"))
        && !name.contains(QLatin1String("slideMaster")) && !name.startsWith(QLatin1String("docProps"));
}

// The texts a viewer sees in a story part: each a:p's text outside fields (a:fld), and each older
// comment's p:text; read with pugixml, not with the program's own layer.
QStringList visibleTexts(const QByteArray &xml)
{
    pugi::xml_document document;
    QStringList texts;
    // The marker makes a broken part fail the comparison in corpusDecks(): it has letters but does
    // not start with "de:", so it can never pass for a translation.
    if (!document.load_buffer(xml.constData(), std::size_t(xml.size())))
        return { QStringLiteral("<not well-formed>") };
    // Cuts the namespace prefix: "a:p" becomes "p", and a name without a colon stays whole. The
    // result points into the document's memory and is not a copy, so it is good only while the
    // document lives.
    auto local = [](const char *name) {
        const char *colon = std::strchr(name, ':');
        return QLatin1String(colon ? colon + 1 : name);
    };
    // The elements come in document order, which lets corpusDecks() pair the texts of a source and
    // its copies by index.
    for (const pugi::xpath_node &node : document.select_nodes("//*")) {
        const pugi::xml_node n = node.node();
        // An older comment keeps its text directly in the element, without paragraphs or runs, so
        // it is taken here and the paragraph test is skipped.
        if (local(n.name()) == QLatin1String("text") && local(n.parent().name()) == QLatin1String("cm")) {
            texts.append(QString::fromUtf8(n.child_value()));
            continue;
        }
        if (local(n.name()) != QLatin1String("p") || std::strncmp(n.name(), "a:", 2) != 0)
            continue;
        QString text;
        // Only the direct a:r children count. Fields are left out, and a line break adds nothing:
        // two runs with a break between them read as one joined text.
        for (const pugi::xml_node run : n.children()) {
            if (local(run.name()) == QLatin1String("r"))
                text += QString::fromUtf8(run.child("a:t").child_value());
        }
        // Blank paragraphs are dropped from source and copy alike, so the indexes stay in step.
        if (!text.trimmed().isEmpty())
            texts.append(text);
    }
    return texts;
}

// The bytes of a package of those entries, as writeZip() writes it.
QByteArray zipped(const QList<fixture::Entry> &entries)
{
    // The folder vanishes with this object when the function returns, so the package is read into
    // memory before that. An empty array stands for a failure, and badDecks() refuses to go on
    // with one.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deck.pptx"));
    if (!fixture::writeZip(path, entries))
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The entry of that name, for a case to change it; fails the test when there is none.
fixture::Entry *entryNamed(QList<fixture::Entry> &entries, const QByteArray &name)
{
    // The pointer goes into the caller's own list and holds only until entries are added or
    // removed, so the cases change the data at once and zip afterwards.
    for (fixture::Entry &entry : entries) {
        if (entry.name == name)
            return &entry;
    }
    // qFatal() ends the whole process, so a name that no longer matches the fixture cannot turn a
    // bad deck into a good one unnoticed.
    qFatal("no entry %s", name.constData());
    return nullptr;
}

// Slides are counted from 1, each with one shape: a count of 3 and the word "Slide" give "Slide
// 1", "Slide 2" and "Slide 3". The texts differ, so a case can tell which slides were translated.
QList<fixture::SlideSpec> numberedSlides(int count, const QByteArray &word)
{
    QList<fixture::SlideSpec> slides;
    for (int i = 1; i <= count; ++i)
        slides.append({ fixture::shape({ fixture::run(word + ' ' + QByteArray::number(i)) }), {}, {}, {} });
    return slides;
}

// Used to show that a run leaves its input alone. A file that cannot be opened gives an empty
// array, which no real digest equals, since those are 32 bytes long.
QByteArray sha256(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
        ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
        : QByteArray();
}

} // namespace

// The tests share the running fake service, the cache folder and the list of corpus decks that
// initTestCase() prepares. There is no reset between tests, so a test that translates writes into
// an output folder of its own under m_harness.work and reads its results from there.
class TestDecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void corpusDecks();
    void textStaysInItsBox();
    void inheritedAutofitFitted();
    void sideBySideRefusedWithItsReason();
    void macroDecksNamedAsSkipped();
    void badDecks_data();
    void badDecks();

private:
    int run(const QStringList &arguments, QStringList *err = nullptr);
    // The corpus decks translated in both layouts into out; the command line's status.
    int translateCorpus(const QString &out);

    JobHarness m_harness;
    // Stands in for the user's cache folder, so that runs neither read nor fill the real one; it
    // is deleted with the test object.
    QTemporaryDir m_cacheHome;
    // Copies of the corpus decks, sorted by name, so m_decks.first() is the same deck in each test
    // that takes it.
    QStringList m_decks;
};

void TestDecks::initTestCase()
{
    QVERIFY(m_harness.start());
    QVERIFY(m_cacheHome.isValid());
    // Has to be set before the first run, which happens in this same process and sees this
    // environment.
    qputenv("XDG_CACHE_HOME", m_cacheHome.path().toUtf8());
    // The fake's translations become longer than their sources. Without that, the tests of boxes
    // and of the fitted font scale would have nothing to fit.
    m_harness.fake.setLonger();
    const QDir corpus(QStringLiteral(TEST_CORPUS_DIR));
    const QDir inputs(m_harness.inputs.path());
    QVERIFY(inputs.mkpath(QStringLiteral("decks")));
    // The runs get copies, never the corpus itself. They sit in one folder because
    // translateCorpus() passes that folder and not a list of files.
    for (const QString &name : corpus.entryList({ QStringLiteral("*.pptx") }, QDir::Files, QDir::Name)) {
        const QString copy = inputs.filePath(QStringLiteral("decks/") + name);
        QVERIFY(QFile::copy(corpus.filePath(name), copy));
        m_decks.append(copy);
    }
    // With an empty corpus the loops over m_decks would pass without checking a single deck.
    QVERIFY2(m_decks.size() >= 8, "the corpus holds the decks");
}

// Runs the command line through runCli() and hands back its status. The lines of standard error
// are copied out only for a caller that passes err.
int TestDecks::run(const QStringList &arguments, QStringList *err)
{
    const CliRun result = runCli(arguments);
    if (err)
        *err = result.err;
    return result.status;
}

// One run covers the whole corpus. A folder that cannot be made gives -1, which fails the callers'
// comparison with 0.
int TestDecks::translateCorpus(const QString &out)
{
    if (!QDir().mkpath(out))
        return -1;
    // Two layouts are asked for at once, so each deck gives two copies, and each copy's name
    // carries its layout.
    return run({ QStringLiteral("--to"), QStringLiteral("de"), QStringLiteral("--mode"),
        QStringLiteral("single,bilingual"), QStringLiteral("--output-dir"), out,
        m_harness.inputs.filePath(QStringLiteral("decks")) });
}

void TestDecks::corpusDecks()
{
    const QString out = m_harness.work.filePath(QStringLiteral("decks"));
    QCOMPARE(translateCorpus(out), 0);

    QStringList copies;
    for (const QString &input : qAsConst(m_decks)) {
        // completeBaseName() cuts only the last suffix. A deck x.pptx is expected as
        // translated-x.single.pptx and translated-x.bilingual.pptx.
        const QString base = QFileInfo(input).completeBaseName();
        const QString single = out + QStringLiteral("/translated-") + base + QStringLiteral(".single.pptx");
        const QString bilingual
            = out + QStringLiteral("/translated-") + base + QStringLiteral(".bilingual.pptx");
        QVERIFY2(QFileInfo::exists(single) && QFileInfo::exists(bilingual), qPrintable(base));
        copies << single << bilingual;

        // Only the story parts change; every other entry is copied byte for byte.
        for (const QByteArray &name : fixture::changedEntries(input, single))
            QVERIFY2(isStoryPart(QString::fromUtf8(name)), name.constData());
        for (const QByteArray &name : fixture::storedNames(input)) {
            const QString part = QString::fromUtf8(name);
            if (!isShownWhole(part))
                continue;
            const QStringList source = visibleTexts(fixture::readEntry(input, name));
            const QStringList translated = visibleTexts(fixture::readEntry(single, name));
            const QStringList both = visibleTexts(fixture::readEntry(bilingual, name));
            // The single layout replaces texts and neither adds nor drops any. This has to hold
            // before the texts are paired by index below.
            QCOMPARE(translated.size(), source.size());
            for (int i = 0; i < source.size(); ++i) {
                const QString &text = source.at(i);
                // A text without a letter is no text to translate (a slide number's field
                // reads so too).
                const bool words = text.contains(QRegularExpression(QStringLiteral("[^\\W\\d_]")));
                // The pattern asks for a word character that is neither a digit nor an underscore:
                // "12" has none and must come back unchanged, while "Q3" has one and must be
                // translated.
                if (!words) {
                    QCOMPARE(translated.at(i), text);
                    continue;
                }
                QVERIFY2(translated.at(i).startsWith(QLatin1String("de:")),
                    qPrintable(part + QStringLiteral(": ") + translated.at(i)));
                // The bilingual text has to begin with the source, of which only the part before a
                // first line break is compared, and has to hold the translation as well.
                QVERIFY2(both.at(i).startsWith(text.section(QLatin1Char('\n'), 0, 0)),
                    qPrintable(part + QStringLiteral(": ") + both.at(i)));
                QVERIFY2(both.at(i).contains(QLatin1String("de:")),
                    qPrintable(part + QStringLiteral(": ") + both.at(i)));
            }
        }
        QCOMPARE(fixture::readEntry(input, "ppt/presentation.xml"),
            fixture::readEntry(single, "ppt/presentation.xml"));
    }

    // LibreOffice opens every copy and shows the translations.
    const QString soffice = QStringLiteral(TEST_SOFFICE);
    // A program that CMake does not find leaves a value ending in NOTFOUND. Here that is a
    // failure, whereas textStaysInItsBox() skips.
    if (soffice.isEmpty() || soffice.endsWith(QLatin1String("NOTFOUND")))
        QFAIL("LibreOffice (soffice) not found: scripts/setup installs it");
    const QString pdfDir = m_harness.work.filePath(QStringLiteral("pdf"));
    QProcess office;
    office.setProcessChannelMode(QProcess::MergedChannels);
    // A profile folder of its own keeps LibreOffice away from the user's settings and from an
    // instance already running, which would otherwise take over the job. All copies go into one
    // start, as starting it for each would take far longer.
    office.start(soffice,
        QStringList { QStringLiteral("-env:UserInstallation=file://")
                + m_harness.work.filePath(QStringLiteral("profile")),
            QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
            QStringLiteral("--outdir"), pdfDir }
            + copies);
    QVERIFY(office.waitForFinished(600000));
    QCOMPARE(office.exitCode(), 0);
    int withTranslations = 0;
    for (const QString &copy : qAsConst(copies)) {
        const QString pdf
            = pdfDir + QLatin1Char('/') + QFileInfo(copy).completeBaseName() + QStringLiteral(".pdf");
        // The PDF takes the copy's name with the last suffix replaced, so translated-x.single.pptx
        // gives translated-x.single.pdf. size() is 0 for a missing file too, so one check covers
        // both a missing and an empty PDF.
        QVERIFY2(QFileInfo(pdf).size() > 0, qPrintable(QStringLiteral("LibreOffice did not open ") + copy));
        QProcess text;
        // The "-" makes pdftotext write to standard output, so there is no text file to clean up.
        text.start(QStringLiteral(TEST_PDFTOTEXT), { pdf, QStringLiteral("-") });
        QVERIFY(text.waitForFinished(60000));
        if (text.readAllStandardOutput().contains("de:"))
            ++withTranslations;
    }
    // Every copy shows its translations but the SmartArt deck's two, whose only text is the diagram's.
    QVERIFY2(withTranslations >= copies.size() - 2, qPrintable(QString::number(withTranslations)));
}

// Translates the corpus into a folder of its own, converts sources and copies to PDF in one go,
// and lets deckboxes.py compare where the words lie. The sources are converted as well because the
// script is given each copy together with its original.
void TestDecks::textStaysInItsBox()
{
    const QString soffice = QStringLiteral(TEST_SOFFICE);
    const QString pdftotext = QStringLiteral(TEST_PDFTOTEXT);
    if (soffice.isEmpty() || soffice.endsWith(QLatin1String("NOTFOUND")) || pdftotext.isEmpty()
        || pdftotext.endsWith(QLatin1String("NOTFOUND")))
        QSKIP("LibreOffice (soffice) or pdftotext not found: the boxes are measured on LibreOffice's PDFs "
              "(scripts/setup installs both)");
    const QString out = m_harness.work.filePath(QStringLiteral("boxes"));
    QCOMPARE(translateCorpus(out), 0);

    // Every entry but the story parts whose text changed keeps its stored bytes.
    QStringList toConvert = m_decks;
    // A flat argument list for the script, four entries for each copy: source deck, source PDF,
    // translated deck, translated PDF. The order must match what is appended in the loop.
    QStringList groups;
    const QString pdfDir = m_harness.work.filePath(QStringLiteral("boxes-pdf"));
    // The return type is spelled out so that the joined parts become a real QString even where
    // Qt's string builder is switched on, whose result may refer to temporaries.
    auto pdfOf = [&pdfDir](const QString &deck) -> QString {
        return pdfDir + QLatin1Char('/') + QFileInfo(deck).completeBaseName() + QStringLiteral(".pdf");
    };
    for (const QString &input : qAsConst(m_decks)) {
        for (const QString &layout : { QStringLiteral("single"), QStringLiteral("bilingual") }) {
            const QString copy = out + QStringLiteral("/translated-") + QFileInfo(input).completeBaseName()
                + QLatin1Char('.') + layout + QStringLiteral(".pptx");
            const QList<QByteArray> changed = fixture::changedEntries(input, copy);
            for (const QByteArray &name : changed)
                QVERIFY2(isStoryPart(QString::fromUtf8(name)), name.constData());
            // The changed entries are passed as exceptions, after the loop above has made sure
            // that they are all story parts. An empty answer means that the rest is stored
            // identically.
            const QString difference = fixture::rawDifference(input, copy, changed);
            QVERIFY2(difference.isEmpty(), qPrintable(copy + QStringLiteral(": ") + difference));
            // Each source is in toConvert once already, so only the copies are added: 8 decks
            // would make 8 + 16 = 24 files. In groups a source appears twice, once for each
            // layout.
            toConvert.append(copy);
            groups << input << pdfOf(input) << copy << pdfOf(copy);
        }
    }

    // Hidden slides are exported too, so that page n is slide n.
    QProcess office;
    office.setProcessChannelMode(QProcess::MergedChannels);
    office.start(soffice,
        QStringList { QStringLiteral("-env:UserInstallation=file://")
                + m_harness.work.filePath(QStringLiteral("boxes-profile")),
            QStringLiteral("--headless"), QStringLiteral("--convert-to"),
            QStringLiteral("pdf:impress_pdf_Export:{\"ExportHiddenSlides\":{\"type\":\"boolean\",\"value\":"
                           "\"true\"}}"),
            QStringLiteral("--outdir"), pdfDir }
            + toConvert);
    // The limit is longer than in corpusDecks(), since the sources are converted along with the
    // copies.
    QVERIFY(office.waitForFinished(900000));
    QCOMPARE(office.exitCode(), 0);
    // The script reads these PDFs, so a conversion that failed is reported here under its deck's
    // name and not as an error of the script.
    for (const QString &deck : qAsConst(toConvert))
        QVERIFY2(QFileInfo(pdfOf(deck)).size() > 0,
            qPrintable(QStringLiteral("LibreOffice did not convert ") + deck));

    QProcess measure;
    // Errors of the script land in the same report as its results, so a failure shows both.
    measure.setProcessChannelMode(QProcess::MergedChannels);
    measure.start(QStringLiteral(TEST_PYTHON),
        QStringList {
            QStringLiteral(TEST_SOURCE_DIR "/cli/deckboxes.py"), QStringLiteral("--pdftotext"), pdftotext }
            + groups);
    QVERIFY(measure.waitForFinished(300000));
    const QString report = QString::fromUtf8(measure.readAll());
    // The exit code counts only after a normal end, so both are asked for.
    QVERIFY2(measure.exitStatus() == QProcess::NormalExit && measure.exitCode() == 0, qPrintable(report));
    // Boxes were measured at all: the corpus holds titles and bodies that shrink or grow.
    const QRegularExpressionMatch checked
        = QRegularExpression(QStringLiteral("boxes checked: (\\d+); words outside: 0")).match(report);
    // The pattern matches only when no word lies outside, and the captured number must be above 0,
    // since a run that measured no box would also find none outside.
    QVERIFY2(checked.hasMatch() && checked.captured(1).toInt() > 0, qPrintable(report));
}

// A placeholder that shrinks its text because its layout's placeholder does gets its own autofit,
// fitted to its translation; one that grows, or says it does neither, is left as it is.
void TestDecks::inheritedAutofitFitted()
{
    // Builds one placeholder shape for the layout or the slide, depending on the arguments. An
    // empty text gives an empty paragraph, as the layout's placeholders have here.
    auto placeholder
        = [](const QByteArray &ph, const QByteArray &bodyProperties, const QByteArray &text) -> QByteArray {
        // The shape id comes from a hash of the arguments. qHash() is unsigned, so the remainder
        // plus 2 lies between 2 and 1001.
        return "<p:sp><p:nvSpPr><p:cNvPr id=\""
            + QByteArray::number(qHash(ph + bodyProperties + text) % 1000 + 2)
            + "\" name=\"Placeholder\"/><p:cNvSpPr/><p:nvPr>" + ph + "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody>"
            + bodyProperties + "<a:lstStyle/><a:p>" + (text.isEmpty() ? QByteArray() : fixture::run(text))
            + "</a:p></p:txBody></p:sp>";
    };
    // Three cases side by side: a title that shrinks its text, a placeholder that grows with its
    // text, and a body that shrinks its text but is overruled on the slide.
    const QByteArray layout
        = placeholder("<p:ph type=\"title\"/>", "<a:bodyPr><a:normAutofit/></a:bodyPr>", {})
        + placeholder("<p:ph idx=\"1\"/>", "<a:bodyPr><a:spAutoFit/></a:bodyPr>", {})
        + placeholder("<p:ph type=\"body\" idx=\"2\"/>", "<a:bodyPr><a:normAutofit/></a:bodyPr>", {});
    // The empty a:bodyPr of the first two says nothing about fitting, so the layout's setting
    // applies to them. The third states a:noAutofit itself, and that has to win over the layout.
    const QByteArray slide
        = placeholder("<p:ph type=\"title\"/>", "<a:bodyPr/>", "Quarterly results by region")
        + placeholder("<p:ph idx=\"1\"/>", "<a:bodyPr/>", "Sales grew in every region")
        + placeholder("<p:ph type=\"body\" idx=\"2\"/>", "<a:bodyPr><a:noAutofit/></a:bodyPr>", "Costs fell");
    const QString input = m_harness.inputs.filePath(QStringLiteral("inherited.pptx"));
    QVERIFY(fixture::writeZip(input, fixture::deckEntries({ { slide, {}, {}, {} } }, layout)));
    const QString out = m_harness.work.filePath(QStringLiteral("inherited"));
    QVERIFY(QDir().mkpath(out));
    // With a single layout asked for, the copy is named translated-inherited.pptx, without the
    // layout in its name.
    QCOMPARE(run({ QStringLiteral("--to"), QStringLiteral("de"), QStringLiteral("--mode"),
                 QStringLiteral("single"), QStringLiteral("--output-dir"), out, input }),
        0);

    pugi::xml_document document;
    const QByteArray xml
        = fixture::readEntry(out + QStringLiteral("/translated-inherited.pptx"), "ppt/slides/slide1.xml");
    QVERIFY(document.load_buffer(xml.constData(), std::size_t(xml.size())));
    const pugi::xpath_node_set bodies = document.select_nodes("//p:txBody/a:bodyPr");
    QCOMPARE(int(bodies.size()), 3);
    const pugi::xml_node title = bodies[0].node().child("a:normAutofit");
    // The slide's own title had an empty a:bodyPr, so this element can only have been added by the
    // run.
    QVERIFY2(title, xml.constData());
    // 27 characters become 38: the scale falls with the square root of the ratio, to a 2.5 % step.
    QCOMPARE(title.attribute("fontScale").as_int(), 82500);
    // Both attributes count in thousandths of a percent: 82500 is 82.5 % of the font size, and
    // 10000 takes 10 % off the line spacing. For the scale, the root of 27/38 is about 0.843,
    // which goes down to 0.825.
    QCOMPARE(title.attribute("lnSpcReduction").as_int(), 10000);
    // The growing box gets nothing added, and the one with a:noAutofit keeps that element without
    // any attribute.
    QVERIFY(!bodies[1].node().first_child());
    QCOMPARE(QByteArray(bodies[2].node().first_child().name()), QByteArray("a:noAutofit"));
    QVERIFY(!bodies[2].node().first_child().first_attribute());
}

// Asks for one layout a deck can be saved in and one it cannot. The refusal of the second must not
// cost the first.
void TestDecks::sideBySideRefusedWithItsReason()
{
    const QString out = m_harness.work.filePath(QStringLiteral("sbs"));
    QVERIFY(QDir().mkpath(out));
    const QString deck = m_decks.first();
    QStringList err;
    // The status is not compared; the files and the reason on standard error are what count here.
    run({ QStringLiteral("--mode"), QStringLiteral("single,side-by-side"), QStringLiteral("--output-dir"),
            out, deck },
        &err);
    const QString base = QFileInfo(deck).completeBaseName();
    QVERIFY(QFileInfo::exists(out + QStringLiteral("/translated-") + base + QStringLiteral(".single.pptx")));
    QVERIFY(!QFileInfo::exists(
        out + QStringLiteral("/translated-") + base + QStringLiteral(".side-by-side.pptx")));
    // The reason has to name the layout it concerns, since the other layout of the same deck was
    // saved.
    QVERIFY2(err.join(QLatin1Char('\n'))
                 .contains(QLatin1String("(side-by-side): cannot save: the document has no body")),
        qPrintable(err.join(QLatin1Char('\n'))));
}

// Both files hold the same bytes, so the deck with macros can be told apart by its name alone. The
// dry run has to list it as skipped and still end with status 0.
void TestDecks::macroDecksNamedAsSkipped()
{
    const QDir inputs(m_harness.inputs.path());
    QVERIFY(inputs.mkpath(QStringLiteral("macros")));
    QVERIFY(QFile::copy(m_decks.first(), inputs.filePath(QStringLiteral("macros/a.pptx"))));
    QVERIFY(QFile::copy(m_decks.first(), inputs.filePath(QStringLiteral("macros/b.pptm"))));
    QStringList err;
    QCOMPARE(run({ QStringLiteral("--dry-run"), inputs.filePath(QStringLiteral("macros")) }, &err), 0);
    QVERIFY2(err.join(QLatin1Char('\n'))
                 .contains(QLatin1String(
                     "skipped, presentations with macros (save them as .pptx to translate them): b.pptm")),
        qPrintable(err.join(QLatin1Char('\n'))));
}

// Each row but the first and the large ones starts from a deck that fixture::deckEntries() builds
// and changes it in one respect. Status 1 goes with a refused deck, for which "translated" is
// empty; status 0 goes with a saved copy. badDecks() reads that emptiness as the sign of a
// refusal.
void TestDecks::badDecks_data()
{
    QTest::addColumn<QByteArray>("deck");
    QTest::addColumn<int>("status");
    // Each stands in what the command line prints.
    QTest::addColumn<QStringList>("lines");
    // "entry|text": the copy's entry holds the translation of text, once; none when nothing is saved.
    QTest::addColumn<QStringList>("translated");
    // Entries the copy holds byte for byte as the input does.
    QTest::addColumn<QStringList>("untouched");

    using fixture::Entry;
    using fixture::SlideSpec;
    // The rows copy this list or build entries from it, and each changes its own copy, so no row
    // sees another's damage.
    const QList<SlideSpec> three = numberedSlides(3, "Slide");
    const QByteArray good = zipped(fixture::deckEntries(three));

    // A password-protected Office file is a compound file and not a zip package. The 8 signature
    // bytes and 504 zeros fill the 512 bytes of such a file's header, and the stream names follow
    // after it.
    QByteArray compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    compound += QByteArray(504, '\0');
    // Compound files store names in UTF-16, so each character is followed by a zero byte.
    // QByteArrayLiteral keeps the zero between the two names, where a plain C string would end.
    for (const char c : QByteArrayLiteral("EncryptionInfo\0EncryptedPackage")) {
        compound.append(c);
        compound.append('\0');
    }
    compound += QByteArray(1024, '\0');
    QTest::newRow("encrypted") << compound << 1
                               << QStringList { QStringLiteral("the document is protected by a password") }
                               << QStringList() << QStringList();
    // A zip package has its directory at the end, so the first half alone has lost it.
    QTest::newRow("truncated") << good.left(good.size() / 2) << 1
                               << QStringList { QStringLiteral("the file is damaged or incomplete") }
                               << QStringList() << QStringList();

    QList<Entry> strict = fixture::deckEntries(three);
    Entry *presentation = entryNamed(strict, "ppt/presentation.xml");
    // Only the main part changes to the Strict namespace, so that part alone has to be enough for
    // the refusal.
    presentation->data.replace("http://schemas.openxmlformats.org/presentationml/2006/main",
        "http://purl.oclc.org/ooxml/presentationml/main");
    QTest::newRow("Strict") << zipped(strict) << 1
                            << QStringList { QStringLiteral("Strict OOXML documents are not supported") }
                            << QStringList() << QStringList();

    QList<Entry> document = fixture::deckEntries(three);
    // The package keeps its names and its .pptx suffix while the main part holds a Word document:
    // the content has to decide.
    entryNamed(document, "ppt/presentation.xml")->data
        = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body/>"
          "</w:document>";
    QTest::newRow("not a presentation")
        << zipped(document) << 1 << QStringList { QStringLiteral("not a PowerPoint presentation") }
        << QStringList() << QStringList();

    // A deck without slides is not refused: the title in its core properties, "Deck", is still
    // translated, and so a copy is expected.
    QTest::newRow("no slides") << zipped(fixture::deckEntries({})) << 0 << QStringList()
                               << QStringList { QStringLiteral("docProps/core.xml|Deck") }
                               << QStringList { QStringLiteral("ppt/presentation.xml") };

    // The slides around a second one that cannot be read.
    const QStringList firstAndLast { QStringLiteral("ppt/slides/slide1.xml|Slide 1"),
        QStringLiteral("ppt/slides/slide3.xml|Slide 3") };
    // The presentation still lists the second slide, but its part is gone from the package. The
    // first and the third must be translated all the same.
    QList<Entry> missing = fixture::deckEntries(three);
    for (int i = 0; i < missing.size(); ++i) {
        if (missing.at(i).name == "ppt/slides/slide2.xml")
            missing.removeAt(i);
    }
    QTest::newRow("slide part missing")
        << zipped(missing) << 0 << QStringList { QStringLiteral("ppt/slides/slide2.xml: not in the package") }
        << firstAndLast << QStringList { QStringLiteral("ppt/presentation.xml") };

    QList<Entry> broken = fixture::deckEntries(three);
    // Losing its last 20 bytes leaves the slide without its complete closing tags. The copy has to
    // carry the broken part over as it is.
    entryNamed(broken, "ppt/slides/slide2.xml")->data.chop(20);
    QTest::newRow("slide not well-formed")
        << zipped(broken) << 0 << QStringList { QStringLiteral("ppt/slides/slide2.xml: not well-formed XML") }
        << firstAndLast << QStringList { QStringLiteral("ppt/slides/slide2.xml") };

    QList<Entry> brokenLayout = fixture::deckEntries(three);
    // All three slides use this layout, yet the message may appear only once, and the slides must
    // be translated without it.
    entryNamed(brokenLayout, "ppt/slideLayouts/slideLayout1.xml")->data.chop(20);
    QTest::newRow("layout of every slide not well-formed")
        << zipped(brokenLayout) << 0
        << QStringList { QStringLiteral("ppt/slideLayouts/slideLayout1.xml: not well-formed XML") }
        << firstAndLast << QStringList { QStringLiteral("ppt/slideLayouts/slideLayout1.xml") };

    QList<Entry> nothing = fixture::deckEntries(three);
    Entry *rels = entryNamed(nothing, "ppt/_rels/presentation.xml.rels");
    // The presentation goes on asking for rIdS2, which no relationship has any more. The slide's
    // part is still in the package but cannot be reached, so it stays untouched.
    rels->data.replace("Id=\"rIdS2\"", "Id=\"rIdGone\"");
    QTest::newRow("relationship to nothing")
        << zipped(nothing) << 0 << QStringList { QStringLiteral("rIdS2") } << firstAndLast
        << QStringList { QStringLiteral("ppt/slides/slide2.xml") };

    QList<Entry> outside = fixture::deckEntries(three);
    // The target climbs above the root of the package. It must not lead to a file outside, nor to
    // the real slide2.xml, whose bytes have to stay the same.
    entryNamed(outside, "ppt/_rels/presentation.xml.rels")
        ->data.replace("Target=\"slides/slide2.xml\"", "Target=\"../../../../slide2.xml\"");
    QTest::newRow("relationship out of the package")
        << zipped(outside) << 0 << QStringList { QStringLiteral("slide2.xml: not in the package") }
        << QStringList { QStringLiteral("ppt/slides/slide3.xml|Slide 3") }
        << QStringList { QStringLiteral("ppt/slides/slide2.xml") };

    // The layout's master is the layout itself, and the master's layout is the layout: no end to
    // follow, each part read once.
    QList<Entry> loop = fixture::deckEntries(three, fixture::shape({ fixture::run("Footer") }));
    // Layout and master relationships now both end at the layout. It is reported once as the wrong
    // kind of part, and its "Footer" is still translated exactly once.
    entryNamed(loop, "ppt/slideLayouts/_rels/slideLayout1.xml.rels")
        ->data.replace("../slideMasters/slideMaster1.xml", "../slideLayouts/slideLayout1.xml");
    QTest::newRow("layout loop") << zipped(loop) << 0
                                 << QStringList { QStringLiteral(
                                        "ppt/slideLayouts/slideLayout1.xml: not the kind of part expected") }
                                 << QStringList { QStringLiteral("ppt/slideLayouts/slideLayout1.xml|Footer"),
                                        QStringLiteral("ppt/slides/slide2.xml|Slide 2") }
                                 << QStringList { QStringLiteral("ppt/slideMasters/slideMaster1.xml") };

    QList<Entry> ownLayout = fixture::deckEntries(three);
    // A target is resolved against the folder of its part, so "slide1.xml" leads from
    // ppt/slides/slide1.xml back to itself. The slide must be translated once although it is
    // reached twice.
    entryNamed(ownLayout, "ppt/slides/_rels/slide1.xml.rels")
        ->data.replace("../slideLayouts/slideLayout1.xml", "slide1.xml");
    QTest::newRow("slide as its own layout")
        << zipped(ownLayout) << 0
        << QStringList { QStringLiteral("ppt/slides/slide1.xml: not the kind of part expected") }
        << QStringList { QStringLiteral("ppt/slides/slide1.xml|Slide 1"),
               QStringLiteral("ppt/slides/slide2.xml|Slide 2") }
        << QStringList();

    // A notes part that no slide names, and notes whose own slide relationship names nothing.
    QList<SlideSpec> noted = three;
    noted[0].notesShapes = fixture::shape({ fixture::run("Say hello") });
    QList<Entry> orphan = fixture::deckEntries(noted);
    const QByteArray orphanNotes
        = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
          "<p:notes xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
          "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\">"
          "<p:cSld><p:spTree>"
        + fixture::shape({ fixture::run("Nobody reads this") }) + "</p:spTree></p:cSld></p:notes>";
    // Its relationship names slide9.xml, which a deck of three slides does not have, and no slide
    // points to it either. Its text is therefore never reached and both entries keep their bytes.
    orphan.append(Entry { "ppt/notesSlides/notesSlide9.xml", orphanNotes });
    orphan.append(Entry { "ppt/notesSlides/_rels/notesSlide9.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide\" "
        "Target=\"../slides/slide9.xml\"/></Relationships>" });
    // These notes belong to the first slide but now point back to a slide7.xml that does not
    // exist. Their text must be translated nevertheless, so the way back is not needed to find
    // them.
    entryNamed(orphan, "ppt/notesSlides/_rels/notesSlide1.xml.rels")
        ->data.replace("slide1.xml", "slide7.xml");
    QTest::newRow("notes without a slide")
        << zipped(orphan) << 0 << QStringList()
        << QStringList { QStringLiteral("ppt/notesSlides/notesSlide1.xml|Say hello"),
               QStringLiteral("ppt/slides/slide1.xml|Slide 1") }
        << QStringList { QStringLiteral("ppt/notesSlides/notesSlide9.xml"),
               QStringLiteral("ppt/notesSlides/_rels/notesSlide9.xml.rels") };

    // The last two numbers show that the end of a long deck is not cut off; the first shows the
    // same for its start.
    QTest::newRow("5,000 slides") << zipped(fixture::deckEntries(numberedSlides(5000, "Slide"))) << 0
                                  << QStringList()
                                  << QStringList { QStringLiteral("ppt/slides/slide1.xml|Slide 1"),
                                         QStringLiteral("ppt/slides/slide4999.xml|Slide 4999"),
                                         QStringLiteral("ppt/slides/slide5000.xml|Slide 5000") }
                                  << QStringList { QStringLiteral("ppt/presentation.xml") };

    // The same question within one part: the first, a middle and the last of 10,000 texts must
    // each be translated once.
    QByteArray shapes;
    for (int i = 1; i <= 10000; ++i)
        shapes += fixture::shape({ fixture::run("Shape " + QByteArray::number(i)) });
    QTest::newRow("10,000 shapes on a slide")
        << zipped(fixture::deckEntries({ { shapes, {}, {}, {} } })) << 0 << QStringList()
        << QStringList { QStringLiteral("ppt/slides/slide1.xml|Shape 1"),
               QStringLiteral("ppt/slides/slide1.xml|Shape 5000"),
               QStringLiteral("ppt/slides/slide1.xml|Shape 10000") }
        << QStringList { QStringLiteral("ppt/slideLayouts/slideLayout1.xml") };
}

// Writes the row's bytes to a file, runs the command line on it and compares the status, the
// messages, the input and the output folder. A row with nothing in "translated" ends once the
// folder has proved empty.
void TestDecks::badDecks()
{
    QFETCH(QByteArray, deck);
    QFETCH(int, status);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, translated);
    QFETCH(QStringList, untouched);
    QVERIFY(!deck.isEmpty());

    // Turns the row's name into one fit for files: "10,000 shapes on a slide" becomes
    // "10-000-shapes-on-a-slide". Each row thus has its own input and its own output folder.
    const QString tag
        = QString::fromLatin1(QTest::currentDataTag())
              .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    const QString input = m_harness.inputs.filePath(QStringLiteral("bad-") + tag + QStringLiteral(".pptx"));
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(deck), deck.size());
    // Closing writes out what is still buffered; the digest and the run below need the complete
    // file.
    file.close();
    const QByteArray before = sha256(input);
    const QString out = m_harness.work.filePath(QStringLiteral("bad/") + tag);
    QVERIFY(QDir().mkpath(out));

    // Without the cache, a text that several rows share, such as "Slide 1", is translated afresh
    // in each. runCli() is called directly because a skipped part is looked for in all the output
    // and not just in standard error.
    const CliRun result = runCli(
        { QStringLiteral("--to"), QStringLiteral("de"), QStringLiteral("--mode"), QStringLiteral("bilingual"),
            QStringLiteral("--no-cache"), QStringLiteral("--output-dir"), out, input });
    // A deck refused: its cause on standard error after its name; a part skipped: in the summary.
    const bool refused = translated.isEmpty();
    const QString err = refused ? result.err.join(QLatin1Char('\n')) : result.all();
    QVERIFY2(result.status == status, qPrintable(err));
    // For a refused deck the line starts with the file's name, as in "bad-truncated.pptx: cannot
    // open: the file is damaged or incomplete". Counting asks for exactly one, so a part that
    // several slides lead to may not be reported again for each.
    for (const QString &words : qAsConst(lines)) {
        const QString line
            = refused ? QFileInfo(input).fileName() + QStringLiteral(": cannot open: ") + words : words;
        QVERIFY2(err.count(line) == 1, qPrintable(line + QStringLiteral(" not once in:\n") + err));
    }
    QCOMPARE(sha256(input), before);

    // Hidden and system entries are listed too, so that a temporary file with a leading dot would
    // also be noticed.
    const QStringList written = QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (translated.isEmpty()) {
        // Nothing saved, nothing half-written left behind.
        QVERIFY2(written.isEmpty(), qPrintable(written.join(QLatin1Char(' '))));
        // A refusal has to name the deck.
        QVERIFY2(err.contains(QFileInfo(input).fileName()), qPrintable(err));
        return;
    }
    const QString copy = out + QStringLiteral("/translated-") + QFileInfo(input).fileName();
    // Exactly one file is allowed, which also rules out a temporary file left beside a good copy.
    QCOMPARE(written, QStringList { QFileInfo(copy).fileName() });
    for (const QByteArray &name : fixture::changedEntries(input, copy))
        QVERIFY2(isStoryPart(QString::fromUtf8(name)), name.constData());
    // Compared by content, and for damaged parts too: what could not be read has to arrive in the
    // copy unchanged.
    for (const QString &name : qAsConst(untouched))
        QCOMPARE(fixture::readEntry(copy, name.toUtf8()), fixture::readEntry(input, name.toUtf8()));
    // The first bar splits the pair, and everything after it is the text, which may thus hold
    // further bars itself.
    for (const QString &pair : qAsConst(translated)) {
        const QByteArray entry = pair.section(QLatin1Char('|'), 0, 0).toUtf8();
        const QString text = pair.section(QLatin1Char('|'), 1);
        const QByteArray xml = fixture::readEntry(copy, entry);
        // Once: a paragraph listed twice would get a second translation in the bilingual copy.
        const QByteArray translation = FakeService::longer(text, QStringLiteral("de")).toUtf8() + '<';
        // The '<' at the end of the translation is the start of the tag that closes the text, so a
        // match has to reach the text's end and cannot stop inside a longer one.
        QVERIFY2(xml.count(translation) == 1,
            qPrintable(pair + QStringLiteral(": ") + QString::number(xml.count(translation))));
    }
}

QTEST_GUILESS_MAIN(TestDecks)
#include "tst_decks.moc"
