// What the batch window remembers: its settings come back as they were saved, the APPID only when
// it was kept, the layout of versions with one, and the documents saved under settings stay while
// their copy does.

#include "batch/settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using batch::SavedDocument;
using batch::Settings;

Q_DECLARE_METATYPE(engine::Layout)
Q_DECLARE_METATYPE(QList<ooxml::StoryKind>)

class TestBatchSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void savedSettingsComeBack();
    void appidKeptOnlyWhenAsked();
    void layoutOfVersionsWithOne_data();
    void layoutOfVersionsWithOne();
    void savedDocumentsStayWhileTheirCopyDoes();
    void newKindsComeTicked_data();
    void newKindsComeTicked();

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestBatchSettings::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("docx-translator-test"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_batch_settings"));
}

void TestBatchSettings::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // Settings of this test alone, never the user's; QSettings finds its file once per process.
    qputenv("XDG_CONFIG_HOME", m_home->filePath(QStringLiteral("config")).toUtf8());
    // The working directory has no key file: no APPID comes from there.
    QVERIFY(QDir::setCurrent(m_home->path()));
    QSettings().clear();
}

void TestBatchSettings::savedSettingsComeBack()
{
    Settings saved;
    saved.appid = QStringLiteral("20240101000000001");
    saved.from = QStringLiteral("en");
    saved.to = QStringLiteral("de");
    saved.layouts = { engine::Layout::Single, engine::Layout::SideBySide };
    saved.tier = QStringLiteral("premium");
    saved.parts = { ooxml::StoryKind::Body, ooxml::StoryKind::Footnotes, ooxml::StoryKind::Properties };
    saved.termBase = true;
    saved.inlineFormatting = false;
    saved.outputDir = QStringLiteral("  /srv/out  ");
    saved.geometry = QByteArray("geometry");
    saved.columns = QByteArray("columns");
    saved.splitter = QByteArray("splitter");
    saved.save(true);

    const Settings loaded = Settings::load();
    QCOMPARE(loaded.appid, saved.appid);
    QCOMPARE(loaded.from, saved.from);
    QCOMPARE(loaded.to, saved.to);
    QCOMPARE(loaded.layouts, saved.layouts);
    QCOMPARE(loaded.tier, saved.tier);
    QCOMPARE(loaded.parts, saved.parts);
    QCOMPARE(loaded.termBase, true);
    QCOMPARE(loaded.inlineFormatting, false);
    QCOMPARE(loaded.outputDir, saved.outputDir);
    QCOMPARE(loaded.geometry, saved.geometry);
    QCOMPARE(loaded.columns, saved.columns);
    QCOMPARE(loaded.splitter, saved.splitter);

    // A run's options say the same, with the folder as the engine takes it.
    const engine::FastRunOptions options = loaded.runOptions();
    QCOMPARE(options.job.from, saved.from);
    QCOMPARE(options.job.to, saved.to);
    QCOMPARE(options.job.layouts, saved.layouts);
    QCOMPARE(options.job.parts, saved.parts);
    QVERIFY(options.job.termBase);
    QVERIFY(!options.job.inlineFormatting);
    QCOMPARE(options.job.outputDir, QStringLiteral("/srv/out"));
    // What the options mean for a copy: the same settings, the same key; another language, another.
    QCOMPARE(Settings::key(options), Settings::key(saved.runOptions()));
    Settings other = loaded;
    other.to = QStringLiteral("fr");
    QVERIFY(Settings::key(other.runOptions()) != Settings::key(options));
}

void TestBatchSettings::appidKeptOnlyWhenAsked()
{
    Settings::keepAppid(QStringLiteral("accepted"));
    Settings settings = Settings::load();
    QCOMPARE(settings.appid, QStringLiteral("accepted"));
    settings.appid = QStringLiteral("refused");
    settings.to = QStringLiteral("ja");
    settings.save(false);
    const Settings loaded = Settings::load();
    QCOMPARE(loaded.appid, QStringLiteral("accepted"));
    QCOMPARE(loaded.to, QStringLiteral("ja"));
}

void TestBatchSettings::newKindsComeTicked_data()
{
    using K = ooxml::StoryKind;
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QList<K>>("unticked");
    // Word's kinds were all a version that kept the ticked ones offered: the others come ticked.
    QTest::newRow("the ticked kinds of an older version")
        << QStringLiteral("parts") << QStringList { QStringLiteral("body"), QStringLiteral("footnotes") }
        << QList<K> { K::Tables, K::Headers, K::Footers, K::Endnotes, K::Comments, K::TextBoxes, K::SmartArt,
               K::Charts, K::AltText, K::Properties };
    // The unticked kinds: every kind they do not name is ticked, however new.
    QTest::newRow("the unticked kinds") << QStringLiteral("partsUnticked")
                                        << QStringList { QStringLiteral("tables"), QStringLiteral("slides") }
                                        << QList<K> { K::Tables, K::Slides };
}

void TestBatchSettings::newKindsComeTicked()
{
    QFETCH(QString, key);
    QFETCH(QStringList, saved);
    QFETCH(QList<ooxml::StoryKind>, unticked);
    QSettings().setValue(key, saved);
    QList<ooxml::StoryKind> expected;
    for (const ooxml::StoryKind kind : Settings::allParts()) {
        if (!unticked.contains(kind))
            expected.append(kind);
    }
    const Settings loaded = Settings::load();
    QCOMPARE(loaded.parts, expected);
    for (const ooxml::StoryKind kind : { ooxml::StoryKind::Slides, ooxml::StoryKind::Cells,
             ooxml::StoryKind::Validation, ooxml::StoryKind::SheetHeaders })
        QCOMPARE(loaded.parts.contains(kind), !unticked.contains(kind));
    // Saved again, they come back as they are.
    loaded.save(false);
    QCOMPARE(Settings::load().parts, expected);
}

void TestBatchSettings::layoutOfVersionsWithOne_data()
{
    QTest::addColumn<QVariant>("bilingual"); // invalid: none kept
    QTest::addColumn<QList<engine::Layout>>("layouts");
    QTest::newRow("nothing kept") << QVariant() << QList<engine::Layout> { engine::Layout::Bilingual };
    QTest::newRow("bilingual") << QVariant(true) << QList<engine::Layout> { engine::Layout::Bilingual };
    QTest::newRow("translation alone") << QVariant(false) << QList<engine::Layout> { engine::Layout::Single };
}

void TestBatchSettings::layoutOfVersionsWithOne()
{
    QFETCH(QVariant, bilingual);
    QFETCH(QList<engine::Layout>, layouts);
    if (bilingual.isValid())
        QSettings().setValue(QStringLiteral("bilingual"), bilingual);
    QCOMPARE(Settings::load().layouts, layouts);
}

void TestBatchSettings::savedDocumentsStayWhileTheirCopyDoes()
{
    const QString copyB = m_home->filePath(QStringLiteral("translated-b.docx"));
    QFile file(copyB);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("bytes") == 5);
    file.close();
    const QDateTime then = QDateTime::fromSecsSinceEpoch(1700000000);
    auto saved = [then](const QString &key, const QString &copy) {
        return SavedDocument { key, copy, { { copy, then, 5 } }, then.addSecs(-60), 1234 };
    };
    // b's and c's lists were other windows': b's copy is there, c's is gone.
    Settings::keepSavedDocuments(
        { { QStringLiteral("/a.docx"), saved(QStringLiteral("old"), QStringLiteral("/a-old")) },
            { QStringLiteral("/b.docx"), saved(QStringLiteral("b"), copyB) },
            { QStringLiteral("/c.docx"), saved(QStringLiteral("c"), QStringLiteral("/gone")) } },
        {});
    // This list holds a (saved again) and d (not saved): they replace what was kept for them.
    Settings::keepSavedDocuments(
        { { QStringLiteral("/a.docx"), saved(QStringLiteral("new"), QStringLiteral("/a-new")) } },
        { QStringLiteral("/a.docx"), QStringLiteral("/c.docx"), QStringLiteral("/d.docx") });

    QHash<QString, SavedDocument> kept = Settings::savedDocuments();
    QStringList paths = kept.keys();
    paths.sort();
    QCOMPARE(paths, QStringList({ QStringLiteral("/a.docx"), QStringLiteral("/b.docx") }));
    const SavedDocument a = kept.value(QStringLiteral("/a.docx"));
    QCOMPARE(a.settings, QStringLiteral("new"));
    QCOMPARE(a.output, QStringLiteral("/a-new"));
    QCOMPARE(a.copies.size(), 1);
    QCOMPARE(a.copies.first().path, QStringLiteral("/a-new"));
    QCOMPARE(a.copies.first().time, then);
    QCOMPARE(a.copies.first().size, qint64(5));
    QCOMPARE(a.inputTime, then.addSecs(-60));
    QCOMPARE(a.inputSize, qint64(1234));
    QCOMPARE(kept.value(QStringLiteral("/b.docx")).settings, QStringLiteral("b"));

    // Removed from a list, a document is forgotten: added again, it is translated again.
    Settings::forgetSavedDocuments({ QStringLiteral("/a.docx") });
    QCOMPARE(Settings::savedDocuments().keys(), QStringList { QStringLiteral("/b.docx") });
}

QTEST_MAIN(TestBatchSettings)
#include "tst_batchsettings.moc"
