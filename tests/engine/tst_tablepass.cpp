// The translation job's table pass: the batch plan, collection, write-back and its diagnostic lines.

#include "ooxml/wordml/document.h"
#include "support/fixture.h"
#include "support/jobharness.h"
#include "testconfig.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

// Runs the translation job on small documents against a fake service and checks its table pass:
// the batches planned, the lines printed, the texts sent, the pauses made and the file written. A
// job test writes an input document, configures a WorkThread through the harness, translates, then
// reads the harness's records and the output, which is opened as "translated-" plus the input's
// name. The harness is started once and reset before each row, so its records belong to one job.
// The batch planner is also tested alone, on plain lists of texts.
Q_DECLARE_METATYPE(FakeService::Behaviour)

namespace {

// The paragraphs of every cell of every table, cell by cell.
QList<QStringList> cellTexts(const QString &path)
{
    ooxml::Error error;
    const auto doc = ooxml::Document::open(path, &error);
    // A document that cannot be opened comes back as one made-up cell holding the error code, so
    // the caller's comparison fails and shows the reason.
    if (!doc)
        return { { QStringLiteral("<cannot open: ") + error.code() + QLatin1Char('>') } };
    QList<QStringList> cells;
    for (const ooxml::Table &table : doc->tables())
        for (const ooxml::Row &row : table.rows())
            for (const ooxml::Cell &cell : row.cells()) {
                QStringList texts;
                for (const ooxml::Paragraph &para : cell.paragraphs())
                    texts.append(para.text());
                // Empty paragraphs stay in as empty strings, so an index in the inner list is the
                // paragraph's place in its cell. The boundaries of rows and tables are lost in the
                // flat list.
                cells.append(texts);
            }
    return cells;
}

// One text per length: { 300, 301 } gives two texts. The lengths are UTF-16 units, which equal
// characters only because c is a single QChar; the emoji rows build their texts with
// QString::repeated instead.
QStringList repeated(const QList<int> &lengths, QChar c)
{
    QStringList texts;
    for (int n : lengths)
        texts.append(QString(n, c));
    return texts;
}

// Borrows the job's own normalization, so the expected texts follow the engine's rule and not a
// second copy of it.
QString bodyNormalized(QString text)
{
    return WorkThread::normalizedText(text);
}

} // namespace

class TestTablePass : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void returnMaxLen_data();
    void returnMaxLen();
    void nothingToSend_data();
    void nothingToSend();
    void emptyFirstBatchSendsNothing();
    void diagnosticLinesAndBatches();
    void cellWithEmptyParagraph();
    void resultFill_data();
    void resultFill();
    void multiLineCellInBatch();
    void corpusMergedCells();

private:
    QString input(const QString &name, const QString &bodyXml);

    JobHarness m_harness;
    // References into the harness, which must therefore be declared first: members are initialised
    // in the order of their declaration.
    QTemporaryDir &m_inputs = m_harness.inputs;
    QTemporaryDir &m_work = m_harness.work;
};

// If this fails, Qt Test runs none of the test functions.
void TestTablePass::initTestCase()
{
    QVERIFY(m_harness.start());
}

// Qt Test calls this before each data row too. The tests compare whole lists of requests, pauses
// and lines, so leftovers of an earlier job would break them.
void TestTablePass::init()
{
    m_harness.reset();
}

// Gives the path of the written document, or a null string if it could not be written.
QString TestTablePass::input(const QString &name, const QString &bodyXml)
{
    const QString path = m_inputs.filePath(name);
    return fixture::writeBody(path, bodyXml) ? path : QString();
}

void TestTablePass::returnMaxLen_data()
{
    QTest::addColumn<QStringList>("matrix");
    // Each number is the index just past a batch's last text: { 1, 4 } means that batch 0 holds
    // text 0 and batch 1 holds texts 1 to 3.
    QTest::addColumn<QList<int>>("plan");

    const QChar a = QLatin1Char('a');
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // Even an empty list gives one batch, ending at 0. That is the "max_index: [0]" and the
    // announced batch 0 of nothingToSend.
    QTest::newRow("no texts") << QStringList {} << QList<int> { 0 };
    // The limit itself still fits: 300 + 300 is 600 and stays one batch, while one character more
    // in the next row splits it.
    QTest::newRow("300+300") << repeated({ 300, 300 }, a) << QList<int> { 2 };
    QTest::newRow("300+301") << repeated({ 300, 301 }, a) << QList<int> { 1, 2 };
    // 500 + 200 passes 600, so the batch closes at 1. The text that opens the next batch is not
    // counted towards it: only 500 + 100 = 600 is, so texts 1 to 3 go together.
    QTest::newRow("500/200/500/100") << repeated({ 500, 200, 500, 100 }, a) << QList<int> { 1, 4 };
    // Six texts make 600 and the seventh closes the batch at 6. That seventh is not counted, and
    // the six after it make 600 again, so the second batch ends at 13.
    QTest::newRow("thirteen of 100") << repeated(QVector<int>(13, 100).toList(), a) << QList<int> { 6, 13 };
    // A first text past the limit closes a batch that holds nothing yet, hence the 0. The text
    // then goes out whole in batch 1.
    QTest::newRow("first text of 700") << repeated({ 700 }, a) << QList<int> { 0, 1 };
    QTest::newRow("three of 700") << repeated({ 700, 700, 700 }, a) << QList<int> { 0, 1, 2, 3 };
    // Characters count, not bytes: in UTF-8 each of these texts would be 900 bytes long.
    QTest::newRow("300 CJK characters count 300")
        << repeated({ 300, 300 }, QChar(0x4E2D)) << QList<int> { 2 };
    // An emoji outside the BMP takes two UTF-16 units, so this QString has a size of 1200 and
    // still fits: the planner counts code points.
    QTest::newRow("600 emoji count 600") << QStringList { emoji.repeated(600) } << QList<int> { 1 };
    QTest::newRow("601 emoji are past the limit")
        << QStringList { emoji.repeated(601) } << QList<int> { 0, 1 };
    // 300 + 301 code points are 601, so the second text starts a batch of its own.
    QTest::newRow("emoji-heavy pair")
        << QStringList { emoji.repeated(300), emoji.repeated(300) + QLatin1Char('x') } << QList<int> { 1, 2 };
}

void TestTablePass::returnMaxLen()
{
    QFETCH(QStringList, matrix);
    QFETCH(QList<int>, plan);
    QCOMPARE(WorkThread::return_max_len(matrix, 600), plan);
}

void TestTablePass::nothingToSend_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("lines"); // the first ten diagnostic lines

    // Only the five counts differ between the rows. Without a text to send, the index, the matrix
    // and the plan print the same.
    const auto counts = [](const char *num, const char *rows, const char *cells, const char *paras,
                            const char *sum) {
        return QStringList { QStringLiteral("table_num: ") + QLatin1String(num),
            QStringLiteral("table_rows: ") + QLatin1String(rows),
            QStringLiteral("table_cells: ") + QLatin1String(cells),
            QStringLiteral("table_paras: ") + QLatin1String(paras),
            QStringLiteral("table_paras_sum: ") + QLatin1String(sum), QStringLiteral("all_matrix_index: []"),
            QStringLiteral("all_matrix_index_len: 0"), QStringLiteral("matrix: []"),
            QStringLiteral("matrix_len: 0"), QStringLiteral("max_index: [0]") };
    };
    QTest::newRow("no tables") << QStringLiteral("notables.docx") << fixture::paragraphs({ QString() })
                               << counts("0", "[]", "[]", "[]", "0");
    // Two rows of three cells and one cell; the last cell has two paragraphs, so the sum is 5.
    // Tab, line feed, ideographic space and no-break space are blank as well, so none of the five
    // reaches the matrix.
    QTest::newRow("blank only") << QStringLiteral("blank.docx")
                                << fixture::table({ { { QString() }, { QStringLiteral("   ") },
                                                        { QStringLiteral("\t") } },
                                       { { QStringLiteral("\n"), QStringLiteral("\u3000\u00a0") } } })
                                << counts("1", "[2]", "[3, 1]", "[1, 1, 1, 2]", "5");
}

// Tables without a text to send: batch 0 has no text; it is announced and prints its zero results, but
// asks the service nothing and does not pause; nothing is written, so no position follows.
void TestTablePass::nothingToSend()
{
    QFETCH(QString, name);
    QFETCH(QString, body);
    QFETCH(QStringList, lines);

    WorkThread worker;
    JobHarness::configure(worker, input(name, body));
    QVERIFY(m_harness.translate(worker));

    QCOMPARE(m_harness.triggers(),
        (QStringList {
            QStringLiteral("-----正在翻译表格------"), QStringLiteral("-----正在翻译表格:0------") }));
    const QStringList printed = m_harness.engineLines();
    QCOMPARE(printed.mid(0, 10), lines);
    // mid(10) takes everything after the first ten lines, so a single further line would fail the
    // test.
    QCOMPARE(printed.mid(10), QStringList { QStringLiteral("0") });
    QVERIFY(m_harness.fake.requests().isEmpty());
    QVERIFY(m_harness.pauses().isEmpty());
    const QString output = QStringLiteral("translated-") + name;
    // The output is written even when nothing was translated.
    QVERIFY(QFileInfo::exists(output));
    QCOMPARE(cellTexts(output), cellTexts(worker.fpath));
}

void TestTablePass::emptyFirstBatchSendsNothing()
{
    // A first text past the limit leaves batch 0 empty: announced, but neither sent nor paused for.
    const QString t700(700, QLatin1Char('a'));
    WorkThread worker;
    JobHarness::configure(worker, input(QStringLiteral("long.docx"), fixture::table({ { { t700 } } })));
    QVERIFY(m_harness.translate(worker));

    QCOMPARE(m_harness.triggers(),
        (QStringList { QStringLiteral("-----正在翻译表格------"), QStringLiteral("-----正在翻译表格:0------"),
            QStringLiteral("-----正在翻译表格:1------") }));
    const QList<FakeService::Request> requests = m_harness.fake.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().q, t700);
    // Two batches were announced, but only the one that was sent paused.
    QCOMPARE(m_harness.pauses(), QList<int> { 2000 });
    QCOMPARE(cellTexts(QStringLiteral("translated-long.docx")),
        QList<QStringList> { { t700 + QStringLiteral("\nzh:") + t700 } });
}

void TestTablePass::diagnosticLinesAndBatches()
{
    // 500, 200, 500 and 100 characters: batch 0 holds the first, batch 1 the other three.
    const QString t500 = QLatin1Char(' ') + QString(498, QLatin1Char('a')) + QLatin1Char(' ');
    const QString t200(200, QLatin1Char('b'));
    const QString t500b(500, QLatin1Char('c'));
    const QString t100(100, QLatin1Char('d'));
    // The body paragraph is translated before the tables and makes the first request, so the table
    // batches are requests 1 and 2.
    const QString body = fixture::paragraphs({ QStringLiteral("Body") })
        + fixture::table({ { { t500 }, { t200 } } })
        + fixture::table({ { { QString(), t500b } }, { { t100 } } });
    WorkThread worker;
    JobHarness::configure(worker, input(QStringLiteral("lines.docx"), body));
    QVERIFY(m_harness.translate(worker));

    QCOMPARE(m_harness.triggers(),
        (QStringList { QStringLiteral("-----正在翻译第1段-----"), QStringLiteral("-----正在翻译表格------"),
            QStringLiteral("-----正在翻译表格:0------"), QStringLiteral("-----正在翻译表格:1------") }));
    // A position is [table, row, cell, paragraph], each from 0. The empty paragraph counts in
    // table_paras, making 5, but gets no position, so the third text sits at paragraph 1 of its
    // cell and four positions remain. Batch 0 prints its number of results, its position and "ok";
    // the later batch prints two counts and then a "see" line for each text.
    QStringList expected {
        QStringLiteral("table_num: 2"),
        QStringLiteral("table_rows: [1, 2]"),
        QStringLiteral("table_cells: [2, 1, 1]"),
        QStringLiteral("table_paras: [1, 1, 2, 1]"),
        QStringLiteral("table_paras_sum: 5"),
        QStringLiteral("all_matrix_index: [[0, 0, 0, 0], [0, 0, 1, 0], [1, 0, 0, 1], [1, 1, 0, 0]]"),
        QStringLiteral("all_matrix_index_len: 4"),
        QStringLiteral("matrix: ") + service::listForm(QStringList { t500, t200, t500b, t100 }),
        QStringLiteral("matrix_len: 4"),
        QStringLiteral("max_index: [1, 4]"),
        QStringLiteral("1"),
        QStringLiteral("[0, 0, 0, 0]"),
        QStringLiteral("ok"),
        QStringLiteral("tmpmatrixchang: 3"),
        QStringLiteral("tmpchang: 3"),
        QStringLiteral("see: 0 [0, 0, 1, 0]"),
        QStringLiteral("see: 1 [1, 0, 0, 1]"),
        QStringLiteral("see: 2 [1, 1, 0, 0]"),
    };
    const QStringList lines = m_harness.engineLines();
    QCOMPARE(lines.mid(0, expected.size()), expected);
    QVERIFY(lines.last().startsWith(QStringLiteral("see: 2"))); // run() prints the time, not the job

    const QList<FakeService::Request> requests = m_harness.fake.requests();
    QCOMPARE(requests.size(), 3);
    // The blanks at both ends of the first text are sent along and belong to its 500 characters.
    QCOMPARE(requests.at(1).q, t500);
    // The texts of a batch travel as one request, joined by line feeds, and the results are
    // matched to them by their order.
    QCOMPARE(requests.at(2).q, QStringList({ t200, t500b, t100 }).join(QLatin1Char('\n')));
    // 1500 belongs to the body paragraph, 2000 to each table batch.
    QCOMPARE(m_harness.pauses(), (QList<int> { 1500, 2000, 2000 }));

    // Bilingual: the untrimmed text as read, a line feed, the translation.
    QCOMPARE(cellTexts(QStringLiteral("translated-lines.docx")),
        (QList<QStringList> { { t500 + QStringLiteral("\nzh:") + t500 },
            { t200 + QStringLiteral("\nzh:") + t200 }, { QString(), t500b + QStringLiteral("\nzh:") + t500b },
            { t100 + QStringLiteral("\nzh:") + t100 } }));
}

void TestTablePass::cellWithEmptyParagraph()
{
    // The braces nest as rows, cells, paragraphs: this is one cell with two paragraphs. The empty
    // one must neither be sent nor shift the write-back.
    const QString body = fixture::table({ { { QStringLiteral("Hello"), QString() } } });
    WorkThread worker;
    JobHarness::configure(worker, input(QStringLiteral("twoparas.docx"), body));
    QVERIFY(m_harness.translate(worker));

    QVERIFY(m_harness.engineLines().contains(QStringLiteral("all_matrix_index: [[0, 0, 0, 0]]")));
    QCOMPARE(m_harness.fake.requests().first().q, QStringLiteral("Hello"));
    QCOMPARE(cellTexts(QStringLiteral("translated-twoparas.docx")),
        (QList<QStringList> { { QStringLiteral("Hello\nzh:Hello"), QString() } }));
}

void TestTablePass::resultFill_data()
{
    // 1 writes the source with the translation below it, 0 the translation alone.
    QTest::addColumn<int>("modelindex");
    QTest::addColumn<FakeService::Behaviour>("behaviour");
    QTest::addColumn<QList<QStringList>>("expected");

    using B = FakeService::Behaviour;
    // Two texts but one result: the second text stands in for its missing translation, so the
    // bilingual cell shows it twice and the single one in the next row keeps it.
    QTest::newRow("one short, bilingual")
        << 1 << B::ShortResult
        << QList<QStringList> { { QStringLiteral("one\nzh:one") }, { QStringLiteral("two\ntwo") } };
    QTest::newRow("one short, single")
        << 0 << B::ShortResult
        << QList<QStringList> { { QStringLiteral("zh:one") }, { QStringLiteral("two") } };
    QTest::newRow("empty result, single")
        << 0 << B::EmptyObject << QList<QStringList> { { QStringLiteral("one") }, { QStringLiteral("two") } };
    QTest::newRow("extra result ignored, single")
        << 0 << B::ExtraResult
        << QList<QStringList> { { QStringLiteral("zh:one") }, { QStringLiteral("zh:two") } };
    // The error's message takes the place of the translation in each cell of the batch.
    QTest::newRow("error reply, bilingual")
        << 1 << B::ErrorReply
        << QList<QStringList> { { QStringLiteral("one\n鉴权错误") }, { QStringLiteral("two\n鉴权错误") } };
}

void TestTablePass::resultFill()
{
    QFETCH(int, modelindex);
    QFETCH(FakeService::Behaviour, behaviour);
    QFETCH(QList<QStringList>, expected);

    const QString body = fixture::table({ { { QStringLiteral("one") }, { QStringLiteral("two") } } });
    WorkThread worker;
    JobHarness::configure(worker, input(QStringLiteral("fill.docx"), body), modelindex);
    // Must be queued before the job runs. The document has no body text, so the table batch is the
    // only request and meets this behaviour.
    m_harness.fake.enqueue(behaviour);
    QVERIFY(m_harness.translate(worker));

    QCOMPARE(m_harness.fake.requests().size(), 1);
    QCOMPARE(cellTexts(QStringLiteral("translated-fill.docx")), expected);
}

void TestTablePass::multiLineCellInBatch()
{
    // A line feed also separates the texts of a request. Left in, the one inside the second cell
    // would make four lines of three texts, and "last" would receive the translation of "lines".
    // It is taken out for sending only; the cell keeps its break.
    const QString body = fixture::table(
        { { { QStringLiteral("first") }, { QStringLiteral("two\nlines") }, { QStringLiteral("last") } } });
    WorkThread worker;
    JobHarness::configure(worker, input(QStringLiteral("multiline.docx"), body));
    QVERIFY(m_harness.translate(worker));

    // Sent as one line each, so the neighbours keep their own translations.
    QCOMPARE(m_harness.fake.requests().first().q, QStringLiteral("first\ntwolines\nlast"));
    QCOMPARE(cellTexts(QStringLiteral("translated-multiline.docx")),
        (QList<QStringList> { { QStringLiteral("first\nzh:first") },
            { QStringLiteral("two\nlines\nzh:twolines") }, { QStringLiteral("last\nzh:last") } }));
}

void TestTablePass::corpusMergedCells()
{
    const QString name = QStringLiteral("docling__tests_data_docx_sources_word_tables.docx");
    const QString path = m_inputs.filePath(name);
    // QFile::copy does not overwrite, so the input directory must not hold this name yet.
    QVERIFY(QFile::copy(QStringLiteral(TEST_CORPUS_DIR "/") + name, path));

    WorkThread worker;
    JobHarness::configure(worker, path);
    QVERIFY(m_harness.translate(worker));

    const QJsonObject before = fixture::dumpDocx(path);
    const QJsonObject after = fixture::dumpDocx(QStringLiteral("translated-") + name);
    // Two empty dumps would be equal and let the loops below pass without comparing anything.
    QVERIFY(!before.isEmpty());
    QVERIFY(!after.isEmpty());

    const QJsonArray bodyBefore = before.value(QStringLiteral("paragraphs")).toArray();
    const QJsonArray bodyAfter = after.value(QStringLiteral("paragraphs")).toArray();
    QCOMPARE(bodyAfter.size(), bodyBefore.size());
    for (int i = 0; i < bodyBefore.size(); ++i) {
        const QString text = bodyBefore.at(i).toString();
        const QString normalized = bodyNormalized(text);
        // Body paragraphs are translated from their normalized text. Table paragraphs, further
        // down, are translated from the text with only its line feeds taken out, so the two
        // expectations differ.
        QCOMPARE(bodyAfter.at(i).toString(),
            normalized.isEmpty() ? text : text + QStringLiteral("\nzh:") + normalized);
    }

    // Every w:tc keeps its place; each paragraph with text gets its own translation under it.
    QList<int> shapeBefore, shapeAfter;
    const QStringList textsBefore = fixture::tableParagraphs(before, &shapeBefore);
    const QStringList textsAfter = fixture::tableParagraphs(after, &shapeAfter);
    // Compared first, because the loop reads both lists by the same index.
    QCOMPARE(shapeAfter, shapeBefore);
    int translated = 0;
    for (int i = 0; i < textsBefore.size(); ++i) {
        const QString &text = textsBefore.at(i);
        if (bodyNormalized(text).isEmpty()) {
            QCOMPARE(textsAfter.at(i), text);
        } else {
            // remove() changes the string it is called on, so it works on a copy and leaves the
            // source text as it was.
            QCOMPARE(
                textsAfter.at(i), text + QStringLiteral("\nzh:") + QString(text).remove(QLatin1Char('\n')));
            ++translated;
        }
    }
    // Makes sure that the document really exercised the pass and was not mostly blank.
    QVERIFY(translated > 20);
    // Ties the dump to the engine's own count: each paragraph with text holds exactly one position
    // in the index.
    const QString indexLen = QStringLiteral("all_matrix_index_len: ") + QString::number(translated);
    QVERIFY(m_harness.engineLines().contains(indexLen));
}

QTEST_GUILESS_MAIN(TestTablePass)
#include "tst_tablepass.moc"
