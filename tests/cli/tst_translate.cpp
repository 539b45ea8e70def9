// docx-translator-cli's fast job, run in-process against the fake service: exit statuses, the dry
// run against what the real run sends, the cache, and what the requests carry.

#include "cli/cli.h"
#include "engine/report/report.h"
#include "ooxml/wordml/document.h"
#include "service/clock.h"
#include "service/memory.h"
#include "support/fixture.h"
#include "support/jobharness.h"
#include "support/lines.h"
#include "support/scaledclock.h"
#include "support/terminal.h"
#include "testconfig.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

Q_DECLARE_METATYPE(FakeService::WordOrder)

namespace {

struct Run
{
    int status = -1;
    QStringList out;
    QStringList err;
    QString all() const { return (out + err).join(QLatin1Char('\n')); }
};
qint64 codePoints(const QString &text)
{
    return text.toUcs4().size();
}

// Calls fn(name, xml) for each XML part of the package at path.
template <typename Fn> void forEachXmlPart(const QString &path, Fn &&fn)
{
    for (const QByteArray &name : fixture::storedNames(path)) {
        if (name.endsWith(".xml"))
            fn(QString::fromUtf8(name), fixture::readEntry(path, name));
    }
}

// Per XML part of a package: how many hyperlinks it holds, and how many of them show text.
QMap<QString, QPair<int, int>> hyperlinks(const QString &path)
{
    QMap<QString, QPair<int, int>> counts;
    forEachXmlPart(path, [&counts](const QString &name, const QByteArray &xml) {
        QXmlStreamReader r(xml);
        int depth = 0; // inside a hyperlink
        QString text;
        QPair<int, int> &count = counts[name];
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == QLatin1String("hyperlink")) {
                if (depth++ == 0)
                    text.clear();
            } else if (r.isStartElement() && depth > 0 && r.name() == QLatin1String("t")) {
                text += r.readElementText();
            } else if (r.isEndElement() && r.name() == QLatin1String("hyperlink") && --depth == 0) {
                ++count.first;
                if (!text.trimmed().isEmpty())
                    ++count.second;
            }
        }
    });
    return counts;
}

// The text without whitespace and punctuation, which the service may move around the words.
QString wordsOnly(const QString &text)
{
    QString words;
    for (const QChar c : text) {
        if (!c.isSpace() && !c.isPunct())
            words.append(c);
    }
    return words;
}

const char *const kWordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// How often each object's element stands in the package's XML parts, and how many w:t stand inside
// a field's code (between a complex field's begin and separate characters, across paragraphs).
QMap<QString, int> objectCounts(const QString &path)
{
    static const QStringList elements { QStringLiteral("fldChar"), QStringLiteral("instrText"),
        QStringLiteral("fldSimple"), QStringLiteral("footnoteReference"), QStringLiteral("endnoteReference"),
        QStringLiteral("commentReference"), QStringLiteral("commentRangeStart"),
        QStringLiteral("commentRangeEnd"), QStringLiteral("sym"), QStringLiteral("drawing") };
    QMap<QString, int> counts;
    forEachXmlPart(path, [&counts](const QString &, const QByteArray &xml) {
        QXmlStreamReader r(xml);
        QList<bool> inResult; // per open complex field
        while (!r.atEnd()) {
            r.readNext();
            if (!r.isStartElement() || r.namespaceUri() != QLatin1String(kWordNamespace))
                continue;
            const QString local = r.name().toString();
            if (elements.contains(local))
                ++counts[local];
            if (local == QLatin1String("fldChar")) {
                const QStringRef type
                    = r.attributes().value(QLatin1String(kWordNamespace), QStringLiteral("fldCharType"));
                if (type == QLatin1String("begin"))
                    inResult.append(false);
                else if (type == QLatin1String("separate") && !inResult.isEmpty())
                    inResult.last() = true;
                else if (type == QLatin1String("end") && !inResult.isEmpty())
                    inResult.removeLast();
            } else if (local == QLatin1String("t") && inResult.contains(false)) {
                ++counts[QStringLiteral("text in code")];
            }
        }
    });
    return counts;
}

// A document and its translation, with the paragraphs whose text the translation changed (those
// sent), each as source and written paragraph, in story order.
struct Translated
{
    std::unique_ptr<ooxml::Document> source;
    std::unique_ptr<ooxml::Document> written;
    QList<QPair<ooxml::Paragraph, ooxml::Paragraph>> changed;
    QString error; // set when either does not open or their paragraphs do not pair up
};

Translated translatedPairs(const QString &input, const QString &output)
{
    Translated t;
    ooxml::Error error;
    t.source = ooxml::Document::open(input, &error);
    t.written = t.source ? ooxml::Document::open(output, &error) : nullptr;
    if (!t.source || !t.written) {
        t.error = error.code();
        return t;
    }
    const QList<ooxml::StoryParagraph> sources = t.source->storyParagraphs();
    const QList<ooxml::StoryParagraph> written = t.written->storyParagraphs();
    if (written.size() != sources.size()) {
        t.error = QStringLiteral("%1 paragraphs written for %2").arg(written.size()).arg(sources.size());
        return t;
    }
    for (int i = 0; i < sources.size(); ++i) {
        if (written.at(i).paragraph.text() != sources.at(i).paragraph.text())
            t.changed.append({ sources.at(i).paragraph, written.at(i).paragraph });
    }
    return t;
}

// The word just before pos, as blanks delimit words.
QString wordBefore(const QString &text, int pos)
{
    const QStringList words
        = text.left(pos).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.last();
}

// The text from position from on outside the fields' results, without the word-by-word service's
// language prefixes, whitespace and punctuation: where a copy of a result left frozen in the text
// shows, however the service split it.
QString freeText(
    const QString &text, const QList<ooxml::InlineObject> &fields, int from, const QString &prefix)
{
    QString free;
    int at = from;
    for (const ooxml::InlineObject &field : fields) {
        if (field.begin < at)
            continue;
        free += text.mid(at, field.begin - at) + QLatin1Char(' ');
        at = field.begin + field.length;
    }
    free += text.mid(at);
    free.replace(prefix, QStringLiteral(" "));
    free.remove(QRegularExpression(QStringLiteral("[\\s\\p{P}]")));
    return free;
}

// A line of a few words comes back in its other form from a service that translates in context
// (FakeService::inContext; a paragraph is sent line by line): the span's translation as it stands
// there, with the changes of the ends of the line it shares (its first letter in upper case, an "e"
// after its last letter).
QString inShortLine(
    const QString &translated, const QString &paragraph, const QString &to, FakeService::WordOrder order)
{
    for (const QString &line : paragraph.split(QRegularExpression(QStringLiteral("[\n\t]")))) {
        const QString plain = FakeService::wordByWord(line.trimmed(), to, order, true);
        const QString changed = FakeService::inContext(line.trimmed(), plain);
        const int at = plain.indexOf(translated);
        if (changed == plain || at < 0)
            continue;
        int last = plain.size() - 1;
        while (last > 0 && !plain.at(last).isLetter())
            --last;
        return changed.mid(at, translated.size() + (last >= at && last < at + translated.size() ? 1 : 0));
    }
    return translated;
}

// The text of each paragraph of the document at path, or one line saying why it cannot be read.
QStringList paragraphTexts(const QString &path)
{
    ooxml::Error error;
    const auto document = ooxml::Document::open(path, &error);
    if (!document)
        return { QStringLiteral("<cannot open: ") + error.code() + QLatin1Char('>') };
    QStringList texts;
    for (const ooxml::StoryParagraph &story : document->storyParagraphs())
        texts.append(story.paragraph.text());
    return texts;
}

bool insideAWord(const QString &text, int pos)
{
    return pos > 0 && pos < text.size() && text.at(pos - 1).isLetter() && text.at(pos).isLetter();
}

} // namespace

class TestFastRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void exitStatus_data();
    void exitStatus();
    void dryRunMatchesRun_data();
    void dryRunMatchesRun();
    void secondRunFromCache();
    void resumeAfterKill();
    void interrupted();
    void reportsWhatWasSent_data();
    void reportsWhatWasSent();
    void inputsNamedOnce();
    void unusableCache();
    void editedOutputIsKept();
    void memoryOnlySendsNothing();
    void anotherLayoutIsFree_data();
    void anotherLayoutIsFree();
    void tmxOutAndIn();
    void requestFields_data();
    void requestFields();
    void probeCountsAgainstTheRate();
    void inlineFormattingOverCorpus_data();
    void inlineFormattingOverCorpus();
    void objectsOverCorpus_data();
    void objectsOverCorpus();
    void version();
    void barOnTerminal();
    void replyNotMatching_data();
    void replyNotMatching();
    void memoryStoreFails();
    void reportFile_data();
    void reportFile();

private:
    // Empty when the summary's "sent:" line and the report's totals say what the fake service
    // received, credential check and retries included; otherwise what differs.
    QString totalsAgainstLog(const QStringList &out, const QString &reportPath) const;
    // In-process, on a clock sped up fifty times unless another is given.
    Run run(const QStringList &arguments, bool credentials = true, int errFd = -1,
        service::Clock *clock = nullptr);
    // The program in a process of its own, with the credentials, in the working folder.
    bool startProcess(QProcess *process, const QStringList &arguments);
    QString corpus(const QString &folder, const char *name);
    QStringList outputs() const;

    JobHarness m_harness;
    QTemporaryDir m_cacheHome;
};

void TestFastRun::initTestCase()
{
    QVERIFY(m_harness.start());
    QVERIFY(m_cacheHome.isValid());
    // The default cache of these runs is a throw-away one, never the user's.
    qputenv("XDG_CACHE_HOME", m_cacheHome.path().toUtf8());
    const QDir inputs(m_harness.inputs.path());
    for (const char *folder : { "one", "two", "mixed", "partial", "same/a", "same/b", "corpus", "none" })
        QVERIFY(inputs.mkpath(QLatin1String(folder)));
    const QStringList body { QStringLiteral("Hello"), QStringLiteral("World"), QStringLiteral("Hello") };
    for (const char *path :
        { "one/small.docx", "two/x.docx", "two/y.docx", "mixed/good.docx", "same/a/r.docx", "same/b/r.docx" })
        QVERIFY(fixture::writeBody(inputs.filePath(QLatin1String(path)), fixture::paragraphs(body)));
    // A document whose footer part is not well-formed XML: it is translated without it.
    QVERIFY(fixture::writeBodyWithFooter(inputs.filePath(QStringLiteral("partial/footer.docx")),
        fixture::paragraphs(body), "<w:ftr><w:p></w:ftr>"));
    QFile broken(inputs.filePath(QStringLiteral("mixed/broken.docx")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    QVERIFY(broken.write("not a package") > 0);
    broken.close();
    // Headers, footers, notes, comments, text boxes, SmartArt, charts, alternative text and
    // properties, from documents written by word processors.
    for (const char *name :
        { "tika__tika-parsers_tika-parsers-standard_tika-parsers-standard-modules_tika-parser-"
          "microsoft-module_src_test_resources_test-documents_testWORD_various.docx",
            "mammoth.js__test_test-data_footnotes.docx", "mammoth.js__test_test-data_comments.docx",
            "docling__tests_data_docx_sources_textbox.docx", "OpenXmlPowerTools__NewDocxDocuments_Chart.docx",
            "OpenXmlPowerTools__NewDocxDocuments_SmartArt.docx",
            "OpenXmlPowerTools__OpenXmlPowerToolsExamples_DocumentBuilder04_Jupiter.docx" })
        QVERIFY(!corpus(QStringLiteral("corpus"), name).isEmpty());
}

void TestFastRun::init()
{
    m_harness.reset();
    m_harness.fake.clearQueue();
    m_harness.fake.setErrorAfter(0);
    m_harness.fake.setLimits(0, 0);
    m_harness.fake.setLatency(0);
    for (const QString &name : QDir(m_harness.work.path()).entryList(QDir::Files))
        QVERIFY(QFile::remove(m_harness.work.filePath(name)));
}

QString TestFastRun::corpus(const QString &folder, const char *name)
{
    const QString path
        = QDir(m_harness.inputs.path()).filePath(folder + QLatin1Char('/') + QLatin1String(name));
    if (!QFile::exists(path) && !QFile::copy(QStringLiteral(TEST_CORPUS_DIR "/") + QLatin1String(name), path))
        return QString();
    return path;
}

Run TestFastRun::run(const QStringList &arguments, bool credentials, int errFd, service::Clock *clock)
{
    if (credentials) {
        qputenv("DOCX_TRANSLATOR_APPID", JobHarness::appid().toUtf8());
        qputenv("DOCX_TRANSLATOR_SECRET_KEY", JobHarness::secretKey().toUtf8());
    } else {
        qunsetenv("DOCX_TRANSLATOR_APPID");
        qunsetenv("DOCX_TRANSLATOR_SECRET_KEY");
    }
    Run result;
    const cli::Output output { [&result](const QString &line) { result.out.append(line); },
        [&result](const QString &line) { result.err.append(line); }, errFd };
    QStringList full { QStringLiteral("docx-translator-cli") };
    for (const QString &argument : arguments)
        full.append(
            argument.startsWith(QLatin1Char('@')) ? m_harness.inputs.filePath(argument.mid(1)) : argument);
    ScaledClock fast(50);
    result.status = cli::run(full, output, clock ? *clock : fast);
    return result;
}

bool TestFastRun::startProcess(QProcess *process, const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DOCX_TRANSLATOR_APPID"), JobHarness::appid());
    env.insert(QStringLiteral("DOCX_TRANSLATOR_SECRET_KEY"), JobHarness::secretKey());
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(m_harness.work.path());
    process->start(QStringLiteral(TEST_BINARY_DIR "/cli/docx-translator-cli"), arguments);
    return process->waitForStarted();
}

QStringList TestFastRun::outputs() const
{
    return QDir(m_harness.work.path()).entryList(QDir::Files, QDir::Name);
}

void TestFastRun::exitStatus_data()
{
    QTest::addColumn<QStringList>("arguments"); // @path: under the inputs folder
    QTest::addColumn<bool>("credentials");
    QTest::addColumn<int>("probe"); // the probe's answer; -1: normal
    QTest::addColumn<int>("probes"); // how many probes get that answer
    QTest::addColumn<int>("errorAfter"); // the service's error code for every request but the probe; 0: none
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("requests"); // the check included; -1: as many as its time allows
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QString>("message");

    const int normal = -1;
    const int rejected = int(FakeService::Behaviour::ErrorReply);
    const int html = int(FakeService::Behaviour::Html);
    const int limited = int(FakeService::Behaviour::Transient);
    // clang-format off
    QTest::newRow("saved")             << words("--qps 1000 --no-cache @one/small.docx")  << true  << normal   << 1  << 0     << int(cli::Translated)          << 2  << words("translated-small.docx") << QStringLiteral("1 of 1 saved");
    QTest::newRow("folder")            << words("--qps 1000 --no-cache @two")             << true  << normal   << 1  << 0     << int(cli::Translated)          << 2  << words("translated-x.docx translated-y.docx") << QStringLiteral("2 of 2 saved");
    QTest::newRow("one fails")         << words("--qps 1000 --no-cache @mixed")           << true  << normal   << 1  << 0     << int(cli::DocumentFailed)      << 2  << words("translated-good.docx") << QStringLiteral("cannot open");
    QTest::newRow("part unreadable")   << words("--qps 1000 --no-cache @partial")         << true  << normal   << 1  << 0     << int(cli::Translated)          << 2  << words("translated-footer.docx") << QStringLiteral("skipped in footer.docx: word/footer1.xml: not well-formed XML");
    QTest::newRow("usage")             << words("--tier gold @one/small.docx")            << true  << normal   << 1  << 0     << int(cli::UsageError)          << 0  << words("") << QStringLiteral("--tier");
    QTest::newRow("same names")        << words("--qps 1000 @same/a @same/b")             << true  << normal   << 1  << 0     << int(cli::UsageError)          << 0  << words("") << QStringLiteral("r.docx");
    QTest::newRow("nothing in folder") << words("--qps 1000 @none")                       << true  << normal   << 1  << 0     << int(cli::UsageError)          << 0  << words("") << QStringLiteral("no .docx document, .pptx presentation or .xlsx workbook in folder");
    QTest::newRow("no credentials")    << words("--qps 1000 @one/small.docx")             << false << normal   << 1  << 0     << int(cli::UsageError)          << 0  << words("") << QStringLiteral("DOCX_TRANSLATOR_SECRET_KEY");
    QTest::newRow("rejected")          << words("--qps 1000 @one/small.docx")             << true  << rejected << 1  << 0     << int(cli::CredentialsRejected) << 1  << words("") << QStringLiteral("rejected the credential check (54001)");
    QTest::newRow("unreachable")       << words("--qps 1000 @one/small.docx")             << true  << html     << 99 << 0     << int(cli::ServiceUnreachable)  << -1 << words("") << QStringLiteral("cannot be reached: the service's reply could not be read (HTTP 502");
    QTest::newRow("garbled once")      << words("--qps 1000 --no-cache @one/small.docx")  << true  << html     << 1  << 0     << int(cli::Translated)          << 3  << words("translated-small.docx") << QStringLiteral("1 of 1 saved");
    QTest::newRow("probe limited")     << words("--qps 1000 --no-cache @one/small.docx")  << true  << limited  << 1  << 0     << int(cli::Translated)          << 3  << words("translated-small.docx") << QStringLiteral("1 of 1 saved");
    QTest::newRow("balance spent")     << words("--qps 1000 --no-cache @two")             << true  << normal   << 1  << 54004 << int(cli::AccountStopped)      << 2  << words("") << QStringLiteral("(54004): ");
    QTest::newRow("no such language")  << words("--qps 1000 --no-cache @one/small.docx")  << true  << normal   << 1  << 58001 << int(cli::AccountStopped)      << 2  << words("") << QStringLiteral("(58001): ");
    // clang-format on
}

void TestFastRun::exitStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, credentials);
    QFETCH(int, probe);
    QFETCH(int, probes);
    QFETCH(int, errorAfter);
    QFETCH(int, status);
    QFETCH(int, requests);
    QFETCH(QStringList, saved);
    QFETCH(QString, message);

    if (probe >= 0)
        m_harness.fake.enqueue(FakeService::Behaviour(probe), probes);
    if (errorAfter)
        m_harness.fake.setErrorAfter(errorAfter, 1);
    const Run result = run(arguments, credentials);

    QCOMPARE(result.status, status);
    QVERIFY2(result.all().contains(message), qPrintable(result.all()));
    if (requests >= 0)
        QCOMPARE(m_harness.fake.requests().size(), requests);
    else
        QVERIFY(m_harness.fake.requests().size() > 1); // the check is retried until its time is up
    QCOMPARE(outputs(), saved);
    QVERIFY(!result.all().contains(JobHarness::secretKey()));
    // Every wait of the fast job goes by its clock, none through the fixed pauses of the window's job.
    QCOMPARE(m_harness.pauses(), QList<int> {});
    // In English only, whatever went wrong.
    QVERIFY2(
        !result.all().contains(QRegularExpression(QStringLiteral("\\p{Han}"))), qPrintable(result.all()));
}

void TestFastRun::dryRunMatchesRun_data()
{
    QTest::addColumn<QStringList>("pace");
    QTest::addColumn<QStringList>("kinds");

    // The documents hold bold words and links, fields and note marks, so the counts of spans placed,
    // fields kept live and marks placed follow.
    const QStringList placed { QStringLiteral("inline formatting"), QStringLiteral("fields"),
        QStringLiteral("marks") };
    const QStringList all
        = words("body tables headers footers footnotes comments textboxes smartart charts alttext properties")
        + placed;
    QTest::newRow("standard tier") << words("--max-chars 1000") << all;
    QTest::newRow("small requests") << words("--max-chars 60") << all;
    QTest::newRow("bodies only") << words("--max-chars 200 --parts body")
                                 << QStringList { QStringLiteral("body") } + placed;
}

// The dry run reads, plans and prices without credentials and without a request; the real run then
// sends exactly the requests and characters it announced.
void TestFastRun::dryRunMatchesRun()
{
    QFETCH(QStringList, pace);
    QFETCH(QStringList, kinds);

    const QStringList paths { QStringLiteral("@corpus"), QStringLiteral("@one/small.docx") };
    const Run plan = run(
        QStringList { QStringLiteral("--dry-run"), QStringLiteral("--no-cache") } + pace + paths, false);
    QCOMPARE(plan.status, int(cli::Translated));
    QCOMPARE(m_harness.fake.requests().size(), 0);
    QVERIFY(outputs().isEmpty());
    const QStringList total = tableRow(plan.out, QStringLiteral("total"));
    QCOMPARE(total.size(), 8); // total, paragraphs, segments, characters, requests, time, price, CNY
    QVERIFY2(tableRow(plan.out, QStringLiteral("small.docx")).value(2) == QLatin1String("2"),
        qPrintable(plan.all()));
    const qint64 characters = total.at(3).toLongLong();
    const int requests = total.at(4).toInt();
    QVERIFY(requests > 1);
    QCOMPARE(total.at(6), QString::number(characters * 49 / 1e6, 'f', 2));

    const Run real
        = run(QStringList { QStringLiteral("--qps"), QStringLiteral("1000"), QStringLiteral("--no-cache") }
            + pace + paths);
    QCOMPARE(real.status, int(cli::Translated));
    const QList<FakeService::Request> sent = m_harness.fake.requests().mid(1); // after the probe
    qint64 sentCharacters = 0;
    for (const FakeService::Request &request : sent)
        sentCharacters += codePoints(request.q);
    QCOMPARE(sent.size(), requests);
    QCOMPARE(sentCharacters, characters);
    QCOMPARE(tableRow(real.out, QStringLiteral("total")).value(3).toInt(), requests);
    // The dry run counts paragraphs as the run does.
    QCOMPARE(tableRow(real.out, QStringLiteral("total")).value(1), total.at(1));

    // After the table, one coverage line per kind of text the documents hold, up to the blank line
    // before what was sent.
    QStringList covered;
    const int first = real.out.indexOf(QRegularExpression(QStringLiteral("total .*"))) + 1;
    for (const QString &line : real.out.mid(first, real.out.indexOf(QString(), first) - first))
        covered.append(line.section(QLatin1Char(':'), 0, 0));
    QCOMPARE(covered, kinds);
    // The command line speaks English only, whatever the documents hold.
    QVERIFY2(!real.all().contains(QRegularExpression(QStringLiteral("\\p{Han}"))), qPrintable(real.all()));
    // The credential check ("ok") is sent and translated too: the totals are what the service got.
    QVERIFY2(
        real.out.contains(QStringLiteral("sent: %1 characters in %2 requests (including 1 credential check "
                                         "of 2 characters); translated: %1 characters, %3 CNY")
                              .arg(engine::number(characters + 2), engine::number(requests + 1))
                              .arg((characters + 2) * 49 / 1e6, 0, 'f', 2)),
        qPrintable(real.all()));
}

void TestFastRun::secondRunFromCache()
{
    const QString cache = m_harness.inputs.filePath(QStringLiteral("run.sqlite"));
    const QStringList arguments { QStringLiteral("--qps"), QStringLiteral("1000"), QStringLiteral("--cache"),
        cache, QStringLiteral("@corpus") };
    const Run first = run(arguments);
    QCOMPARE(first.status, int(cli::Translated));
    QVERIFY(m_harness.fake.requests().size() > 1);
    QMap<QString, QByteArray> saved;
    for (const QString &name : outputs()) {
        QFile file(m_harness.work.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        saved.insert(name, file.readAll());
        file.close();
        QVERIFY(file.remove());
    }

    m_harness.reset();
    const Run plan = run(QStringList { QStringLiteral("--dry-run"), QStringLiteral("--cache"), cache,
                             QStringLiteral("@corpus") },
        false);
    QCOMPARE(tableRow(plan.out, QStringLiteral("total")).mid(3, 2), words("0 0"));
    const Run second = run(arguments);
    QCOMPARE(second.status, int(cli::Translated));
    QCOMPARE(m_harness.fake.requests().size(), 1); // the probe alone
    QCOMPARE(outputs(), saved.keys());
    for (const QString &name : outputs()) {
        QFile file(m_harness.work.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(file.readAll() == saved.value(name), qPrintable(name));
    }
}

// Characters of every request the fake service has seen since the last reset, the probe left out.
static qint64 sentCharacters(const FakeService &fake)
{
    qint64 n = 0;
    for (const FakeService::Request &r : fake.requests())
        n += r.q == QLatin1String("ok") ? 0 : codePoints(r.q);
    return n;
}

// A run killed half way (SIGKILL, in a process of its own) and then run again sends little more than
// one whole run would, and writes the same copy.
void TestFastRun::resumeAfterKill()
{
    QVERIFY(QDir(m_harness.inputs.path()).mkpath(QStringLiteral("resume")));
    const QString doc = corpus(QStringLiteral("resume"), "poi__test-data_document_IllustrativeCases.docx");
    QVERIFY(!doc.isEmpty());
    const QStringList pace = words("--qps 40 --max-chars 100");
    m_harness.fake.setLatency(20);

    const Run whole = run(pace + QStringList { QStringLiteral("--no-cache"), doc });
    QCOMPARE(whole.status, int(cli::Translated));
    const qint64 wholeCharacters = sentCharacters(m_harness.fake);
    const int wholeRequests = m_harness.fake.requests().size();
    QVERIFY(wholeRequests > 20);
    const QString output = m_harness.work.filePath(QStringLiteral("translated-") + QFileInfo(doc).fileName());
    QFile first(output);
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray expected = first.readAll();
    first.close();
    QVERIFY(first.remove());

    m_harness.reset();
    const QString cache = m_harness.inputs.filePath(QStringLiteral("resume.sqlite"));
    QProcess killed;
    QVERIFY(startProcess(&killed, pace + QStringList { QStringLiteral("--cache"), cache, doc }));
    QTRY_VERIFY_WITH_TIMEOUT(m_harness.fake.requests().size() >= wholeRequests / 2, 30000);
    killed.kill();
    QVERIFY(killed.waitForFinished());
    QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
    QVERIFY(!QFile::exists(output));
    const qint64 killedCharacters = sentCharacters(m_harness.fake);
    QVERIFY(killedCharacters < wholeCharacters);

    m_harness.reset();
    const Run resumed = run(pace + QStringList { QStringLiteral("--cache"), cache, doc });
    QCOMPARE(resumed.status, int(cli::Translated));
    const qint64 resumedCharacters = sentCharacters(m_harness.fake);
    QVERIFY(resumedCharacters > 0 && resumedCharacters < wholeCharacters);
    QVERIFY2((killedCharacters + resumedCharacters) * 10 <= wholeCharacters * 11,
        qPrintable(QStringLiteral("%1 + %2 against %3")
                       .arg(killedCharacters)
                       .arg(resumedCharacters)
                       .arg(wholeCharacters)));
    QFile second(output);
    QVERIFY(second.open(QIODevice::ReadOnly));
    QVERIFY(second.readAll() == expected);
}

// SIGINT or SIGTERM in the middle of a run stops it cleanly: no copy written, a message, status 130.
void TestFastRun::interrupted()
{
    QVERIFY(QDir(m_harness.inputs.path()).mkpath(QStringLiteral("resume")));
    const QString doc = corpus(QStringLiteral("resume"), "poi__test-data_document_IllustrativeCases.docx");
    QVERIFY(!doc.isEmpty());
    m_harness.fake.setLatency(20);
    QProcess process;
    QVERIFY(startProcess(&process, words("--qps 20 --max-chars 100 --no-cache") + QStringList { doc }));
    QTRY_VERIFY_WITH_TIMEOUT(m_harness.fake.requests().size() >= 3, 30000);
    process.terminate();
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), int(cli::Interrupted));
    QVERIFY(process.readAllStandardError().contains("interrupted: the documents in progress were not saved"));
    QVERIFY(outputs().isEmpty());
}

void TestFastRun::reportsWhatWasSent_data()
{
    QTest::addColumn<int>("errorAt"); // the request (the check is 0) from which on 54004 answers; 0: none
    QTest::addColumn<int>("checkError"); // the check's error code; 0: none
    QTest::addColumn<bool>("interrupt"); // Ctrl-C once a few requests are in
    QTest::addColumn<int>("status");

    // clang-format off
    QTest::newRow("balance spent after 3") << 4 << 0     << false << int(cli::AccountStopped);
    QTest::newRow("balance spent at once") << 1 << 0     << false << int(cli::AccountStopped);
    QTest::newRow("APPID refused")         << 0 << 52003 << false << int(cli::CredentialsRejected);
    QTest::newRow("Ctrl-C")                << 0 << 0     << true  << int(cli::Interrupted);
    // clang-format on
}

// Whatever ends a run, the summary and --report say what the service received: characters and
// requests sent, the characters it translated, and what is left.
void TestFastRun::reportsWhatWasSent()
{
    QFETCH(int, errorAt);
    QFETCH(int, checkError);
    QFETCH(bool, interrupt);
    QFETCH(int, status);

    QVERIFY(QDir(m_harness.inputs.path()).mkpath(QStringLiteral("resume")));
    const QString doc = corpus(QStringLiteral("resume"), "poi__test-data_document_IllustrativeCases.docx");
    QVERIFY(!doc.isEmpty());
    const QString reportPath = m_harness.inputs.filePath(QStringLiteral("report.json"));
    QFile::remove(reportPath);
    const QStringList arguments = words("--qps 20 --max-chars 100 --no-cache --report")
        + QStringList { reportPath, doc, m_harness.inputs.filePath(QStringLiteral("two")) };
    if (errorAt > 0)
        m_harness.fake.setErrorAfter(54004, errorAt);
    if (checkError)
        m_harness.fake.enqueueError(checkError);

    QStringList out;
    int exitCode = -1;
    if (interrupt) {
        m_harness.fake.setLatency(20);
        QProcess process;
        QVERIFY(startProcess(&process, arguments));
        QTRY_VERIFY_WITH_TIMEOUT(m_harness.fake.requests().size() >= 4, 30000);
        process.terminate();
        QVERIFY(process.waitForFinished());
        exitCode = process.exitCode();
        out = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    } else {
        const Run result = run(arguments);
        exitCode = result.status;
        out = result.out;
    }
    QCOMPARE(exitCode, status);

    // What the service received, the credential check included; and what it translated.
    const QList<FakeService::Request> received = m_harness.fake.requests();
    qint64 characters = 0, translated = 0;
    for (int i = 0; i < received.size(); ++i) {
        characters += codePoints(received.at(i).q);
        if ((errorAt == 0 || i < errorAt) && !(i == 0 && checkError))
            translated += codePoints(received.at(i).q);
    }
    if (checkError)
        QCOMPARE(received.size(), 1);
    else
        QVERIFY(received.size() > 1);

    const QJsonObject root = QJsonDocument::fromJson(fileBytes(reportPath)).object();
    const QJsonObject totals = root.value(QStringLiteral("totals")).toObject();
    QVERIFY2(!root.isEmpty(), qPrintable(reportPath));
    QCOMPARE(qint64(totals.value(QStringLiteral("charactersSent")).toDouble()), characters);
    QCOMPARE(totals.value(QStringLiteral("requestsSent")).toInt(), received.size());
    QCOMPARE(qint64(totals.value(QStringLiteral("charactersPaid")).toDouble()), translated);
    if (checkError) {
        QCOMPARE(root.value(QStringLiteral("stopped")).toString(), QStringLiteral("credentials-refused"));
        return;
    }
    QCOMPARE(root.value(QStringLiteral("stopped")).toString(),
        interrupt ? QStringLiteral("interrupted") : QStringLiteral("account-stopped"));
    const qint64 left = qint64(totals.value(QStringLiteral("charactersLeft")).toDouble());
    // The check's characters were translated and belong to no document's plan.
    QCOMPARE(left, qint64(totals.value(QStringLiteral("charactersPlanned")).toDouble()) - (translated - 2));
    QVERIFY(left > 0);
    const QString sent
        = QStringLiteral("sent: %1 characters in %2 %3 (including 1 credential check of 2 characters); "
                         "translated: %4 characters")
              .arg(engine::number(characters), engine::number(received.size()),
                  received.size() == 1 ? QStringLiteral("request") : QStringLiteral("requests"),
                  engine::number(translated));
    QVERIFY2(
        out.filter(sent).size() == 1, qPrintable(out.join(QLatin1Char('\n')) + QLatin1Char('\n') + sent));
    QCOMPARE(
        out.filter(QStringLiteral("left: ") + engine::number(left) + QStringLiteral(" characters")).size(),
        1);
    // The command line speaks English only.
    QVERIFY(!out.join(QString()).contains(QRegularExpression(QStringLiteral("\\p{Han}"))));
}

// A document named twice is translated once, with a note; a folder's Word files that are not .docx
// are named in one line; a long name is shortened in the table's middle.
void TestFastRun::inputsNamedOnce()
{
    const QDir inputs(m_harness.inputs.path());
    QVERIFY(inputs.mkpath(QStringLiteral("word")));
    const QString longName
        = QStringLiteral("a rather long file name that would push the columns of the table apart.docx");
    for (const QString &name :
        { QStringLiteral("x.docx"), QStringLiteral("m.docm"), QStringLiteral("t.dotx"), longName })
        QVERIFY(fixture::writeBody(inputs.filePath(QStringLiteral("word/") + name),
            fixture::paragraphs({ QStringLiteral("Hello") })));
    const Run plan
        = run({ QStringLiteral("--dry-run"), QStringLiteral("--no-cache"), QStringLiteral("@word"),
                  QStringLiteral("@word/x.docx"), inputs.filePath(QStringLiteral("word/../word/x.docx")) },
            false);
    QCOMPARE(plan.status, int(cli::Translated));
    QCOMPARE(plan.err.filter(QStringLiteral("named more than once")).size(), 2); // one per repeat
    QCOMPARE(plan.err.filter(QStringLiteral("skipped, not .docx")),
        QStringList {
            QStringLiteral("docx-translator-cli: skipped, not .docx (save them as .docx to translate "
                           "them): m.docm, t.dotx") });
    QCOMPARE(plan.out.filter(QStringLiteral("x.docx")).size(), 1);
    // The long name does not push the columns apart: the first is at most 40 characters wide.
    const QStringList table = plan.out.mid(0, plan.out.indexOf(QString()));
    QCOMPARE(table.size(), 4); // header, two documents, total
    QVERIFY2(table.first().indexOf(QStringLiteral("paragraphs")) <= 42, qPrintable(table.first()));
    QVERIFY(plan.out.filter(QStringLiteral("a rather long file")).first().contains(QChar(0x2026)));
}

// An output changed after the run is kept: the next run saves beside it under a numbered name and
// says so; an unedited one is replaced; --overwrite replaces an edited one.
void TestFastRun::editedOutputIsKept()
{
    const QString cache = m_harness.inputs.filePath(QStringLiteral("edited.sqlite"));
    const QStringList arguments { QStringLiteral("--qps"), QStringLiteral("1000"), QStringLiteral("--cache"),
        cache, QStringLiteral("@one/small.docx") };
    const QString output = m_harness.work.filePath(QStringLiteral("translated-small.docx"));
    const QString numbered = m_harness.work.filePath(QStringLiteral("translated-small (2).docx"));
    QCOMPARE(run(arguments).status, int(cli::Translated));
    const QStringList translated = paragraphTexts(output);
    QCOMPARE(translated.first(), QStringLiteral("Hello\nzh:Hello"));

    // Unedited: replaced in place, nothing new beside it.
    QCOMPARE(run(arguments).status, int(cli::Translated));
    QCOMPARE(outputs(), QStringList { QStringLiteral("translated-small.docx") });

    // A person corrects it in Word.
    QVERIFY(QFile::remove(output));
    QVERIFY(fixture::writeBody(
        output, fixture::paragraphs({ QStringLiteral("Hello\n你好"), QStringLiteral("World") })));
    const QByteArray edited = fileBytes(output);
    const Run kept = run(arguments);
    QCOMPARE(kept.status, int(cli::Translated));
    QCOMPARE(outputs(),
        (QStringList {
            QStringLiteral("translated-small (2).docx"), QStringLiteral("translated-small.docx") }));
    QCOMPARE(fileBytes(output), edited);
    QCOMPARE(paragraphTexts(numbered), translated);
    QVERIFY2(kept.out.contains(
                 QStringLiteral("kept translated-small.docx: changed since this tool wrote it (or not "
                                "its file); the new copy is translated-small (2).docx (--overwrite "
                                "replaces it)")),
        qPrintable(kept.all()));
    QVERIFY2(tableRow(kept.out, QStringLiteral("small.docx")).last() == QStringLiteral("saved"),
        qPrintable(kept.all()));

    // The numbered copy is the tool's own: the next run replaces it, and keeps the edited file.
    QCOMPARE(run(arguments).status, int(cli::Translated));
    QCOMPARE(outputs().size(), 2);
    QCOMPARE(fileBytes(output), edited);

    // --overwrite replaces the edited file; from then on it is the tool's again.
    QCOMPARE(run(QStringList { QStringLiteral("--overwrite") } + arguments).status, int(cli::Translated));
    QCOMPARE(paragraphTexts(output), translated);
    QVERIFY(QFile::remove(numbered));
    const Run again = run(arguments);
    QCOMPARE(outputs(), QStringList { QStringLiteral("translated-small.docx") });
    QVERIFY2(!again.all().contains(QStringLiteral("kept ")), qPrintable(again.all()));
}

// A run from the memory alone needs no credentials and sends nothing, not even the check: what the
// memory holds is written, the rest keeps its source text and is counted.
void TestFastRun::memoryOnlySendsNothing()
{
    const QString cache = m_harness.inputs.filePath(QStringLiteral("memory.sqlite"));
    QCOMPARE(run({ QStringLiteral("--qps"), QStringLiteral("1000"), QStringLiteral("--cache"), cache,
                     QStringLiteral("@one/small.docx") })
                 .status,
        int(cli::Translated));
    QVERIFY(QDir(m_harness.inputs.path()).mkpath(QStringLiteral("memory")));
    const QString changed = m_harness.inputs.filePath(QStringLiteral("memory/changed.docx"));
    QVERIFY(fixture::writeBody(changed,
        fixture::paragraphs(
            { QStringLiteral("Hello"), QStringLiteral("A new paragraph"), QStringLiteral("World") })));

    m_harness.reset();
    const Run rebuilt
        = run({ QStringLiteral("--memory-only"), QStringLiteral("--cache"), cache, changed }, false);
    QCOMPARE(rebuilt.status, int(cli::Translated));
    QVERIFY(m_harness.fake.requests().isEmpty());
    QCOMPARE(paragraphTexts(m_harness.work.filePath(QStringLiteral("translated-changed.docx"))),
        (QStringList { QStringLiteral("Hello\nzh:Hello"), QStringLiteral("A new paragraph"),
            QStringLiteral("World\nzh:World") }));
    QVERIFY2(rebuilt.out.contains(QStringLiteral("from the memory alone: 1 paragraph(s) of 1 document(s) not "
                                                 "in the memory kept their source text")),
        qPrintable(rebuilt.all()));
    QCOMPARE(tableRow(rebuilt.out, QStringLiteral("total")).at(3), QStringLiteral("0")); // requests
}

void TestFastRun::anotherLayoutIsFree_data()
{
    QTest::addColumn<QString>("paid"); // the layout of the run that paid
    QTest::addColumn<QString>("later"); // the layout asked for afterwards
    QTest::addColumn<bool>("memoryOnly"); // afterwards with --memory-only

    // clang-format off
    QTest::newRow("bilingual, then single")                    << QStringLiteral("bilingual")    << QStringLiteral("single")       << false;
    QTest::newRow("bilingual, then single from the memory")    << QStringLiteral("bilingual")    << QStringLiteral("single")       << true;
    QTest::newRow("bilingual, then side-by-side from the memory") << QStringLiteral("bilingual") << QStringLiteral("side-by-side") << true;
    QTest::newRow("single, then bilingual")                    << QStringLiteral("single")       << QStringLiteral("bilingual")    << false;
    QTest::newRow("single, then bilingual from the memory")    << QStringLiteral("single")       << QStringLiteral("bilingual")    << true;
    QTest::newRow("side-by-side, then single")                 << QStringLiteral("side-by-side") << QStringLiteral("single")       << false;
    // clang-format on
}

// Whatever layout a run paid for, another layout of the same document sends nothing (a credential
// check aside; nothing at all from the memory alone), and its formatted words and marks land where
// a run of that layout alone puts them.
void TestFastRun::anotherLayoutIsFree()
{
    QFETCH(QString, paid);
    QFETCH(QString, later);
    QFETCH(bool, memoryOnly);

    // A bold word, italic words and a symbol in the middle of a sentence, found again by the words
    // before it; a span sent alone comes back in another form than inside its paragraph.
    const auto textRun = [](const QString &text, const QString &rPr = QString()) -> QString {
        return QStringLiteral("<w:r>") + rPr + QStringLiteral("<w:t xml:space=\"preserve\">") + text
            + QStringLiteral("</w:t></w:r>");
    };
    const QString body = QStringLiteral("<w:p>") + textRun(QStringLiteral("The "))
        + textRun(QStringLiteral("quick"), QStringLiteral("<w:rPr><w:b/></w:rPr>"))
        + textRun(QStringLiteral(" fox jumps over the"))
        + QStringLiteral("<w:r><w:sym w:font=\"Wingdings\" w:char=\"F04A\"/></w:r>")
        + textRun(QStringLiteral(" lazy dog "))
        + textRun(QStringLiteral("every single day"), QStringLiteral("<w:rPr><w:i/></w:rPr>"))
        + textRun(QStringLiteral(" of the week.")) + QStringLiteral("</w:p>");
    const QDir inputs(m_harness.inputs.path());
    QVERIFY(inputs.mkpath(QStringLiteral("layouts")));
    const QString document = inputs.filePath(QStringLiteral("layouts/fox.docx"));
    QVERIFY(fixture::writeBody(document, body));
    const QString cache
        = inputs.filePath(QStringLiteral("layouts/%1-%2-%3.sqlite").arg(paid, later).arg(memoryOnly));
    QFile::remove(cache);
    const QTemporaryDir out;
    QVERIFY(out.isValid());
    m_harness.fake.setWordByWord(FakeService::WordOrder::Kept);
    m_harness.fake.setContext(true);
    const auto restore = qScopeGuard([this] {
        m_harness.fake.setTranslator({});
        m_harness.fake.setContext(false);
    });
    const auto copyIn = [&out](const char *folder) {
        return QDir(out.path()).filePath(QLatin1String(folder) + QStringLiteral("/translated-fox.docx"));
    };

    const QStringList common { QStringLiteral("--qps"), QStringLiteral("1000"), QStringLiteral("--to"),
        QStringLiteral("en") };
    const Run first = run(common
        + QStringList { QStringLiteral("--cache"), cache, QStringLiteral("--mode"), paid,
            QStringLiteral("--output-dir"), QDir(out.path()).filePath(QStringLiteral("paid")), document });
    QCOMPARE(first.status, int(cli::Translated));

    m_harness.reset();
    const Run again = run(common
            + QStringList { QStringLiteral("--cache"), cache, QStringLiteral("--mode"), later,
                QStringLiteral("--output-dir"), QDir(out.path()).filePath(QStringLiteral("later")), document }
            + (memoryOnly ? QStringList { QStringLiteral("--memory-only") } : QStringList()),
        !memoryOnly);
    QVERIFY2(again.status == int(cli::Translated), qPrintable(again.all()));
    QStringList sent;
    for (const FakeService::Request &request : m_harness.fake.requests())
        sent.append(request.q);
    QCOMPARE(sent.size(), memoryOnly ? 0 : 1); // the credential check alone
    QVERIFY2(again.out.contains(QStringLiteral("from the memory alone: every paragraph was in the memory"))
            || !memoryOnly,
        qPrintable(again.all()));

    m_harness.reset();
    const Run direct = run(common
        + QStringList { QStringLiteral("--no-cache"), QStringLiteral("--mode"), later,
            QStringLiteral("--output-dir"), QDir(out.path()).filePath(QStringLiteral("direct")), document });
    QCOMPARE(direct.status, int(cli::Translated));
    // The run of that layout alone places both spans on their words, and the symbol after its words
    // when the translation stands alone.
    const QStringList placement
        = direct.out.filter(QRegularExpression(QStringLiteral("^(inline formatting|marks): ")));
    QCOMPARE(placement.size(), 2);
    QVERIFY2(placement.at(0).startsWith(QStringLiteral("inline formatting: 2 of 2 spans placed")),
        qPrintable(placement.at(0)));
    QVERIFY2(
        placement.at(1).contains(later == QLatin1String("bilingual") ? QStringLiteral("0 after their word")
                                                                     : QStringLiteral("1 after their word")),
        qPrintable(placement.at(1)));
    QCOMPARE(again.out.filter(QRegularExpression(QStringLiteral("^(inline formatting|marks): "))), placement);
    // The same runs, looks and text: the same document.
    const QByteArray expected = fixture::readEntry(copyIn("direct"), "word/document.xml");
    QVERIFY(expected.contains("<w:b/>") && expected.contains("<w:i/>") && expected.contains("<w:sym "));
    QCOMPARE(fixture::readEntry(copyIn("later"), "word/document.xml"), expected);
}

// The memory goes out as TMX and comes back into another memory, which then builds the same copy
// without a request.
void TestFastRun::tmxOutAndIn()
{
    const QString first = m_harness.inputs.filePath(QStringLiteral("tmx-first.sqlite"));
    const QString second = m_harness.inputs.filePath(QStringLiteral("tmx-second.sqlite"));
    const QString tmx = m_harness.inputs.filePath(QStringLiteral("memory.tmx"));
    const Run exported = run({ QStringLiteral("--qps"), QStringLiteral("1000"), QStringLiteral("--cache"),
        first, QStringLiteral("--export-tmx"), tmx, QStringLiteral("@two/x.docx") });
    QCOMPARE(exported.status, int(cli::Translated));
    QVERIFY2(exported.out.contains(QStringLiteral("exported 2 unit(s) of 1 language pair(s) to ") + tmx),
        qPrintable(exported.all()));
    const QStringList written = paragraphTexts(m_harness.work.filePath(QStringLiteral("translated-x.docx")));

    // Export alone, one pair that the memory does not have: a valid file with no unit.
    const QString empty = m_harness.inputs.filePath(QStringLiteral("empty.tmx"));
    const Run none = run({ QStringLiteral("--cache"), first, QStringLiteral("--to"), QStringLiteral("de"),
                             QStringLiteral("--export-tmx"), empty },
        false);
    QCOMPARE(none.status, int(cli::Translated));
    QVERIFY(none.out.contains(QStringLiteral("exported 0 unit(s) of 0 language pair(s) to ") + empty));

    m_harness.reset();
    QVERIFY(QFile::remove(m_harness.work.filePath(QStringLiteral("translated-x.docx"))));
    const Run imported = run({ QStringLiteral("--cache"), second, QStringLiteral("--import-tmx"), tmx,
                                 QStringLiteral("--memory-only"), QStringLiteral("@two/x.docx") },
        false);
    QCOMPARE(imported.status, int(cli::Translated));
    QVERIFY2(
        imported.out.contains(
            QStringLiteral("imported %1: 2 unit(s); 2 entr(ies) added, 0 changed, 0 already there").arg(tmx)),
        qPrintable(imported.all()));
    QVERIFY(m_harness.fake.requests().isEmpty());
    QCOMPARE(paragraphTexts(m_harness.work.filePath(QStringLiteral("translated-x.docx"))), written);

    // A file that is not TMX changes nothing and says why.
    const Run refused = run({ QStringLiteral("--cache"), second, QStringLiteral("--import-tmx"),
                                QStringLiteral("@one/small.docx") },
        false);
    QCOMPARE(refused.status, int(cli::DocumentFailed));
    QVERIFY2(
        refused.err.join(QLatin1Char('\n')).contains(QStringLiteral("the translation memory is unchanged")),
        qPrintable(refused.all()));
}

// A cache that cannot be opened is reported, and the job goes on without it.
void TestFastRun::unusableCache()
{
    const Run result = run({ QStringLiteral("--qps"), QStringLiteral("1000"), QStringLiteral("--cache"),
        m_harness.inputs.path(), QStringLiteral("@one/small.docx") });
    QCOMPARE(result.status, int(cli::Translated));
    QVERIFY2(result.err.join(QLatin1Char('\n')).contains(QStringLiteral("without the cache")),
        qPrintable(result.all()));
    // With its cause: a folder cannot be opened as the cache file.
    QVERIFY2(result.err.join(QLatin1Char('\n'))
                 .contains(QStringLiteral("the cache cannot be used (the file or its folder cannot be")),
        qPrintable(result.all()));
    QCOMPARE(outputs(), QStringList { QStringLiteral("translated-small.docx") });
}

void TestFastRun::requestFields_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("needIntervene");

    QTest::newRow("defaults") << QStringList {} << QStringLiteral("auto") << QStringLiteral("zh")
                              << QString();
    QTest::newRow("languages") << words("--from en --to fra") << QStringLiteral("en") << QStringLiteral("fra")
                               << QString();
    QTest::newRow("term base") << words("--term-base --to en") << QStringLiteral("auto")
                               << QStringLiteral("en") << QStringLiteral("1");
}

void TestFastRun::requestFields()
{
    QFETCH(QStringList, options);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, needIntervene);

    const QString out = m_harness.inputs.filePath(QStringLiteral("out"));
    const Run result = run(words("--qps 1000 --no-cache --output-dir") + QStringList { out } + options
        + QStringList { QStringLiteral("@one/small.docx") });
    QCOMPARE(result.status, int(cli::Translated));
    const QList<FakeService::Request> sent = m_harness.fake.requests();
    QCOMPARE(sent.size(), 2);
    const FakeService::Request &request = sent.at(1);
    QVERIFY(request.post);
    QVERIFY(request.signatureOk);
    QCOMPARE(request.from, from);
    QCOMPARE(request.to, to);
    QCOMPARE(request.needIntervene, needIntervene);
    QCOMPARE(request.q, QStringLiteral("Hello\nWorld")); // the repeated paragraph is sent once
    QVERIFY(QFile::remove(QDir(out).filePath(QStringLiteral("translated-small.docx"))));
    QVERIFY(outputs().isEmpty());
}

// The credential check is the pacer's first request: at the account's own rate, the first request
// of the job must not land in the check's second. (The fake service counts real seconds, so this
// run goes by the real clock and waits about a second.)
void TestFastRun::probeCountsAgainstTheRate()
{
    m_harness.fake.setLimits(2, 0);
    const int limitedBefore = m_harness.fake.limitedCount();
    const Run result = run(words("--qps 2 --no-cache @two"), true, -1, &service::steadyClock());
    QCOMPARE(result.status, int(cli::Translated));
    QCOMPARE(m_harness.fake.requests().size(), 2); // the probe, then both documents in one request
    QCOMPARE(m_harness.fake.limitedCount(), limitedBefore);
}

void TestFastRun::inlineFormattingOverCorpus_data()
{
    QTest::addColumn<FakeService::WordOrder>("order");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("context"); // a span's few words alone come back in another form

    const auto kept = FakeService::WordOrder::Kept;
    const auto reversed = FakeService::WordOrder::Reversed;
    QTest::newRow("single, words kept") << kept << QStringLiteral("single") << QStringLiteral("de") << false;
    QTest::newRow("single, words reversed")
        << reversed << QStringLiteral("single") << QStringLiteral("de") << false;
    QTest::newRow("bilingual, words reversed")
        << reversed << QStringLiteral("bilingual") << QStringLiteral("de") << false;
    // Substring search, where the target writes no blanks.
    QTest::newRow("single, into Chinese")
        << kept << QStringLiteral("single") << QStringLiteral("zh") << false;
    QTest::newRow("single, in context") << kept << QStringLiteral("single") << QStringLiteral("de") << true;
    QTest::newRow("bilingual, in context, words reversed")
        << reversed << QStringLiteral("bilingual") << QStringLiteral("de") << true;
    QTest::newRow("single, in context, into Chinese")
        << kept << QStringLiteral("single") << QStringLiteral("zh") << true;
}

// With a service that translates word by word, each span's translation stands inside its
// paragraph's, so nearly every span is placed on its own words; no link is lost or emptied.
void TestFastRun::inlineFormattingOverCorpus()
{
    QFETCH(FakeService::WordOrder, order);
    QFETCH(QString, mode);
    QFETCH(QString, to);
    QFETCH(bool, context);

    const QString folder = m_harness.inputs.filePath(QStringLiteral("all"));
    QVERIFY(QDir().mkpath(folder));
    const QStringList names = QDir(QStringLiteral(TEST_CORPUS_DIR)).entryList({ QStringLiteral("*.docx") });
    QVERIFY(names.size() >= 20);
    for (const QString &name : names)
        QVERIFY(!corpus(QStringLiteral("all"), name.toUtf8().constData()).isEmpty());
    m_harness.fake.setWordByWord(order);
    m_harness.fake.setContext(context);
    const Run result = run({ QStringLiteral("--qps"), QStringLiteral("1000"), QStringLiteral("--no-cache"),
        QStringLiteral("--to"), to, QStringLiteral("--mode"), mode, folder });
    m_harness.fake.setTranslator({});
    m_harness.fake.setContext(false);
    const QRegularExpressionMatch line
        = QRegularExpression(QStringLiteral("^inline formatting: (\\d+) of (\\d+) spans placed: "))
              .match(result.out.filter(QStringLiteral("inline formatting")).value(0));
    QVERIFY2(line.hasMatch(), qPrintable(result.all()));

    int spans = 0; // of translated paragraphs, standing on word boundaries
    int ownWords = 0; // of those, written in a look of their own on exactly their words' translation
    int smeared = 0; // paragraphs whose formatting covers more letters than their spans' translations
    int saved = 0;
    for (const QString &name : names) {
        const QString input = QDir(folder).filePath(name);
        const QString output = m_harness.work.filePath(QStringLiteral("translated-") + name);
        if (!QFile::exists(output))
            continue;
        ++saved;
        // Single mode writes each link anew in place of the old; bilingual adds one to the source's.
        QMap<QString, QPair<int, int>> expected = hyperlinks(input);
        if (mode == QLatin1String("bilingual")) {
            for (QPair<int, int> &count : expected)
                count = { count.first + count.second, 2 * count.second };
        }
        QCOMPARE(hyperlinks(output), expected);

        const Translated translated = translatedPairs(input, output);
        QVERIFY2(translated.error.isEmpty(), qPrintable(translated.error));
        for (const auto &pair : translated.changed) {
            const QString source = pair.first.text();
            const QString text = pair.second.text();
            // The translation's stretches of one look: its spans, and the base text between them.
            const int translationStart = mode == QLatin1String("bilingual") ? source.size() + 1 : 0;
            QStringList stretches;
            int end = translationStart;
            for (const ooxml::Span &span : pair.second.spans()) {
                if (span.begin < translationStart)
                    continue;
                stretches << text.mid(end, span.begin - end) << span.text;
                end = span.begin + span.length;
            }
            stretches << text.mid(end);
            int formatted = 0; // letters of the translation in a look of their own
            for (int i = 1; i < stretches.size(); i += 2)
                formatted += wordsOnly(stretches.at(i)).size();
            for (QString &stretch : stretches)
                stretch = wordsOnly(stretch);
            int most = 0; // letters the spans' translations may cover, however each was placed
            for (const ooxml::Span &span : pair.first.spans()) {
                const QString words = span.text.trimmed();
                const QString translated = FakeService::wordByWord(words, to, order, true);
                most += std::max({ wordsOnly(translated).size(),
                    wordsOnly(FakeService::inContext(words, translated)).size(), wordsOnly(words).size() });
                if (insideAWord(source, span.begin) || insideAWord(source, span.begin + span.length))
                    continue;
                ++spans;
                // The span's words as the service translates them inside its paragraph, or as they
                // stand (a URL, a name).
                if (stretches.removeOne(wordsOnly(translated)) || stretches.removeOne(wordsOnly(words))
                    || (context
                        && stretches.removeOne(wordsOnly(inShortLine(translated, source, to, order)))))
                    ++ownWords;
                else
                    qInfo("span '%s' not on its own words in: %s", qPrintable(words), qPrintable(text));
            }
            if (formatted > most) {
                ++smeared;
                qInfo("formatting covers more than the spans in: %s", qPrintable(text));
            }
        }
    }
    QVERIFY(saved >= 20);
    QVERIFY(spans >= 40);
    qInfo("%d of %d spans on word boundaries written on their own words; summary: %s of %s placed", ownWords,
        spans, qPrintable(line.captured(1)), qPrintable(line.captured(2)));
    QVERIFY2(ownWords >= 0.95 * spans, qPrintable(QStringLiteral("%1 of %2").arg(ownWords).arg(spans)));
    QVERIFY(line.captured(1).toInt() >= ownWords);
    QCOMPARE(smeared, 0);
}

void TestFastRun::objectsOverCorpus_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("context"); // a few words alone come back in another form
    QTest::newRow("single") << QStringLiteral("single") << false;
    QTest::newRow("bilingual") << QStringLiteral("bilingual") << false;
    QTest::newRow("single, in context") << QStringLiteral("single") << true;
}

// With a service that translates word by word, every field of a translated paragraph stays live
// (begin, separate, end, a non-empty result not also frozen in the text), no text stands in a
// field's code, note marks stay after the same word and no object is lost or doubled.
void TestFastRun::objectsOverCorpus()
{
    QFETCH(QString, mode);
    QFETCH(bool, context);
    const bool single = mode == QLatin1String("single");
    const QString to = QStringLiteral("de");
    const QString folder = m_harness.inputs.filePath(QStringLiteral("objects"));
    QVERIFY(QDir().mkpath(folder));
    const QStringList names = QDir(QStringLiteral(TEST_CORPUS_DIR)).entryList({ QStringLiteral("*.docx") });
    for (const QString &name : names)
        QVERIFY(!corpus(QStringLiteral("objects"), name.toUtf8().constData()).isEmpty());
    m_harness.fake.setWordByWord(FakeService::WordOrder::Kept);
    m_harness.fake.setContext(context);
    const Run result = run({ QStringLiteral("--qps"), QStringLiteral("1000"), QStringLiteral("--no-cache"),
        QStringLiteral("--to"), to, QStringLiteral("--mode"), mode, folder });
    m_harness.fake.setTranslator({});
    m_harness.fake.setContext(false);
    const QString fieldsLine = result.out.filter(QStringLiteral("fields: ")).value(0);
    QVERIFY2(!fieldsLine.isEmpty(), qPrintable(result.all()));

    int fields = 0, notes = 0, sameWord = 0, frozen = 0;
    for (const QString &name : names) {
        const QString input = QDir(folder).filePath(name);
        const QString output = m_harness.work.filePath(QStringLiteral("translated-") + name);
        if (!QFile::exists(output))
            continue;
        QMap<QString, int> before = objectCounts(input);
        QMap<QString, int> after = objectCounts(output);
        QVERIFY2(after.value(QStringLiteral("text in code")) <= before.value(QStringLiteral("text in code")),
            qPrintable(name));
        if (!single) {
            // The translation line gets its own copy of each field, and no mark.
            for (const QString &field : { QStringLiteral("fldChar"), QStringLiteral("instrText"),
                     QStringLiteral("fldSimple"), QStringLiteral("text in code") }) {
                before.remove(field);
                after.remove(field);
            }
        }
        QCOMPARE(after, before);

        const Translated translated = translatedPairs(input, output);
        QVERIFY2(translated.error.isEmpty(), qPrintable(translated.error));
        for (const auto &pair : translated.changed) {
            const QString text = pair.first.text();
            const QString out = pair.second.text();
            QList<ooxml::InlineObject> was, is;
            for (const ooxml::InlineObject &o : pair.first.objects())
                (o.kind == ooxml::InlineObject::Kind::Field ? was : is).append(o);
            QList<ooxml::InlineObject> nowFields, nowMarks;
            for (const ooxml::InlineObject &o : pair.second.objects())
                (o.kind == ooxml::InlineObject::Kind::Field ? nowFields : nowMarks).append(o);
            // Every field is still one, with its result; bilingual mode adds a copy of each.
            QVERIFY2(nowFields.size() == (single ? 1 : 2) * was.size(),
                qPrintable(name + QLatin1String(": ") + out));
            fields += was.size();
            // A field's result, found in the translation and live or kept as in the source, is never
            // also frozen in the translation's text: it stands there no more often than in the
            // source's text outside its fields.
            const QString prefix = to + QLatin1Char(':');
            const QString sourceFree = freeText(text, was, 0, prefix);
            const QString translationFree = freeText(out, nowFields, single ? 0 : text.size() + 1, prefix);
            for (const ooxml::InlineObject &field : was) {
                const QString r = freeText(field.text, {}, 0, prefix);
                if (!r.isEmpty() && translationFree.count(r) > sourceFree.count(r)) {
                    ++frozen;
                    qInfo("field result '%s' also frozen in: %s", qPrintable(field.text), qPrintable(out));
                }
            }
            QCOMPARE(nowMarks.size(), is.size());
            for (int m = 0; single && m < is.size(); ++m) {
                if (!is.at(m).element.endsWith(QLatin1String("noteReference")))
                    continue;
                ++notes;
                const QString word = wordBefore(text, is.at(m).begin);
                const QString now = wordBefore(out, nowMarks.at(m).begin);
                // A paragraph of a few words comes back in its other form in context.
                if (now == word || now == to + QLatin1Char(':') + word
                    || (context
                        && now.compare(FakeService::inContext(word, to + QLatin1Char(':') + word),
                               Qt::CaseInsensitive)
                            == 0))
                    ++sameWord;
                else
                    qInfo("note mark moved from after '%s' to after '%s' in: %s", qPrintable(word),
                        qPrintable(now), qPrintable(out));
            }
        }
    }
    qInfo("%s; %d fields in translated paragraphs; %d of %d note marks after the same word",
        qPrintable(fieldsLine), fields, sameWord, notes);
    QVERIFY(fields >= 10);
    const QRegularExpressionMatch counts
        = QRegularExpression(QStringLiteral("^fields: (\\d+) live, (\\d+) kept as in the source$"))
              .match(fieldsLine);
    QVERIFY2(counts.hasMatch(), qPrintable(fieldsLine));
    QVERIFY(counts.captured(1).toInt() >= fields - counts.captured(2).toInt());
    QCOMPARE(frozen, 0);
    if (single)
        QVERIFY2(sameWord >= 0.85 * notes, qPrintable(QStringLiteral("%1 of %2").arg(sameWord).arg(notes)));
}

void TestFastRun::version()
{
    const Run result = run({ QStringLiteral("--version") }, false);
    QCOMPARE(result.status, int(cli::Translated));
    QCOMPARE(result.out, QStringList { QStringLiteral("docx-translator-cli " EXPECTED_VERSION) });
}

// With standard error on a terminal, the bar is drawn there in place, and the saved copies are
// announced on lines of their own.
void TestFastRun::barOnTerminal()
{
    int master = -1, slave = -1;
    winsize size {};
    size.ws_col = 100;
    size.ws_row = 24;
    QCOMPARE(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    const Run result = run(words("--qps 1000 --no-cache @two"), true, slave);
    QCOMPARE(result.status, int(cli::Translated));

    const QByteArray terminal = drainTerminal(master);
    ::close(master);
    ::close(slave);
    QVERIFY2(terminal.startsWith("\r0/2 docs ["), terminal.constData());
    QVERIFY(terminal.contains("\r2/2 docs ["));
    QVERIFY(terminal.contains("saved: "));
    QVERIFY(terminal.endsWith("\x1b[K\r\n"));
    for (const QString &line : result.err)
        QVERIFY2(!line.startsWith(QStringLiteral("saved: ")), qPrintable(line));
}

QTEST_GUILESS_MAIN(TestFastRun)
QString TestFastRun::totalsAgainstLog(const QStringList &out, const QString &reportPath) const
{
    const QList<FakeService::Request> received = m_harness.fake.requests();
    qint64 characters = 0;
    for (const FakeService::Request &request : received)
        characters += codePoints(request.q);
    const QString sent
        = QStringLiteral("sent: %1 characters in %2 %3")
              .arg(engine::number(characters), engine::number(received.size()),
                  received.size() == 1 ? QStringLiteral("request") : QStringLiteral("requests"));
    if (out.filter(sent).size() != 1)
        return QStringLiteral("no \"%1\" in:\n%2").arg(sent, out.join(QLatin1Char('\n')));
    const QJsonObject totals
        = QJsonDocument::fromJson(fileBytes(reportPath)).object().value(QStringLiteral("totals")).toObject();
    const qint64 reportCharacters = qint64(totals.value(QStringLiteral("charactersSent")).toDouble());
    const int reportRequests = totals.value(QStringLiteral("requestsSent")).toInt();
    if (reportCharacters != characters || reportRequests != received.size())
        return QStringLiteral("the report says %1 characters in %2 requests, the service received %3 in %4")
            .arg(reportCharacters)
            .arg(reportRequests)
            .arg(characters)
            .arg(received.size());
    return QString();
}

void TestFastRun::replyNotMatching_data()
{
    QTest::addColumn<int>("reply"); // what the service answers to the first request after the check

    QTest::newRow("entries in another order") << int(FakeService::Behaviour::Reordered);
    QTest::newRow("two lines merged") << int(FakeService::Behaviour::Merged);
    QTest::newRow("empty dst") << int(FakeService::Behaviour::EmptyDst);
    QTest::newRow("one entry short") << int(FakeService::Behaviour::ShortResult);
}

// A reply whose entries do not answer the lines sent, one by one, is never placed or stored: the
// request goes again in halves, each paragraph gets its own translation, the memory holds the right
// pairs, and the totals are what the service received (the failed request and the halves included).
void TestFastRun::replyNotMatching()
{
    QFETCH(int, reply);

    const QDir inputs(m_harness.inputs.path());
    QVERIFY(inputs.mkpath(QStringLiteral("order")));
    const QStringList body { QStringLiteral("Alpha one"), QStringLiteral("Beta two"),
        QStringLiteral("Gamma") };
    QVERIFY(fixture::writeBody(inputs.filePath(QStringLiteral("order/o.docx")), fixture::paragraphs(body)));
    const QString cache = inputs.filePath(QStringLiteral("order.sqlite"));
    QFile::remove(cache);
    const QString reportPath = inputs.filePath(QStringLiteral("order.json"));
    m_harness.fake.enqueue(FakeService::Behaviour::Translate); // the credential check
    m_harness.fake.enqueue(FakeService::Behaviour(reply));

    const Run result = run(words("--qps 1000 --mode single --cache") + QStringList { cache }
        + QStringList { QStringLiteral("--report"), reportPath, QStringLiteral("@order/o.docx") });
    QCOMPARE(result.status, int(cli::Translated));
    // The check, the request answered amiss, then its halves (down to lines where need be).
    QVERIFY2(m_harness.fake.requests().size() >= 4, qPrintable(result.all()));
    QStringList expected;
    for (const QString &line : body)
        expected.append(QStringLiteral("zh:") + line);
    QCOMPARE(paragraphTexts(m_harness.work.filePath(QStringLiteral("translated-o.docx"))), expected);
    service::TranslationMemory::Error error = service::TranslationMemory::Error::None;
    QString message;
    const auto memory = service::TranslationMemory::open(cache, &error, &message);
    QVERIFY2(memory, qPrintable(message));
    const QHash<QString, QString> stored
        = memory->lookup(QStringLiteral("auto"), QStringLiteral("zh"), false, body);
    QCOMPARE(stored.size(), body.size());
    for (const QString &line : body)
        QCOMPARE(stored.value(line), QStringLiteral("zh:") + line);
    const QString totals = totalsAgainstLog(result.out, reportPath);
    QVERIFY2(totals.isEmpty(), qPrintable(totals));
    // Nothing is left: the halves replaced the request answered amiss. The service translated every
    // request, the one answered amiss too, and charges for all of them.
    QVERIFY2(result.out.filter(QStringLiteral("left:")).isEmpty(), qPrintable(result.all()));
    qint64 received = 0;
    for (const FakeService::Request &request : m_harness.fake.requests())
        received += codePoints(request.q);
    QVERIFY2(
        result.out.filter(QStringLiteral("; translated: %1 characters").arg(engine::number(received))).size()
            == 1,
        qPrintable(result.all()));
}

// A store into the memory that fails (here SQLite's own error, raised by a trigger the test adds to
// the file) stops the run at once: status 6, the memory's words in the message, no copy saved, and
// the summary and the report say how much was paid and not kept.
void TestFastRun::memoryStoreFails()
{
    const QDir inputs(m_harness.inputs.path());
    QVERIFY(inputs.mkpath(QStringLiteral("full")));
    const QStringList body { QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma"),
        QStringLiteral("Delta") };
    QVERIFY(fixture::writeBody(inputs.filePath(QStringLiteral("full/f.docx")), fixture::paragraphs(body)));
    const QString cache = inputs.filePath(QStringLiteral("full.sqlite"));
    QFile::remove(cache);
    const QString reportPath = inputs.filePath(QStringLiteral("full.json"));
    // A memory made by a run, which then refuses every new entry as a full disk would.
    QCOMPARE(
        run(words("--qps 1000 --cache") + QStringList { cache, QStringLiteral("@one/small.docx") }).status,
        int(cli::Translated));
    QProcess python;
    python.start(QStringLiteral(TEST_PYTHON),
        { QStringLiteral("-c"),
            QStringLiteral(
                "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute(\"CREATE TRIGGER full "
                "BEFORE INSERT ON translations BEGIN SELECT RAISE(ABORT, 'database or disk is full'); "
                "END\"); c.commit()"),
            cache });
    QVERIFY(python.waitForFinished());
    QCOMPARE(python.exitCode(), 0);
    m_harness.reset();
    for (const QString &name : QDir(m_harness.work.path()).entryList(QDir::Files))
        QVERIFY(QFile::remove(m_harness.work.filePath(name)));

    const Run result = run(words("--qps 1000 --max-chars 6 --cache") + QStringList { cache }
        + QStringList { QStringLiteral("--report"), reportPath, QStringLiteral("@full/f.docx") });
    QCOMPARE(result.status, int(cli::MemoryFailed));
    QVERIFY2(
        result.err.filter(QStringLiteral("docx-translator-cli: stopped: the cache could not store")).size()
            == 1,
        qPrintable(result.all()));
    QVERIFY2(result.all().contains(QStringLiteral("database or disk is full")), qPrintable(result.all()));
    QVERIFY(outputs().isEmpty());
    const QString totals = totalsAgainstLog(result.out, reportPath);
    QVERIFY2(totals.isEmpty(), qPrintable(totals));
    // Every answer that came was paid for and is not in the memory; the report says so.
    const QJsonObject root = QJsonDocument::fromJson(fileBytes(reportPath)).object();
    const QJsonObject sums = root.value(QStringLiteral("totals")).toObject();
    QCOMPARE(root.value(QStringLiteral("stopped")).toString(), QStringLiteral("memory-failed"));
    const qint64 unkept = qint64(sums.value(QStringLiteral("charactersUnkept")).toDouble());
    QVERIFY(unkept > 0);
    QCOMPARE(unkept, qint64(sums.value(QStringLiteral("charactersPaid")).toDouble()) - 2); // the check's "ok"
    QVERIFY2(result.out.filter(QStringLiteral("not kept: ") + engine::number(unkept)).size() == 1,
        qPrintable(result.all()));
    // Nothing was kept, so everything planned is left for the next run, which sends it again.
    QCOMPARE(qint64(sums.value(QStringLiteral("charactersLeft")).toDouble()),
        qint64(sums.value(QStringLiteral("charactersPlanned")).toDouble()));
    service::TranslationMemory::Error error = service::TranslationMemory::Error::None;
    QString message;
    const auto memory = service::TranslationMemory::open(cache, &error, &message);
    QVERIFY2(memory, qPrintable(message));
    QVERIFY(memory->lookup(QStringLiteral("auto"), QStringLiteral("zh"), false, body).isEmpty());
}

void TestFastRun::reportFile_data()
{
    QTest::addColumn<QString>("at"); // what stands at the report's name: "link", "old", "no folder"
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    const QStringList good = words("--qps 1000 --no-cache @one/small.docx");
    // clang-format off
    QTest::newRow("link at the name")         << "link"      << good                        << int(cli::DocumentFailed) << "symbolic link";
    QTest::newRow("folder missing")           << "no folder" << good                        << int(cli::DocumentFailed) << "cannot write the report";
    QTest::newRow("usage error, old report")  << "old"       << words("--tier gold @one/small.docx") << int(cli::UsageError) << "--tier";
    QTest::newRow("dry run, old report")      << "old"       << words("--dry-run --no-cache @one/small.docx") << int(cli::Translated) << "Nothing was sent";
    // clang-format on
}

// The report is written whole under its name, never through a link; one that cannot be written
// fails the run with the reason; and no report of an earlier run stands under the name after a run
// that ended before writing its own.
void TestFastRun::reportFile()
{
    QFETCH(QString, at);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString reportPath = dir.filePath(QStringLiteral("report.json"));
    const QString target = dir.filePath(QStringLiteral("target.txt"));
    const QByteArray old = "an older report";
    if (at == QLatin1String("link")) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
        file.close();
        QVERIFY(QFile::link(target, reportPath));
    } else if (at == QLatin1String("old")) {
        QFile file(reportPath);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
    } else {
        reportPath = dir.filePath(QStringLiteral("missing/report.json"));
    }

    const Run result = run(QStringList { QStringLiteral("--report"), reportPath } + arguments,
        !arguments.contains(QStringLiteral("--dry-run")));
    QCOMPARE(result.status, status);
    QVERIFY2(result.all().contains(message), qPrintable(result.all()));
    if (at == QLatin1String("link")) {
        // The link and what it points at are as they were.
        QVERIFY(QFileInfo(reportPath).isSymLink());
        QCOMPARE(fileBytes(target), old);
        QCOMPARE(outputs(), words("translated-small.docx"));
    } else if (status == int(cli::UsageError)) {
        QVERIFY(!QFileInfo::exists(reportPath));
    } else if (at == QLatin1String("old")) {
        QVERIFY(QJsonDocument::fromJson(fileBytes(reportPath)).isObject());
    }
    // No temporary file is left beside the report.
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::Files | QDir::System | QDir::Hidden)
                 .filter(QStringLiteral("report.json.")),
        QStringList());
}

#include "tst_translate.moc"
