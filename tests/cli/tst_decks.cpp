// Presentations through docx-translator-cli's fast job, in-process against the fake service: the
// decks of the shared corpus translated in every layout, every text a viewer sees translated, the
// entries without text byte for byte, and LibreOffice (the independent reader) opening every copy.

#include "cli/cli.h"
#include "support/clirun.h"
#include "support/fixture.h"
#include "support/jobharness.h"
#include "testconfig.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <cstring>
#include <pugixml.hpp>

namespace {

// A translation about 40 % longer than its line, as English to German runs, and marked as one.
QString longer(const QString &line, const QString &to)
{
    return to + QLatin1Char(':') + line + QString(line.size() * 2 / 5, QLatin1Char('+'));
}

// The parts of a deck that hold the text a viewer sees, which alone may change.
bool isStoryPart(const QString &name)
{
    static const QRegularExpression story(QStringLiteral(
        "^(ppt/(slides/slide|notesSlides/notesSlide|comments/comment|charts/chart|slideLayouts/slideLayout|"
        "slideMasters/slideMaster)\\d+|docProps/core)\\.xml$"));
    return story.match(name).hasMatch();
}

// The story parts whose every paragraph a viewer sees: not the layouts' and masters', whose
// placeholders hold prompts shown only while editing.
bool isShownWhole(const QString &name)
{
    return isStoryPart(name) && !name.contains(QLatin1String("slideLayout"))
        && !name.contains(QLatin1String("slideMaster")) && !name.startsWith(QLatin1String("docProps"));
}

// The texts a viewer sees in a story part: each a:p's text outside fields (a:fld), and each older
// comment's p:text; read with pugixml, not with the program's own layer.
QStringList visibleTexts(const QByteArray &xml)
{
    pugi::xml_document document;
    QStringList texts;
    if (!document.load_buffer(xml.constData(), std::size_t(xml.size())))
        return { QStringLiteral("<not well-formed>") };
    auto local = [](const char *name) {
        const char *colon = std::strchr(name, ':');
        return QLatin1String(colon ? colon + 1 : name);
    };
    for (const pugi::xpath_node &node : document.select_nodes("//*")) {
        const pugi::xml_node n = node.node();
        if (local(n.name()) == QLatin1String("text") && local(n.parent().name()) == QLatin1String("cm")) {
            texts.append(QString::fromUtf8(n.child_value()));
            continue;
        }
        if (local(n.name()) != QLatin1String("p") || std::strncmp(n.name(), "a:", 2) != 0)
            continue;
        QString text;
        for (const pugi::xml_node run : n.children()) {
            if (local(run.name()) == QLatin1String("r"))
                text += QString::fromUtf8(run.child("a:t").child_value());
        }
        if (!text.trimmed().isEmpty())
            texts.append(text);
    }
    return texts;
}

} // namespace

class TestDecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void corpusDecks();
    void sideBySideRefusedWithItsReason();
    void macroDecksNamedAsSkipped();

private:
    int run(const QStringList &arguments, QStringList *err = nullptr);

    JobHarness m_harness;
    QTemporaryDir m_cacheHome;
    QStringList m_decks;
};

void TestDecks::initTestCase()
{
    QVERIFY(m_harness.start());
    QVERIFY(m_cacheHome.isValid());
    qputenv("XDG_CACHE_HOME", m_cacheHome.path().toUtf8());
    m_harness.fake.setTranslator(longer);
    const QDir corpus(QStringLiteral(TEST_CORPUS_DIR));
    const QDir inputs(m_harness.inputs.path());
    QVERIFY(inputs.mkpath(QStringLiteral("decks")));
    for (const QString &name : corpus.entryList({ QStringLiteral("*.pptx") }, QDir::Files, QDir::Name)) {
        const QString copy = inputs.filePath(QStringLiteral("decks/") + name);
        QVERIFY(QFile::copy(corpus.filePath(name), copy));
        m_decks.append(copy);
    }
    QVERIFY2(m_decks.size() >= 8, "the corpus holds the decks");
}

int TestDecks::run(const QStringList &arguments, QStringList *err)
{
    const CliRun result = runCli(arguments);
    if (err)
        *err = result.err;
    return result.status;
}

void TestDecks::corpusDecks()
{
    const QString out = m_harness.work.filePath(QStringLiteral("decks"));
    QVERIFY(QDir().mkpath(out));
    QStringList err;
    QCOMPARE(run({ QStringLiteral("--to"), QStringLiteral("de"), QStringLiteral("--mode"),
                     QStringLiteral("single,bilingual"), QStringLiteral("--output-dir"), out,
                     m_harness.inputs.filePath(QStringLiteral("decks")) },
                 &err),
        0);

    QStringList copies;
    for (const QString &input : qAsConst(m_decks)) {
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
            QCOMPARE(translated.size(), source.size());
            for (int i = 0; i < source.size(); ++i) {
                const QString &text = source.at(i);
                // A text without a letter is no text to translate (a slide number's field
                // reads so too).
                const bool words = text.contains(QRegularExpression(QStringLiteral("[^\\W\\d_]")));
                if (!words) {
                    QCOMPARE(translated.at(i), text);
                    continue;
                }
                QVERIFY2(translated.at(i).startsWith(QLatin1String("de:")),
                    qPrintable(part + QStringLiteral(": ") + translated.at(i)));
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
    if (soffice.isEmpty() || soffice.endsWith(QLatin1String("NOTFOUND")))
        QFAIL("LibreOffice (soffice) not found: scripts/setup installs it");
    const QString pdfDir = m_harness.work.filePath(QStringLiteral("pdf"));
    QProcess office;
    office.setProcessChannelMode(QProcess::MergedChannels);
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
        QVERIFY2(QFileInfo(pdf).size() > 0, qPrintable(QStringLiteral("LibreOffice did not open ") + copy));
        QProcess text;
        text.start(QStringLiteral(TEST_PDFTOTEXT), { pdf, QStringLiteral("-") });
        QVERIFY(text.waitForFinished(60000));
        if (text.readAllStandardOutput().contains("de:"))
            ++withTranslations;
    }
    // Every copy shows its translations but the SmartArt deck's two, whose only text is the diagram's.
    QVERIFY2(withTranslations >= copies.size() - 2, qPrintable(QString::number(withTranslations)));
}

void TestDecks::sideBySideRefusedWithItsReason()
{
    const QString out = m_harness.work.filePath(QStringLiteral("sbs"));
    QVERIFY(QDir().mkpath(out));
    const QString deck = m_decks.first();
    QStringList err;
    run({ QStringLiteral("--mode"), QStringLiteral("single,side-by-side"), QStringLiteral("--output-dir"),
            out, deck },
        &err);
    const QString base = QFileInfo(deck).completeBaseName();
    QVERIFY(QFileInfo::exists(out + QStringLiteral("/translated-") + base + QStringLiteral(".single.pptx")));
    QVERIFY(!QFileInfo::exists(
        out + QStringLiteral("/translated-") + base + QStringLiteral(".side-by-side.pptx")));
    QVERIFY2(err.join(QLatin1Char('\n'))
                 .contains(QLatin1String("(side-by-side): cannot save: the document has no body")),
        qPrintable(err.join(QLatin1Char('\n'))));
}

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

QTEST_GUILESS_MAIN(TestDecks)
#include "tst_decks.moc"
