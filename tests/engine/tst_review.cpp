// Review files: XLIFF written and read back, corrections split into the memory's pieces, bad files
// refused with the memory left as it was, and edited side-by-side documents read back.

#include "cli/words.h"
#include "engine/placement/unitid.h"
#include "engine/review/importrules.h"
#include "engine/review/review.h"
#include "engine/review/xliff.h"
#include "service/memory.h"
#include "support/deckfixture.h"
#include "support/fixture.h"
#include "testconfig.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>
#include <algorithm>
#include <cstring>

// Both enums are columns in the tables below, and a QVariant can hold them only once they are
// declared here.
Q_DECLARE_METATYPE(engine::ReviewImport::Error)
Q_DECLARE_METATYPE(engine::Refusal)

namespace {

// Makes a QString from a literal read as UTF-8, so "läuft" keeps its umlaut as one character. The
// size comes from the compiler, so no search for the terminating zero is needed.
QString operator""_s(const char *text, std::size_t size)
{
    return QString::fromUtf8(text, static_cast<int>(size));
}

// The pair under which the tests store and look up translations. A lookup finds an entry only
// under the same codes, so the job options set in initTestCase use these two as well.
const QString kFrom = QStringLiteral("auto");
const QString kTo = QStringLiteral("de");
// The first unit's translation: the machine's, and two corrections of it.
const QString kMachine = QStringLiteral("Der de:contract endet im Mai.");
// What the first unit holds after "endet im Mai." is replaced by "läuft im Mai ab."; kSecond is
// the result of replacing it by "endet im Monat Mai.". The rows of peoplesWorkKept depend on these
// exact texts.
const QString kFirst = QStringLiteral("Der de:contract läuft im Mai ab.");
const QString kSecond = QStringLiteral("Der de:contract endet im Monat Mai.");

// Replaces whatever the file held. True only if the file opened and took every byte; it is closed
// on return, so callers can open it again at once.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The text goes into the markup unescaped, so it must hold no "&" or "<". The xml:space attribute
// keeps blanks at the run's edges.
QString boldRun(const QString &text)
{
    return QStringLiteral("<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">") + text
        + QStringLiteral("</w:t></w:r>");
}

// Needed with its blanks intact: "The " and " ends in May." stand on both sides of a bold word,
// and without xml:space="preserve" a reader may drop the blanks between the runs.
QString plainRun(const QString &text)
{
    return QStringLiteral("<w:r><w:t xml:space=\"preserve\">") + text + QStringLiteral("</w:t></w:r>");
}

// A side-by-side row: the source paragraph, and the translation cell wrapped in a tagged control.
QString sideBySideRow(const QString &source, const QString &tag, const QString &translation)
{
    // The tag is put into the attribute as it is, so it must hold no quote or "&". The control
    // wraps only the translation cell's content; the source cell stays outside it.
    return QStringLiteral("<w:tr><w:tc>") + fixture::paragraph(source)
        + QStringLiteral("</w:tc><w:tc><w:sdt><w:sdtPr><w:tag w:val=\"") + tag
        + QStringLiteral("\"/></w:sdtPr><w:sdtContent>") + fixture::paragraph(translation)
        + QStringLiteral("</w:sdtContent></w:sdt></w:tc></w:tr>");
}

// A review file that another program rewrites while it is imported: after it has been read through
// twice (the check of its bytes, the check of its units), it reads as later.
class RewrittenFile : public QIODevice
{
public:
    // Reading starts with now; later takes its place at the second rewind counted in seek().
    // Passing the same bytes twice gives a file that never changes.
    RewrittenFile(const QByteArray &now, const QByteArray &later)
        : m_bytes(now)
        , m_later(later)
    {
    }
    // Random access lets the importer go back to the start, and those rewinds are what this class
    // counts.
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    bool seek(qint64 pos) override
    {
        // Only a seek to 0 after something was read counts as a rewind, so a seek to the start of
        // an unread file changes nothing. The first rewind ends the first pass and the second ends
        // the second, so the third pass reads m_later.
        if (pos == 0 && m_at > 0 && ++m_rewound == 2)
            m_bytes = m_later;
        m_at = pos;
        // The base class has a position and a read buffer of its own. Without this call it could
        // go on serving bytes buffered before the seek.
        return QIODevice::seek(pos);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // The outcome is clamped to 0 at the lower end, so a position past the end of a shorter
        // m_later reads as the end of the file and never as a negative length for memcpy.
        const qint64 n = qBound(qint64(0), maxSize, m_bytes.size() - m_at);
        std::memcpy(data, m_bytes.constData() + m_at, static_cast<std::size_t>(n));
        m_at += n;
        return n;
    }
    // The device is opened only for reading, so writing always fails.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    QByteArray m_later;
    // The place in m_bytes, kept apart from QIODevice::pos(): buffered reading can take more from
    // the device than the caller has consumed.
    qint64 m_at = 0;
    int m_rewound = 0;
};

} // namespace

// The tests share one folder, one document and one set of options, made once in initTestCase. Each
// test opens a memory under a file name of its own, and most start from exported(), which fills
// the memory and writes the document's XLIFF. Later tests rely on the document being left as it
// was.
class TestReview : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test knows this name and runs the slot once before the others; if it fails, the tests
    // after it are not run.
    void initTestCase();
    void xliffRoundTrip();
    void splitCorrection_data();
    void splitCorrection();
    void badFile_data();
    void badFile();
    void units_data();
    void units();
    void sideBySide_data();
    void sideBySide();
    void tagsAndNoPath();
    void exportIsStable();
    void detectedSource_data();
    void detectedSource();
    void sourceAsTarget();
    void peoplesWorkKept_data();
    void peoplesWorkKept();
    void encodings_data();
    void encodings();
    void correctionsInBatches_data();
    void correctionsInBatches();
    void longDocument_data();
    void longDocument();
    void presentation();

private:
    std::unique_ptr<service::TranslationMemory> openMemory(const QString &name);
    // Exports the document into a fresh memory holding the machine's "de:" translations (but that of
    // unstored) and returns the XLIFF text.
    QString exported(service::TranslationMemory *memory, const QString &unstored = QString());

    // Holds the document, the memories and the files written by the tests. It is removed with
    // everything in it when the test object goes.
    QTemporaryDir m_dir;
    QString m_document;
    // Only the two languages are set; the other options keep their defaults. Tests that need
    // another target copy it and change the copy.
    engine::JobOptions m_options;
};

void TestReview::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_document = m_dir.filePath(QStringLiteral("contract.docx"));
    // Three paragraphs make the three units counted throughout. The first has a bold word in the
    // middle, which gives a code pair around "contract" and makes the word a piece of its own. The
    // second has a tab, which gives a single code and two pieces. The third is plain. Changing
    // this body also changes the markup the tests replace, and the expected contract.xlf.
    const QString body = QStringLiteral("<w:p>") + plainRun(QStringLiteral("The "))
        + boldRun(QStringLiteral("contract")) + plainRun(QStringLiteral(" ends in May."))
        + QStringLiteral("</w:p>")
        + fixture::paragraphs({ QStringLiteral("Second line\twith a tab."), QStringLiteral("Third one.") });
    QVERIFY(fixture::writeBody(m_document, body));
    m_options.from = kFrom;
    m_options.to = kTo;
}

// Gives an empty memory under the name. Callers check the pointer before using it.
std::unique_ptr<service::TranslationMemory> TestReview::openMemory(const QString &name)
{
    service::TranslationMemory::Error error;
    QString message;
    // The rows of a test use the same file name, so the last row's entries have to go first;
    // otherwise a correction from one row would still be held in the next. A file that is not
    // there yet is no error here.
    QFile::remove(m_dir.filePath(name));
    return service::TranslationMemory::open(m_dir.filePath(name), &error, &message);
}

QString TestReview::exported(service::TranslationMemory *memory, const QString &unstored)
{
    // Two lists in step: the piece at an index is translated by the text at the same index.
    // "contract" is listed beside its sentence because the bold word is a piece too, and the
    // second paragraph is stored as the two halves around its tab.
    QStringList pieces { QStringLiteral("The contract ends in May."), QStringLiteral("contract"),
        QStringLiteral("Second line"), QStringLiteral("with a tab."), QStringLiteral("Third one.") };
    QStringList translations { QStringLiteral("Der de:contract endet im Mai."), QStringLiteral("de:contract"),
        QStringLiteral("Zweite Zeile"), QStringLiteral("mit Tab."), QStringLiteral("Dritte.") };
    // Takes one piece out of both lists. The translation has to go first: once the piece is
    // removed, its index can no longer be found. With the default empty argument nothing is
    // removed.
    if (pieces.contains(unstored)) {
        translations.removeAt(pieces.indexOf(unstored));
        pieces.removeAll(unstored);
    }
    // Each failure returns an empty string, which callers test with isEmpty() or by looking for
    // text they expect.
    if (!memory->store(kFrom, kTo, false, pieces, translations))
        return {};
    // The file goes into the folder of the document, so each call with the same document replaces
    // the last export.
    const engine::ReviewExport result = engine::exportXliff(m_document, m_dir.path(), m_options, memory);
    if (!result.ok)
        return {};
    QFile file(result.file);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void TestReview::xliffRoundTrip()
{
    engine::xliff::File file;
    file.original = QStringLiteral("a.docx");
    file.from = kFrom;
    file.to = kTo;
    engine::xliff::Unit unit;
    unit.id = QStringLiteral("body-0123456789ab-1");
    using Code = engine::xliff::Code;
    // Quotes, "<" and "&" must survive escaping, and the double blanks must not be collapsed by a
    // reader that normalises whitespace.
    unit.source.text = QStringLiteral("A <b> & \"c\"  two  spaces");
    // Positions count characters of the text without codes. The pair with id 1 runs from 0 to 1,
    // around "A", and the tab with id 2 stands at 1. The end and the tab share position 1, so only
    // their order in the list says that the tab is outside the pair.
    unit.source.codes = { { Code::Type::Begin, 0, 1, QStringLiteral("x-format") },
        { Code::Type::End, 1, 1, QString() }, { Code::Type::Point, 1, 2, QStringLiteral("x-tab") } };
    unit.hasTarget = true;
    // The target is a copy of the source, codes included, so the loop further down can check the
    // target's codes against the source's.
    unit.target = unit.source;
    unit.state = QStringLiteral("translated");
    unit.note = QStringLiteral("body paragraph 1");
    file.units = { unit };

    engine::xliff::File back;
    engine::xliff::ReadFailure failure;
    // Writes to bytes and reads them straight back, with no file between. The checks after it
    // compare member by member what a unit must not lose on the way.
    QCOMPARE(
        engine::xliff::read(engine::xliff::write(file), &back, &failure), engine::xliff::ReadError::None);
    QCOMPARE(back.units.size(), 1);
    const engine::xliff::Unit &read = back.units.first();
    QCOMPARE(read.id, unit.id);
    QCOMPARE(read.source.text, unit.source.text);
    QCOMPARE(read.target.text, unit.source.text);
    QCOMPARE(read.source.codes.size(), 3);
    // Type, position and id have to match at each index, so the order of codes at the same
    // position is checked as well.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(read.target.codes.at(i).type, unit.source.codes.at(i).type);
        QCOMPARE(read.target.codes.at(i).pos, unit.source.codes.at(i).pos);
        QCOMPARE(read.target.codes.at(i).id, unit.source.codes.at(i).id);
    }
    QCOMPARE(read.state, unit.state);
    QCOMPARE(read.note, unit.note);
    QCOMPARE(back.from, kFrom);
    QCOMPARE(back.to, kTo);
}

void TestReview::splitCorrection_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("maxChars");
    // The translations of the source's pieces as they were before the correction, or empty when
    // there are none to go by.
    QTest::addColumn<QStringList>("previous");
    QTest::addColumn<QString>("corrected");
    QTest::addColumn<QStringList>("pieces");
    // The flag splitCorrection sets through its last argument. It is false in the one row whose
    // correction lost a tab that the source's cut has.
    QTest::addColumn<bool>("byRule");

    QTest::newRow("one line") << "Hello world."_s << 100 << QStringList() << "Hallo Welt."_s
                              << QStringList { "Hallo Welt."_s } << true;
    QTest::newRow("tab splits") << "One\tTwo"_s << 100 << QStringList() << "Eins\tZwei"_s
                                << QStringList { "Eins"_s, "Zwei"_s } << true;
    // "1." has no letters, so it is kept text and no piece. The correction must repeat it, and
    // only what follows the tab becomes the piece.
    QTest::newRow("number kept before tab") << "1.\tIntroduction"_s << 100 << QStringList()
                                            << "1.\tEinleitung"_s << QStringList { "Einleitung"_s } << true;
    // The source has two pieces around a tab, but the correction has no tab to split at. It is
    // divided at its sentence end instead, and the flag comes back false.
    QTest::newRow("tab deleted: by rule")
        << "First part.\tSecond part."_s << 100 << QStringList() << "Erster Teil. Zweiter Teil."_s
        << QStringList { "Erster Teil."_s, "Zweiter Teil."_s } << false;
    // With a limit of 12 the source is cut after "Aaaa bbbb.", at 10 characters. The correction
    // still ends in the old second piece "Yccc dddd.", so that marks the cut and all before it
    // belongs to the first piece, however much longer it became.
    QTest::newRow("long line: edit before the cut")
        << "Aaaa bbbb. Cccc dddd."_s << 12 << QStringList { "Xaaa bbbb."_s, "Yccc dddd."_s }
        << "Zaaa bbbb qq. Yccc dddd."_s << QStringList { "Zaaa bbbb qq."_s, "Yccc dddd."_s } << true;
    // The mirror case: the old first piece still opens the correction, so the rest is the second
    // piece.
    QTest::newRow("long line: edit after the cut")
        << "Aaaa bbbb. Cccc dddd."_s << 12 << QStringList { "Xaaa bbbb."_s, "Yccc dddd."_s }
        << "Xaaa bbbb. Yccc dddd ee."_s << QStringList { "Xaaa bbbb."_s, "Yccc dddd ee."_s } << true;
    // With no old pieces to compare with, the cut goes to the sentence end in the correction. The
    // parts need not be as long as the source's: 15 characters stand against 10.
    QTest::newRow("long line: no previous, sentence end")
        << "Aaaa bbbb. Cccc dddd."_s << 12 << QStringList() << "Eins zwei drei. Vier."_s
        << QStringList { "Eins zwei drei."_s, "Vier."_s } << true;
    // The ellipsis character ends a sentence here both in the source, where the cut falls after
    // "bbbb…", and in the correction.
    QTest::newRow("long line: no previous, ellipsis")
        << "Aaaa bbbb… Cccc dddd."_s << 12 << QStringList() << "Eins zwei drei… Vier fünf."_s
        << QStringList { "Eins zwei drei…"_s, "Vier fünf."_s } << true;
}

void TestReview::splitCorrection()
{
    QFETCH(QString, source);
    QFETCH(int, maxChars);
    QFETCH(QStringList, previous);
    QFETCH(QString, corrected);
    QFETCH(QStringList, pieces);
    QFETCH(bool, byRule);
    // The same cut that planning uses. The correction has to come out as one translation per piece
    // of it, since the memory is keyed by piece.
    const engine::Cut cut = engine::cutSegment(source, maxChars);
    // Starts as false, so the rows that expect true fail if splitCorrection does not set it.
    bool rule = false;
    QCOMPARE(engine::splitCorrection(cut, corrected, previous, true, &rule), pieces);
    QCOMPARE(rule, byRule);
}

void TestReview::badFile_data()
{
    QTest::addColumn<QByteArray>("bytes"); // "%DOC%" stands for the document's path
    QTest::addColumn<engine::ReviewImport::Error>("error");
    QTest::addColumn<QString>("says");

    using E = engine::ReviewImport::Error;
    // Opens the root element. The rows add what follows, so each of them differs from a good file
    // in just the part it names.
    const QByteArray head = "<?xml version=\"1.0\"?><xliff version=\"1.2\" "
                            "xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">";
    const QByteArray file
        = "<file original=\"contract.docx\" source-language=\"auto\" target-language=\"de\" "
          "datatype=\"x-docx\"><body>";
    // An id with the form of a body unit's, but with a middle part that matches no paragraph of
    // the test document.
    const QByteArray foreignUnit
        = "<trans-unit id=\"body-000000000000-1\"><source>x</source><target>y</target></trans-unit>";
    // No bytes and nothing but whitespace are reported as empty, before any question of being
    // well-formed.
    QTest::newRow("empty") << QByteArray() << E::Empty << "empty"_s;
    QTest::newRow("whitespace") << QByteArray(" \n\t ") << E::Empty << "empty"_s;
    // The file ends inside an open element, so it is the XML itself that is bad.
    QTest::newRow("malformed") << QByteArray(head + file + "<trans-unit>") << E::Malformed << "well-formed"_s;
    // The XML declaration is 21 characters long; mid(21) drops it from head so that the DOCTYPE
    // can stand between the declaration and the root. The entity is declared and not used: the
    // DOCTYPE by itself is enough for the refusal.
    QTest::newRow("dtd") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE xliff [<!ENTITY e \"boom\">]>"
        + head.mid(21) + file + "</body></file></xliff>")
                         << E::Dtd << "DOCTYPE"_s;
    // Well-formed XML with another root element, so the refusal is about the format and not the
    // syntax.
    QTest::newRow("not xliff") << QByteArray("<?xml version=\"1.0\"?><tmx version=\"1.4\"/>")
                               << E::NotReviewFile << "XLIFF 1.2"_s;
    // Two file elements under one root; the message gives their number.
    QTest::newRow("two files") << QByteArray(head + file + "</body></file>" + file + "</body></file></xliff>")
                               << E::NotReviewFile << "2 <file>"_s;
    QTest::newRow("invalid UTF-8") << QByteArray(head + "\n" + file
        + "\n<trans-unit id=\"x\"><source>\xC3\x28</source>" + "</trans-unit></body></file></xliff>")
                                   << E::NotUtf8 << "line 3"_s;
    QTest::newRow("overlong UTF-8") << QByteArray(head + file
        + "<trans-unit id=\"x\"><source>\xC0\xAF</source>" + "</trans-unit></body></file></xliff>")
                                    << E::NotUtf8 << "line 1"_s;
    // The target code "xx" is unknown, and the message names it. The body is empty, so the
    // languages are what the refusal comes from.
    QTest::newRow("unknown languages") << QByteArray(head
        + "<file original=\"contract.docx\" source-language=\"auto\" target-language=\"xx\"><body>"
        + "</body></file></xliff>") << E::UnknownLanguages
                                       << "xx"_s;
    // Languages and units are as in the next row, but no file named gone.docx stands in the
    // folder.
    QTest::newRow("document missing") << QByteArray(head
        + "<file original=\"gone.docx\" source-language=\"auto\" target-language=\"de\"><body>" + foreignUnit
        + "</body></file></xliff>") << E::DocumentMissing
                                      << "gone.docx"_s;
    // The document named is there, yet none of the file's units belongs to it, so the file is
    // refused whole and not unit by unit.
    QTest::newRow("another document") << QByteArray(head + file + foreignUnit + "</body></file></xliff>")
                                      << E::AnotherDocument << "another document"_s;
    QByteArray many = head + file;
    // Reserved at once: appending to an exactly sized array copies it each time.
    many.reserve(200000 * 96);
    for (int i = 0; i < 200000; ++i)
        many += "<trans-unit id=\"body-ffffffffffff-" + QByteArray::number(i + 1)
            + "\"><source>x</source><target>y</target></trans-unit>";
    // Each added unit is at most 91 bytes long, with a six-digit number, so the 96 reserved per
    // unit cover them all and leave room for the closing tags. The row holds the import to the
    // same single answer for a very large file.
    QTest::newRow("200,000 foreign units")
        << QByteArray(many + "</body></file></xliff>") << E::AnotherDocument << "another document"_s;
}

void TestReview::badFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(engine::ReviewImport::Error, error);
    QFETCH(QString, says);
    std::unique_ptr<service::TranslationMemory> memory = openMemory(QStringLiteral("bad.sqlite"));
    QVERIFY(memory);
    // Fills the memory with the machine's translations, so there is something a bad import could
    // damage.
    QVERIFY(!exported(memory.get()).isEmpty());
    const QStringList pieces { QStringLiteral("The contract ends in May."), QStringLiteral("Third one.") };
    // Taken before the import and compared after it. Two pieces from different units stand for the
    // memory.
    const QHash<QString, QString> before = memory->lookup(kFrom, kTo, false, pieces);

    // Written beside contract.docx, the document that most rows name without a path.
    const QString path = m_dir.filePath(QStringLiteral("bad.xlf"));
    QVERIFY(writeBytes(path, bytes));
    const engine::ReviewImport report = engine::importReview(path, m_options, memory.get());
    QCOMPARE(report.error, error);
    // The message is checked through the words shown to the user, and only for the fragment that
    // matters, so its phrasing can change around it.
    QVERIFY2(cli::reviewImportWords(report).contains(says), qPrintable(cli::reviewImportWords(report)));
    QCOMPARE(report.imported, 0);
    QCOMPARE(memory->lookup(kFrom, kTo, false, pieces), before);
}

// Each row edits the exported file in one place and says what the import makes of it. An accepted
// row names the piece whose translation must have changed; a refused row names one whose
// translation must have stayed.
void TestReview::units_data()
{
    QTest::addColumn<QString>("from"); // replaced in the exported file ...
    QTest::addColumn<QString>("to"); // ... by this
    QTest::addColumn<int>("imported");
    // Compared only when nothing was imported, so the accepted rows fill the column with
    // R::UnknownId without meaning it.
    QTest::addColumn<engine::Refusal>("refusal"); // of the first unit, when refused
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("piece"); // then in the memory ...
    QTest::addColumn<QString>("translation"); // ... with this translation

    using R = engine::Refusal;
    // The bold word as it stands in the exported target. The rows that replace it must give it in
    // exactly this form, or the test's check for the text fails.
    const QString bold = QStringLiteral("<g id=\"1\" ctype=\"x-format\">de:contract</g>");
    // The words stand in the first target only. The code pair before them is untouched, so the
    // whole sentence is stored with its bold word unchanged.
    QTest::newRow("corrected word") << "endet im Mai."_s
                                    << "läuft im Mai ab."_s << 1 << R::UnknownId << ""_s
                                    << "The contract ends in May."_s
                                    << "Der de:contract läuft im Mai ab."_s;
    // One edit inside the pair changes two entries, the sentence and the word. This row looks at
    // the word and the next at the sentence; the import still counts one unit.
    QTest::newRow("span corrected") << bold << "<g id=\"1\" ctype=\"x-format\">Vertrag</g>"_s << 1
                                    << R::UnknownId << ""_s
                                    << "contract"_s
                                    << "Vertrag"_s;
    QTest::newRow("span corrected, paragraph too")
        << bold << "<g id=\"1\" ctype=\"x-format\">Vertrag</g>"_s << 1 << R::UnknownId << ""_s
        << "The contract ends in May."_s
        << "Der Vertrag endet im Mai."_s;
    // The tab code is the border between the unit's two pieces. Moving it one word to the left
    // gives "Zweite" to the first piece and "Zeile mit Tab." to the second.
    QTest::newRow("tab code moved") << "Zweite Zeile<x id=\"1\" ctype=\"x-tab\"/>mit Tab."_s
                                    << "Zweite<x id=\"1\" ctype=\"x-tab\"/>Zeile mit Tab."_s << 1
                                    << R::UnknownId << ""_s
                                    << "with a tab."_s
                                    << "Zeile mit Tab."_s;
    // The source has only code 1, so a code 7 has nothing to refer to. The refusal names the id,
    // and the old translation of the word stays.
    QTest::newRow("unknown code id") << bold << "<g id=\"7\">Vertrag</g>"_s << 0 << R::Codes << "id 7"_s
                                     << "contract"_s
                                     << "de:contract"_s;
    // Both halves use id 1, but the source has that pair once. Accepting it would leave two
    // stretches claiming one format.
    QTest::newRow("duplicated code id")
        << bold << "<g id=\"1\">Ver</g><g id=\"1\">trag</g>"_s << 0 << R::Codes << "twice"_s
        << "contract"_s
        << "de:contract"_s;
    // The id is right but the kind is not: the source has a pair around words, and the edit puts a
    // single point there.
    QTest::newRow("x for a g") << bold << "<x id=\"1\"/>Vertrag"_s << 0 << R::Codes << "<g> pair"_s
                               << "contract"_s
                               << "de:contract"_s;
    // An element the export does not write for this unit is refused by name instead of being
    // dropped, which would lose what it stood for.
    QTest::newRow("foreign element") << bold << "<ph id=\"1\">b</ph>Vertrag"_s << 0 << R::Codes << "<ph>"_s
                                     << "contract"_s
                                     << "de:contract"_s;
    // "Mai" stands twice in the correction, first plain and then in the pair. The memory holds
    // plain text for the sentence and for the span, from which the second place cannot be told, so
    // the unit is refused before its format ends up on the wrong word.
    QTest::newRow("a pair's words twice, formatted where they would not stand")
        << "Der <g id=\"1\" ctype=\"x-format\">de:contract</g> endet im Mai."_s
        << "Im Mai endet der <g id=\"1\" ctype=\"x-format\">Mai</g>."_s << 0 << R::WouldNotStand
        << "code id 1 would not stand on \"Mai\""_s
        << "contract"_s
        << "de:contract"_s;
    // "Der de:contract " is 16 characters, and the 1,300 put after it make the 1,316 of the
    // message. The codes around the word are not counted.
    QTest::newRow("target too long") << "endet im Mai."_s << QString(1300, QLatin1Char('x')) << 0
                                     << R::Oversized << "1316 characters for a source of 25"_s
                                     << "The contract ends in May."_s
                                     << "Der de:contract endet im Mai."_s;
    // Replaces the xml:space attribute of the first target by a language other than the file's
    // "de". Only that unit is refused; the other two are read as usual.
    QTest::newRow("language pair") << "<target xml:space=\"preserve\" state"_s
                                   << "<target xml:lang=\"fr\" state"_s << 0 << R::LanguagePair << "fr"_s
                                   << "contract"_s
                                   << "de:contract"_s;
}

void TestReview::units()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, imported);
    QFETCH(engine::Refusal, refusal);
    QFETCH(QString, says);
    QFETCH(QString, piece);
    QFETCH(QString, translation);
    std::unique_ptr<service::TranslationMemory> memory = openMemory(QStringLiteral("units.sqlite"));
    QVERIFY(memory);
    QString xliff = exported(memory.get());
    // Has to hold before the replacement, since indexOf would give -1 for a text that is missing
    // and the edit would not be made where the row means it.
    QVERIFY(xliff.contains(from));
    // Only the first occurrence is replaced, so an edit stays in one unit even where the text also
    // stands in later ones.
    xliff.replace(xliff.indexOf(from), from.size(), to);
    if (to.startsWith(QLatin1String("<alt-trans>")))
        xliff.replace(xliff.indexOf(QLatin1String("</target>")), 9, QStringLiteral("</target></alt-trans>"));
    const QString path = m_dir.filePath(QStringLiteral("units.xlf"));
    QVERIFY(writeBytes(path, xliff.toUtf8()));

    const engine::ReviewImport report = engine::importReview(path, m_options, memory.get());
    QCOMPARE(report.error, engine::ReviewImport::Error::None);
    QCOMPARE(report.units, 3);
    QCOMPARE(report.imported, imported);
    // Each of the three units ends in exactly one of these counts. Skipped units are not in the
    // sum because every unit here has a translated target.
    QCOMPARE(report.unchanged + report.imported + report.refused.size(), 3);
    // A refused row has exactly one refusal. With the sum above, the other two units must then
    // count as unchanged, so one bad unit does not spoil the file.
    if (imported == 0) {
        QCOMPARE(report.refused.size(), 1);
        QCOMPARE(report.refused.first().reason, refusal);
        QVERIFY2(cli::refusedUnitWords(report.refused.first()).contains(says),
            qPrintable(cli::refusedUnitWords(report.refused.first())));
    }
    // Looked up by piece and not by unit: this is what a later run would be given.
    QCOMPARE(memory->lookup(kFrom, kTo, false, { piece }).value(piece), translation);
}

void TestReview::sideBySide_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<int>("imported");
    QTest::addColumn<QString>("says"); // the refusal, when none is imported
    QTest::addColumn<QString>("translation"); // of the source in the memory afterwards

    // The id is made from the kind of text, the source and its occurrence, here the first. It has
    // to be built from the same sentence as the table's source cell, or the import would not
    // recognise the row.
    const QString unit = engine::unitId(ooxml::StoryKind::Body, QStringLiteral("The contract ends."), 1);
    // The tag carries the language pair beside the unit's id, so the cell says by itself which
    // entry it belongs to.
    const QString tag = engine::reviewTag({ kFrom, kTo, false, unit });
    QTest::newRow("corrected") << tag << "Der Vertrag endet."_s << 1 << ""_s
                               << "Der Vertrag endet."_s;
    // The cell holds exactly what the memory has, so nothing is imported and nothing is refused.
    QTest::newRow("unchanged") << tag << "de:The contract ends."_s << 0 << ""_s
                               << "de:The contract ends."_s;
    // An emptied cell is refused and does not erase the translation held.
    QTest::newRow("empty") << tag << ""_s << 0 << "empty target"_s
                           << "de:The contract ends."_s;
    // A well-formed tag for a unit whose id does not match the row's source: the tag is read, but
    // the correction is refused.
    QTest::newRow("unknown unit") << engine::reviewTag(
        { kFrom, kTo, false, QStringLiteral("body-000000000000-1") })
                                  << "Der Vertrag endet."_s << 0 << "unknown id"_s
                                  << "de:The contract ends."_s;
}

void TestReview::sideBySide()
{
    QFETCH(QString, tag);
    QFETCH(QString, cell);
    QFETCH(int, imported);
    QFETCH(QString, says);
    QFETCH(QString, translation);
    std::unique_ptr<service::TranslationMemory> memory = openMemory(QStringLiteral("side.sqlite"));
    QVERIFY(memory);
    const QString source = QStringLiteral("The contract ends.");
    // The translation on hand before the import. The rows that import nothing expect to find it
    // again afterwards.
    QVERIFY(memory->store(kFrom, kTo, false, { source }, { QStringLiteral("de:") + source }));
    const QString path = m_dir.filePath(QStringLiteral("side-by-side.docx"));
    // The document is a table of one row and is written again for each data row under the same
    // name. The import tells from the file itself that it is a side-by-side document: the call is
    // the same as for XLIFF.
    QVERIFY(fixture::writeBody(path,
        QStringLiteral("<w:tbl><w:tblPr/><w:tblGrid/>") + sideBySideRow(source, tag, cell)
            + QStringLiteral("</w:tbl>")));

    const engine::ReviewImport report = engine::importReview(path, m_options, memory.get());
    QCOMPARE(report.error, engine::ReviewImport::Error::None);
    QCOMPARE(report.units, 1);
    QCOMPARE(report.imported, imported);
    // A row without a message expects no particular refusal; one with a message expects exactly
    // one that contains it.
    if (!says.isEmpty()) {
        QCOMPARE(report.refused.size(), 1);
        QVERIFY2(cli::refusedUnitWords(report.refused.first()).contains(says),
            qPrintable(cli::refusedUnitWords(report.refused.first())));
    }
    QCOMPARE(memory->lookup(kFrom, kTo, false, { source }).value(source), translation);
}

// Languages are BCP 47 tags, a detected source "und"; the file names its document without a path,
// and reads back (by its tags alone too) into the memory's codes.
void TestReview::tagsAndNoPath()
{
    // Nothing is stored in this memory, so the exported units have no translations. That is why
    // the import at the end skips all three.
    std::unique_ptr<service::TranslationMemory> memory = openMemory(QStringLiteral("tags.sqlite"));
    QVERIFY(memory);
    engine::JobOptions options = m_options;
    // The service's own code for Japanese. The file must show the standard tag "ja" for it, and
    // reading must turn that back into "jp".
    options.to = QStringLiteral("jp");
    // A folder other than the document's, so the import cannot find the document simply by looking
    // beside the file.
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const engine::ReviewExport result = engine::exportXliff(m_document, out.path(), options, memory.get());
    QVERIFY2(result.ok, qPrintable(result.detail));
    QFile file(result.file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString xliff = QString::fromUtf8(file.readAll());
    QVERIFY2(
        xliff.contains(QLatin1String("source-language=\"und\" target-language=\"ja\"")), qPrintable(xliff));
    QVERIFY(xliff.contains(QLatin1String("dt:document=\"contract.docx\"")));
    // The folder's path must not show anywhere in the file, not just in the attribute that names
    // the document.
    QVERIFY(!xliff.contains(m_dir.path()));
    engine::xliff::File read;
    engine::xliff::ReadFailure failure;
    QCOMPARE(engine::xliff::read(xliff.toUtf8(), &read, &failure), engine::xliff::ReadError::None);
    QCOMPARE(read.from, kFrom);
    QCOMPARE(read.to, QStringLiteral("jp"));
    // Takes away the attributes that hold the memory's own codes. The second read has only the
    // standard language tags left and must come to the same pair: "und" to "auto" and "ja" to
    // "jp".
    xliff.remove(QRegularExpression(QStringLiteral(" dt:(from|to)=\"[^\"]*\"")));
    QCOMPARE(engine::xliff::read(xliff.toUtf8(), &read, &failure), engine::xliff::ReadError::None);
    QCOMPARE(read.from, kFrom);
    QCOMPARE(read.to, QStringLiteral("jp"));
    // The import finds the document where it was exported from, though the file is elsewhere.
    file.close();
    // The import runs on the file without those attributes, so it too works from the tags alone.
    QVERIFY(writeBytes(result.file, xliff.toUtf8()));
    const engine::ReviewImport imported = engine::importReview(result.file, options, memory.get());
    QCOMPARE(imported.error, engine::ReviewImport::Error::None);
    // The document is found by its full path although the file gives only its name.
    QCOMPARE(imported.document, m_document);
    QCOMPARE(imported.skipped, 3);
}

// The file as the export writes it, byte for byte: what a reviewer's tool and a diff of two exports see
// does not move when the writing changes.
void TestReview::exportIsStable()
{
    std::unique_ptr<service::TranslationMemory> memory = openMemory(QStringLiteral("stable.sqlite"));
    QVERIFY(memory);
    // Four pieces are stored as a person's work and "Third one." is left out, so the export covers
    // both a translated unit and one without a translation.
    QVERIFY(memory->storeHuman(kFrom, kTo,
        { QStringLiteral("The contract ends in May."), QStringLiteral("contract"),
            QStringLiteral("Second line"), QStringLiteral("with a tab.") },
        { kMachine, QStringLiteral("de:contract"), QStringLiteral("Zweite Zeile"),
            QStringLiteral("mit Tab.") }));
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const engine::ReviewExport result = engine::exportXliff(m_document, out.path(), m_options, memory.get());
    QVERIFY2(result.ok, qPrintable(result.detail));
    QFile written(result.file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // TEST_SOURCE_DIR is a string literal set by the build and is joined to the rest when
    // compiling. The expected file is read from the source tree and is not written by the test.
    QFile expected(QStringLiteral(TEST_SOURCE_DIR "/engine/contract.xlf"));
    QVERIFY(expected.open(QIODevice::ReadOnly));
    // Compared as bytes, so attribute order, indentation and line ends count too. A wanted change
    // of the format, or of the test document's body, needs a new contract.xlf with it.
    QCOMPARE(written.readAll(), expected.readAll());
}

// A source asked of "auto" is named by the language the service detected in it, when the entries of
// every unit name the same one; else "und". The file still imports as the memory keys it.
void TestReview::detectedSource_data()
{
    // Streamed as plain literals in the rows; Qt Test turns them into QString values.
    QTest::addColumn<QString>("detected"); // of the pieces but the last, service codes
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("tag");
    // clang-format off
    QTest::newRow("all English")   << "en" << "en" << "en";
    // The service's code "jp" appears in the file as the standard tag "ja".
    QTest::newRow("all Japanese")  << "jp" << "jp" << "ja";
    // One unit that differs is enough: the file has a single source language, and naming either
    // would be wrong for part of it.
    QTest::newRow("one other")     << "en" << "jp" << "und";
    // An entry without a detected language is treated as a disagreement, not passed over.
    QTest::newRow("one unnamed")   << "en" << ""   << "und";
    // clang-format on
}

void TestReview::detectedSource()
{
    QFETCH(QString, detected);
    QFETCH(QString, last);
    QFETCH(QString, tag);
    std::unique_ptr<service::TranslationMemory> memory = openMemory(QStringLiteral("detected.sqlite"));
    QVERIFY(memory);
    // The last argument records the detected language with each of these pieces. They cover the
    // first two paragraphs; the third one's only piece is stored separately, so a differing
    // language there concerns a whole unit.
    QVERIFY(memory->store(kFrom, kTo, false,
        { QStringLiteral("The contract ends in May."), QStringLiteral("contract"),
            QStringLiteral("Second line"), QStringLiteral("with a tab.") },
        { kMachine, QStringLiteral("de:contract"), QStringLiteral("Zweite Zeile"),
            QStringLiteral("mit Tab.") },
        detected));
    QVERIFY(memory->store(
        kFrom, kTo, false, { QStringLiteral("Third one.") }, { QStringLiteral("Dritte.") }, last));
    QTemporaryDir out;
    QVERIFY(out.isValid());
    // Both forms must name the same source language. They are exported in turn from the same
    // memory, which neither export is meant to change.
    for (const engine::XliffForm form : { engine::XliffForm::Review, engine::XliffForm::SourceAsTarget }) {
        const engine::ReviewExport result
            = engine::exportXliff(m_document, out.path(), m_options, memory.get(), form);
        QVERIFY2(result.ok, qPrintable(result.detail));
        QFile file(result.file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray xliff = file.readAll();
        QVERIFY2(xliff.contains("source-language=\"" + tag.toUtf8() + "\" target-language=\"de\""),
            xliff.constData());
        // Whatever language was detected, the file still carries the "auto" that the entries are
        // stored under. An import keyed by the detected language would not find them.
        QVERIFY(xliff.contains("dt:from=\"auto\""));
        if (form == engine::XliffForm::SourceAsTarget) {
            // The suggestions beside it are in the same source language, for the tool to match them.
            QFile tmx(result.memoryFile);
            QVERIFY(tmx.open(QIODevice::ReadOnly));
            QVERIFY(tmx.readAll().contains("srclang=\"" + tag.toUtf8() + "\""));
            // The import below expects three unchanged units. In this form each target repeats its
            // source and would count as skipped instead; sourceAsTarget tests that.
            continue;
        }
        const engine::ReviewImport imported = engine::importReview(result.file, m_options, memory.get());
        QCOMPARE(imported.error, engine::ReviewImport::Error::None);
        // The file was not edited, so each unit is recognised as what the memory already holds.
        QCOMPARE(imported.unchanged, 3);
        QCOMPARE(imported.imported, 0);
    }
}

// The form for tools that translate a present target: every target is its source, the translations
// stand in the TMX beside the file with codes named by their order (<g0>), and the file as
// exported imports as nothing translated.
void TestReview::sourceAsTarget()
{
    std::unique_ptr<service::TranslationMemory> memory = openMemory(QStringLiteral("omegat.sqlite"));
    QVERIFY(memory);
    // Stores everything but the third paragraph's translation, so that one of the three units has
    // no suggestion to offer. The file this call writes is not used further.
    QVERIFY(!exported(memory.get(), QStringLiteral("Third one.")).isEmpty());
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const engine::ReviewExport result = engine::exportXliff(
        m_document, out.path(), m_options, memory.get(), engine::XliffForm::SourceAsTarget);
    QVERIFY2(result.ok, qPrintable(result.detail));
    QCOMPARE(result.units, 3);
    // Counts the units that have a translation in the memory, although all three have a target in
    // the file.
    QCOMPARE(result.translated, 2);
    // The TMX takes its name from the document and stands in the same folder as the XLIFF file.
    QCOMPARE(result.memoryFile, out.filePath(QStringLiteral("contract.tmx")));
    QFile file(result.file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    engine::xliff::File read;
    engine::xliff::ReadFailure failure;
    QCOMPARE(engine::xliff::read(file.readAll(), &read, &failure), engine::xliff::ReadError::None);
    QCOMPARE(read.units.size(), 3);
    // The third unit has to have a target as well, though it has no translation. Codes are
    // compared by number only; text and codes together make the target a copy of the source.
    for (const engine::xliff::Unit &unit : qAsConst(read.units)) {
        QVERIFY2(unit.hasTarget, qPrintable(unit.id));
        QCOMPARE(unit.target.text, unit.source.text);
        QCOMPARE(unit.target.codes.size(), unit.source.codes.size());
    }
    QFile tmx(result.memoryFile);
    QVERIFY(tmx.open(QIODevice::ReadOnly));
    const QString suggestions = QString::fromUtf8(tmx.readAll());
    QVERIFY2(suggestions.contains(QLatin1String("srclang=\"und\"")), qPrintable(suggestions));
    // Numbering starts at 0 for the first code, and the tags are escaped because they are part of
    // the segment's text and not TMX markup. Source and translation must name the bold word alike
    // for the tool to pair them.
    QVERIFY(suggestions.contains(QLatin1String("<seg>The &lt;g0&gt;contract&lt;/g0&gt; ends in May.</seg>")));
    QVERIFY2(
        suggestions.contains(QLatin1String("<seg>Der &lt;g0&gt;de:contract&lt;/g0&gt; endet im Mai.</seg>")),
        qPrintable(suggestions));
    // The tab is a single code, so it becomes one closed tag. Its number is 0 again: codes are
    // numbered afresh in each unit.
    QVERIFY(suggestions.contains(QLatin1String("<seg>Second line&lt;x0/&gt;with a tab.</seg>")));
    // A text without a translation must not be offered as a suggestion, not even as its own
    // source.
    QVERIFY(!suggestions.contains(QLatin1String("Third one.")));
    const engine::ReviewImport imported = engine::importReview(result.file, m_options, memory.get());
    QCOMPARE(imported.error, engine::ReviewImport::Error::None);
    // A target equal to its source is taken as not translated yet. Without that rule, importing an
    // untouched file would store the English text as the German translation.
    QCOMPARE(imported.skipped, 3);
    QCOMPARE(imported.imported, 0);
}

void TestReview::peoplesWorkKept_data()
{
    // Files are copies of one export made while the memory held only the machine's translations;
    // each corrects "endet im Mai." of the first unit as given (empty: left as exported).
    QTest::addColumn<QStringList>("corrections");
    QTest::addColumn<QString>(
        "imports"); // files by index: "0 1" one import of both, "0|1" one after the other
    QTest::addColumn<bool>("preferImport");
    QTest::addColumn<QString>("unstored"); // a piece the memory had no translation of at export
    QTest::addColumn<QString>(
        "summary"); // of the last import, per file: imported/unchanged/conflicts/skipped
    // Tells whose work won: kMachine when no correction was taken, kFirst or kSecond when one was.
    QTest::addColumn<QString>("held"); // the memory's translation of the first unit afterwards

    const QString &machine = kMachine;
    const QString &first = kFirst;
    const QString &second = kSecond;
    // The second file still carries the machine's text for the first unit. That differs from the
    // correction now held, but it is what the export gave out and nobody's edit, so it counts as
    // unchanged.
    QTest::newRow("older export after a correction") << QStringList { "läuft im Mai ab."_s, QString() }
                                                     << "0|1"_s << false << QString() << "0/3/0/0"_s << first;
    QTest::newRow("older export, even preferring the file")
        << QStringList { "läuft im Mai ab."_s, QString() } << "0|1"_s << true << QString() << "0/3/0/0"_s
        << first;
    // Imported together, each file gets its own report: the first imports one unit and finds two
    // unchanged, the second changes nothing.
    QTest::newRow("two files share a unit, one corrected")
        << QStringList { "läuft im Mai ab."_s, QString() } << "0 1"_s << false << QString()
        << "1/2/0/0 0/3/0/0"_s << first;
    // The order of the files makes no difference: the untouched copy comes first here and does not
    // block the correction in the second.
    QTest::newRow("two files share a unit, the corrected one last")
        << QStringList { QString(), "läuft im Mai ab."_s } << "0 1"_s << false << QString()
        << "0/3/0/0 1/2/0/0"_s << first;
    // Two people's texts for one unit: the file named first wins, and the other one's text is
    // reported as a conflict, not silently dropped.
    QTest::newRow("one unit corrected differently in two files")
        << QStringList { "läuft im Mai ab."_s, "endet im Monat Mai."_s } << "0 1"_s << false << QString()
        << "1/2/0/0 0/2/1/0"_s << first;
    // Preferring the import settles a file against the memory, not one file against another of the
    // same import, so the result is the same as in the row above.
    QTest::newRow("two files differ, even preferring the file")
        << QStringList { "läuft im Mai ab."_s, "endet im Monat Mai."_s } << "0 1"_s << true << QString()
        << "1/2/0/0 0/2/1/0"_s << first;
    // The same two corrections, now one import after the other. The memory already holds a
    // person's text, which stays, and the later one is reported.
    QTest::newRow("a later correction of a person's translation")
        << QStringList { "läuft im Mai ab."_s, "endet im Monat Mai."_s } << "0|1"_s << false << QString()
        << "0/2/1/0"_s << first;
    // Here the preference applies: the second file replaces what the memory held, and no conflict
    // is reported.
    QTest::newRow("a later correction, preferring the file")
        << QStringList { "läuft im Mai ab."_s, "endet im Monat Mai."_s } << "0|1"_s << true << QString()
        << "1/2/0/0"_s << second;
    // The text given equals the text held, so there is neither an import nor a conflict.
    QTest::newRow("the same correction twice") << QStringList { "läuft im Mai ab."_s, "läuft im Mai ab."_s }
                                               << "0|1"_s << false << QString() << "0/3/0/0"_s << first;
    // "@source" makes the test put the whole source sentence into the first target, codes
    // included. Such a target is skipped as untranslated, and the machine's text stays.
    QTest::newRow("a tool's untranslated unit: the source as its target")
        << QStringList { "@source"_s } << "0"_s << false << QString() << "0/2/0/1"_s << kMachine;
    // The third unit has no target at all in the file, which counts as skipped just like a target
    // that repeats its source.
    QTest::newRow("a unit the export left without a target")
        << QStringList { QString() } << "0"_s << false << "Third one."_s
        << "0/2/0/1"_s << machine;
}

void TestReview::peoplesWorkKept()
{
    QFETCH(QStringList, corrections);
    QFETCH(QString, imports);
    QFETCH(bool, preferImport);
    QFETCH(QString, unstored);
    QFETCH(QString, summary);
    QFETCH(QString, held);
    std::unique_ptr<service::TranslationMemory> memory = openMemory(QStringLiteral("kept.sqlite"));
    QVERIFY(memory);
    // Exported once, before any import: all the files of a row are copies of this one text, as if
    // handed out to several people at the same time.
    const QString xliff = exported(memory.get(), unstored);
    QVERIFY(!xliff.isEmpty());
    // The unit whose piece was not stored is exported without a target element, so one fewer is
    // counted.
    QCOMPARE(xliff.count(QLatin1String("<target")), unstored.isEmpty() ? 3 : 2);
    QStringList files;
    for (int i = 0; i < corrections.size(); ++i) {
        QString text = xliff;
        if (corrections.at(i) == QLatin1String("@source"))
            text.replace(QLatin1String("Der <g id=\"1\" ctype=\"x-format\">de:contract</g> endet im Mai."),
                QLatin1String("The <g id=\"1\" ctype=\"x-format\">contract</g> ends in May."));
        else if (!corrections.at(i).isEmpty())
            text.replace(QLatin1String("endet im Mai."), corrections.at(i));
        // Named by index, which is what the imports column refers to.
        files.append(m_dir.filePath(QStringLiteral("kept%1.xlf").arg(i)));
        QVERIFY(writeBytes(files.last(), text.toUtf8()));
    }
    QList<engine::ReviewImport> last;
    // Each group is one call with all its files. The reports are overwritten each time, so the
    // summary covers the last import only; earlier groups just set up the memory.
    for (const QString &group : imports.split(QLatin1Char('|'))) {
        QStringList paths;
        for (const QString &index : group.split(QLatin1Char(' ')))
            paths.append(files.at(index.toInt()));
        last = engine::importReviews(paths, m_options, memory.get(), preferImport);
    }
    QStringList counts;
    for (const engine::ReviewImport &report : last) {
        QCOMPARE(report.error, engine::ReviewImport::Error::None);
        QVERIFY(report.refused.isEmpty());
        // One group of four numbers per file, in the order of the paths given. The groups are
        // joined by blanks to match the summary column.
        counts.append(QStringLiteral("%1/%2/%3/%4")
                          .arg(report.imported)
                          .arg(report.unchanged)
                          .arg(report.conflicts.size())
                          .arg(report.skipped));
        for (const engine::ConflictUnit &conflict : report.conflicts) {
            // Both texts stand in the report: the one kept and the file's.
            QCOMPARE(conflict.held, kFirst);
            QCOMPARE(conflict.given, kSecond);
            // Names the file whose text was kept when both came in one import. When the kept text
            // was already in the memory from an earlier import, there is no such file and the name
            // is empty.
            QCOMPARE(conflict.otherFile, imports.contains(QLatin1Char('|')) ? QString() : files.first());
        }
    }
    QCOMPARE(counts.join(QLatin1Char(' ')), summary);
    const QString piece = QStringLiteral("The contract ends in May.");
    const QHash<QString, service::MemoryEntry> entries = memory->lookupEntries(kFrom, kTo, false, { piece });
    QCOMPARE(entries.value(piece).translation, held);
    // A correction that was taken makes the entry a person's; an entry that no correction reached
    // still counts as the machine's.
    QCOMPARE(
        entries.value(piece).origin, held == kMachine ? service::Origin::Machine : service::Origin::Human);
    // The machine's text stays with the corrected entry as its draft. It is the same text that an
    // older export still carries.
    if (held != kMachine)
        QCOMPARE(entries.value(piece).draft, kMachine);
}

void TestReview::encodings_data()
{
    QTest::addColumn<QByteArray>("codec"); // the file's encoding, as QTextCodec names it
    QTest::addColumn<QByteArray>("bom"); // the bytes before the first character

    QTest::newRow("UTF-8") << QByteArray("UTF-8") << QByteArray();
    // The length is given explicitly, so exactly the two bytes of the mark are taken. The two
    // UTF-16 rows differ in byte order, in the mark and in the text alike.
    QTest::newRow("UTF-16 LE with BOM") << QByteArray("UTF-16LE") << QByteArray("\xFF\xFE", 2);
    QTest::newRow("UTF-16 BE with BOM") << QByteArray("UTF-16BE") << QByteArray("\xFE\xFF", 2);
}

// A tool that saves its XLIFF in UTF-16 gives the same import as one that saves it in UTF-8: the
// corrected words, "ä" included, stand in the memory.
void TestReview::encodings()
{
    QFETCH(QByteArray, codec);
    QFETCH(QByteArray, bom);
    std::unique_ptr<service::TranslationMemory> memory = openMemory(QStringLiteral("encodings.sqlite"));
    QVERIFY(memory);
    QString xliff = exported(memory.get());
    QVERIFY(xliff.contains(QLatin1String("endet im Mai.")));
    xliff.replace(QLatin1String("endet im Mai."), QStringLiteral("läuft im Mai ab."));
    // The declaration has to name the encoding the bytes are really in. Left at UTF-8, it would
    // contradict the UTF-16 rows.
    xliff.replace(QLatin1String("encoding=\"UTF-8\""),
        QLatin1String("encoding=\"") + QLatin1String(codec) + QLatin1Char('"'));
    const QString path = m_dir.filePath(QStringLiteral("encodings.xlf"));
    // The mark goes before the encoded text, so the file starts with the bytes a tool would write.
    // The umlaut in the correction lies outside ASCII and comes out wrong if the encoding is
    // misread.
    QVERIFY(writeBytes(path, bom + QTextCodec::codecForName(codec)->fromUnicode(xliff)));

    const engine::ReviewImport report = engine::importReview(path, m_options, memory.get());
    QCOMPARE(report.error, engine::ReviewImport::Error::None);
    QCOMPARE(report.units, 3);
    // One corrected unit and two untouched ones, whatever the encoding: the bytes are no part of
    // the comparison with the memory.
    QCOMPARE(report.imported, 1);
    QCOMPARE(report.unchanged, 2);
    const QString piece = QStringLiteral("The contract ends in May.");
    QCOMPARE(memory->lookup(kFrom, kTo, false, { piece }).value(piece), kFirst);
}

void TestReview::correctionsInBatches_data()
{
    QTest::addColumn<int>("cutAfter"); // units the file keeps when it is rewritten (0: never)
    QTest::addColumn<int>("twinAt"); // the paragraph (from 1) that repeats the first one's text (0: none)
    QTest::addColumn<engine::ReviewImport::Error>("error");
    QTest::addColumn<int>("imported");
    QTest::addColumn<bool>("corrected"); // whether the memory holds the corrections afterwards

    using E = engine::ReviewImport::Error;
    QTest::newRow("1,500 corrections, in two batches") << 0 << 0 << E::None << 1500 << true;
    // The file is whole during the first two readings and short in the third, so the fault shows
    // only after many corrections have been taken in. None of them may remain.
    QTest::newRow("rewritten, cut short after 1,200 units") << 1200 << 0 << E::Malformed << 0 << false;
    // Paragraph 1400 repeats the text of paragraph 1 and gives it another translation. The first
    // one stands, the later unit is refused, and the other 1,499 are imported.
    QTest::newRow("a text given two translations 1,399 units apart") << 0 << 1400 << E::None << 1499 << true;
}

// A long file's corrections go into the memory a batch at a time, in one transaction: all of them,
// or, when the file turns out bad after the first batch, none. A unit that gives a text another
// translation than an earlier one did is refused however far apart they stand.
void TestReview::correctionsInBatches()
{
    QFETCH(int, cutAfter);
    QFETCH(int, twinAt);
    QFETCH(engine::ReviewImport::Error, error);
    QFETCH(int, imported);
    QFETCH(bool, corrected);
    const int count = 1500;
    QStringList texts;
    QStringList machine;
    for (int i = 1; i <= count; ++i) {
        // At the twin's place both lists repeat the entry of paragraph 1, so the document has that
        // text twice with one machine translation, and no paragraph carries the twin's own number.
        texts.append(QStringLiteral("Paragraph %1 is here.").arg(i == twinAt ? 1 : i));
        machine.append(QStringLiteral("de:Absatz %1.").arg(i == twinAt ? 1 : i));
    }
    const QString document = m_dir.filePath(QStringLiteral("long.docx"));
    QVERIFY(fixture::writeBody(document, fixture::paragraphs(texts)));
    std::unique_ptr<service::TranslationMemory> memory = openMemory(QStringLiteral("batches.sqlite"));
    QVERIFY(memory);
    QVERIFY(memory->store(kFrom, kTo, false, texts, machine));
    const engine::ReviewExport exported
        = engine::exportXliff(document, m_dir.path(), m_options, memory.get());
    QVERIFY(exported.ok);
    QFile file(exported.file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString xliff = QString::fromUtf8(file.readAll());
    // Drops "de:" from every target, which corrects all units at once. The ">" ties the match to
    // the start of an element's text.
    xliff.replace(QLatin1String(">de:Absatz "), QLatin1String(">Absatz "));
    // A unit's id ends in the occurrence of its text. Only the twin's text occurs a second time,
    // so the first id ending in -2 is the twin's, and the search for its target starts from there.
    if (twinAt > 0) {
        // The twin's unit, the second of the text, says it otherwise.
        const int unit = xliff.indexOf(QLatin1String("-2\""));
        QVERIFY(unit > 0);
        const int target = xliff.indexOf(QLatin1String(">Absatz 1."), unit);
        QVERIFY(target > 0);
        // ">Absatz 1." is 10 characters long, the part replaced.
        xliff.replace(target, 10, QStringLiteral(">Absatz eins."));
    }
    const QByteArray bytes = xliff.toUtf8();
    QByteArray later = bytes;
    // Finds the end of the given number of units; "</trans-unit>" is 13 characters. The shortened
    // file thus ends neatly after a whole unit, and only the missing end tags of the outer
    // elements make it malformed.
    if (cutAfter > 0) {
        int end = 0;
        for (int i = 0; i < cutAfter; ++i)
            end = bytes.indexOf("</trans-unit>", end) + 13;
        later = bytes.left(end);
    }

    // The import reads from a device here and not from a path, so the report gets its file name by
    // hand.
    engine::ReviewImport report;
    report.file = QStringLiteral("long.xlf");
    RewrittenFile device(bytes, later);
    QVERIFY(device.open(QIODevice::ReadOnly));
    engine::review::ImportSession session;
    // Called directly because the test has to supply its own device, the one whose content changes
    // between readings.
    engine::review::importXliff(report, &device, m_options, memory.get(), session);
    QCOMPARE(report.error, error);
    QCOMPARE(report.imported, imported);
    QCOMPARE(report.refused.size(), twinAt > 0 ? 1 : 0);
    // The first and the last paragraph and one on each side of 1,000, so that an import stopped
    // partway would show. Each of them must be corrected in a good run and still be the machine's
    // after a failed one.
    for (const int i : { 1, 999, 1001, count }) {
        const QString text = QStringLiteral("Paragraph %1 is here.").arg(i);
        const QString translation
            = QStringLiteral("%1Absatz %2.").arg(corrected ? QString() : QStringLiteral("de:")).arg(i);
        QCOMPARE(memory->lookup(kFrom, kTo, false, { text }).value(text), translation);
    }
}

void TestReview::longDocument_data()
{
    QTest::addColumn<bool>("reversed"); // the file's units in the opposite order
    QTest::newRow("units in the document's order") << false;
    QTest::newRow("units in the opposite order") << true;
}

// A document longer than a stretch of its reading: its units are numbered across the stretches as
// the layouts number them (a text's later paragraphs get the next occurrences, each kind its own
// places), and every unit's correction comes back from wherever it stands in the file.
void TestReview::longDocument()
{
    QFETCH(bool, reversed);
    const int count = 16000; // some 1.3 MiB of markup: two stretches
    QStringList texts;
    QStringList distinct;
    // The numbers run from 1 to 5,000 and start again, so the first 1,000 texts stand four times
    // and the others three times. Later occurrences are what makes the numbering across stretches
    // matter.
    for (int i = 0; i < count; ++i)
        texts.append(QStringLiteral("Paragraph %1 is here.").arg(i % 5000 + 1));
    for (int i = 0; i < 5000; ++i)
        distinct.append(texts.at(i));
    // The first text once more, but in a table. It is of another kind, so its occurrences and
    // places are counted from 1 again and not carried on from the body.
    const QString cell = texts.first();
    const QString document = m_dir.filePath(QStringLiteral("longer.docx"));
    QVERIFY(fixture::writeBody(document, fixture::paragraphs(texts) + fixture::table({ { { cell } } })));
    std::unique_ptr<service::TranslationMemory> memory = openMemory(QStringLiteral("longer.sqlite"));
    QVERIFY(memory);
    QStringList machine;
    for (const QString &text : distinct)
        machine.append(QStringLiteral("de:") + text);
    // The memory is keyed by text, so 5,000 entries serve all 16,001 units.
    QVERIFY(memory->store(kFrom, kTo, false, distinct, machine));

    const engine::ReviewExport exported
        = engine::exportXliff(document, m_dir.path(), m_options, memory.get());
    QVERIFY2(exported.ok, qPrintable(exported.detail));
    QCOMPARE(exported.units, count + 1);
    QFile file(exported.file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    engine::xliff::File xliff;
    engine::xliff::ReadFailure failure;
    QCOMPARE(engine::xliff::read(file.readAll(), &xliff, &failure), engine::xliff::ReadError::None);
    file.close();
    // One kind per text, in the document's order with the table cell last; unitIds needs the two
    // lists to be in step.
    QList<ooxml::StoryKind> kinds;
    for (int i = 0; i < count; ++i)
        kinds.append(ooxml::StoryKind::Body);
    kinds.append(ooxml::StoryKind::Tables);
    const QStringList ids = engine::unitIds(kinds, texts + QStringList { cell });
    QCOMPARE(xliff.units.size(), ids.size());
    // Compared one by one, so a unit that is lost or counted twice at the border of two stretches
    // shows at its place. The note ends in the paragraph's number within its kind: 1 to 16,000 for
    // the body, and 1 for the cell.
    for (int i = 0; i < ids.size(); ++i) {
        QCOMPARE(xliff.units.at(i).id, ids.at(i));
        QVERIFY(xliff.units.at(i).note.endsWith(QLatin1Char(' ') + QString::number(i < count ? i + 1 : 1)));
    }

    // Every target corrected.
    for (engine::xliff::Unit &unit : xliff.units)
        unit.target.text.replace(0, 3, QStringLiteral("DE "));
    // Reversed after the corrections were made, so both rows import the same units. An import that
    // expects the document's order would miss them in the second row.
    if (reversed)
        std::reverse(xliff.units.begin(), xliff.units.end());
    // Overwrites the exported file, which is why it was closed after reading.
    QVERIFY(writeBytes(exported.file, engine::xliff::write(xliff)));
    const engine::ReviewImport report = engine::importReview(exported.file, m_options, memory.get());
    QCOMPARE(report.error, engine::ReviewImport::Error::None);
    // Counts units and not entries: each repeat of a text gives the same correction as the first,
    // so none is refused and all are counted as imported.
    QCOMPARE(report.imported, count + 1);
    const QHash<QString, QString> held = memory->lookup(kFrom, kTo, false, distinct);
    QCOMPARE(held.size(), distinct.size());
    for (const QString &text : distinct)
        QCOMPARE(held.value(text), QStringLiteral("DE ") + text);
}

// A presentation is read whole, as a run reads it: its slides' and notes' paragraphs are its units.
void TestReview::presentation()
{
    // Three texts in two shapes. Their order in the file is not checked below, only that each is
    // there as a unit of its own.
    const QString deck = fixture::writeDeck(m_dir.filePath(QStringLiteral("talk.pptx")),
        { { fixture::shape({ fixture::run("Welcome to the talk."), fixture::run("Second point.") }),
            fixture::shape({ fixture::run("Say hello first.") }) } });
    QVERIFY(!deck.isEmpty());
    std::unique_ptr<service::TranslationMemory> memory = openMemory(QStringLiteral("deck.sqlite"));
    QVERIFY(memory);
    // Only one of the three texts has a translation, which the last check counts.
    QVERIFY(memory->store(
        kFrom, kTo, false, { QStringLiteral("Welcome to the talk.") }, { QStringLiteral("Willkommen.") }));
    const engine::ReviewExport exported = engine::exportXliff(deck, m_dir.path(), m_options, memory.get());
    QVERIFY2(exported.ok, qPrintable(exported.detail));
    QFile file(exported.file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    engine::xliff::File xliff;
    engine::xliff::ReadFailure failure;
    QCOMPARE(engine::xliff::read(file.readAll(), &xliff, &failure), engine::xliff::ReadError::None);
    QStringList sources;
    for (const engine::xliff::Unit &unit : xliff.units)
        sources.append(unit.source.text);
    // On failure the message lists all the sources read, which shows at once which paragraph is
    // missing.
    QVERIFY2(
        sources.contains(QStringLiteral("Welcome to the talk.")), qPrintable(sources.join(QLatin1Char('|'))));
    QVERIFY(sources.contains(QStringLiteral("Second point.")));
    QVERIFY(sources.contains(QStringLiteral("Say hello first.")));
    QCOMPARE(exported.translated, 1);
}

// As these tests need files and no windows, the main function runs them under a QCoreApplication.
QTEST_GUILESS_MAIN(TestReview)
#include "tst_review.moc"
