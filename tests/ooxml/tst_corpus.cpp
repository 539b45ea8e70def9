// The round trip of every file of the shared corpus: each valid document gets every non-empty
// paragraph of every story (body, tables, headers, footers, notes, comments, text boxes and their
// other forms) set to its text, a line feed and a marker (and, in a second copy, to the marker
// alone); the copies are read back by this layer, by python-docx and by LibreOffice (through a
// conversion to OpenDocument), and compared with the input part by part. The invalid files must be
// refused with their message.

#include "ooxml/errors.h"
#include "ooxml/wordml/document.h"
#include "support/fixture.h"
#include "testconfig.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <pugixml.hpp>

using ooxml::Document;
using ooxml::Paragraph;

namespace {

struct CorpusFile
{
    QString name;
    QString input;
    ooxml::Error::Kind refusal
        = ooxml::Error::Kind::None; // the expected cause for a file that is not a valid input
    ooxml::Error openError;
    QString bilingual;
    QString single;
    QStringList expectedBilingual; // every paragraph's text after the bilingual write
    QStringList expectedSingle;
    QStringList markers;
    // How many WordprocessingML paragraphs each marker went into: one, and one more for each other
    // form of a text box.
    QHash<QString, int> written;
    // The markers of SmartArt, charts, alternative text and properties, which python-docx does not
    // read and LibreOffice keeps outside the text (in shapes, embedded charts, descriptions, meta.xml).
    QSet<QString> beyondText;
    // The markers of body and table paragraphs, which LibreOffice shows exactly once; a header's may
    // stand in several page styles.
    QSet<QString> once;
};

// Names the part that each changed entry of output is, and why it may not change. Only the
// parts that hold stories are rewritten.
QString unexpectedChange(const QString &input, const QString &output, const QList<QByteArray> &changed)
{
    static const QRegularExpression storyPart(
        QStringLiteral("^(word/(document|header\\d*|footer\\d*|footnotes|endnotes|comments|diagrams/data\\d*|"
                       "diagrams/drawing\\d*|charts/chart\\d*)|docProps/core)\\.xml$"));
    for (const QByteArray &name : changed) {
        if (!storyPart.match(QString::fromUtf8(name)).hasMatch())
            return QString::fromUtf8(name) + QStringLiteral(" changed");
        const QString difference
            = fixture::objectDifference(fixture::readEntry(input, name), fixture::readEntry(output, name));
        if (!difference.isEmpty())
            return QString::fromUtf8(name) + QLatin1Char(' ') + difference;
    }
    return QString();
}

// The text of an OpenDocument's body, in document order: every paragraph, those of tables, frames,
// text boxes and notes included, each ended by a line feed; not the record of tracked changes.
QString odfText(const QByteArray &contentXml, const char *top = "office:body")
{
    pugi::xml_document doc;
    if (!doc.load_buffer(contentXml.constData(), static_cast<size_t>(contentXml.size()),
            pugi::parse_default | pugi::parse_ws_pcdata))
        return QStringLiteral("<unreadable>");
    std::string text;
    std::function<void(pugi::xml_node)> walk = [&](pugi::xml_node node) {
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
                text += c.value();
                continue;
            }
            const std::string name = c.name();
            // The list of tracked changes (authors, dates, deleted text) is not part of the text.
            if (name == "text:tracked-changes")
                continue;
            if (name == "text:line-break")
                text += '\n';
            else if (name == "text:tab")
                text += '\t';
            else if (name == "text:s")
                text.append(static_cast<size_t>(std::max(1, c.attribute("text:c").as_int(1))), ' ');
            walk(c);
            if (name == "text:p" || name == "text:h")
                text += '\n';
        }
    };
    walk(doc.document_element().child(top));
    return QString::fromStdString(text);
}

QString withoutWhitespace(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

} // namespace

class TestCorpus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void pythonDocxReadsBack_data();
    void pythonDocxReadsBack();
    void libreOfficeReadsBack_data();
    void libreOfficeReadsBack();

private:
    void rows();
    void runPythonDocx();
    void runLibreOffice();
    // The text of the PDF that LibreOffice made of a copy.
    QString pdfText(const QString &docxPath) const;

    QTemporaryDir m_dir;
    QList<CorpusFile> m_files;
    QJsonObject m_python;
    QString m_pythonFailure;
    QString m_libreOfficeFailure;
    QString m_convertedDir;
    QString m_pdfDir;
};

void TestCorpus::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QHash<QString, ooxml::Error::Kind> refusals = {
        { QStringLiteral("poi__test-data_document_truncated62886.docx"), ooxml::Error::Kind::Damaged },
        { QStringLiteral("poi__test-data_document_bug53475-password-is-pass.docx"),
            ooxml::Error::Kind::Encrypted },
        { QStringLiteral("mammoth.js__test_test-data_strict-format.docx"), ooxml::Error::Kind::StrictOoxml },
    };
    const QDir corpus(QStringLiteral(TEST_CORPUS_DIR));
    const QStringList names = corpus.entryList({ QStringLiteral("*.docx") }, QDir::Files, QDir::Name);
    QVERIFY2(names.size() >= 20, qPrintable(corpus.path()));

    for (int i = 0; i < names.size(); ++i) {
        CorpusFile file;
        file.name = names.at(i);
        file.input = corpus.filePath(file.name);
        file.refusal = refusals.value(file.name, ooxml::Error::Kind::None);
        file.bilingual = m_dir.filePath(QStringLiteral("bi-%1.docx").arg(i));
        file.single = m_dir.filePath(QStringLiteral("single-%1.docx").arg(i));

        auto document = Document::open(file.input, &file.openError);
        if (document) {
            int k = 0;
            // A chart's series share their category labels and LibreOffice draws the first's: equal
            // chart texts get one marker, as they would get one translation.
            QHash<QString, QString> chartMarkers;
            QStringList assigned; // per paragraph with text
            for (ooxml::StoryParagraph &s : document->storyParagraphs()) {
                const QString text = s.paragraph.text();
                if (text.isEmpty()) {
                    file.expectedBilingual << text;
                    file.expectedSingle << text;
                    continue;
                }
                const bool chart = s.kind == ooxml::StoryKind::Charts;
                const QString marker = chart && chartMarkers.contains(text)
                    ? chartMarkers.value(text)
                    : QStringLiteral("【译%1-%2】").arg(i).arg(k++);
                assigned << marker;
                if (chart)
                    chartMarkers.insert(text, marker);
                if (!file.markers.contains(marker))
                    file.markers << marker;
                if (s.paragraph.model() == ooxml::TextModel::WordprocessingML)
                    file.written.insert(marker, 1 + s.copies.size());
                else
                    file.beyondText.insert(marker);
                if (s.kind == ooxml::StoryKind::Body || s.kind == ooxml::StoryKind::Tables)
                    file.once.insert(marker);
                s.paragraph.setText(text + QLatin1Char('\n') + marker);
                for (Paragraph &copy : s.copies)
                    copy.setText(text + QLatin1Char('\n') + marker);
                file.expectedBilingual << text + QLatin1Char('\n') + marker;
                file.expectedSingle << marker;
            }
            ooxml::Error error;
            QVERIFY2(document->save(file.bilingual, &error),
                qPrintable(file.name + QLatin1Char(' ') + error.code()));

            auto second = Document::open(file.input, &error);
            QVERIFY2(second, qPrintable(error.code()));
            k = 0;
            for (ooxml::StoryParagraph &s : second->storyParagraphs()) {
                if (s.paragraph.text().isEmpty())
                    continue;
                s.paragraph.setText(assigned.at(k));
                for (Paragraph &copy : s.copies)
                    copy.setText(assigned.at(k));
                ++k;
            }
            QVERIFY2(
                second->save(file.single, &error), qPrintable(file.name + QLatin1Char(' ') + error.code()));
        }
        m_files.append(file);
    }
    runPythonDocx();
    runLibreOffice();
}

void TestCorpus::runPythonDocx()
{
    QStringList arguments = { QStringLiteral(TEST_SOURCE_DIR "/ooxml/pydocx_texts.py") };
    for (const CorpusFile &file : qAsConst(m_files)) {
        if (file.openError.ok())
            arguments << file.input << file.bilingual << file.single;
    }
    QProcess python;
    python.start(QStringLiteral(TEST_PYTHON), arguments);
    if (!python.waitForFinished(300000) || python.exitCode() != 0) {
        m_pythonFailure
            = QStringLiteral("python-docx failed: ") + QString::fromUtf8(python.readAllStandardError());
        return;
    }
    QJsonParseError error;
    m_python = QJsonDocument::fromJson(python.readAllStandardOutput(), &error).object();
    if (error.error != QJsonParseError::NoError)
        m_pythonFailure = error.errorString();
}

void TestCorpus::runLibreOffice()
{
    const QString soffice = QStringLiteral(TEST_SOFFICE);
    if (soffice.isEmpty() || soffice.endsWith(QLatin1String("NOTFOUND"))) {
        m_libreOfficeFailure = QStringLiteral("LibreOffice (soffice) not found");
        return;
    }
    // One conversion run for every file: LibreOffice takes seconds to start.
    // OpenDocument rather than plain text: the text export leaves out frames and text boxes.
    QStringList arguments
        = { QStringLiteral("-env:UserInstallation=file://") + m_dir.filePath(QStringLiteral("profile")),
              QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("odt"),
              QStringLiteral("--outdir") };
    m_convertedDir = m_dir.filePath(QStringLiteral("odt"));
    arguments << m_convertedDir;
    for (int i = 0; i < m_files.size(); ++i) {
        const CorpusFile &file = m_files.at(i);
        if (!file.openError.ok())
            continue;
        const QString copy = m_dir.filePath(QStringLiteral("in-%1.docx").arg(i));
        QFile::copy(file.input, copy);
        arguments << copy << file.bilingual << file.single;
    }
    QProcess soffice_;
    soffice_.setProcessChannelMode(QProcess::MergedChannels);
    soffice_.start(soffice, arguments);
    if (!soffice_.waitForFinished(600000) || soffice_.exitCode() != 0) {
        m_libreOfficeFailure = QStringLiteral("soffice failed: ") + QString::fromUtf8(soffice_.readAll());
        return;
    }

    // SmartArt and charts become a picture or an embedded object in OpenDocument: their text is
    // read from a PDF of the copies that have some.
    m_pdfDir = m_dir.filePath(QStringLiteral("pdf"));
    arguments = QStringList { arguments.at(0), QStringLiteral("--headless"), QStringLiteral("--convert-to"),
        QStringLiteral("pdf"), QStringLiteral("--outdir"), m_pdfDir };
    const int fixed = arguments.size();
    for (const CorpusFile &file : qAsConst(m_files)) {
        if (file.openError.ok() && !file.beyondText.isEmpty())
            arguments << file.bilingual << file.single;
    }
    if (arguments.size() == fixed)
        return;
    soffice_.start(soffice, arguments);
    if (!soffice_.waitForFinished(600000) || soffice_.exitCode() != 0)
        m_libreOfficeFailure = QStringLiteral("soffice failed: ") + QString::fromUtf8(soffice_.readAll());
}

QString TestCorpus::pdfText(const QString &docxPath) const
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral(TEST_PDFTOTEXT),
        { m_pdfDir + QLatin1Char('/') + QFileInfo(docxPath).completeBaseName() + QStringLiteral(".pdf"),
            QStringLiteral("-") });
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
        return QStringLiteral("<pdftotext failed>");
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

void TestCorpus::rows()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < m_files.size(); ++i)
        QTest::newRow(qPrintable(m_files.at(i).name)) << i;
}

void TestCorpus::roundTrip_data()
{
    rows();
}

void TestCorpus::roundTrip()
{
    QFETCH(int, index);
    const CorpusFile &file = m_files.at(index);
    if (file.refusal != ooxml::Error::Kind::None) {
        QCOMPARE(file.openError.kind, file.refusal);
        return;
    }
    QVERIFY2(file.openError.ok(), qPrintable(file.openError.code()));

    // This layer reads back what it wrote, in both forms, copies included.
    auto texts = [](const QString &path, QStringList *list) {
        ooxml::Error error;
        auto document = Document::open(path, &error);
        QVERIFY2(document, qPrintable(error.code()));
        QList<ooxml::SkippedPart> skipped;
        for (const ooxml::StoryParagraph &s : document->storyParagraphs(&skipped)) {
            *list << s.paragraph.text();
            for (const Paragraph &copy : s.copies)
                QCOMPARE(copy.text(), s.paragraph.text());
        }
        QVERIFY2(skipped.isEmpty(), qPrintable(skipped.value(0).name + skipped.value(0).error.code()));
    };
    QStringList bilingual;
    texts(file.bilingual, &bilingual);
    QCOMPARE(bilingual, file.expectedBilingual);
    QStringList single;
    texts(file.single, &single);
    QCOMPARE(single, file.expectedSingle);

    // Only parts that hold stories are rewritten, and nothing but text changed in them: the counts
    // of drawings, bookmarks, note references, comment ranges, fields, hyperlinks, content
    // controls, text boxes and section properties are the same. Every other entry is byte-identical,
    // compressed bytes included, and in the same order.
    for (const QString &output : { file.bilingual, file.single }) {
        const QList<QByteArray> changed = fixture::changedEntries(file.input, output);
        const QString change = unexpectedChange(file.input, output, changed);
        QVERIFY2(change.isEmpty(), qPrintable(change));
        const QString difference = fixture::rawDifference(file.input, output, changed);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
}

void TestCorpus::pythonDocxReadsBack_data()
{
    rows();
}

void TestCorpus::pythonDocxReadsBack()
{
    QFETCH(int, index);
    const CorpusFile &file = m_files.at(index);
    if (!file.openError.ok())
        QSKIP("not a valid input");
    QVERIFY2(m_pythonFailure.isEmpty(), qPrintable(m_pythonFailure));

    const QJsonObject in = m_python.value(file.input).toObject();
    const QJsonObject out = m_python.value(file.bilingual).toObject();
    const QJsonObject single = m_python.value(file.single).toObject();
    QVERIFY2(!in.contains(QLatin1String("error")), qPrintable(in.value(QLatin1String("error")).toString()));
    QVERIFY2(!out.contains(QLatin1String("error")), qPrintable(out.value(QLatin1String("error")).toString()));
    QVERIFY2(!single.contains(QLatin1String("error")),
        qPrintable(single.value(QLatin1String("error")).toString()));
    for (const char *key : { "body_paragraphs", "tables" }) {
        QCOMPARE(out.value(QLatin1String(key)).toInt(), in.value(QLatin1String(key)).toInt());
        QCOMPARE(single.value(QLatin1String(key)).toInt(), in.value(QLatin1String(key)).toInt());
    }

    // Each paragraph reads as before, or as before followed by a line feed and one of the markers;
    // every marker is read as often as it was written (once, and once more in each other form of a
    // text box).
    const QJsonArray before = in.value(QLatin1String("paragraphs")).toArray();
    const QJsonArray after = out.value(QLatin1String("paragraphs")).toArray();
    QCOMPARE(after.size(), before.size());
    QCOMPARE(single.value(QLatin1String("paragraphs")).toArray().size(), before.size());
    QHash<QString, int> seen;
    for (int k = 0; k < before.size(); ++k) {
        const QString x = before.at(k).toString();
        const QString y = after.at(k).toString();
        if (y == x)
            continue;
        QVERIFY2(
            y.startsWith(x + QLatin1Char('\n')), qPrintable(QStringLiteral("[%1] became [%2]").arg(x, y)));
        const QString marker = y.mid(x.size() + 1);
        QVERIFY2(file.markers.contains(marker), qPrintable(marker));
        ++seen[marker];
    }
    QCOMPARE(seen, file.written);
}

void TestCorpus::libreOfficeReadsBack_data()
{
    rows();
}

void TestCorpus::libreOfficeReadsBack()
{
    QFETCH(int, index);
    const CorpusFile &file = m_files.at(index);
    if (!file.openError.ok())
        QSKIP("not a valid input");
    QVERIFY2(m_libreOfficeFailure.isEmpty(), qPrintable(m_libreOfficeFailure));

    auto text = [&](const QString &prefix) -> QString {
        const QString path
            = m_convertedDir + QLatin1Char('/') + prefix + QString::number(index) + QStringLiteral(".odt");
        // Headers and footers stand in the page styles.
        return odfText(fixture::readEntry(path, "content.xml"))
            + odfText(fixture::readEntry(path, "styles.xml"), "office:master-styles");
    };
    const QString in = text(QStringLiteral("in-"));
    const QString bilingual = text(QStringLiteral("bi-"));
    const QString single = text(QStringLiteral("single-"));
    QVERIFY(!in.contains(QLatin1String("<unreadable>")));

    // Every marker is read in both forms: once, or, in a header or footer, as often in each form.
    // Without the markers the bilingual copy holds the
    // input's text. Layout may differ: LibreOffice 7.4 turns a block-level content control into an
    // input field and moves its line break, so the comparison leaves whitespace out.
    // Every XML entry of a converted copy (embedded charts, descriptions and the properties
    // included), and the text of its PDF (SmartArt and charts as drawn).
    auto everything = [&](const QString &prefix, const QString &docxPath) {
        const QString path
            = m_convertedDir + QLatin1Char('/') + prefix + QString::number(index) + QStringLiteral(".odt");
        QString all = pdfText(docxPath);
        for (const fixture::RawEntry &entry : fixture::rawEntries(path)) {
            if (entry.name.endsWith(".xml"))
                all += QString::fromUtf8(fixture::readEntry(path, entry.name));
        }
        // pdftotext sets blanks between scripts.
        return withoutWhitespace(all);
    };
    const QString bilingualAll
        = file.beyondText.isEmpty() ? QString() : everything(QStringLiteral("bi-"), file.bilingual);
    const QString singleAll
        = file.beyondText.isEmpty() ? QString() : everything(QStringLiteral("single-"), file.single);
    QString rest = bilingual;
    for (const QString &marker : file.markers) {
        if (file.beyondText.contains(marker)) {
            QVERIFY2(bilingualAll.contains(marker), qPrintable(marker));
            QVERIFY2(singleAll.contains(marker), qPrintable(marker));
        } else if (file.once.contains(marker)) {
            QVERIFY2(bilingual.count(marker) == 1, qPrintable(marker));
            QVERIFY2(single.count(marker) == 1, qPrintable(marker));
        } else {
            QVERIFY2(bilingual.count(marker) >= 1, qPrintable(marker));
            QVERIFY2(single.count(marker) == bilingual.count(marker), qPrintable(marker));
        }
        rest.remove(marker);
    }
    QCOMPARE(withoutWhitespace(rest), withoutWhitespace(in));
}

QTEST_GUILESS_MAIN(TestCorpus)
#include "tst_corpus.moc"
