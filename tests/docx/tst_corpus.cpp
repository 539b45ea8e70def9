// The round trip of every file of the shared corpus: each valid document gets every non-empty body
// and table-cell paragraph set to its text, a line feed and a marker (and, in a second copy, to the
// marker alone); the copies are read back by this layer, by python-docx and by LibreOffice (through
// a conversion to OpenDocument), and compared with the input part by part. The invalid files must be refused
// with their message.

#include "docx/document.h"
#include "docx/errors.h"
#include "fixture.h"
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

using docx::Document;
using docx::Paragraph;

namespace {

struct CorpusFile
{
    QString name;
    QString input;
    QString refusal; // the expected message for a file that is not a valid input
    QString openError;
    QString bilingual;
    QString single;
    QStringList expectedBilingual; // every paragraph's text after the bilingual write
    QStringList expectedSingle;
    QStringList markers;
};

// Body paragraphs, then the paragraphs of every cell of every table, as the engine visits them.
QList<Paragraph> allParagraphs(const Document &document)
{
    QList<Paragraph> paragraphs = document.paragraphs();
    for (const docx::Table &table : document.tables()) {
        for (const docx::Row &row : table.rows()) {
            for (const docx::Cell &cell : row.cells())
                paragraphs += cell.paragraphs();
        }
    }
    return paragraphs;
}

// The text of an OpenDocument's body, in document order: every paragraph, those of tables, frames,
// text boxes and notes included, each ended by a line feed; not the record of tracked changes.
QString odfText(const QByteArray &contentXml)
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
    walk(doc.document_element().child("office:body"));
    return QString::fromStdString(text);
}

QString withoutWhitespace(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

const QStringList kCountedElements = {
    QStringLiteral("p"),
    QStringLiteral("tbl"),
    QStringLiteral("tr"),
    QStringLiteral("tc"),
    QStringLiteral("drawing"),
    QStringLiteral("pict"),
    QStringLiteral("txbxContent"),
    QStringLiteral("bookmarkStart"),
    QStringLiteral("bookmarkEnd"),
    QStringLiteral("footnoteReference"),
    QStringLiteral("endnoteReference"),
    QStringLiteral("commentRangeStart"),
    QStringLiteral("commentReference"),
    QStringLiteral("hyperlink"),
    QStringLiteral("sectPr"),
    QStringLiteral("fldChar"),
    QStringLiteral("instrText"),
    QStringLiteral("fldSimple"),
    QStringLiteral("sdt"),
    QStringLiteral("ins"),
    QStringLiteral("del"),
    QStringLiteral("oMath"),
};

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

    QTemporaryDir m_dir;
    QList<CorpusFile> m_files;
    QJsonObject m_python;
    QString m_pythonFailure;
    QString m_libreOfficeFailure;
    QString m_convertedDir;
};

void TestCorpus::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QHash<QString, QString> refusals = {
        { QStringLiteral("poi__test-data_document_truncated62886.docx"), docx::errors::damaged() },
        { QStringLiteral("poi__test-data_document_bug53475-password-is-pass.docx"),
            docx::errors::encrypted() },
        { QStringLiteral("mammoth.js__test_test-data_strict-format.docx"), docx::errors::strictOoxml() },
    };
    const QDir corpus(QStringLiteral(TEST_CORPUS_DIR));
    const QStringList names = corpus.entryList({ QStringLiteral("*.docx") }, QDir::Files, QDir::Name);
    QVERIFY2(names.size() >= 20, qPrintable(corpus.path()));

    for (int i = 0; i < names.size(); ++i) {
        CorpusFile file;
        file.name = names.at(i);
        file.input = corpus.filePath(file.name);
        file.refusal = refusals.value(file.name);
        file.bilingual = m_dir.filePath(QStringLiteral("bi-%1.docx").arg(i));
        file.single = m_dir.filePath(QStringLiteral("single-%1.docx").arg(i));

        auto document = Document::open(file.input, &file.openError);
        if (document) {
            int k = 0;
            QList<Paragraph> paragraphs = allParagraphs(*document);
            for (Paragraph &p : paragraphs) {
                const QString text = p.text();
                if (text.isEmpty()) {
                    file.expectedBilingual << text;
                    file.expectedSingle << text;
                    continue;
                }
                const QString marker = QStringLiteral("【译%1-%2】").arg(i).arg(k++);
                file.markers << marker;
                p.setText(text + QLatin1Char('\n') + marker);
                file.expectedBilingual << text + QLatin1Char('\n') + marker;
                file.expectedSingle << marker;
            }
            QString error;
            QVERIFY2(
                document->save(file.bilingual, &error), qPrintable(file.name + QLatin1Char(' ') + error));

            auto second = Document::open(file.input, &error);
            QVERIFY2(second, qPrintable(error));
            paragraphs = allParagraphs(*second);
            k = 0;
            for (Paragraph &p : paragraphs) {
                if (!p.text().isEmpty())
                    p.setText(file.markers.at(k++));
            }
            QVERIFY2(second->save(file.single, &error), qPrintable(file.name + QLatin1Char(' ') + error));
        }
        m_files.append(file);
    }
    runPythonDocx();
    runLibreOffice();
}

void TestCorpus::runPythonDocx()
{
    QStringList arguments = { QStringLiteral(TEST_SOURCE_DIR "/docx/pydocx_texts.py") };
    for (const CorpusFile &file : qAsConst(m_files)) {
        if (file.openError.isEmpty())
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
        if (!file.openError.isEmpty())
            continue;
        const QString copy = m_dir.filePath(QStringLiteral("in-%1.docx").arg(i));
        QFile::copy(file.input, copy);
        arguments << copy << file.bilingual << file.single;
    }
    QProcess soffice_;
    soffice_.setProcessChannelMode(QProcess::MergedChannels);
    soffice_.start(soffice, arguments);
    if (!soffice_.waitForFinished(600000) || soffice_.exitCode() != 0)
        m_libreOfficeFailure = QStringLiteral("soffice failed: ") + QString::fromUtf8(soffice_.readAll());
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
    if (!file.refusal.isEmpty()) {
        QCOMPARE(file.openError, file.refusal);
        return;
    }
    QVERIFY2(file.openError.isEmpty(), qPrintable(file.openError));

    // This layer reads back what it wrote, in both forms.
    QString error;
    auto bilingual = Document::open(file.bilingual, &error);
    QVERIFY2(bilingual, qPrintable(error));
    QStringList texts;
    for (const Paragraph &p : allParagraphs(*bilingual))
        texts << p.text();
    QCOMPARE(texts, file.expectedBilingual);
    auto single = Document::open(file.single, &error);
    QVERIFY2(single, qPrintable(error));
    texts.clear();
    for (const Paragraph &p : allParagraphs(*single))
        texts << p.text();
    QCOMPARE(texts, file.expectedSingle);

    // Every other part is byte-identical, compressed bytes included, and in the same order.
    for (const QString &output : { file.bilingual, file.single }) {
        const QString difference = fixture::rawDifference(file.input, output, "word/document.xml");
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Nothing but text changed in the main part.
    const QList<int> counts
        = fixture::countElements(fixture::readEntry(file.input, "word/document.xml"), kCountedElements);
    for (const QString &output : { file.bilingual, file.single }) {
        const QList<int> after
            = fixture::countElements(fixture::readEntry(output, "word/document.xml"), kCountedElements);
        for (int i = 0; i < kCountedElements.size(); ++i)
            QVERIFY2(after.at(i) == counts.at(i),
                qPrintable(QStringLiteral("%1: %2 before, %3 after")
                               .arg(kCountedElements.at(i))
                               .arg(counts.at(i))
                               .arg(after.at(i))));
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
    if (!file.openError.isEmpty())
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
    // every marker is read exactly once.
    const QJsonArray before = in.value(QLatin1String("paragraphs")).toArray();
    const QJsonArray after = out.value(QLatin1String("paragraphs")).toArray();
    QCOMPARE(after.size(), before.size());
    QCOMPARE(single.value(QLatin1String("paragraphs")).toArray().size(), before.size());
    QSet<QString> seen;
    for (int k = 0; k < before.size(); ++k) {
        const QString x = before.at(k).toString();
        const QString y = after.at(k).toString();
        if (y == x)
            continue;
        QVERIFY2(
            y.startsWith(x + QLatin1Char('\n')), qPrintable(QStringLiteral("[%1] became [%2]").arg(x, y)));
        const QString marker = y.mid(x.size() + 1);
        QVERIFY2(file.markers.contains(marker) && !seen.contains(marker), qPrintable(marker));
        seen.insert(marker);
    }
    QCOMPARE(seen.size(), file.markers.size());
}

void TestCorpus::libreOfficeReadsBack_data()
{
    rows();
}

void TestCorpus::libreOfficeReadsBack()
{
    QFETCH(int, index);
    const CorpusFile &file = m_files.at(index);
    if (!file.openError.isEmpty())
        QSKIP("not a valid input");
    QVERIFY2(m_libreOfficeFailure.isEmpty(), qPrintable(m_libreOfficeFailure));

    auto text = [&](const QString &prefix) {
        const QString path
            = m_convertedDir + QLatin1Char('/') + prefix + QString::number(index) + QStringLiteral(".odt");
        return odfText(fixture::readEntry(path, "content.xml"));
    };
    const QString in = text(QStringLiteral("in-"));
    const QString bilingual = text(QStringLiteral("bi-"));
    const QString single = text(QStringLiteral("single-"));
    QVERIFY(!in.contains(QLatin1String("<unreadable>")));

    // Every marker is read, once, in both forms. Without the markers the bilingual copy holds the
    // input's text. Layout may differ: LibreOffice 7.4 turns a block-level content control into an
    // input field and moves its line break, so the comparison leaves whitespace out.
    QString rest = bilingual;
    for (const QString &marker : file.markers) {
        QVERIFY2(bilingual.count(marker) == 1, qPrintable(marker));
        QVERIFY2(single.count(marker) == 1, qPrintable(marker));
        rest.remove(marker);
    }
    QCOMPARE(withoutWhitespace(rest), withoutWhitespace(in));
}

QTEST_GUILESS_MAIN(TestCorpus)
#include "tst_corpus.moc"
