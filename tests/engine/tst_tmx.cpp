// The translation memory out to TMX and back: what the translate toolkit reads of our files, what
// it writes that we read, language tags, origins and dates, and files that change nothing.

#include "cli/words.h"
#include "engine/review/tmx.h"
#include "service/memory.h"
#include "testconfig.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>
#include <memory>

using service::MemoryRecord;
using service::Origin;

namespace {

// These are the memory's own codes, not TMX tags: "zh" is written as zh-CN and "cht" as zh-TW.
// "auto" stands for a source left to the service to detect.
const QString kAuto = QStringLiteral("auto");
const QString kEn = QStringLiteral("en");
const QString kZh = QStringLiteral("zh");
const QString kCht = QStringLiteral("cht");

// Runs the toolkit's side of tests/engine/tmxtool.py; its standard output, or null on failure.
QByteArray toolkit(const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess python;
    python.start(QStringLiteral(TEST_PYTHON),
        QStringList { QStringLiteral(TEST_SOURCE_DIR "/engine/tmxtool.py") } + arguments);
    if (!python.waitForStarted())
        return QByteArray();
    python.write(input);
    // Closing the channel gives the script its end of input; a script that reads standard input to
    // the end would otherwise wait until the timeout.
    python.closeWriteChannel();
    // Three ways to fail: no end within 60 seconds, a crash, or an exit code other than 0. The
    // script's error output goes to the test log, since the caller sees only the null result.
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit
        || python.exitCode() != 0) {
        qWarning("%s", python.readAllStandardError().constData());
        return QByteArray();
    }
    return python.readAllStandardOutput();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // An empty array passes too, since 0 bytes are written of 0, and leaves an empty file behind.
    // The "empty" row of badFilesChangeNothing needs that.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every entry of every pair, one line each: "from>to source=translation (origin)".
QStringList everything(const service::TranslationMemory &memory)
{
    // The lines follow the memory's own order of pairs and entries, so two memories with the same
    // content give equal lists. Dates and the detected language are not shown; tests that care
    // about them look the entries up as well.
    QStringList lines;
    for (const auto &pair : memory.pairs()) {
        memory.forEachEntry(pair.first, pair.second, [&](const MemoryRecord &record) {
            lines << QStringLiteral("%1>%2 %3=%4 (%5)")
                         .arg(record.from, record.to, record.source, record.entry.translation,
                             record.entry.origin == Origin::Human ? QStringLiteral("human")
                                                                  : QStringLiteral("machine"));
            return true;
        });
    }
    return lines;
}

// The units are pasted in as they are, without escaping, so a test can put broken XML or invalid
// UTF-8 into the body. The XML declaration with its line feed is 39 bytes long, and utf16IsRead
// cuts off exactly that many.
QByteArray tmxDocument(const QByteArray &units, const QByteArray &srclang = "en-US")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tmx version=\"1.4\"><header creationtool=\"t\" "
           "creationtoolversion=\"1\" segtype=\"sentence\" o-tmf=\"t\" adminlang=\"en\" srclang=\""
        + srclang + "\" datatype=\"plaintext\"/><body>" + units + "</body></tmx>\n";
}

// Puts the source variant before the target; extra goes ahead of both, where TMX has a unit's
// properties. Texts must already be valid XML unless the test wants them broken.
QByteArray tu(const QByteArray &from, const QByteArray &source, const QByteArray &to,
    const QByteArray &target, const QByteArray &extra = QByteArray())
{
    return "<tu>" + extra + "<tuv xml:lang=\"" + from + "\"><seg>" + source + "</seg></tuv><tuv xml:lang=\""
        + to + "\"><seg>" + target + "</seg></tuv></tu>";
}

} // namespace

// Each test function and data row starts with a new directory and a new memory, filled by init
// with the same few entries. Tests that need to see exactly what an import brought in open a
// second, empty memory beside it; the others import into the filled one to see how held entries
// fare. Files written by the Python toolkit and files put together by hand are both read, so the
// import is not checked against our own export alone.
class TestTmx : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void exportIsReadByTheToolkit_data();
    void exportIsReadByTheToolkit();
    void toolkitFileIsImported();
    void languageTags_data();
    void languageTags();
    void originAndDatesComeBack();
    void badFilesChangeNothing_data();
    void badFilesChangeNothing();
    void sourceAsked();
    void utf16IsRead();
    void detectedSourceComesBack_data();
    void detectedSourceComesBack();

private:
    std::unique_ptr<service::TranslationMemory> openMemory(const QString &name);

    // Declared before the memory, so that on destruction the database is closed before its
    // directory is removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<service::TranslationMemory> m_memory;
};

// Opens a database file of this name in the test's directory, so m_dir must be set first. On
// failure the reason goes to the log and the caller gets null, which it has to check.
std::unique_ptr<service::TranslationMemory> TestTmx::openMemory(const QString &name)
{
    service::TranslationMemory::Error error;
    QString message;
    auto memory = service::TranslationMemory::open(m_dir->filePath(name), &error, &message);
    if (!memory)
        qWarning("%s", qPrintable(message));
    return memory;
}

void TestTmx::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_memory = openMemory(QStringLiteral("memory.sqlite"));
    QVERIFY(m_memory);
    // Texts that suffer when a writer or reader is careless: markup characters, blanks at both
    // ends, quotes, a line feed and a tab. They are stored without a detected language, so they
    // are exported as "und".
    QVERIFY(m_memory->store(kAuto, kZh, false,
        { QStringLiteral("Terms & <conditions>"), QStringLiteral("  spaced \"quote\"  "),
            QStringLiteral("line\nbreak\tand tab") },
        { QStringLiteral("条款 & <条件>"), QStringLiteral("  有空格的 “引号”  "),
            QStringLiteral("换行\n与\t制表") }));
    // The one entry of human origin. The imports below bring other translations of the same text
    // to see which one stays. The emoji lies outside the BMP.
    QVERIFY(m_memory->storeHuman(kEn, kZh, { QStringLiteral("Hello 😀") }, { QStringLiteral("你好 😀") }));
    QVERIFY(m_memory->store(kZh, kCht, true, { QStringLiteral("简体") }, { QStringLiteral("簡體") }));
    // XML 1.0 cannot hold U+0007, not even as a character reference, so this entry stays in the
    // memory but cannot be exported.
    QVERIFY(m_memory->store(kAuto, kZh, false, { QStringLiteral("bell\x07") }, { QStringLiteral("铃") }));
}

void TestTmx::exportIsReadByTheToolkit_data()
{
    QTest::addColumn<QString>("from"); // empty: any
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("units"); // "srclang>tgtlang source=target origin", in file order

    // The file is ordered by source text: the one with leading blanks first, then upper-case "T"
    // before lower-case "l". The fourth auto entry, the one with the control character, is missing
    // here on purpose.
    const QStringList autoZh { QStringLiteral("und>zh-CN   spaced \"quote\"  =  有空格的 “引号”   machine"),
        QStringLiteral("und>zh-CN Terms & <conditions>=条款 & <条件> machine"),
        QStringLiteral("und>zh-CN line\nbreak\tand tab=换行\n与\t制表 machine") };
    const QString enZh = QStringLiteral("en>zh-CN Hello 😀=你好 😀 human");
    const QString zhCht = QStringLiteral("zh-CN>zh-TW 简体=簡體 machine");
    QTest::newRow("every pair") << QString() << QString() << autoZh + QStringList { enZh, zhCht };
    QTest::newRow("one pair") << kEn << kZh << QStringList { enZh };
    // A target alone picks that target from each source, here auto and en, and leaves out the pair
    // into cht.
    QTest::newRow("into Chinese") << QString() << kZh << autoZh + QStringList { enZh };
    // An export without entries is no error: the file is written with 0 units and can still be
    // read.
    QTest::newRow("a pair not held") << kEn << QStringLiteral("de") << QStringList();
}

void TestTmx::exportIsReadByTheToolkit()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, units);

    const QString path = m_dir->filePath(QStringLiteral("out.tmx"));
    const engine::TmxExport exported = engine::exportTmx(path, *m_memory, from, to);
    QCOMPARE(exported.error, engine::TmxError::None);
    QCOMPARE(exported.units, units.size());
    // The entry with a control character XML cannot carry is left out, and counted.
    QCOMPARE(exported.notWritable, to == QLatin1String("de") || from == kEn ? 0 : 1);

    const QByteArray json = toolkit({ QStringLiteral("read"), path });
    // Null means that the toolkit failed to read the file, which is something else than reading no
    // units from it.
    QVERIFY(!json.isNull());
    QStringList read;
    for (const QJsonValue &value : QJsonDocument::fromJson(json).array()) {
        const QJsonObject unit = value.toObject();
        read << QStringLiteral("%1>%2 %3=%4 %5")
                    .arg(unit.value(QStringLiteral("srclang")).toString(),
                        unit.value(QStringLiteral("tgtlang")).toString(),
                        unit.value(QStringLiteral("source")).toString(),
                        unit.value(QStringLiteral("target")).toString(),
                        unit.value(QStringLiteral("origin")).toString());
    }
    // Compares the order as well as the texts; blanks, line feeds and tabs must have survived the
    // way through XML.
    QCOMPARE(read, units);

    // The header the standard asks for.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The header stands at the top of the file, so the first 1000 bytes are enough.
    const QByteArray head = file.read(1000);
    for (const char *attribute : { "creationtool=\"docx-translator\"", "creationtoolversion=",
             "segtype=\"paragraph\"", "o-tmf=", "adminlang=", "srclang=", "datatype=\"plaintext\"" })
        QVERIFY2(head.contains(attribute), attribute);
    // A header can name one source language only. With en asked for it does, even if no entry is
    // held; the other rows mix sources, such as und and en, and need TMX's "*all*".
    QVERIFY(head.contains(from == kEn ? "srclang=\"en\"" : "srclang=\"*all*\""));
}

void TestTmx::toolkitFileIsImported()
{
    const QString path = m_dir->filePath(QStringLiteral("toolkit.tmx"));
    // Each unit has its purpose: a plain one, one into zh-TW, one whose text init already holds,
    // one from another source language, and one from Latin, for which the memory has no code.
    const QByteArray units = R"([
        {"source": "Good morning", "srclang": "en-US", "target": "早上好", "tgtlang": "zh-CN"},
        {"source": "Good night", "srclang": "en-US", "target": "晚安", "tgtlang": "zh-TW"},
        {"source": "Hello 😀", "srclang": "en-US", "target": "哈喽", "tgtlang": "zh-CN"},
        {"source": "Hola", "srclang": "es-ES", "target": "你好", "tgtlang": "zh-CN"},
        {"source": "Salve", "srclang": "la", "target": "你好", "tgtlang": "zh-CN"}
    ])";
    // The script answers "written" once the file is there, so a failure shows here and not as a
    // puzzling import.
    QCOMPARE(toolkit({ QStringLiteral("write"), path }, units).trimmed(), QByteArray("written"));
    const auto fresh = openMemory(QStringLiteral("fresh.sqlite"));
    QVERIFY(fresh);
    const engine::TmxImport imported = engine::importTmx(path, *fresh);
    QCOMPARE(imported.error, engine::TmxError::None);
    QCOMPARE(imported.units, 5);
    // Of the 5 units 4 go in and the Latin one is skipped. Skipping is not an error; the pair is
    // reported by the tags of the file.
    QCOMPARE(imported.added, 4);
    QCOMPARE(imported.skipped, 1);
    QCOMPARE(imported.skippedPairs, QStringList { QStringLiteral("la → zh-CN") });
    // es-ES became spa and zh-TW became cht. Units without a note of their origin count as human.
    QCOMPARE(everything(*fresh),
        (QStringList { QStringLiteral("en>cht Good night=晚安 (human)"),
            QStringLiteral("en>zh Good morning=早上好 (human)"), QStringLiteral("en>zh Hello 😀=哈喽 (human)"),
            QStringLiteral("spa>zh Hola=你好 (human)") }));
    // A person's entry of the same text in this memory is kept, as a conflict, unless the file is
    // preferred.
    const QString held
        = m_memory->lookup(kEn, kZh, false, { QStringLiteral("Hello 😀") }).value(QStringLiteral("Hello 😀"));
    // The two translations must differ, or there would be no conflict to test.
    QVERIFY(held != QStringLiteral("哈喽"));
    const engine::TmxImport kept = engine::importTmx(path, *m_memory);
    // Both translations are of human origin, so neither outranks the other: the held one stays and
    // the file's is counted as a conflict.
    QCOMPARE(kept.replaced, 0);
    QCOMPARE(kept.conflicts, 1);
    QCOMPARE(
        m_memory->lookup(kEn, kZh, false, { QStringLiteral("Hello 😀") }).value(QStringLiteral("Hello 😀")),
        held);
    // The last argument prefers the file. The other units went in with the import before and are
    // the same now, so only the one in conflict counts as replaced.
    const engine::TmxImport again = engine::importTmx(path, *m_memory, true);
    QCOMPARE(again.replaced, 1);
    QCOMPARE(
        m_memory->lookup(kEn, kZh, false, { QStringLiteral("Hello 😀") }).value(QStringLiteral("Hello 😀")),
        QStringLiteral("哈喽"));
}

void TestTmx::languageTags_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("pair"); // the memory's pair; empty: skipped

    QTest::newRow("en-US to zh-CN") << QByteArray("en-US") << QByteArray("zh-CN") << "en>zh";
    // For most languages the region is dropped, but for Chinese it decides between zh and cht.
    QTest::newRow("en to zh-TW") << QByteArray("en") << QByteArray("zh-TW") << "en>cht";
    // Upper case and an underscore are accepted in a tag, and ja becomes the memory's jp.
    QTest::newRow("underscore, case") << QByteArray("EN_gb") << QByteArray("ja-JP") << "en>jp";
    // An undetermined source becomes auto. As a target, further down, it is skipped, since the
    // memory has no pair for it.
    QTest::newRow("undetermined source") << QByteArray("und") << QByteArray("ko-KR") << "auto>kor";
    // The memory's own codes are understood as well as standard tags: fra stays fra.
    QTest::newRow("service code") << QByteArray("fra") << QByteArray("de") << "fra>de";
    QTest::newRow("tags as exported") << QByteArray("es") << QByteArray("ja") << "spa>jp";
    QTest::newRow("classical Chinese") << QByteArray("lzh") << QByteArray("ko") << "wyw>kor";
    QTest::newRow("unknown target") << QByteArray("en-US") << QByteArray("tlh") << "";
    QTest::newRow("undetermined target") << QByteArray("en-US") << QByteArray("und") << "";
    // Both tags come down to en, and a pair of a language with itself is not kept.
    QTest::newRow("same language") << QByteArray("en-US") << QByteArray("en-GB") << "";
}

void TestTmx::languageTags()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, pair);

    const QString path = m_dir->filePath(QStringLiteral("tags.tmx"));
    // With "*all*" the header names no source language, so the first variant of the unit is taken
    // as the source.
    QVERIFY(writeFile(path, tmxDocument(tu(from, "Source", to, "Target"), "*all*")));
    const auto fresh = openMemory(QStringLiteral("tags.sqlite"));
    QVERIFY(fresh);
    const engine::TmxImport imported = engine::importTmx(path, *fresh);
    QCOMPARE(imported.error, engine::TmxError::None);
    // A skipped unit leaves the import without an error; it only shows in the count.
    QCOMPARE(imported.skipped, pair.isEmpty() ? 1 : 0);
    QCOMPARE(everything(*fresh),
        pair.isEmpty() ? QStringList() : QStringList { pair + QStringLiteral(" Source=Target (human)") });
}

void TestTmx::originAndDatesComeBack()
{
    const QString path = m_dir->filePath(QStringLiteral("origin.tmx"));
    // Three units: a machine text that is new, a machine text for a source that a person has
    // already translated, and a dated one without an origin, which counts as human.
    QVERIFY(writeFile(path,
        tmxDocument(tu("en-US", "Machine text", "zh-CN", "机器", "<prop type=\"x-origin\">machine</prop>")
            + tu("en-US", "Hello 😀", "zh-CN", "机器的你好", "<prop type=\"x-origin\">machine</prop>")
            + "<tu creationdate=\"20240102T030405Z\" changedate=\"20250607T080910Z\">"
              "<tuv xml:lang=\"en-US\"><seg>Dated</seg></tuv><tuv "
              "xml:lang=\"zh-CN\"><seg>有日期</seg></tuv></tu>")));
    const engine::TmxImport imported = engine::importTmx(path, *m_memory);
    QCOMPARE(imported.error, engine::TmxError::None);
    // The machine text and the dated one are new. The third unit is not added but counted in
    // keptHuman.
    QCOMPARE(imported.added, 2);
    QCOMPARE(imported.keptHuman, 1); // the machine text does not replace a person's "你好 😀"
    const QHash<QString, service::MemoryEntry> found = m_memory->lookupEntries(kEn, kZh, false,
        { QStringLiteral("Machine text"), QStringLiteral("Hello 😀"), QStringLiteral("Dated") });
    QCOMPARE(found.value(QStringLiteral("Machine text")).origin, Origin::Machine);
    QCOMPARE(found.value(QStringLiteral("Hello 😀")).translation, QStringLiteral("你好 😀"));
    const service::MemoryEntry dated = found.value(QStringLiteral("Dated"));
    QCOMPARE(dated.origin, Origin::Human);
    // TMX writes its dates in UTC as digits, so T030405Z is 03:04:05. The memory keeps seconds
    // since the epoch, hence the conversion, which does not depend on the local time zone.
    QCOMPARE(dated.createdAt, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC).toSecsSinceEpoch());
    QCOMPARE(dated.changedAt, QDateTime(QDate(2025, 6, 7), QTime(8, 9, 10), Qt::UTC).toSecsSinceEpoch());

    // Out and in again: the same entries, origins and dates.
    const QString out = m_dir->filePath(QStringLiteral("again.tmx"));
    // Without languages given, each pair is exported.
    QCOMPARE(engine::exportTmx(out, *m_memory).error, engine::TmxError::None);
    const auto copy = openMemory(QStringLiteral("copy.sqlite"));
    QVERIFY(copy);
    QCOMPARE(engine::importTmx(out, *copy).error, engine::TmxError::None);
    QStringList expected = everything(*m_memory);
    // init's entry with the control character was not written to the file, so the copy cannot have
    // it.
    expected.removeAll(QStringLiteral("auto>zh bell\x07=铃 (machine)"));
    QCOMPARE(everything(*copy), expected);
    // The lists above show no dates, so one is checked on its own.
    QCOMPARE(copy->lookupEntries(kEn, kZh, false, { QStringLiteral("Dated") })
                 .value(QStringLiteral("Dated"))
                 .changedAt,
        dated.changedAt);
}

void TestTmx::badFilesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty and "missing" : no file at all
    // Kept as int, which Qt Test can store and print without TmxError being registered as a
    // metatype.
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("from"); // the source language asked for (--from), if any

    // A valid unit that goes into several of the bad files. If an import kept what it had read
    // before it met the fault, "Fine" would show up in the memory.
    const QByteArray good = tu("en-US", "Fine", "zh-CN", "好");
    QTest::newRow("missing") << QByteArray("missing") << int(engine::TmxError::CannotRead) << QString();
    // Here the file exists but has no bytes, so it can be read and fails only as XML.
    QTest::newRow("empty") << QByteArray() << int(engine::TmxError::Malformed) << QString();
    // The first 195 bytes reach to the end of <body>, so 200 cuts the file just inside its first
    // unit.
    QTest::newRow("cut short") << tmxDocument(good).left(200) << int(engine::TmxError::Malformed)
                               << QString();
    // The good unit comes first and the broken one after it: the import must take back or hold
    // back the first.
    QTest::newRow("bad unit late") << tmxDocument(good + "<tu><tuv><seg>x</tuv></tu>")
                                   << int(engine::TmxError::Malformed) << QString();
    // Refused for declaring an entity at all; no text uses it. A DOCTYPE that only refers to a DTD
    // is accepted, as utf16IsRead shows.
    QTest::newRow("entities declared") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE tmx [<!ENTITY a \"aaaaaaaaaa\">]><tmx version=\"1.4\"><header/>"
        "<body>"
        + good + "</body></tmx>") << int(engine::TmxError::Doctype)
                                       << QString();
    // Well-formed XML with another root element. A tmx root without a body, in the next row, gets
    // the same answer.
    QTest::newRow("not tmx") << QByteArray("<?xml version=\"1.0\"?><xliff version=\"1.2\"/>")
                             << int(engine::TmxError::NotTmx) << QString();
    QTest::newRow("no body") << QByteArray("<tmx version=\"1.4\"><header/></tmx>")
                             << int(engine::TmxError::NotTmx) << QString();
    // C3 opens a sequence of two bytes, but 28 is no continuation byte.
    QTest::newRow("invalid UTF-8") << tmxDocument(good + "\n" + tu("en-US", "Bad \xC3\x28", "zh-CN", "坏"))
                                   << int(engine::TmxError::NotUtf8) << QString();
    // These three bytes would stand for the surrogate U+D800, which UTF-8 does not allow although
    // the pattern of the bytes looks regular.
    QTest::newRow("a surrogate in UTF-8") << tmxDocument(tu("en-US", "\xED\xA0\x80", "zh-CN", "坏"))
                                          << int(engine::TmxError::NotUtf8) << QString();
    // A tool's memory of a file whose targets it took for sources: text paired with itself.
    QTest::newRow("identical pairs") << tmxDocument(
        good + tu("en-US", "Der Vertrag", "zh-CN", "Der Vertrag") + tu("en-US", "endet", "zh-CN", "endet"))
                                     << int(engine::TmxError::SameText) << QString();
    // A memory of another source language than the one asked for; the header's srclang says which
    // variant is the source.
    QTest::newRow("another source language")
        << tmxDocument(good) << int(engine::TmxError::SourceLanguage) << QStringLiteral("de");
    // The English variant comes first, but the header declares de as the source. Asking for en
    // must fail, so the header outweighs the order of the variants.
    QTest::newRow("source named by the header") << tmxDocument(tu("en-US", "Fine", "de", "Gut"), "de")
                                                << int(engine::TmxError::SourceLanguage) << kEn;
}

void TestTmx::badFilesChangeNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, error);
    QFETCH(QString, from);

    const QString path = m_dir->filePath(QStringLiteral("bad.tmx"));
    // "missing" is a signal to the test and is not written anywhere; the path then names no file.
    if (bytes != "missing")
        QVERIFY(writeFile(path, bytes));
    const QStringList before = everything(*m_memory);
    const engine::TmxImport imported = engine::importTmx(path, *m_memory, false, from);
    QCOMPARE(int(imported.error), error);
    // The command line says so, whatever the cause.
    QVERIFY(
        cli::tmxImportWords(imported, path).endsWith(QStringLiteral("the translation memory is unchanged")));
    // Whatever the cause, the refusal covers the whole file: no entry is added, changed or lost.
    QCOMPARE(everything(*m_memory), before);
}

// A memory of the source language asked for goes in under it; asked for a detected source ("auto"),
// any source goes in as detected, for runs with --from auto.
void TestTmx::sourceAsked()
{
    const QString path = m_dir->filePath(QStringLiteral("asked.tmx"));
    QVERIFY(writeFile(path, tmxDocument(tu("en-US", "Asked", "zh-CN", "问"))));
    // The file's en-US matches the en asked for, so the entry goes in under en only. The lookup
    // for auto below finds nothing yet.
    QCOMPARE(engine::importTmx(path, *m_memory, false, kEn).error, engine::TmxError::None);
    QCOMPARE(m_memory->lookup(kEn, kZh, false, { QStringLiteral("Asked") }).value(QStringLiteral("Asked")),
        QStringLiteral("问"));
    QVERIFY(m_memory->lookup(kAuto, kZh, false, { QStringLiteral("Asked") }).isEmpty());
    // The same file again, now stored under auto, although the unit names its language.
    QCOMPARE(engine::importTmx(path, *m_memory, false, kAuto).error, engine::TmxError::None);
    QCOMPARE(m_memory->lookup(kAuto, kZh, false, { QStringLiteral("Asked") }).value(QStringLiteral("Asked")),
        QStringLiteral("问"));
}

void TestTmx::utf16IsRead()
{
    // The standard's own DTD reference declares nothing and is accepted, as the toolkit writes it.
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<!DOCTYPE tmx SYSTEM "
                                        "\"tmx14.dtd\">\n")
        + QString::fromUtf8(tmxDocument(tu("en-US", "Wide", "zh-CN", "宽 😀")).mid(39));
    // The text starts with its own UTF-16 declaration and takes the document from its 39th byte
    // on, past the UTF-8 declaration that would contradict it.
    for (const char *codec : { "UTF-16LE", "UTF-16BE" }) {
        QByteArray bytes = QTextCodec::codecForName(codec)->fromUnicode(text);
        // FF FE marks little-endian and FE FF big-endian; the mark has to agree with the codec
        // used for the bytes.
        bytes.prepend(
            QByteArray(codec) == "UTF-16LE" ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2));
        const QString path = m_dir->filePath(QStringLiteral("wide.tmx"));
        QVERIFY(writeFile(path, bytes));
        const engine::TmxImport imported = engine::importTmx(path, *m_memory);
        QVERIFY2(imported.error == engine::TmxError::None, qPrintable(cli::tmxImportWords(imported, path)));
        // Counts the units read, not those added: the second round imports the same unit into a
        // memory that holds it from the first.
        QCOMPARE(imported.units, 1);
        QCOMPARE(m_memory->lookup(kEn, kZh, false, { QStringLiteral("Wide") }).value(QStringLiteral("Wide")),
            QStringLiteral("宽 😀"));
    }
}

// Needs only the class declaration, so the remaining member functions may be defined after it.
QTEST_GUILESS_MAIN(TestTmx)
// Entries asked of "auto" are written in the language the service detected in their sources (the
// header names it when all agree), and come back under "auto" with it.
void TestTmx::detectedSourceComesBack_data()
{
    QTest::addColumn<QStringList>("detected"); // per entry: "Hello", "Bye", "Ciao"
    QTest::addColumn<QString>("srclang");
    QTest::addColumn<QStringList>("tuvs"); // the sources' xml:lang, in the file's order (by source)
    // clang-format off
    QTest::newRow("all English") << QStringLiteral("en,en,en").split(QLatin1Char(',')) << "en" << QStringLiteral("en,en,en").split(QLatin1Char(','));
    // The columns are ordered differently: detected follows Hello, Bye, Ciao, the file follows
    // Bye, Ciao, Hello. So "en,en,it" is read back as "en,it,en". With two languages the header
    // falls back to "*all*".
    QTest::newRow("one Italian") << QStringLiteral("en,en,it").split(QLatin1Char(',')) << "*all*" << QStringLiteral("en,it,en").split(QLatin1Char(','));
    // Bye has no detected language and comes first in the file, as "und". One such entry is enough
    // for the header not to name en.
    QTest::newRow("one unnamed") << QStringLiteral("en,,en").split(QLatin1Char(',')) << "*all*" << QStringLiteral("und,en,en").split(QLatin1Char(','));
    // split() keeps empty parts, so ",," gives three empty languages. All agree on being
    // undetermined, and the header says "und".
    QTest::newRow("none named")  << QStringLiteral(",,").split(QLatin1Char(',')) << "und" << QStringLiteral("und,und,und").split(QLatin1Char(','));
    // clang-format on
}

void TestTmx::detectedSourceComesBack()
{
    QFETCH(QStringList, detected);
    QFETCH(QString, srclang);
    QFETCH(QStringList, tuvs);
    const auto memory = openMemory(QStringLiteral("detected.sqlite"));
    QVERIFY(memory);
    const QStringList sources { QStringLiteral("Hello"), QStringLiteral("Bye"), QStringLiteral("Ciao") };
    const QStringList translations { QStringLiteral("你好"), QStringLiteral("再见"), QStringLiteral("拜拜") };
    // The detected language is passed once per call, so each entry is stored on its own.
    for (int i = 0; i < sources.size(); ++i)
        QVERIFY(memory->store(kAuto, kZh, false, { sources.at(i) }, { translations.at(i) }, detected.at(i)));
    const QString path = m_dir->filePath(QStringLiteral("detected.tmx"));
    QCOMPARE(engine::exportTmx(path, *memory).error, engine::TmxError::None);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString tmx = QString::fromUtf8(file.readAll());
    QVERIFY2(tmx.contains(QStringLiteral("srclang=\"%1\"").arg(srclang)), qPrintable(tmx));
    QStringList written;
    // Catches the language of a variant only if its text begins with one of the three sources,
    // which leaves out the Chinese targets. Further attributes and white space before the segment
    // are allowed.
    const QRegularExpression source(
        QStringLiteral("<tuv xml:lang=\"([^\"]+)\"[^>]*>\\s*<seg>(Bye|Ciao|Hello)<"));
    for (auto match = source.globalMatch(tmx); match.hasNext();)
        written << match.next().captured(1);
    QCOMPARE(written, tuvs);
    // The property marks entries whose "auto" was replaced by a detected language. Those written
    // as "und" come back as auto without it, so "one unnamed" has 3 - 1 = 2 of them.
    QCOMPARE(tmx.count(QStringLiteral("<prop type=\"x-from\">auto</prop>")),
        int(tuvs.size() - tuvs.count(QStringLiteral("und"))));

    const auto copy = openMemory(QStringLiteral("detected-copy.sqlite"));
    QVERIFY(copy);
    // No source language is asked for, so the return to auto has to come from the file itself.
    const engine::TmxImport imported = engine::importTmx(path, *copy);
    QCOMPARE(imported.error, engine::TmxError::None);
    QCOMPARE(imported.added, 3);
    QCOMPARE(everything(*copy), everything(*memory));
    // The lists compared above do not show the detected language, so it is looked up for each
    // source; an entry stored without one must come back without one.
    const QHash<QString, service::MemoryEntry> found = copy->lookupEntries(kAuto, kZh, false, sources);
    for (int i = 0; i < sources.size(); ++i)
        QCOMPARE(found.value(sources.at(i)).detected, detected.at(i));
}

#include "tst_tmx.moc"
