// The fast job: every story of every document through one Translator, written back and saved.

#include "engine/placement/placement.h"
#include "engine/report/report.h"
#include "engine/run/job.h"
#include "engine/run/plan.h"
#include "ooxml/wordml/document.h"
#include "service/memory.h"
#include "support/faketranslator.h"
#include "support/fixture.h"
#include "support/lines.h"
#include "testconfig.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using Result = engine::DocumentReport::Result;
// These types are used as data columns, which travel in a QVariant; without the declarations
// addColumn() and QFETCH would not compile for them.
Q_DECLARE_METATYPE(QList<QStringList>)
Q_DECLARE_METATYPE(FakeTranslator::Step)
Q_DECLARE_METATYPE(engine::DocumentReport::Result)
Q_DECLARE_METATYPE(ooxml::StoryKind)
Q_DECLARE_METATYPE(ooxml::TextModel)
Q_DECLARE_METATYPE(QList<ooxml::StoryKind>)

namespace {

// Lets the tests write a list of short literals, and decodes them as UTF-8 so that literals such
// as 世界 would also come through whole.
QStringList utf8(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// Body paragraph texts, then table paragraph texts, as the document layer reads them.
QStringList texts(const QString &path)
{
    ooxml::Error error;
    const auto doc = ooxml::Document::open(path, &error);
    // A file that cannot be opened gives one marked text with the error code instead of an empty
    // list, so that the comparison in the calling test fails and prints the reason.
    if (!doc)
        return { QStringLiteral("<cannot open: ") + error.code() + QLatin1Char('>') };
    QStringList all;
    for (const ooxml::StoryParagraph &story : doc->storyParagraphs())
        all.append(story.paragraph.text());
    return all;
}

// A new cache in dir; null (with the reason printed) when it cannot be opened.
std::unique_ptr<service::TranslationMemory> openCache(const QTemporaryDir &dir)
{
    // The file name is fixed, so each test that wants an empty memory passes a folder of its own.
    // The folder must outlive the returned memory, which is why the tests declare the
    // QTemporaryDir first.
    service::TranslationMemory::Error error = service::TranslationMemory::Error::None;
    QString message;
    auto cache = service::TranslationMemory::open(
        dir.filePath(QStringLiteral("translations.sqlite")), &error, &message);
    if (!cache)
        qWarning("%s", qPrintable(message));
    return cache;
}

// An unreadable file gives a marker instead of an empty array, so that a missing output is not
// taken for an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Gives one entry per request, with its texts joined by line breaks, so that a comparison shows
// both what was sent and how it was packed: "Hello" and "Other" in one request read as the single
// entry "Hello\nOther", in two requests as two entries.
QStringList joined(const QList<service::TranslateRequest> &requests)
{
    QStringList queries;
    for (const service::TranslateRequest &request : requests)
        queries.append(request.texts.join(QLatin1Char('\n')));
    return queries;
}

} // namespace

// Each job test writes its inputs, runs one or more jobs to the end through run(), and then
// compares three things: the job's reports, the requests the fake translator recorded, and the
// files in the output folder. The fake's ordinary answer is the text with its target language in
// front, so "Hello" into zh comes back as "zh:Hello", and a translation in a saved file can be
// traced to its source by eye.
class TestJob : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void writeBack_data();
    void writeBack();
    void inlineFormattingOff();
    void writtenTextByModel_data();
    void writtenTextByModel();
    void sameTextSentOnceWrittenEverywhere();
    void textSharedByThreeDocuments_data();
    void textSharedByThreeDocuments();
    void documentLargerThanTheWindow();
    void failedRepliesAreNotStored_data();
    void failedRepliesAreNotStored();
    void requestsPackedAndSentAtOnce();
    void longParagraphCutAndJoined_data();
    void longParagraphCutAndJoined();
    void mismatchRetriedInHalves_data();
    void mismatchRetriedInHalves();
    void permanentErrorStopsTheJob_data();
    void permanentErrorStopsTheJob();
    void temporaryErrorFailsOneDocument_data();
    void temporaryErrorFailsOneDocument();
    void brokenFileBetweenGoodOnes();
    void dryRunCountsWhatARealRunSends();
    void cacheAskedBeforePacking();
    void humanEntryIsNeverSent();
    void memoryOnlySendsNothing();
    void editedOutputIsNeverReplaced_data();
    void editedOutputIsNeverReplaced();
    void partsAndCoverage();
    void stopDropsTheDocument();
    void stopKeepsWhatWasSent();
    void sharedRequestsCountedPerDocument_data();
    void sharedRequestsCountedPerDocument();
    void outputNeverReplacesAnInput();
    void corpusDocumentEndToEnd();
    void everyStoryOfCorpusFiles_data();
    void everyStoryOfCorpusFiles();

private:
    // Returns the path of the new document, or an empty string when it could not be written; the
    // job over that path then fails to open it and the test shows it.
    QString input(const QString &name, const QString &bodyXml);
    // Runs a job over paths to its end; false when finished() did not come once.
    bool run(engine::Job &job, const QStringList &paths);
    engine::JobOptions options() const;
    QStringList outputs() const;

    // Lives as long as the test object and is not emptied between tests, so documents of different
    // tests share it and are kept apart by their names. The output folder, in contrast, is emptied
    // by init().
    QTemporaryDir m_inputs;
    QTemporaryDir m_out;
    // Every progress report since init(), in order. A test that runs several jobs finds the
    // reports of all of them here, one run after the other.
    QList<engine::Progress> m_progress;
};

void TestJob::initTestCase()
{
    QVERIFY(m_inputs.isValid());
    QVERIFY(m_out.isValid());
}

// Hidden files are removed too, because outputs() lists them: a file left by an earlier test would
// appear as an output of the next one, and could also change the name a job picks for its own.
void TestJob::init()
{
    m_progress.clear();
    for (const QString &name : QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden))
        QVERIFY(QFile::remove(m_out.filePath(name)));
}

QString TestJob::input(const QString &name, const QString &bodyXml)
{
    const QString path = m_inputs.filePath(name);
    return fixture::writeBody(path, bodyXml) ? path : QString();
}

// Everything but the output folder keeps its default. The tests build on those defaults: bilingual
// layout, target zh, source auto and no term base, which are also the values they look up in the
// memory.
engine::JobOptions TestJob::options() const
{
    engine::JobOptions options;
    options.outputDir = m_out.path();
    return options;
}

// QDir sorts by name, so the expected lists must be in that order: "translated-doc (2).docx" comes
// before "translated-doc.docx", since a blank sorts before a dot. Hidden files are included, so a
// temporary file left behind by a save fails the comparison as well.
QStringList TestJob::outputs() const
{
    return QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden);
}

bool TestJob::run(engine::Job &job, const QStringList &paths)
{
    // Made before start() so that no emission is missed. wait() counts only what arrives while it
    // waits, so finished() has to come from the event loop; one sent from inside start() would end
    // here as a failure after the time limit.
    QSignalSpy finished(&job, &engine::Job::finished);
    // The job is the context object, so the connection goes away with it and a later job in the
    // same test adds its own.
    QObject::connect(&job, &engine::Job::progress, &job,
        [this](const engine::Progress &progress) { m_progress.append(progress); });
    job.start(paths);
    if (!finished.wait(20000))
        return false;
    // Nothing may follow the end: no late answer, no second finished().
    QTest::qWait(0);
    // Lets events still queued at the end be delivered before the count is taken, so that a second
    // finished() shows up as a size of 2.
    QCoreApplication::processEvents();
    return finished.size() == 1 && !job.isRunning();
}

// In both layouts "2024" and the empty paragraph stay as they are. Lines and tab-separated parts
// are translated one by one, so "Name:\tJohn" becomes "zh:Name:\tzh:John", and the two blanks
// before "Two" are kept in front of its translation instead of being sent along.
void TestJob::writeBack_data()
{
    QTest::addColumn<bool>("bilingual");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("bilingual") << true
                               << QStringList { QStringLiteral("Bold text\nzh:Bold text"),
                                      QStringLiteral("2024"),
                                      QStringLiteral("  Two\nlines\n  zh:Two\nzh:lines"), QString(),
                                      QStringLiteral("Cell\nzh:Cell"),
                                      QStringLiteral("Name:\tJohn\nzh:Name:\tzh:John") };
    QTest::newRow("single") << false
                            << QStringList { QStringLiteral("zh:Bold text"), QStringLiteral("2024"),
                                   QStringLiteral("  zh:Two\nzh:lines"), QString(), QStringLiteral("zh:Cell"),
                                   QStringLiteral("zh:Name:\tzh:John") };
}

void TestJob::writeBack()
{
    QFETCH(bool, bilingual);
    QFETCH(QStringList, expected);

    // Kept in a variable because the same markup is searched for in the saved file further down,
    // byte for byte.
    const QString boldRun = QStringLiteral("<w:r><w:rPr><w:b/></w:rPr><w:t>Bold</w:t></w:r>");
    // The first paragraph is split over two runs, one bold and one plain, so that the job has a
    // formatted span to place; the helpers write the other paragraphs from plain text.
    const QString body = QStringLiteral("<w:p>") + boldRun
        + QStringLiteral("<w:r><w:t xml:space=\"preserve\"> text</w:t></w:r></w:p>")
        + fixture::paragraphs({ QStringLiteral("2024"), QStringLiteral("  Two\nlines"), QString() })
        + fixture::table({ { { QStringLiteral("Cell"), QStringLiteral("Name:\tJohn") } } });
    const QString path = input(QStringLiteral("modes.docx"), body);

    FakeTranslator translator;
    engine::JobOptions opts = options();
    opts.layouts = { bilingual ? engine::Layout::Bilingual : engine::Layout::Single };
    engine::Job job(opts, &translator, nullptr);
    QVERIFY(run(job, { path }));

    QCOMPARE(job.reports().size(), 1);
    const engine::DocumentReport report = job.reports().first();
    QCOMPARE(report.result, Result::Saved);
    // The output takes the input's file name behind "translated-", in the output folder.
    QCOMPARE(report.output, m_out.filePath(QStringLiteral("translated-modes.docx")));
    QCOMPARE(texts(report.output), expected);
    // Bilingual keeps the source runs as they were; single writes new runs, the bold word's
    // translation in bold again, both tagged as Chinese.
    const QByteArray xml = fixture::readEntry(report.output, "word/document.xml");
    QCOMPARE(xml.contains(boldRun.toUtf8()), bilingual);
    // The bold word is translated on its own besides the whole paragraph. Its answer "zh:Bold" is
    // then found word for word at the start of "zh:Bold text", which is where the bold run goes;
    // the placement report counts it as the one exact span.
    QVERIFY(xml.contains("<w:r><w:rPr><w:b/><w:lang w:eastAsia=\"zh-CN\"/></w:rPr><w:t>zh:Bold</w:t></w:r>"));
    // Counted are the paragraphs with something to translate: "Bold text", the one of two lines,
    // "Cell" and "Name:\tJohn". "2024" and the empty paragraph are not among them.
    QCOMPARE(report.paragraphs, 4);
    QCOMPARE(report.segments, 5); // with "Bold" on its own
    QCOMPARE(report.placement.spansExact, 1);
    QCOMPARE(report.placement.spans, 1);
}

// Off sends no span of its own; the translation takes the base formatting, the plain words'.
void TestJob::inlineFormattingOff()
{
    // The same kind of paragraph as in writeBack(), a bold run followed by a plain one, so that
    // the two tests differ in the option and not in the input.
    const QString body = QStringLiteral("<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Bold</w:t></w:r>"
                                        "<w:r><w:t xml:space=\"preserve\"> plain text</w:t></w:r></w:p>");
    const QString path = input(QStringLiteral("off.docx"), body);
    FakeTranslator translator;
    engine::JobOptions opts = options();
    opts.layouts = { engine::Layout::Single };
    opts.inlineFormatting = false;
    engine::Job job(opts, &translator, nullptr);
    QVERIFY(run(job, { path }));

    const engine::DocumentReport report = job.reports().value(0);
    QCOMPARE(report.result, Result::Saved);
    // One text and no more. With inline formatting on, "Bold" would be sent as a second text.
    QCOMPARE(joined(translator.requests), QStringList { QStringLiteral("Bold plain text") });
    QCOMPARE(report.placement.spans, 0);
    const QByteArray xml = fixture::readEntry(report.output, "word/document.xml");
    QVERIFY(xml.contains(
        "<w:r><w:rPr><w:lang w:eastAsia=\"zh-CN\"/></w:rPr><w:t>zh:Bold plain text</w:t></w:r>"));
    // Holds for the whole document, because the single layout also drops the source runs and with
    // them the only bold there was.
    QVERIFY(!xml.contains("<w:b/>"));
}

// The layout is not the whole story: the place a text is shown in can overrule it. In the
// bilingual rows the separator is a line break, a slash, or nothing at all because the source is
// left out; in the single rows the translation stands alone whatever the model.
void TestJob::writtenTextByModel_data()
{
    QTest::addColumn<ooxml::TextModel>("model");
    QTest::addColumn<bool>("bilingual");
    QTest::addColumn<QString>("expected");

    using M = ooxml::TextModel;
    QTest::newRow("paragraph, bilingual") << M::WordprocessingML << true << QStringLiteral("Apple\n苹果");
    QTest::newRow("DrawingML, bilingual") << M::DrawingML << true << QStringLiteral("Apple\n苹果");
    QTest::newRow("chart label, bilingual") << M::Value << true << QStringLiteral("Apple\n苹果");
    // Read aloud whole: the translation alone.
    QTest::newRow("alternative text, bilingual") << M::Attribute << true << QStringLiteral("苹果");
    // Shown on one line.
    QTest::newRow("property, bilingual") << M::Property << true << QStringLiteral("Apple / 苹果");
    QTest::newRow("paragraph, single") << M::WordprocessingML << false << QStringLiteral("苹果");
    QTest::newRow("alternative text, single") << M::Attribute << false << QStringLiteral("苹果");
    QTest::newRow("property, single") << M::Property << false << QStringLiteral("苹果");
    QTest::newRow("workbook string, bilingual") << M::SpreadsheetML << true << QStringLiteral("Apple\n苹果");
    // Between codes on one printed line: the translation alone.
    QTest::newRow("page header piece, bilingual") << M::HeaderFooterPiece << true << QStringLiteral("苹果");
}

void TestJob::writtenTextByModel()
{
    QFETCH(ooxml::TextModel, model);
    QFETCH(bool, bilingual);
    QFETCH(QString, expected);
    // Called directly, without a job or a document, so each model is covered even where no test
    // document has such a text.
    QCOMPARE(engine::writtenText(QStringLiteral("Apple"), QStringLiteral("苹果"),
                 bilingual ? engine::Layout::Bilingual : engine::Layout::Single, model),
        expected);
}

// "Hello" stands alone in three paragraphs and as one line of a fourth, so the test covers
// repeated whole paragraphs as well as a repeated piece inside a larger one.
void TestJob::sameTextSentOnceWrittenEverywhere()
{
    const QString body
        = fixture::paragraphs({ QStringLiteral("Hello"), QStringLiteral("Other"), QStringLiteral("Hello") })
        + fixture::table({ { { QStringLiteral("Hello") }, { QStringLiteral("Other\nHello") } } });
    const QString path = input(QStringLiteral("dedupe.docx"), body);

    FakeTranslator translator;
    engine::JobOptions opts = options();
    opts.layouts = { engine::Layout::Single };
    engine::Job job(opts, &translator, nullptr);
    QVERIFY(run(job, { path }));

    // Each distinct line goes once, in the order of its first appearance. The last cell adds
    // nothing, as both its lines have been asked for already.
    QCOMPARE(joined(translator.requests), QStringList { QStringLiteral("Hello\nOther") });
    QCOMPARE(texts(job.reports().first().output),
        (QStringList { QStringLiteral("zh:Hello"), QStringLiteral("zh:Other"), QStringLiteral("zh:Hello"),
            QStringLiteral("zh:Hello"), QStringLiteral("zh:Other\nzh:Hello") }));
    QCOMPARE(job.reports().first().paragraphs, 5);
    // Segments are distinct paragraph texts, counted before they are cut into lines: "Hello",
    // "Other" and "Other\nHello" make three, although only two texts are sent.
    QCOMPARE(job.reports().first().segments, 3);
    // The line break between the two texts counts as well: 5 + 1 + 5 = 11.
    QCOMPARE(job.reports().first().charactersSent, qint64(11));
}

// The two windows reach the shared text in different ways: with 64 the documents are in flight
// together and wait for the same answer, with 1 the answer came with an earlier document and has
// to be remembered for the later ones.
void TestJob::textSharedByThreeDocuments_data()
{
    QTest::addColumn<int>("window");
    QTest::newRow("all three in flight") << 64;
    QTest::newRow("one after another") << 1;
}

void TestJob::textSharedByThreeDocuments()
{
    QFETCH(int, window);

    const QString shared = QStringLiteral("All rights reserved");
    QStringList paths;
    for (const char *own : { "Alpha", "Beta", "Gamma" })
        paths.append(input(QString::fromLatin1(own) + QStringLiteral(".docx"),
            fixture::paragraphs({ QString::fromLatin1(own), shared })));
    FakeTranslator translator;
    engine::JobOptions opts = options();
    opts.layouts = { engine::Layout::Single };
    opts.windowDocuments = window;
    // No memory is given, so the job itself must carry the answer from one document to the next.
    engine::Job job(opts, &translator, nullptr);
    QVERIFY(run(job, paths));

    // Flattens the requests, since how the texts are packed depends on the window and is not the
    // point here.
    QStringList sent;
    for (const service::TranslateRequest &request : translator.requests)
        sent += request.texts;
    QCOMPARE(sent.count(shared), 1);
    // Three texts of the documents' own and the shared one.
    QCOMPARE(sent.size(), 4);
    const QStringList owns { QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma") };
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(job.reports().at(i).result, Result::Saved);
        QCOMPARE(texts(job.reports().at(i).output),
            (QStringList { QStringLiteral("zh:") + owns.at(i), QStringLiteral("zh:") + shared }));
    }
}

void TestJob::documentLargerThanTheWindow()
{
    // The texts name their document, so each one belongs to exactly one entry of contents and a
    // request can be traced back to the document it came from.
    QStringList paths;
    QList<QStringList> contents;
    for (int d = 0; d < 3; ++d) {
        QStringList paragraphs;
        for (int i = 0; i < 5; ++i)
            paragraphs.append(QStringLiteral("Document %1, paragraph %2").arg(d).arg(i));
        contents.append(paragraphs);
        paths.append(input(QStringLiteral("big%1.docx").arg(d), fixture::paragraphs(paragraphs)));
    }
    FakeTranslator translator;
    engine::JobOptions opts = options();
    opts.windowBytes = 1; // every document is larger: each goes alone
    // Each text has 23 characters, so three fit with their line breaks (71) and four do not (95).
    // Five paragraphs thus need more than one request, and the test can see whether a document's
    // requests stay together.
    opts.maxChars = 80;
    engine::Job job(opts, &translator, nullptr);
    QVERIFY(run(job, paths));

    // No request mixes documents, and the documents are sent in the order given.
    int document = 0;
    // The index only moves forward. A request that went back to an earlier document would find no
    // match among the rest, run the index to 3 and fail the check below it.
    for (const service::TranslateRequest &request : translator.requests) {
        while (document < 3 && !contents.at(document).contains(request.texts.first()))
            ++document;
        QVERIFY(document < 3);
        for (const QString &text : request.texts)
            QVERIFY2(contents.at(document).contains(text), qPrintable(text));
    }
    for (int d = 0; d < 3; ++d)
        QCOMPARE(job.reports().at(d).result, Result::Saved);
}

// The first three steps end the document's request for good. The last is an answer that does not
// fit its request, which the job repairs by asking again in halves.
void TestJob::failedRepliesAreNotStored_data()
{
    using A = FakeTranslator::Answer;
    QTest::addColumn<FakeTranslator::Step>("step");
    QTest::addColumn<bool>("saved"); // after the retries the step leads to

    QTest::newRow("network") << FakeTranslator::error(service::TranslateError::Kind::Network) << false;
    QTest::newRow("service error") << FakeTranslator::serviceError(52001) << false;
    QTest::newRow("bad reply") << FakeTranslator::error(service::TranslateError::Kind::BadReply) << false;
    QTest::newRow("one translation short, then halves") << FakeTranslator::Step { A::Shifted, {} } << true;
}

void TestJob::failedRepliesAreNotStored()
{
    QFETCH(FakeTranslator::Step, step);
    QFETCH(bool, saved);

    QTemporaryDir cacheDir;
    const auto cache = openCache(cacheDir);
    QVERIFY(cache);
    const QStringList lines { QStringLiteral("one"), QStringLiteral("two") };
    const QString path = input(QStringLiteral("store.docx"), fixture::paragraphs(lines));
    FakeTranslator translator;
    // Only the first request gets this step; those after it are answered in the ordinary way,
    // which is what lets the halves succeed.
    translator.script = { step };
    engine::Job job(options(), &translator, cache.get());
    QVERIFY(run(job, { path }));

    // Both lines must be in the first request, or there would be nothing to split.
    QCOMPARE(translator.requests.first().texts, lines);
    QCOMPARE(job.reports().first().result, saved ? Result::Saved : Result::Failed);
    // Looked up under the key the job stores with by default: source auto, target zh, no term
    // base. With another key the lookup would come back empty and prove nothing.
    const QHash<QString, QString> stored
        = cache->lookup(QStringLiteral("auto"), QStringLiteral("zh"), false, lines);
    // Only answers that matched their request are kept: here, those of the halves.
    const QHash<QString, QString> expected = saved
        ? QHash<QString, QString> { { QStringLiteral("one"), QStringLiteral("zh:one") },
              { QStringLiteral("two"), QStringLiteral("zh:two") } }
        : QHash<QString, QString> {};
    QCOMPARE(stored, expected);
    // The whole request and its two halves make three. After an error there is just the one, as
    // the job does not send such a request again itself.
    QCOMPARE(translator.requests.size(), saved ? 3 : 1);
}

// Checks three things on one document: how texts are packed up to the limit, that the job does not
// wait for one answer before the next request, and the numbers it reports on the way.
void TestJob::requestsPackedAndSentAtOnce()
{
    QStringList paragraphs;
    for (int i = 0; i < 12; ++i)
        paragraphs.append(QStringLiteral("Paragraph number %1 with some words").arg(QChar(u'A' + i)));
    const QString path = input(QStringLiteral("packed.docx"), fixture::paragraphs(paragraphs));

    FakeTranslator translator;
    engine::JobOptions opts = options();
    // A text has 34 characters here, so two and the line break between them make 69, and a third
    // would bring the request to 104, over the limit.
    opts.maxChars = 100;
    opts.qps = 10;
    engine::Job job(opts, &translator, nullptr);
    // Stays -1 until the first progress report with answered characters, so the values are taken
    // once and later answers do not overwrite them.
    int requestsAtFirstAnswer = -1;
    engine::Progress atFirstAnswer;
    connect(&job, &engine::Job::progress, this, [&](const engine::Progress &progress) {
        if (progress.charactersDone > 0 && requestsAtFirstAnswer < 0) {
            requestsAtFirstAnswer = translator.requests.size();
            atFirstAnswer = progress;
        }
    });
    QVERIFY(run(job, { path }));

    // 35 characters each: two per request (71), so six requests, all made before any answer came.
    QCOMPARE(translator.requests.size(), 6);
    QCOMPARE(requestsAtFirstAnswer, 6);
    QStringList sent;
    for (const service::TranslateRequest &request : translator.requests) {
        // The limit counts characters, not UTF-16 units: toUcs4() makes one of an emoji, where
        // QString::size() would give two. The line breaks between the texts count too.
        QVERIFY(request.texts.join(QLatin1Char('\n')).toUcs4().size() <= 100);
        QCOMPARE(request.to, QStringLiteral("zh"));
        sent += request.texts;
    }
    // Packing must keep the order of the document, with no text lost or sent twice.
    QCOMPARE(sent, paragraphs);
    QCOMPARE(job.reports().first().requests, 6);
    // Both progress numbers end at what the translator received, line breaks included, so the bar
    // comes to exactly full.
    QCOMPARE(m_progress.last().charactersDone, translator.charactersSent());
    QCOMPARE(m_progress.last().charactersTotal, translator.charactersSent());
    QCOMPARE(m_progress.last().documentsDone, 1);
    // Time left after the first answer: five requests packed as the first was, 0.1 s apart, the
    // last answer's round trip and the document's saving as its reading predicts; none once all are
    // answered.
    QCOMPARE(atFirstAnswer.requestsDone, 1);
    // One request's worth: 34 + 1 + 34.
    QCOMPARE(atFirstAnswer.charactersDone, qint64(69));
    // No document has been saved at this point, so the saving time is a prediction from how long
    // the reading took and from the number of layouts to write.
    QCOMPARE(atFirstAnswer.lastSaveSeconds,
        engine::expectedSaveSeconds(job.reports().first().readSeconds, opts.layouts.size()));
    // Five requests are still unanswered, with four gaps between them of 0.1 s each at 10 a
    // second; then come the last round trip and the saving. The tolerance covers floating-point
    // rounding alone.
    QVERIFY2(qAbs(atFirstAnswer.secondsLeft
                 - (4 * 0.1 + engine::kRoundTripSeconds + atFirstAnswer.lastSaveSeconds))
            < 1e-9,
        qPrintable(QString::number(atFirstAnswer.secondsLeft)));
    QCOMPARE(m_progress.last().secondsLeft, 0.0);
}

// The pieces of a cut paragraph are joined by the habits of the target language: English needs a
// blank between sentences, Chinese has none.
void TestJob::longParagraphCutAndJoined_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("expected");

    QTest::newRow("into English, joined by a blank")
        << QStringLiteral("en") << QStringLiteral("en:One sentence. en:Second one! en:Third.");
    QTest::newRow("into Chinese, joined directly")
        << QStringLiteral("zh") << QStringLiteral("zh:One sentence.zh:Second one!zh:Third.");
}

void TestJob::longParagraphCutAndJoined()
{
    QFETCH(QString, to);
    QFETCH(QString, expected);

    const QString text = QStringLiteral("One sentence. Second one! Third.");
    const QString path = input(QStringLiteral("long.docx"), fixture::paragraphs({ text }));
    FakeTranslator translator;
    engine::JobOptions opts = options();
    opts.to = to;
    opts.layouts = { engine::Layout::Single };
    // Small enough that each sentence goes alone: "One sentence." has 13 characters, while "Second
    // one!" and "Third." together come to 18.
    opts.maxChars = 14;
    engine::Job job(opts, &translator, nullptr);
    QVERIFY(run(job, { path }));

    // No request may pass the limit, not even for a paragraph that is longer than the limit by
    // itself.
    for (const service::TranslateRequest &request : translator.requests)
        QVERIFY(request.texts.join(QLatin1Char('\n')).toUcs4().size() <= 14);
    QCOMPARE(texts(job.reports().first().output), QStringList { expected });
}

// Steps are used up in the order of the requests. In the third row, the first step answers all
// four texts and the second answers a1 and b2; the half c3 and d4 was queued before that failure
// was known, so it is sent before a1 and b2 go out singly.
void TestJob::mismatchRetriedInHalves_data()
{
    using A = FakeTranslator::Answer;
    QTest::addColumn<QList<FakeTranslator::Step>>("script");
    QTest::addColumn<Result>("result");
    QTest::addColumn<QStringList>("queries");

    // Both documents' texts go in one request; the halves split them as the queue ordered them.
    const QString all = QStringLiteral("a1\nb2\nc3\nd4");
    const QString ab = QStringLiteral("a1\nb2"), cd = QStringLiteral("c3\nd4");
    // An empty step is an ordinary answer. It stands in the script to let the half c3 and d4
    // succeed, so that the step after it meets the request for a1.
    const FakeTranslator::Step ok;
    QTest::newRow("shifted reply, then halves")
        << QList<FakeTranslator::Step> { { A::Shifted, {} } } << Result::Saved << QStringList { all, ab, cd };
    QTest::newRow("mismatch, then halves") << QList<FakeTranslator::Step> { { A::Mismatch, {} } }
                                           << Result::Saved << QStringList { all, ab, cd };
    QTest::newRow("a half mismatches again, then single lines")
        << QList<FakeTranslator::Step> { { A::Mismatch, {} }, { A::Shifted, {} } } << Result::Saved
        << QStringList { all, ab, cd, QStringLiteral("a1"), QStringLiteral("b2") };
    // A single text cannot be halved any further, so its mismatch is final and fails the document
    // it belongs to. b2 is still sent, although its document can no longer be saved.
    QTest::newRow("a single line never matches")
        << QList<FakeTranslator::Step> { { A::Mismatch, {} }, { A::Shifted, {} }, ok, { A::Mismatch, {} } }
        << Result::Failed << QStringList { all, ab, cd, QStringLiteral("a1"), QStringLiteral("b2") };
}

void TestJob::mismatchRetriedInHalves()
{
    QFETCH(QList<FakeTranslator::Step>, script);
    QFETCH(Result, result);
    QFETCH(QStringList, queries);

    // Three texts here and one in the other document, so the second half, c3 and d4, crosses the
    // border between them.
    const QString first
        = input(QStringLiteral("shift.docx"), fixture::paragraphs(utf8({ "a1", "b2", "c3" })));
    const QString second = input(QStringLiteral("after.docx"), fixture::paragraphs(utf8({ "d4" })));
    FakeTranslator translator;
    translator.script = script;
    engine::JobOptions opts = options();
    opts.layouts = { engine::Layout::Single };
    engine::Job job(opts, &translator, nullptr);
    QVERIFY(run(job, { first, second }));

    // The full list of requests, in order, shows that the job splits no further than needed: a
    // half that was answered properly is not asked for again.
    QCOMPARE(joined(translator.requests), queries);
    const QList<engine::DocumentReport> reports = job.reports();
    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports.at(0).result, result);
    if (result == Result::Saved) {
        QCOMPARE(texts(reports.at(0).output),
            (QStringList { QStringLiteral("zh:a1"), QStringLiteral("zh:b2"), QStringLiteral("zh:c3") }));
    } else {
        // A failed document leaves no trace: no path in its report and no file in the output
        // folder, not even one with the translations that did arrive.
        QVERIFY(reports.at(0).output.isEmpty());
        QVERIFY(!QFile::exists(m_out.filePath(QStringLiteral("translated-shift.docx"))));
        QCOMPARE(reports.at(0).error.kind, service::TranslateError::Kind::Mismatch);
    }
    // The other document, which shared the requests, goes on either way with its own text.
    QCOMPARE(reports.at(1).result, Result::Saved);
    // d4 came in the half with c3, so the failure of a1 does not touch it.
    QCOMPARE(texts(reports.at(1).output), QStringList { QStringLiteral("zh:d4") });
}

void TestJob::permanentErrorStopsTheJob_data()
{
    QTest::addColumn<int>("code");
    // One row for each code that must end the whole job. The codes after which the job goes on are
    // tested in temporaryErrorFailsOneDocument().
    for (int code : { 54004, 52003, 54001, 58000, 58001, 58002, 90107 })
        QTest::newRow(qPrintable(QString::number(code))) << code;
}

void TestJob::permanentErrorStopsTheJob()
{
    QFETCH(int, code);

    // Six sentences of 27 characters: with the limit of 60 set below, two fit in a request (55)
    // and three do not (83), so this document needs three requests and the error can strike
    // between them.
    QStringList paragraphs;
    for (int i = 0; i < 6; ++i)
        paragraphs.append(QStringLiteral("Sentence %1 of a longer text").arg(i));
    const QString done = input(QStringLiteral("done.docx"), fixture::paragraphs(utf8({ "Earlier" })));
    const QString first = input(QStringLiteral("stop.docx"), fixture::paragraphs(paragraphs));
    const QString second = input(QStringLiteral("never.docx"), fixture::paragraphs(utf8({ "Later" })));
    // Compared again at the end: a job that stops half way must not have touched the document it
    // was working on.
    const QByteArray before = fileBytes(first);
    FakeTranslator translator;
    // The first document's request, then the second's first two: the error comes half way.
    translator.script
        = { FakeTranslator::Step(), FakeTranslator::Step(), FakeTranslator::serviceError(code) };
    engine::JobOptions opts = options();
    opts.maxChars = 60;
    opts.windowDocuments = 1; // one document in flight, so that the order is known
    engine::Job job(opts, &translator, nullptr);
    // Counts the documents that came to an end, to tell them from those that merely have a report.
    QSignalSpy documents(&job, &engine::Job::documentFinished);
    QVERIFY(run(job, { done, first, second }));

    // The job keeps the error that stopped it, apart from the reports, so a caller can explain the
    // stop without searching the documents.
    QCOMPARE(job.stopError().kind, service::TranslateError::Kind::Service);
    QCOMPARE(job.stopError().serviceCode, code);
    QVERIFY(!job.stopError().temporary());
    const QList<engine::DocumentReport> reports = job.reports();
    QCOMPARE(reports.size(), 3);
    // What was saved before the error stays saved, and its report is not changed by the stop.
    QCOMPARE(reports.at(0).result, Result::Saved);
    QCOMPARE(reports.at(1).result, Result::Stopped);
    // The document in work is given the same error as the job, while the one after it has no error
    // of its own and is reported as not started.
    QCOMPARE(reports.at(1).error.kind, job.stopError().kind);
    QCOMPARE(reports.at(1).error.serviceCode, job.stopError().serviceCode);
    QCOMPARE(reports.at(2).input, second);
    QCOMPARE(reports.at(2).result, Result::NotStarted);
    // The saved document and the stopped one. The third gets a report but no signal, because it
    // was not begun.
    QCOMPARE(documents.size(), 2);
    QVERIFY(translator.cancelCalls >= 1);
    // The first document's request and the second's first two; the error drops its third, unsent.
    QCOMPARE(translator.requests.size(), 3);
    // Neither the half-translated document nor any temporary file is left behind.
    QCOMPARE(outputs(), QStringList { QStringLiteral("translated-done.docx") });
    QCOMPARE(fileBytes(first), before);
}

// Errors that may pass cost the document they hit and nothing else. Compare
// permanentErrorStopsTheJob(), where the same kind of failure with another code ends the run.
void TestJob::temporaryErrorFailsOneDocument_data()
{
    QTest::addColumn<FakeTranslator::Step>("step");
    QTest::newRow("service busy") << FakeTranslator::serviceError(52001);
    QTest::newRow("network") << FakeTranslator::error(service::TranslateError::Kind::Network);
}

void TestJob::temporaryErrorFailsOneDocument()
{
    QFETCH(FakeTranslator::Step, step);

    const QString first = input(QStringLiteral("flaky.docx"), fixture::paragraphs(utf8({ "One", "Two" })));
    const QString second = input(QStringLiteral("fine.docx"), fixture::paragraphs(utf8({ "Three" })));
    FakeTranslator translator;
    // The step answers the first request, which holds the first document's two texts; the second
    // document's request finds the script used up and is answered as usual.
    translator.script = { step };
    engine::JobOptions opts = options();
    opts.windowDocuments = 1; // the failed request holds the first document's texts alone
    engine::Job job(opts, &translator, nullptr);
    QVERIFY(run(job, { first, second }));

    const QList<engine::DocumentReport> reports = job.reports();
    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports.at(0).result, Result::Failed);
    // The report must hand on the translator's own error, detail included, so that the user learns
    // the actual reason.
    QCOMPARE(reports.at(0).error.kind, step.error.kind);
    QCOMPARE(reports.at(0).error.detail, step.error.detail);
    QCOMPARE(reports.at(1).result, Result::Saved);
    // No stop error, since the job reached its regular end although a document failed on the way.
    QCOMPARE(job.stopError().kind, service::TranslateError::Kind::None);
    QCOMPARE(outputs(), QStringList { QStringLiteral("translated-fine.docx") });
}

void TestJob::brokenFileBetweenGoodOnes()
{
    const QString good1 = input(QStringLiteral("good1.docx"), fixture::paragraphs(utf8({ "First" })));
    const QString broken = m_inputs.filePath(QStringLiteral("broken.docx"));
    {
        // The inner scope closes the file, so its bytes are on disk before they are read back and
        // before the job opens it.
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write("not a package") > 0);
    }
    const QString good2 = input(QStringLiteral("good2.docx"), fixture::paragraphs(utf8({ "Second" })));
    const QByteArray brokenBefore = fileBytes(broken);

    FakeTranslator translator;
    engine::Job job(options(), &translator, nullptr);
    QVERIFY(run(job, { good1, broken, good2 }));

    const QList<engine::DocumentReport> reports = job.reports();
    QCOMPARE(reports.size(), 3);
    QCOMPARE(reports.at(0).result, Result::Saved);
    QCOMPARE(reports.at(1).result, Result::OpenFailed);
    // Opening fails before anything is sent, so the reason is in documentError, the field for the
    // document layer, and not in the translator's error.
    QVERIFY(!reports.at(1).documentError.ok());
    QCOMPARE(reports.at(2).result, Result::Saved);
    QCOMPARE(fileBytes(broken), brokenBefore);
    QCOMPARE(outputs(),
        (QStringList { QStringLiteral("translated-good1.docx"), QStringLiteral("translated-good2.docx") }));
    // A document that could not be opened counts as done too; otherwise the progress would stop at
    // 2 of 3.
    QCOMPARE(m_progress.last().documentsDone, 3);
    QCOMPARE(m_progress.last().documentsTotal, 3);
}

void TestJob::dryRunCountsWhatARealRunSends()
{
    // The texts are chosen to make counting hard: Chinese, Latin letters and an emoji, which is
    // one character but two UTF-16 units. A dry run and a real run that counted differently would
    // disagree here.
    QStringList paragraphs;
    for (int i = 0; i < 40; ++i)
        paragraphs.append(QStringLiteral("第%1段，含有中文与 emoji %2。Second sentence here.")
                              .arg(i)
                              .arg(QString::fromUcs4(U"\U0001F600")));
    // A paragraph of 130 + 1 + 40 = 171 characters, over the limit of 120. Even its first
    // sentence, 131 with the full stop, does not fit, so it has to be cut inside the sentence.
    paragraphs.append(QString(130, QChar(0x6587)) + QStringLiteral("。") + QString(40, QChar(0x5B57)));
    const QString first = input(QStringLiteral("dry1.docx"),
        fixture::paragraphs(paragraphs) + fixture::table({ { { QStringLiteral("第1段") } } }));
    const QString second
        = input(QStringLiteral("dry2.docx"), fixture::paragraphs(utf8({ "Tab\tseparated\nlines" })));

    engine::JobOptions opts = options();
    opts.maxChars = 120;
    opts.dryRun = true;
    FakeTranslator unused;
    // The dry run is given a translator only to show that it stays unused.
    engine::Job dry(opts, &unused, nullptr);
    QVERIFY(run(dry, { first, second }));
    QVERIFY(unused.requests.isEmpty());
    QVERIFY(outputs().isEmpty());

    opts.dryRun = false;
    FakeTranslator translator;
    engine::Job real(opts, &translator, nullptr);
    QVERIFY(run(real, { first, second }));

    qint64 planned = 0;
    // A fraction, because a request that holds texts of two documents is shared out between them;
    // the shares add up to whole requests over the run.
    double plannedRequests = 0;
    for (const engine::DocumentReport &report : dry.reports()) {
        QCOMPARE(report.result, Result::Planned);
        // A dry run sends nothing.
        QCOMPARE(report.charactersSent, qint64(0));
        QCOMPARE(report.requestsSent, 0.0);
        planned += report.charactersPlanned;
        plannedRequests += report.requestsPlanned;
    }
    QVERIFY(planned > 1000);
    QCOMPARE(translator.charactersSent(), planned);
    // Rounded, since a sum of shares may miss the whole number by a rounding error.
    QCOMPARE(qRound(plannedRequests), translator.requests.size());
    QCOMPARE(engine::totals(dry.reports()).requestsPlanned, translator.requests.size());
    // The pace's schedule for the requests the run sent, and the reading and saving the dry run timed.
    QVERIFY(dry.reports().at(0).readSeconds > 0);
    // Strictly more than the requests alone would take, because the estimate from the reports also
    // includes the reading and saving time.
    QVERIFY(dry.estimatedSeconds() > engine::estimateSeconds(translator.requests.size(), opts.qps));
    // The run sends and pays for what the dry run planned, document by document.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(real.reports().at(i).segments, dry.reports().at(i).segments);
        QCOMPARE(real.reports().at(i).characters, dry.reports().at(i).characters);
        QCOMPARE(real.reports().at(i).charactersSent, dry.reports().at(i).charactersPlanned);
        // Every request was answered, so the characters paid equal those sent; after a refusal the
        // two would differ, as in sharedRequestsCountedPerDocument().
        QCOMPARE(real.reports().at(i).charactersPaid, dry.reports().at(i).charactersPlanned);
        // The shares are compared with a tolerance because each is a floating-point quotient or a
        // sum of them.
        QVERIFY(qAbs(real.reports().at(i).requestsSent - dry.reports().at(i).requestsPlanned) < 1e-9);
    }
}

void TestJob::cacheAskedBeforePacking()
{
    QTemporaryDir cacheDir;
    const auto cache = openCache(cacheDir);
    QVERIFY(cache);
    // Stored under the key the job uses with its default options; with another language or
    // term-base setting the entry would not be found and "Hello" would be sent.
    QVERIFY(cache->store(QStringLiteral("auto"), QStringLiteral("zh"), false, { QStringLiteral("Hello") },
        { QStringLiteral("你好") }));
    // The table cell repeats both texts as lines of one paragraph, so a stored translation and a
    // new one must come together in the same place.
    const QString path = input(QStringLiteral("cached.docx"),
        fixture::paragraphs(utf8({ "Hello", "World" }))
            + fixture::table({ { { QStringLiteral("Hello\nWorld") } } }));

    // The dry run counts only what the cache does not hold.
    engine::JobOptions opts = options();
    opts.dryRun = true;
    FakeTranslator unused;
    engine::Job dry(opts, &unused, cache.get());
    QVERIFY(run(dry, { path }));
    // Only "World" is left to send: "Hello" is in the cache, and the two lines of the cell repeat
    // texts already counted.
    QCOMPARE(dry.reports().first().charactersPlanned, qint64(5));
    QCOMPARE(dry.reports().first().requestsPlanned, 1.0);

    // The job stores what the service answers, so a second run sends nothing.
    opts.dryRun = false;
    FakeTranslator translator;
    // Both rounds use the same translator, whose list of requests keeps growing. That it still
    // holds the one request after the second round shows that the second job sent nothing.
    for (int round = 0; round < 2; ++round) {
        engine::Job job(opts, &translator, cache.get());
        QVERIFY(run(job, { path }));
        QCOMPARE(joined(translator.requests), QStringList { QStringLiteral("World") });
        QCOMPARE(texts(job.reports().first().output),
            (QStringList { QStringLiteral("Hello\n你好"), QStringLiteral("World\nzh:World"),
                QStringLiteral("Hello\nWorld\n你好\nzh:World") }));
        // One request in the first round, none in the second.
        QCOMPARE(job.reports().first().requests, 1 - round);
    }
}

// The two kinds of entry follow different rules: a machine answer is good only for the term-base
// setting it was made with, a person's correction for both.
void TestJob::humanEntryIsNeverSent()
{
    QTemporaryDir cacheDir;
    const auto cache = openCache(cacheDir);
    QVERIFY(cache);
    const QString from = QStringLiteral("auto");
    const QString to = QStringLiteral("zh");
    // A machine answer under the other term-base setting, and a person's correction.
    QVERIFY(cache->store(from, to, false, { QStringLiteral("Hello"), QStringLiteral("World") },
        { QStringLiteral("machine hello"), QStringLiteral("machine world") }));
    // "World" now has a machine entry and a human one; the human one has to win.
    QVERIFY(cache->storeHuman(from, to, { QStringLiteral("World") }, { QStringLiteral("世界") }));
    const QString path
        = input(QStringLiteral("corrected.docx"), fixture::paragraphs(utf8({ "Hello", "World" })));

    engine::JobOptions opts = options();
    // The opposite of the setting the machine entries were stored under, so "machine hello" must
    // not be used and "Hello" is sent afresh.
    opts.termBase = true;
    FakeTranslator translator;
    engine::Job job(opts, &translator, cache.get());
    QVERIFY(run(job, { path }));
    QCOMPARE(joined(translator.requests), QStringList { QStringLiteral("Hello") });
    QCOMPARE(texts(job.reports().first().output),
        (QStringList { QStringLiteral("Hello\nzh:Hello"), QStringLiteral("World\n世界") }));
    // The job stores its answers at the end of a request, so the entry is read again to show that
    // the run left the correction in place, and still marked as human.
    const service::MemoryEntry kept
        = cache->lookupEntries(from, to, true, { QStringLiteral("World") }).value(QStringLiteral("World"));
    QCOMPARE(kept.translation, QStringLiteral("世界"));
    QCOMPARE(kept.origin, service::Origin::Human);
}

// A run from the memory alone uses machine answers and corrections alike, and treats a text it has
// no translation for as left over, not as an error.
void TestJob::memoryOnlySendsNothing()
{
    QTemporaryDir cacheDir;
    const auto cache = openCache(cacheDir);
    QVERIFY(cache);
    QVERIFY(cache->store(QStringLiteral("auto"), QStringLiteral("zh"), false, { QStringLiteral("Hello") },
        { QStringLiteral("你好") }));
    QVERIFY(cache->storeHuman(QStringLiteral("auto"), QStringLiteral("zh"), { QStringLiteral("Goodbye") },
        { QStringLiteral("再见") }));
    // "World" is in neither entry and stands here twice, to show whether the report counts texts
    // or paragraphs.
    const QString path = input(
        QStringLiteral("memory.docx"), fixture::paragraphs(utf8({ "Hello", "World", "Goodbye", "World" })));

    engine::JobOptions opts = options();
    opts.memoryOnly = true;
    FakeTranslator translator;
    engine::Job job(opts, &translator, cache.get());
    QVERIFY(run(job, { path }));
    QVERIFY(translator.requests.isEmpty());
    const engine::DocumentReport report = job.reports().first();
    QCOMPARE(report.result, engine::DocumentReport::Result::Saved);
    QCOMPARE(report.requests, 0);
    QCOMPARE(report.charactersSent, qint64(0));
    QCOMPARE(report.untranslated, 2); // both "World" paragraphs
    // A paragraph without a translation keeps its source alone, with no empty second line, even
    // though the layout is bilingual.
    QCOMPARE(texts(report.output),
        (QStringList { QStringLiteral("Hello\n你好"), QStringLiteral("World"),
            QStringLiteral("Goodbye\n再见"), QStringLiteral("World") }));
}

// An existing output may be replaced only when the memory shows that it is still as the tool wrote
// it, or when overwriting was asked for. In the other cases the new translation goes to a numbered
// name beside it.
void TestJob::editedOutputIsNeverReplaced_data()
{
    QTest::addColumn<QString>("between"); // what happens to the first run's output before the next
    QTest::addColumn<bool>("memory"); // the runs record their outputs in a memory
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QStringList>("expected"); // the files after the second run, with the third's

    const QStringList first { QStringLiteral("translated-doc.docx") };
    const QStringList both { QStringLiteral("translated-doc (2).docx"),
        QStringLiteral("translated-doc.docx") };
    QTest::newRow("unedited: replaced") << "nothing" << true << false << first;
    QTest::newRow("edited: kept") << "edit" << true << false << both;
    QTest::newRow("edited, overwrite") << "edit" << true << true << first;
    QTest::newRow("not the tool's: kept") << "replace" << true << false << both;
    // Here the file is untouched, but without a memory nothing tells the job that the file is its
    // own, so it must be treated like a stranger's.
    QTest::newRow("no memory: kept") << "nothing" << false << false << both;
}

void TestJob::editedOutputIsNeverReplaced()
{
    QFETCH(QString, between);
    QFETCH(bool, memory);
    QFETCH(bool, overwrite);
    QFETCH(QStringList, expected);

    QTemporaryDir cacheDir;
    const auto cache = openCache(cacheDir);
    QVERIFY(cache);
    // The memory is opened in each row, and a null pointer stands for a run without one.
    service::TranslationMemory *used = memory ? cache.get() : nullptr;
    const QString path = input(QStringLiteral("doc.docx"), fixture::paragraphs(utf8({ "Hello" })));
    const QString output = m_out.filePath(QStringLiteral("translated-doc.docx"));
    FakeTranslator translator;
    engine::JobOptions opts = options();
    {
        // The first run finds the folder empty, so it takes the plain name and has nothing to
        // report as kept. The scope ends this job before its output is changed.
        engine::Job job(opts, &translator, used);
        QVERIFY(run(job, { path }));
        QCOMPARE(job.reports().first().output, output);
        QVERIFY(job.reports().first().kept.isEmpty());
    }
    if (between == QLatin1String("edit")) {
        // A person's edit in place: the same package with one text changed.
        QFile::remove(output);
        const QString edited
            = input(QStringLiteral("edited.docx"), fixture::paragraphs(utf8({ "Hello\n你好!" })));
        // QFile::copy() does not replace an existing file, which is why the output is removed
        // first.
        QVERIFY(QFile::copy(edited, output));
    } else if (between == QLatin1String("replace")) {
        QFile file(output);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write("another program's file") > 0);
    }
    // Taken after the change, so that it holds the edited or foreign content which must survive
    // the next runs.
    const QByteArray before = readAll(output);

    opts.overwrite = overwrite;
    for (int round = 0; round < 2; ++round) {
        // The second round finds its own numbered copy unedited, and replaces it.
        engine::Job job(opts, &translator, used);
        QVERIFY(run(job, { path }));
        const engine::DocumentReport report = job.reports().first();
        QCOMPARE(report.result, engine::DocumentReport::Result::Saved);
        QCOMPARE(outputs(), expected);
        // Two expected files mean that the first output had to be kept, and so that this run wrote
        // to the numbered name.
        const bool numbered = expected.size() == 2;
        if (numbered) {
            if (round == 0 || memory)
                QCOMPARE(report.output, m_out.filePath(expected.first()));
            // The report names the file that was left in place, so the user can be told why the
            // new one has another name.
            QCOMPARE(report.kept, output);
            QCOMPARE(readAll(output), before);
        } else {
            QCOMPARE(report.output, output);
            QVERIFY(report.kept.isEmpty());
        }
        // Whichever name was used, the file must hold the new translation, including the row where
        // an edited file is overwritten.
        QCOMPARE(texts(report.output), QStringList { QStringLiteral("Hello\nzh:Hello") });
        if (!memory)
            break; // without a memory the numbered copy is not known as the tool's either
    }
}

// Limits the job to one part of the document and checks both what is written and how the report
// accounts for the texts left alone.
void TestJob::partsAndCoverage()
{
    const QString body = fixture::paragraphs({ QStringLiteral("Body text"), QStringLiteral("1.2 - 3") })
        + fixture::table(
            { { { QStringLiteral("Cell"), QStringLiteral("(42)") }, { QStringLiteral("Cell") } } });
    const QString path = input(QStringLiteral("parts.docx"), body);

    FakeTranslator translator;
    engine::JobOptions opts = options();
    // Body paragraphs are not even looked at for sending: "Body text" has letters and would be
    // translated if it were not for this list.
    opts.parts = { ooxml::StoryKind::Tables };
    engine::Job job(opts, &translator, nullptr);
    QVERIFY(run(job, { path }));

    QCOMPARE(joined(translator.requests), QStringList { QStringLiteral("Cell") });
    const engine::DocumentReport report = job.reports().first();
    QCOMPARE(texts(report.output),
        (QStringList { QStringLiteral("Body text"), QStringLiteral("1.2 - 3"),
            QStringLiteral("Cell\nzh:Cell"), QStringLiteral("(42)"), QStringLiteral("Cell\nzh:Cell") }));
    // Only the chosen part has an entry; the body, which was not asked for, does not appear as
    // left out.
    QCOMPARE(report.coverage.size(), 1);
    const engine::Coverage tables = report.coverage.first();
    QCOMPARE(tables.kind, ooxml::StoryKind::Tables);
    QCOMPARE(tables.paragraphs, 2);
    // Both cells with "Cell" count, 2 × 4 characters, although the text is sent once. Coverage
    // measures the document, not the traffic.
    QCOMPARE(tables.characters, qint64(8));
    // "(42)" is the one left, and its reason is that it has no letters.
    QCOMPARE(tables.left, 1);
    QCOMPARE(tables.leaves, QList<engine::Leave> { engine::Leave::NoLetters });
}

// The translator keeps its default here and lets sent requests be dropped. stopKeepsWhatWasSent()
// is the counterpart, where the answers are waited for.
void TestJob::stopDropsTheDocument()
{
    const QString first = input(QStringLiteral("stopped.docx"), fixture::paragraphs(utf8({ "One" })));
    const QString second = input(QStringLiteral("stopped2.docx"), fixture::paragraphs(utf8({ "Two" })));
    const QString third = input(QStringLiteral("unstarted.docx"), fixture::paragraphs(utf8({ "Three" })));
    FakeTranslator translator;
    engine::JobOptions opts = options();
    // Two documents are taken up together and share the first request; the third has to wait for a
    // place and so is still untouched when the stop comes.
    opts.windowDocuments = 2;
    engine::Job job(opts, &translator, nullptr);
    // Stop as soon as the first request is out, before its answer.
    translator.onTranslate = [&job]() { job.stop(); };
    QVERIFY(run(job, { first, second, third }));

    const QList<engine::DocumentReport> reports = job.reports();
    QCOMPARE(reports.size(), 3);
    // Both documents in flight are reported as interrupted, which tells them from the third, whose
    // work had not begun.
    QCOMPARE(reports.at(0).result, Result::Interrupted);
    QCOMPARE(reports.at(1).result, Result::Interrupted);
    QCOMPARE(reports.at(2).result, Result::NotStarted);
    QCOMPARE(joined(translator.requests), QStringList { QStringLiteral("One\nTwo") });
    QVERIFY(translator.cancelCalls >= 1);
    QVERIFY(outputs().isEmpty());
}

// A request already sent is paid for: a stop waits for its answer and keeps it for the next run, but
// writes no document with it.
void TestJob::sharedRequestsCountedPerDocument_data()
{
    QTest::addColumn<int>("failAt"); // the request answered with 54004; -1: none
    QTest::addColumn<int>("saved");

    QTest::newRow("all answered") << -1 << 4;
    // Each text has 30 characters, so four fit in 150 (123 with the line breaks) and five do not
    // (154). The first request holds the three of document 0 and one of document 1; the second,
    // which is refused, holds two each of documents 1 and 2. So only document 0 is complete.
    QTest::newRow("balance spent at the second") << 1 << 1; // the first request held all of one document
}

// Documents packed into shared requests: each row's progress stays within 0..100 and reaches 100 on
// the document saved; what each document sent and paid adds up to what the translator received.
void TestJob::sharedRequestsCountedPerDocument()
{
    QFETCH(int, failAt);
    QFETCH(int, saved);

    QStringList paths;
    for (int d = 0; d < 4; ++d) {
        QStringList paragraphs;
        for (int i = 0; i < 3; ++i)
            paragraphs.append(QStringLiteral("Document %1 says thing number %2").arg(d).arg(i));
        paths.append(input(QStringLiteral("shared%1.docx").arg(d), fixture::paragraphs(paragraphs)));
    }
    FakeTranslator translator;
    // Requests already sent are still answered after the stop. In the refused row the third
    // request is therefore paid for as well, and the sums below have to include it.
    translator.keepSentOnStop = true;
    // Ordinary answers up to the request that is to fail. With -1 the loop does not run and no
    // error is added.
    for (int i = 0; i < failAt; ++i)
        translator.script.append(FakeTranslator::Step());
    if (failAt >= 0)
        translator.script.append(FakeTranslator::serviceError(54004));
    engine::JobOptions opts = options();
    opts.maxChars = 150; // a request holds texts of two documents
    engine::Job job(opts, &translator, nullptr);
    // Keeps the progress of each document apart and in order, by its input path, so that it can be
    // checked against that document's report at the end.
    QMap<QString, QList<engine::DocumentProgress>> seen;
    connect(&job, &engine::Job::documentProgress, this,
        [&seen](const engine::DocumentProgress &progress) { seen[progress.input].append(progress); });
    QVERIFY(run(job, paths));

    QVERIFY(translator.requests.size() > 1);
    const QList<engine::DocumentReport> reports = job.reports();
    const engine::RunTotals sum = engine::totals(reports);
    QCOMPARE(sum.saved, saved);
    // Each document carries its share of the line breaks between texts too, so the parts add up to
    // exactly what was sent, without a remainder.
    QCOMPARE(sum.charactersSent, translator.charactersSent());
    QCOMPARE(sum.requests, translator.requests.size());
    // The size of the refused request, the one part of what was sent that is not paid for. It
    // stays 0 when all were answered.
    qint64 refused = 0;
    if (failAt >= 0)
        refused = translator.requests.at(failAt).texts.join(QLatin1Char('\n')).toUcs4().size();
    QCOMPARE(sum.charactersPaid, translator.charactersSent() - refused);
    // What a next run would still have to pay for: the characters planned less those paid, whether
    // they were refused or not sent at all.
    QCOMPARE(sum.charactersLeft, sum.charactersPlanned - sum.charactersPaid);
    int shared = 0;
    for (const engine::DocumentReport &report : reports) {
        QVERIFY(report.charactersSent > 0);
        // A share that is not a whole number means that the document had only a part of some
        // request.
        shared += report.requestsSent != std::floor(report.requestsSent) ? 1 : 0;
        const QList<engine::DocumentProgress> states = seen.value(report.input);
        QVERIFY(!states.isEmpty());
        int last = 0;
        for (const engine::DocumentProgress &progress : states) {
            QVERIFY2(progress.percent() >= 0 && progress.percent() <= 100, qPrintable(report.input));
            // A document's share answered only grows while it is translated.
            if (progress.state == engine::DocumentState::Translating) {
                // Checked only while translating, since percent() may be counted anew in another
                // state. Equal values are allowed: an answer without texts of this document does
                // not move it.
                QVERIFY(progress.percent() >= last);
                last = progress.percent();
            }
        }
        // The last progress report and the final report must agree, or a row would go on showing
        // work for a document that has ended.
        QCOMPARE(states.last().state, engine::finalState(report.result));
        if (report.result == engine::DocumentReport::Result::Saved)
            QCOMPARE(states.last().percent(), 100);
        else
            QVERIFY(states.last().percent() < 100);
    }
    QVERIFY(shared > 0); // some documents had a part of a request
}

void TestJob::stopKeepsWhatWasSent()
{
    const QString first = input(QStringLiteral("kept.docx"), fixture::paragraphs(utf8({ "One" })));
    const QString second = input(QStringLiteral("kept2.docx"), fixture::paragraphs(utf8({ "Two" })));
    QTemporaryDir cacheDir;
    const auto cache = openCache(cacheDir);
    QVERIFY(cache);
    FakeTranslator translator;
    // Tells the fake to go on answering what was sent when the job stops.
    translator.keepSentOnStop = true;
    engine::Job job(options(), &translator, cache.get());
    // The stop comes with the first request, which holds the texts of both documents, while its
    // answer is still to come.
    translator.onTranslate = [&job]() { job.stop(); };
    QVERIFY(run(job, { first, second }));

    QCOMPARE(job.reports().at(0).result, Result::Interrupted);
    QCOMPARE(job.reports().at(1).result, Result::Interrupted);
    // A cancel would lose answers that are already paid for, so the job must finish by waiting and
    // not call it at all.
    QCOMPARE(translator.cancelCalls, 0);
    QVERIFY(outputs().isEmpty());
    const QStringList lines { QStringLiteral("One"), QStringLiteral("Two") };
    const QHash<QString, QString> expected { { QStringLiteral("One"), QStringLiteral("zh:One") },
        { QStringLiteral("Two"), QStringLiteral("zh:Two") } };
    // The answer came after the stop and was still stored, so the next run finds both texts in the
    // memory although no document was written.
    QCOMPARE(cache->lookup(QStringLiteral("auto"), QStringLiteral("zh"), false, lines), expected);
}

void TestJob::outputNeverReplacesAnInput()
{
    // translated-x.docx is itself one of the inputs, in the output folder.
    const QString x = m_out.filePath(QStringLiteral("x.docx"));
    const QString tx = m_out.filePath(QStringLiteral("translated-x.docx"));
    QVERIFY(fixture::writeBody(x, fixture::paragraphs(utf8({ "Ex" }))));
    QVERIFY(fixture::writeBody(tx, fixture::paragraphs(utf8({ "Tex" }))));
    const QByteArray before = fileBytes(tx);

    FakeTranslator translator;
    engine::Job job(options(), &translator, nullptr);
    QVERIFY(run(job, { x, tx }));

    // Saving x.docx would write to translated-x.docx, the second input, so the save is refused
    // instead of destroying a document that is still to be translated or just was.
    QCOMPARE(job.reports().at(0).result, Result::SaveFailed);
    QVERIFY(job.reports().at(0).overwritesInput);
    // The report names the input that was in the way, as an absolute path, hence the QFileInfo for
    // the comparison.
    QCOMPARE(job.reports().at(0).outputs.value(0).overwritten, QFileInfo(tx).absoluteFilePath());
    QCOMPARE(fileBytes(tx), before);
    // The refusal concerns one document only; the second has a free name of its own and is saved.
    QCOMPARE(job.reports().at(1).result, Result::Saved);
    QCOMPARE(job.reports().at(1).output, m_out.filePath(QStringLiteral("translated-translated-x.docx")));
}

void TestJob::corpusDocumentEndToEnd()
{
    const QString name = QStringLiteral("poi__test-data_document_IllustrativeCases.docx");
    const QString path = m_inputs.filePath(name);
    // Works on a copy, so the file in the corpus is not at risk from the job.
    QVERIFY(QFile::copy(QStringLiteral(TEST_CORPUS_DIR "/") + name, path));

    FakeTranslator translator;
    engine::Job job(options(), &translator, nullptr);
    QVERIFY(run(job, { path }));
    QCOMPARE(job.reports().first().result, Result::Saved);

    // Both files are read through the fixture's dump and not through the document layer the job
    // itself uses, so that a mistake there cannot hide itself.
    const QJsonObject before = fixture::dumpDocx(path);
    const QJsonObject after = fixture::dumpDocx(job.reports().first().output);
    QVERIFY(!before.isEmpty());
    QVERIFY(!after.isEmpty());
    QStringList textsBefore, textsAfter;
    for (const QJsonValue &value : before.value(QStringLiteral("paragraphs")).toArray())
        textsBefore.append(value.toString());
    for (const QJsonValue &value : after.value(QStringLiteral("paragraphs")).toArray())
        textsAfter.append(value.toString());
    // The table shapes are collected along with the cell texts, as a flat list of texts alone
    // would not show a cell moved to another row.
    QList<int> shapeBefore, shapeAfter;
    textsBefore += fixture::tableParagraphs(before, &shapeBefore);
    textsAfter += fixture::tableParagraphs(after, &shapeAfter);
    QCOMPARE(shapeAfter, shapeBefore);
    // Bilingual output adds lines inside paragraphs but no paragraphs, so texts before and after
    // can be compared by index.
    QCOMPARE(textsAfter.size(), textsBefore.size());

    // Each paragraph with letters reads as its text, a line break, and the translation, which is the
    // same text with each of its pieces translated; the others are left as they were.
    int translated = 0;
    for (int i = 0; i < textsBefore.size(); ++i) {
        const QString &source = textsBefore.at(i);
        // The same test for letters that the engine offers decides here which paragraphs must be
        // untouched.
        if (!engine::hasLetters(source)) {
            QCOMPARE(textsAfter.at(i), source);
            continue;
        }
        QVERIFY2(textsAfter.at(i).startsWith(source + QLatin1Char('\n')), qPrintable(textsAfter.at(i)));
        const QString translation = textsAfter.at(i).mid(source.size() + 1);
        QVERIFY(translation.contains(QStringLiteral("zh:")));
        // Since the fake only puts "zh:" in front of each piece, taking the marks out must give
        // back the source, with every blank, tab and line break where it was.
        QCOMPARE(QString(translation).remove(QStringLiteral("zh:")), source);
        ++translated;
    }
    // Guards against a test that passes because nothing was translated.
    QVERIFY(translated >= 5);
}

// One file for each group of story kinds. A row names only the kinds its file was chosen for;
// others may be translated as well.
void TestJob::everyStoryOfCorpusFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<ooxml::StoryKind>>("kinds"); // kinds that must be among the translated

    using K = ooxml::StoryKind;
    QTest::newRow("text boxes") << QStringLiteral("docling__tests_data_docx_sources_textbox.docx")
                                << QList<K> { K::Body, K::TextBoxes, K::Properties };
    QTest::newRow("chart") << QStringLiteral("OpenXmlPowerTools__NewDocxDocuments_Chart.docx")
                           << QList<K> { K::Charts };
    QTest::newRow("SmartArt") << QStringLiteral("OpenXmlPowerTools__NewDocxDocuments_SmartArt.docx")
                              << QList<K> { K::SmartArt };
    QTest::newRow("alternative text")
        << QStringLiteral("OpenXmlPowerTools__OpenXmlPowerToolsExamples_DocumentBuilder04_Jupiter.docx")
        << QList<K> { K::Body, K::AltText };
    QTest::newRow("footnotes") << QStringLiteral("mammoth.js__test_test-data_footnotes.docx")
                               << QList<K> { K::Body, K::Footnotes };
    QTest::newRow("comments") << QStringLiteral("mammoth.js__test_test-data_comments.docx")
                              << QList<K> { K::Body, K::Comments };
    QTest::newRow("headers, footers, notes")
        << QStringLiteral(
               "tika__tika-parsers_tika-parsers-standard_tika-parsers-standard-modules_tika-parser-"
               "microsoft-module_src_test_resources_test-documents_testWORD_various.docx")
        << QList<K> { K::Body, K::Tables, K::Headers, K::Footers, K::Properties };
}

void TestJob::everyStoryOfCorpusFiles()
{
    QFETCH(QString, name);
    QFETCH(QList<ooxml::StoryKind>, kinds);

    const QString path = m_inputs.filePath(name);
    // QFile::copy() fails when the target exists, so a file left under this name is removed first.
    QFile::remove(path);
    QVERIFY(QFile::copy(QStringLiteral(TEST_CORPUS_DIR "/") + name, path));
    FakeTranslator translator;
    engine::Job job(options(), &translator, nullptr);
    QVERIFY(run(job, { path }));
    const engine::DocumentReport report = job.reports().first();
    QCOMPARE(report.result, Result::Saved);

    ooxml::Error error;
    // Source and output are read by the same layer, so their stories come in the same order and
    // can be matched by index once the sizes agree.
    const auto before = ooxml::Document::open(path, &error);
    const auto after = ooxml::Document::open(report.output, &error);
    QVERIFY2(before && after, qPrintable(error.code()));
    const QList<ooxml::StoryParagraph> in = before->storyParagraphs();
    const QList<ooxml::StoryParagraph> out = after->storyParagraphs();
    QCOMPARE(out.size(), in.size());
    QList<ooxml::StoryKind> translatedKinds;
    for (int i = 0; i < in.size(); ++i) {
        const QString source = in.at(i).paragraph.text();
        const QString result = out.at(i).paragraph.text();
        QCOMPARE(out.at(i).kind, in.at(i).kind);
        // Where a story is stored more than once in the file, each copy must carry the same
        // result, or the text shown would depend on which copy a program reads.
        for (const ooxml::Paragraph &copy : out.at(i).copies)
            QCOMPARE(copy.text(), result);
        // Asks the engine's own rule whether this text should have been left alone; anything with
        // a reason other than Sent must come back unchanged.
        if (engine::leaveReason(source, in.at(i).paragraph.onlyFieldResults(), in.at(i).kind)
            != engine::Leave::Sent) {
            QCOMPARE(result, source);
            continue;
        }
        // Bilingual: the translation on a new line; an alternative text gets it alone, a property
        // after a slash on the same line.
        const ooxml::TextModel model = in.at(i).paragraph.model();
        // Holds everything expected before the translation, the source included, so that cutting
        // off its length leaves just the translation.
        QString separator = source + QLatin1Char('\n');
        // Alternative text has no source in front, so the separator is empty, startsWith() holds
        // for it, and the whole result is taken as the translation.
        if (model == ooxml::TextModel::Attribute)
            separator.clear();
        else if (model == ooxml::TextModel::Property)
            separator = source + QStringLiteral(" / ");
        QVERIFY2(result.startsWith(separator) && result.contains(QStringLiteral("zh:")), qPrintable(result));
        QCOMPARE(result.mid(separator.size()).remove(QStringLiteral("zh:")), source);
        // Records each kind once; the list is later compared with the report, where a kind has a
        // single entry.
        if (!translatedKinds.contains(in.at(i).kind))
            translatedKinds.append(in.at(i).kind);
    }
    // Without this the row could pass on the strength of other kinds, while the one it is meant
    // for was skipped.
    for (ooxml::StoryKind kind : kinds)
        QVERIFY2(translatedKinds.contains(kind), qPrintable(QString::number(int(kind))));
    // Entries without paragraphs are passed over, so only kinds in which the job found something
    // to translate are compared.
    QList<ooxml::StoryKind> covered;
    for (const engine::Coverage &coverage : report.coverage) {
        if (coverage.paragraphs > 0)
            covered.append(coverage.kind);
    }
    // One entry per kind, in the order of the kinds.
    std::sort(translatedKinds.begin(), translatedKinds.end());
    // Checks both directions: a kind that was translated must be covered, and a covered kind must
    // have been translated in the file.
    QCOMPARE(covered, translatedKinds);
}

QTEST_GUILESS_MAIN(TestJob)
#include "tst_job.moc"
