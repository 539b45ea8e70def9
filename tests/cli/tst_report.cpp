// What the command line shows of a job: the progress bar, its plain form, the summary table, the
// coverage lines and the dry run's plan.

#include "cli/jsonreport.h"
#include "cli/progress.h"
#include "cli/summary.h"
#include "cli/words.h"
#include "support/terminal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

// Checks the text the command line builds from a job's figures, by feeding hand-made engine values
// to the cli functions and comparing the result with exact strings. The helpers progress, report,
// twoReports and covered fill the engine structs, and no document is opened and no service is
// called. Most checks are table driven: a slot ending in _data adds rows, and the slot of the same
// name fetches each row and makes one comparison. The display tests also pass in their own clock
// values, so no real time has to elapse. QTest columns need types known to the meta type system,
// which is why the list types are declared here, at global scope and ahead of their first use.
Q_DECLARE_METATYPE(QList<engine::Coverage>)
Q_DECLARE_METATYPE(QList<engine::DocumentReport>)
Q_DECLARE_METATYPE(QList<ooxml::SkippedPart>)

namespace {

// The time left is passed in and not worked out from the counts, so a row can give an estimate
// that differs from what the rate so far would suggest. Left out, it is 0, which shows as "0:00
// left" once there is text to count.
engine::Progress progress(int documentsDone, int documentsTotal, qint64 done, qint64 total, double left = 0)
{
    engine::Progress p;
    p.secondsLeft = left;
    p.documentsDone = documentsDone;
    p.documentsTotal = documentsTotal;
    p.charactersDone = done;
    p.charactersTotal = total;
    return p;
}

// Builds a report in which plan, sending and payment agree. Tests that need them to differ, such
// as a job cut short, overwrite the fields afterwards. The request count is an int here, so
// fractional shares of a request must also be set by the caller.
engine::DocumentReport report(const char *input, engine::DocumentReport::Result result, int paragraphs,
    qint64 characters, int requests, double seconds, ooxml::Error::Kind cause = ooxml::Error::Kind::None)
{
    engine::DocumentReport r;
    // The directory is there to be dropped: the tables and lines expect the bare file name, while
    // the JSON report expects the full "/in/a.docx".
    r.input = QStringLiteral("/in/") + QLatin1String(input);
    r.result = result;
    r.documentError = cause;
    r.paragraphs = paragraphs;
    // As if no paragraph were repeated; plan() lowers the segments of one report to tell the two
    // columns apart.
    r.segments = paragraphs;
    r.characters = characters;
    // Sent and paid as planned; a dry run's reports plan only.
    r.charactersPlanned = characters;
    r.requestsPlanned = requests;
    // Any result but Planned gets the full figures as sent and paid, even a failed or stopped one.
    // A caller that builds such a report with characters above 0 has to correct the sent and paid
    // fields itself, as runLines_data() does for half.docx and refused.docx.
    if (result != engine::DocumentReport::Result::Planned) {
        r.charactersSent = characters;
        r.requestsSent = requests;
        r.requests = requests;
        r.charactersPaid = characters;
    }
    r.seconds = seconds;
    return r;
}

// A saved first document, and a second one saved or stopped, for the coverage lines.
void twoReports(bool secondSaved, engine::DocumentReport *first, engine::DocumentReport *second)
{
    using Result = engine::DocumentReport::Result;
    *first = report("first.docx", Result::Saved, 0, 0, 0, 0);
    *second = report("second.docx", secondSaved ? Result::Saved : Result::Stopped, 0, 0, 0, 0);
}

// One entry for one kind of story. A report may carry several entries of the same kind, and the
// coverage rows rely on that to check that they are added up.
engine::Coverage covered(
    ooxml::StoryKind kind, int paragraphs, qint64 characters, int left = 0, QList<engine::Leave> why = {})
{
    engine::Coverage c;
    c.kind = kind;
    c.paragraphs = paragraphs;
    c.characters = characters;
    c.left = left;
    c.leaves = why;
    return c;
}

} // namespace

// QTest finds the tests through the private slots and runs them in the order declared. A slot
// named like another with _data added is not a test of its own but supplies its rows, so the two
// names must be kept in step. The rows of one table are independent of each other.
class TestReport : public QObject
{
    Q_OBJECT

private slots:
    void progressLine_data();
    void progressLine();
    void plainLines();
    void inPlaceOnTerminal();
    void summary();
    void documentErrors_data();
    void documentErrors();
    void layoutFailures();
    void runLines_data();
    void runLines();
    void jsonFields();
    void coverage_data();
    void coverage();
    void inlineFormatting_data();
    void inlineFormatting();
    void plan();
    void slides();
};

// The bar takes the columns the other fields leave free. In the "start" row those fields, the
// brackets and the spaces take 52 of 80 columns, which leaves 28 cells. Longer figures shrink it:
// "a quarter" has 21 cells, of which 5 are filled, since a quarter of 21 is 5.25. A change to the
// wording of any field therefore changes the length of the bar in these rows too.
void TestReport::progressLine_data()
{
    QTest::addColumn<engine::Progress>("progress");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("line");

    // clang-format off
    QTest::newRow("start")       << progress(0, 3, 0, 20000, 23.4)         << 0.0   << 80 << QStringLiteral("0/3 docs [----------------------------] 0/20,000 chars   0% -- chars/s 0:23 left");
    QTest::newRow("a quarter")   << progress(0, 3, 5000, 20000, 15)      << 5.0   << 80 << QStringLiteral("0/3 docs [#####----------------] 5,000/20,000 chars  25% 1,000 chars/s 0:15 left");
    QTest::newRow("done")        << progress(3, 3, 20000, 20000)     << 20.0  << 80 << QStringLiteral("3/3 docs [####################] 20,000/20,000 chars 100% 1,000 chars/s 0:00 left");
    // The job's estimate at its pace, not the rate so far (which would say 0:10).
    QTest::newRow("wide")        << progress(1, 2, 500, 1000, 2.6)        << 10.0  << 120 << QStringLiteral("1/2 docs [####################--------------------] 500/1,000 chars  50% 50 chars/s 0:03 left");
    // From an hour on, the time gets an hours field: 3,999 seconds are 1 hour, 6 minutes and 39
    // seconds. 1,000 of 4,000,000 characters is 0.025 percent and shows as 0%.
    QTest::newRow("hours left")  << progress(0, 1, 1000, 4000000, 3999)    << 1.0   << 80 << QStringLiteral("0/1 docs [---------------] 1,000/4,000,000 chars   0% 1,000 chars/s 1:06:39 left");
    // The text alone takes 46 of the 50 columns. Brackets and a space would leave room for a
    // single cell, so the bar is dropped and the figures stay whole.
    QTest::newRow("no bar")      << progress(0, 1, 10, 100, 18)          << 2.0   << 50 << QStringLiteral("0/1 docs 10/100 chars  10% 5 chars/s 0:18 left");
    // When even the text without a bar is too long, the line is cut at exactly the width, here
    // after 20 characters and in the middle of a word.
    QTest::newRow("cut")         << progress(0, 1, 10, 100)          << 2.0   << 20 << QStringLiteral("0/1 docs 10/100 char");
    // A total of 0 must not be divided by: it counts as complete, with 100% and a full bar. There
    // is neither a rate nor a time to give, so both show as "--", unlike the "done" row, where 0
    // seconds left shows as 0:00.
    QTest::newRow("no text")     << progress(1, 1, 0, 0)             << 1.0   << 60 << QStringLiteral("1/1 docs [###############] 0/0 chars 100% -- chars/s -- left");
    // clang-format on
}

void TestReport::progressLine()
{
    // QFETCH finds the column by this name and checks the type, so both must match addColumn()
    // above. The local variable hides the helper progress() for the rest of the function.
    QFETCH(engine::Progress, progress);
    QFETCH(double, elapsed);
    QFETCH(int, width);
    QFETCH(QString, line);

    const QString actual = cli::progressLine(progress, elapsed, width);
    QCOMPARE(actual, line);
    // A line longer than the terminal would wrap, and a carriage return could then no longer bring
    // the cursor back to its start. This also catches a row whose expected text was written too
    // long for its width.
    QVERIFY(actual.size() <= width);
}

// Off a terminal: one line per message, and a progress line at most every few seconds.
void TestReport::plainLines()
{
    QStringList lines;
    // Descriptor -1 is not a terminal, so the display takes its plain form and hands whole lines
    // to the callback. The lambda holds a reference to the list, which must outlive the display.
    cli::ProgressDisplay display(-1, 0, [&lines](const QString &line) { lines.append(line); });
    const qint64 step = cli::ProgressDisplay::kPlainIntervalMs;
    // The first update prints nothing but counts as the start of the interval. The one at half a
    // step is still too early, and the one at a full step is printed. The 400 characters at 80 per
    // second in the expected line fix the step at 5 seconds, so a change of kPlainIntervalMs means
    // new expected rates.
    display.update(progress(0, 2, 0, 1000), 0);
    display.update(progress(0, 2, 100, 1000), step / 2);
    display.update(progress(0, 2, 400, 1000, 7.6), step);
    display.message(QStringLiteral("saved: /out/translated-a.docx"), step + 1);
    // Comes 2 ms after the last printed line and is swallowed, so "1/2 documents" does not appear
    // in the expected lines. The update at twice the step is a full interval after that printed
    // line and gets through, and finish() adds nothing.
    display.update(progress(1, 2, 500, 1000), step + 2);
    display.update(progress(2, 2, 1000, 1000), 2 * step);
    display.finish();

    const QStringList expected {
        QStringLiteral("progress: 0/2 documents, 400/1,000 characters (40%), 80 chars/s, 0:08 left"),
        QStringLiteral("saved: /out/translated-a.docx"),
        QStringLiteral("progress: 2/2 documents, 1,000/1,000 characters (100%), 100 chars/s, 0:00 left"),
    };
    QCOMPARE(lines, expected);
    for (const QString &line : lines)
        QVERIFY(!line.contains(QLatin1Char('\r')));
}

// On a terminal the bar is redrawn on its own line with a carriage return; a message clears it,
// takes its place, and the bar comes back below.
void TestReport::inPlaceOnTerminal()
{
    // A pseudo terminal stands in for the user's: the display writes to the slave side, and the
    // test reads from the master side what a screen would receive. The window size given to
    // openpty() is what terminalWidth() has to report.
    int master = -1, slave = -1;
    winsize size {};
    size.ws_col = 72;
    size.ws_row = 24;
    QCOMPARE(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    QVERIFY(cli::isTerminal(slave));
    QVERIFY(!cli::isTerminal(-1));
    QCOMPARE(cli::terminalWidth(slave), 72);

    QStringList lines;
    cli::ProgressDisplay display(
        slave, cli::terminalWidth(slave), [&lines](const QString &l) { lines.append(l); });
    const engine::Progress first = progress(0, 2, 250, 1000);
    const engine::Progress second = progress(1, 2, 600, 1000);
    display.update(first, 1000);
    const QByteArray drawn = drainTerminal(master);
    // The bar is drawn for 71 columns on a terminal of 72. A character in the last column can
    // leave the cursor waiting to wrap, so one column stays free. The escape sequence erases to
    // the end of the line, which removes what is left of a longer bar drawn before. The update at
    // 1000 ms gives the 1.0 seconds elapsed.
    QCOMPARE(drawn, '\r' + cli::progressLine(first, 1.0, 71).toUtf8() + "\x1b[K");

    // The first bar has already been drained, so what is read next starts with this update.
    // Drawing, message and finish() are compared as one run of bytes, because their order matters
    // as much as their content.
    display.update(second, 2000);
    display.message(QStringLiteral("saved: a"), 2000);
    display.finish();
    const QByteArray rest = drainTerminal(master);
    // The terminal turns each line feed into a carriage return and a line feed.
    const QByteArray bar = '\r' + cli::progressLine(second, 2.0, 71).toUtf8() + "\x1b[K";
    // The message does not need a new progress value: the display draws the last bar again below
    // it, byte for byte the same. finish() then ends that line, so that whatever is printed next
    // starts on a line of its own.
    QCOMPARE(rest, bar + "\r\x1b[Ksaved: a\r\n" + bar + "\r\n");
    // On a terminal the message goes to the descriptor itself. If the callback got it as well, the
    // user would see it twice.
    QVERIFY(lines.isEmpty());
    ::close(master);
    ::close(slave);
}

void TestReport::summary()
{
    using Result = engine::DocumentReport::Result;
    // The names and figures differ in length so that the column widths are tested: text is aligned
    // to the left, numbers to the right, and the longest cell sets the width. The failed document
    // keeps its row with zeros, and its reason takes the place of the result.
    const QList<engine::DocumentReport> reports {
        report("report.docx", Result::Saved, 120, 15300, 16, 15.25),
        report("broken.docx", Result::OpenFailed, 0, 0, 0, 0, ooxml::Error::Kind::Encrypted),
        report("b.docx", Result::Saved, 3, 41, 1, 0.3),
    };
    // The documents were in flight together: the run took less than the sum of their times.
    const double elapsed = 15.44;
    const QStringList expected {
        QStringLiteral("document     paragraphs  characters  requests  seconds  result"),
        QStringLiteral("report.docx         120      15,300        16     15.3  saved"),
        QStringLiteral("broken.docx           0           0         0      0.0  cannot open: the document is "
                       "protected by a password"),
        QStringLiteral("b.docx                3          41         1      0.3  saved"),
        QStringLiteral("total               123      15,341        17     15.4  2 of 3 saved"),
    };
    QCOMPARE(cli::summaryTable(reports, elapsed), expected);
}

void TestReport::documentErrors_data()
{
    using Kind = ooxml::Error::Kind;
    QTest::addColumn<engine::DocumentReport>("report");
    QTest::addColumn<QString>("words");

    using Result = engine::DocumentReport::Result;
    // Sets the error as a whole, because report() takes a kind without a detail. The detail, where
    // there is one, ends up in brackets after the words for the kind.
    auto failed = [](Result result, Kind kind, const QString &detail = QString()) {
        engine::DocumentReport r = report("a.docx", result, 0, 0, 0, 0);
        r.documentError = ooxml::Error(kind, detail);
        return r;
    };
    // clang-format off
    QTest::newRow("old .doc")        << failed(Result::OpenFailed, Kind::LegacyDoc)     << QStringLiteral("cannot open: an old Word (.doc) file: save it as .docx first");
    QTest::newRow("main part")       << failed(Result::OpenFailed, Kind::BadXml)        << QStringLiteral("cannot open: not well-formed XML");
    QTest::newRow("no room on disk") << failed(Result::SaveFailed, Kind::WriteFailed)   << QStringLiteral("cannot save: writing failed; the disk may be full");
    QTest::newRow("with its detail") << failed(Result::SaveFailed, Kind::CannotCreate, QStringLiteral("Read-only file system"))
                                     << QStringLiteral("cannot save: the file cannot be created (Read-only file system)");
    // A failure without the document layer's kind: the reason alone.
    QTest::newRow("no kind")         << failed(Result::SaveFailed, Kind::None)          << QStringLiteral("cannot save");
    // clang-format on
}

void TestReport::documentErrors()
{
    QFETCH(engine::DocumentReport, report);
    QFETCH(QString, words);
    QCOMPARE(cli::resultWords(report), words);
}

// Why one layout of a saved document was not saved, from the values the engine gives.
void TestReport::layoutFailures()
{
    // The two reasons are tried one after the other on the same object. The error has to be reset
    // in between, since a default error means none and lets the overwritten input become the
    // reason.
    engine::DocumentReport::LayoutOutput output;
    output.layout = engine::Layout::SideBySide;
    output.error = ooxml::Error(ooxml::Error::Kind::UnplaceableContent, QStringLiteral("w:altChunk"));
    QCOMPARE(cli::layoutFailureWords(output),
        QStringLiteral("cannot save: the body holds content that cannot stand in a table cell (w:altChunk)"));
    output.error = ooxml::Error();
    output.overwritten = QStringLiteral("/in/a.docx");
    output.overwritesInput = true;
    QCOMPARE(cli::layoutFailureWords(output), QStringLiteral("not saved: the copy would replace an input"));
}

void TestReport::runLines_data()
{
    QTest::addColumn<QList<engine::DocumentReport>>("reports");
    QTest::addColumn<QStringList>("lines");

    using Result = engine::DocumentReport::Result;
    // Stopped after a third of its text: 3,000 characters planned, 1,000 sent and paid. The helper
    // would have set all three to 3,000, which would leave nothing over for the "left" line.
    engine::DocumentReport stopped = report("half.docx", Result::Interrupted, 10, 3000, 0, 1);
    stopped.charactersPlanned = 3000;
    stopped.charactersSent = 1000;
    stopped.charactersPaid = 1000;
    stopped.requestsSent = 1;
    // Sent but not paid for. This separates the two counts: the 200 characters appear as sent, not
    // as translated, and are still counted as left.
    engine::DocumentReport refused = report("refused.docx", Result::Stopped, 2, 200, 0, 1);
    refused.charactersPlanned = 200;
    refused.charactersSent = 200;
    refused.charactersPaid = 0;
    refused.requestsSent = 1;
    const engine::DocumentReport later = report("later.docx", Result::NotStarted, 0, 0, 0, 0);
    const engine::DocumentReport broken = report("broken.docx", Result::OpenFailed, 0, 0, 0, 0);
    const engine::DocumentReport broken2 = report("broken2.docx", Result::OpenFailed, 0, 0, 0, 0);
    // clang-format off
    QTest::newRow("all saved") << QList<engine::DocumentReport> { report("a.docx", Result::Saved, 3, 41, 1, 0.3) }
        << QStringList { QStringLiteral("sent: 41 characters in 1 request; translated: 41 characters, 0.00 CNY") };
    // Left is what was planned less what was paid: 23,000 - 21,000 = 2,000 characters, or 0.098
    // CNY at 49 per million, shown as 0.10. later.docx was not read, so its size is unknown; it is
    // counted as a document and does not enter the sum.
    QTest::newRow("stopped half way") << QList<engine::DocumentReport> { report("a.docx", Result::Saved, 1, 20000, 1, 1), stopped, later }
        << QStringList { QStringLiteral("sent: 21,000 characters in 2 requests; translated: 21,000 characters, 1.03 CNY"),
                         QStringLiteral("left: 2,000 characters, 0.10 CNY, of the documents read; 1 document not read yet (--dry-run prices them)"),
                         QStringLiteral("interrupted (1): half.docx"),
                         QStringLiteral("not started (1): later.docx") };
    // The two documents that cannot be opened share one line with their count, although another
    // one stands between them in the list. They do not count as "not read yet", and 200 characters
    // at 49 per million are 0.0098 CNY, shown as 0.01.
    QTest::newRow("refused, each reason once") << QList<engine::DocumentReport> { broken, refused, broken2 }
        << QStringList { QStringLiteral("sent: 200 characters in 1 request; translated: 0 characters, 0.00 CNY"),
                         QStringLiteral("left: 200 characters, 0.01 CNY, of the documents read"),
                         QStringLiteral("cannot open (2): broken.docx, broken2.docx"),
                         QStringLiteral("stopped by the account (1): refused.docx") };
    // clang-format on
}

void TestReport::runLines()
{
    QFETCH(QList<engine::DocumentReport>, reports);
    QFETCH(QStringList, lines);
    QCOMPARE(cli::runLines(reports, engine::kPricePerMillion), lines);
}

// The report for scripts holds the figures of the summary, per document and in total.
void TestReport::jsonFields()
{
    using Result = engine::DocumentReport::Result;
    // The helper's whole request count is 0 here and is replaced by halves below: a document may
    // account for a fraction of a request. Halves are exact in binary, so their sums can be
    // compared without rounding.
    engine::DocumentReport saved = report("a.docx", Result::Saved, 3, 1000, 0, 0.5);
    saved.output = QStringLiteral("/out/translated-a.docx");
    saved.charactersPlanned = 1000;
    saved.requestsPlanned = 0.5;
    saved.charactersSent = 1000;
    saved.requestsSent = 0.5;
    saved.charactersPaid = 1000;
    engine::DocumentReport refused = report("b.docx", Result::Stopped, 2, 1000, 0, 0.5);
    refused.error.kind = service::TranslateError::Kind::Service;
    refused.error.serviceCode = 54004;
    // Three times as much planned as sent, and nothing paid, so that planned, sent, paid and left
    // all come out different in the totals: 4,000, 2,000, 1,000 and 3,000.
    refused.charactersPlanned = 3000;
    refused.requestsPlanned = 1.5;
    refused.charactersSent = 1000;
    refused.requestsSent = 0.5;
    refused.charactersPaid = 0;
    saved.skipped = { { QStringLiteral("word/footer1.xml"), ooxml::Error::Kind::BadXml },
        { QString(), ooxml::Error::Kind::OutOfMemory } };
    const engine::DocumentReport locked
        = report("c.docx", Result::OpenFailed, 0, 0, 0, 0, ooxml::Error::Kind::Encrypted);
    cli::ReportContext context;
    context.stopCode = QStringLiteral("account-stopped");
    context.serviceCode = 54004;
    // The output is parsed and not compared as text, so neither the order of keys nor the spacing
    // matters. Text that is not valid JSON gives an empty object here, and the first comparison
    // fails.
    const QJsonObject root
        = QJsonDocument::fromJson(cli::jsonReport({ saved, refused, locked }, context)).object();
    QCOMPARE(root.value(QStringLiteral("stopped")).toString(), QStringLiteral("account-stopped"));
    const QJsonArray documents = root.value(QStringLiteral("documents")).toArray();
    QCOMPARE(documents.size(), 3);
    const QJsonObject a = documents.at(0).toObject();
    QCOMPARE(a.value(QStringLiteral("input")).toString(), QStringLiteral("/in/a.docx"));
    QCOMPARE(a.value(QStringLiteral("outputs")).toArray().first().toString(), saved.output);
    QCOMPARE(a.value(QStringLiteral("result")).toString(), QStringLiteral("saved"));
    // The key must be present with the value null: a missing key would read as undefined, for
    // which isNull() is false. The key documentError, in contrast, must be absent when there is no
    // such error.
    QVERIFY(a.value(QStringLiteral("reason")).isNull());
    QCOMPARE(a.value(QStringLiteral("requestsSent")).toDouble(), 0.5);
    // Prices are rounded to two decimals in the JSON as well: 1,000 characters at 49 per million
    // are 0.049, reported as 0.05.
    QCOMPARE(a.value(QStringLiteral("price")).toDouble(), 0.05);
    QVERIFY(!a.contains(QStringLiteral("documentError")));
    // The parts that could not be read, by name (null for the document as a whole) and error code.
    const QJsonArray skipped = a.value(QStringLiteral("skippedParts")).toArray();
    QCOMPARE(skipped.size(), 2);
    QCOMPARE(skipped.at(0).toObject().value(QStringLiteral("part")).toString(),
        QStringLiteral("word/footer1.xml"));
    QCOMPARE(skipped.at(0).toObject().value(QStringLiteral("error")).toString(), QStringLiteral("bad-xml"));
    QVERIFY(skipped.at(1).toObject().value(QStringLiteral("part")).isNull());
    QCOMPARE(
        skipped.at(1).toObject().value(QStringLiteral("error")).toString(), QStringLiteral("out-of-memory"));
    const QJsonObject b = documents.at(1).toObject();
    QCOMPARE(b.value(QStringLiteral("result")).toString(), QStringLiteral("stopped"));
    QCOMPARE(b.value(QStringLiteral("reason")).toString(), QStringLiteral("account-stopped"));
    QCOMPARE(b.value(QStringLiteral("serviceCode")).toInt(), 54004);
    QVERIFY(b.value(QStringLiteral("outputs")).toArray().isEmpty());
    QVERIFY(b.value(QStringLiteral("skippedParts")).toArray().isEmpty());
    const QJsonObject c = documents.at(2).toObject();
    // Scripts get a coarse result, then the reason, then the document layer's own code. All three
    // are fixed words meant for programs, unlike the sentences that summary() expects for the same
    // failure.
    QCOMPARE(c.value(QStringLiteral("result")).toString(), QStringLiteral("failed"));
    QCOMPARE(c.value(QStringLiteral("reason")).toString(), QStringLiteral("cannot-open"));
    QCOMPARE(c.value(QStringLiteral("documentError")).toString(), QStringLiteral("encrypted"));
    const QJsonObject totals = root.value(QStringLiteral("totals")).toObject();
    QCOMPARE(totals.value(QStringLiteral("charactersPlanned")).toDouble(), 4000.0);
    // toInt() gives 0 for a number with a fraction, so this also checks that the shares add up to
    // a whole: 0.5 + 1.5 is 2 planned, and 0.5 + 0.5 is 1 sent.
    QCOMPARE(totals.value(QStringLiteral("requestsPlanned")).toInt(), 2);
    QCOMPARE(totals.value(QStringLiteral("charactersSent")).toDouble(), 2000.0);
    QCOMPARE(totals.value(QStringLiteral("requestsSent")).toInt(), 1);
    QCOMPARE(totals.value(QStringLiteral("charactersPaid")).toDouble(), 1000.0);
    // Counted against what was paid, not what was sent: 4,000 - 1,000 is 3,000. The text that
    // b.docx sent without paying for it is still to be done, and 3,000 characters cost 0.147,
    // rounded to 0.15.
    QCOMPARE(totals.value(QStringLiteral("charactersLeft")).toDouble(), 3000.0);
    QCOMPARE(totals.value(QStringLiteral("priceLeft")).toDouble(), 0.15);
    QCOMPARE(totals.value(QStringLiteral("saved")).toInt(), 1);
}

void TestReport::coverage_data()
{
    using Kind = ooxml::StoryKind;
    QTest::addColumn<QList<engine::Coverage>>("first");
    QTest::addColumn<QList<engine::Coverage>>("second");
    QTest::addColumn<QList<ooxml::SkippedPart>>("skipped"); // of the second document
    QTest::addColumn<bool>("secondSaved");
    QTest::addColumn<QStringList>("lines");

    const QList<engine::Coverage> none;
    // clang-format off
    QTest::newRow("one kind")
        << QList<engine::Coverage> { covered(Kind::Footers, 3, 41, 2, { engine::Leave::PageNumbers }) } << none << QList<ooxml::SkippedPart> {} << true
        << QStringList { QStringLiteral("footers: 3 paragraphs, 41 characters; 2 left: page numbers") };
    // Comments are given before the body but come out after it, so the order is that of the kinds
    // and not of the input. The body adds up over both documents, 10 + 5 paragraphs and 1,200 +
    // 300 characters. Headers with nothing in them get no line, and a count of 1 takes the
    // singular.
    QTest::newRow("summed, in kind order")
        << QList<engine::Coverage> { covered(Kind::Comments, 1, 1), covered(Kind::Body, 10, 1200) }
        << QList<engine::Coverage> { covered(Kind::Body, 5, 300, 1, { engine::Leave::Fields }), covered(Kind::Headers, 0, 0) }
        << QList<ooxml::SkippedPart> {} << true
        << QStringList { QStringLiteral("body: 15 paragraphs, 1,500 characters; 1 left: fields"),
                         QStringLiteral("comments: 1 paragraph, 1 character") };
    // The second document has two entries for footers, as with several footer parts. All three are
    // added, 1 + 2 + 1 = 4 left, while a reason that occurs twice is named once.
    QTest::newRow("reasons merged")
        << QList<engine::Coverage> { covered(Kind::Footers, 1, 5, 1, { engine::Leave::PageNumbers }) }
        << QList<engine::Coverage> { covered(Kind::Footers, 0, 0, 2, { engine::Leave::Fields }), covered(Kind::Footers, 0, 0, 1, { engine::Leave::PageNumbers }) }
        << QList<ooxml::SkippedPart> {} << true
        << QStringList { QStringLiteral("footers: 1 paragraph, 5 characters; 4 left: page numbers, fields") };
    // Each skipped part gets a line of its own after the coverage, with the document's name, since
    // part names repeat from one document to the next. Without a part name the error follows the
    // document directly.
    QTest::newRow("skipped parts")
        << QList<engine::Coverage> { covered(Kind::TextBoxes, 2, 20) } << none
        << QList<ooxml::SkippedPart> { { QStringLiteral("word/footer1.xml"), ooxml::Error::Kind::BadXml },
                                      { QStringLiteral("word/document.xml"), ooxml::Error::Kind::NestedTooDeep },
                                      { QString(), ooxml::Error::Kind::OutOfMemory } } << true
        << QStringList { QStringLiteral("textboxes: 2 paragraphs, 20 characters"),
                         QStringLiteral("skipped in second.docx: word/footer1.xml: not well-formed XML"),
                         QStringLiteral("skipped in second.docx: word/document.xml: tables or text boxes nested too deep: the content deeper down is left out"),
                         QStringLiteral("skipped in second.docx: not enough memory") };
    // The second document is stopped, so its 7 body paragraphs are not added and its footnotes do
    // not even get a line.
    QTest::newRow("unsaved copies do not count")
        << QList<engine::Coverage> { covered(Kind::Body, 2, 20) }
        << QList<engine::Coverage> { covered(Kind::Body, 7, 700), covered(Kind::Footnotes, 1, 10) }
        << QList<ooxml::SkippedPart> {} << false
        << QStringList { QStringLiteral("body: 2 paragraphs, 20 characters") };
    // clang-format on
}

void TestReport::coverage()
{
    QFETCH(QList<engine::Coverage>, first);
    QFETCH(QList<engine::Coverage>, second);
    QFETCH(QList<ooxml::SkippedPart>, skipped);
    QFETCH(bool, secondSaved);
    QFETCH(QStringList, lines);

    // The reports' own paragraph and character counts are 0, so the figures in the expected lines
    // can come only from the coverage lists set here.
    engine::DocumentReport a, b;
    twoReports(secondSaved, &a, &b);
    a.coverage = first;
    b.coverage = second;
    b.skipped = skipped;
    QCOMPARE(cli::coverageLines({ a, b }), lines);
}

void TestReport::inlineFormatting_data()
{
    // formatted spans sent, spans written, placed exactly; then fields live, fields kept, marks, marks
    // placed; then spans placed nearest, links added, marks after their word
    QTest::addColumn<QList<int>>("first");
    QTest::addColumn<QList<int>>("second");
    QTest::addColumn<bool>("secondSaved");
    QTest::addColumn<QStringList>("lines");

    // clang-format off
    QTest::newRow("summed")      << QList<int> { 3, 3, 2 } << QList<int> { 1, 2, 2 } << true
        << QStringList { QStringLiteral("body: 2 paragraphs, 20 characters, 4 formatted spans"),
                         QStringLiteral("inline formatting: 4 of 5 spans placed: 4 exact, 0 nearest, 1 base formatting") };
    QTest::newRow("one span")    << QList<int> { 1, 1, 0 } << QList<int> { 0, 0, 0 } << false
        << QStringList { QStringLiteral("body: 1 paragraph, 10 characters, 1 formatted span"),
                         QStringLiteral("inline formatting: 0 of 1 spans placed: 0 exact, 0 nearest, 1 base formatting") };
    QTest::newRow("none")        << QList<int> { 0, 0, 0 } << QList<int> { 0, 0, 0 } << true
        << QStringList { QStringLiteral("body: 2 paragraphs, 20 characters") };
    // The marks placed by sentence are not given but derived: 8 placed, less 0 after their word.
    // The 2 that are neither placed nor kept make up the last part. With no spans at all, the line
    // for inline formatting is left out.
    QTest::newRow("fields and marks") << QList<int> { 0, 0, 0, 50, 2, 9, 7 } << QList<int> { 0, 0, 0, 3, 0, 1, 1 } << true
        << QStringList { QStringLiteral("body: 2 paragraphs, 20 characters"),
                         QStringLiteral("fields: 53 live, 2 kept as in the source"),
                         QStringLiteral("marks: 8 of 10 notes, comments, pictures and symbols placed: 0 after their word, 8 by sentence; 2 after the translation, where no rule placed them") };
    // Every count is in use here. Of 11 spans, 6 are exact, 3 nearest and 1 an added link, which
    // leaves 1 with base formatting; the link is not among the 9 placed. Of 5 marks, 4 are placed,
    // 3 of them after their word, and 1 is kept, so nothing is left for the "after the
    // translation" part and it is omitted.
    QTest::newRow("by step")     << QList<int> { 9, 9, 5, 0, 0, 4, 3, 2, 1, 2, 1 } << QList<int> { 2, 2, 1, 0, 0, 1, 1, 1, 0, 1 } << true
        << QStringList { QStringLiteral("body: 2 paragraphs, 20 characters, 11 formatted spans"),
                         QStringLiteral("inline formatting: 9 of 11 spans placed: 6 exact, 3 nearest, 1 base formatting, 1 link added after the translation"),
                         QStringLiteral("marks: 4 of 5 notes, comments, pictures and symbols placed: 3 after their word, 1 by sentence; 1 kept where they stand") };
    QTest::newRow("fields of a document not saved") << QList<int> { 0, 0, 0, 4, 1, 0, 0 } << QList<int> { 0, 0, 0, 6, 0, 0, 0 } << false
        << QStringList { QStringLiteral("body: 1 paragraph, 10 characters"),
                         QStringLiteral("fields: 4 live, 1 kept as in the source") };
    // clang-format on
}

void TestReport::inlineFormatting()
{
    QFETCH(QList<int>, first);
    QFETCH(QList<int>, second);
    QFETCH(bool, secondSaved);
    QFETCH(QStringList, lines);

    engine::DocumentReport a, b;
    twoReports(secondSaved, &a, &b);
    // The pair is a copy, but it holds a pointer, so the loop fills a and b themselves. Each gets
    // one body paragraph of 10 characters, which is why the rows expect 2 paragraphs when both are
    // saved and 1 when the second is not.
    for (auto pair : { qMakePair(&a, first), qMakePair(&b, second) }) {
        engine::Coverage c = covered(ooxml::StoryKind::Body, 1, 10);
        c.spans = pair.second.at(0);
        pair.first->coverage = { c };
        engine::PlacementCounts &placed = pair.first->placement;
        placed.spans = pair.second.at(1);
        placed.spansExact = pair.second.at(2);
        // From here on value() is used instead of at(), because it returns 0 beyond the end of the
        // list. Rows may therefore stop after the first three numbers, which are required.
        placed.fieldsLive = pair.second.value(3);
        placed.fieldsKept = pair.second.value(4);
        placed.marks = pair.second.value(5);
        placed.marksPlaced = pair.second.value(6);
        placed.spansNearest = pair.second.value(7);
        placed.spansAdded = pair.second.value(8);
        placed.marksAnchored = pair.second.value(9);
        placed.marksKept = pair.second.value(10);
    }
    QCOMPARE(cli::coverageLines({ a, b }), lines);
}

void TestReport::plan()
{
    using Result = engine::DocumentReport::Result;
    QList<engine::DocumentReport> reports {
        report("a.docx", Result::Planned, 300, 20000, 21, 0),
        report("b.docx", Result::Planned, 5, 1500, 2, 0),
    };
    // Changes only the segments column. Characters and requests stay as given, since the table
    // prints the planned figures and does not work them out from the segments.
    reports[0].segments = 250; // repeated paragraphs are sent once
    cli::PlanRate rate;
    rate.tierName = QStringLiteral("standard");

    // The rate's defaults are in force, apart from the name of the tier: 1 request per second and
    // 49 CNY per million. So 21 requests take 0:21, and 20,000 characters cost 0.98. The total
    // time is 23 seconds plus 2 for the round trips.
    const QStringList lines = cli::planTable(reports, rate);
    // Each document's time is its share of the requests at the pace; the total adds the round trips of
    // the credential check and of the last answer.
    const QStringList table {
        QStringLiteral("document  paragraphs  segments  characters  requests  time  price"),
        QStringLiteral("a.docx           300       250      20,000        21  0:21  0.98 CNY"),
        QStringLiteral("b.docx             5         5       1,500         2  0:02  0.07 CNY"),
        QStringLiteral("total            305       255      21,500        23  0:25  1.05 CNY"),
    };
    // The heading, two documents and the total make four lines; what follows is notes. Those are
    // searched for phrases only, so they can be reworded around them.
    QCOMPARE(lines.mid(0, 4), table);
    const QString notes = lines.mid(4).join(QLatin1Char('\n'));
    QVERIFY2(notes.contains(
                 QStringLiteral("1 request(s) per second of at most 1,000 characters (the standard tier)")),
        qPrintable(notes));
    QVERIFY(notes.contains(QStringLiteral("49 CNY per million characters")));
    QVERIFY(notes.contains(QStringLiteral("50,000 free characters a month")));

    // At 10 requests per second the 23 requests take 2.3 seconds, and with the same 2 seconds of
    // round trips the total shows 0:04. The round trips do not shrink with the pace. 21,500
    // characters at 100 per million cost 2.15.
    rate.qps = 10;
    rate.pricePerMillion = 100;
    rate.paceSet = true;
    const QStringList custom = cli::planTable(reports, rate);
    QCOMPARE(
        custom.at(3), QStringLiteral("total            305       255      21,500        23  0:04  2.15 CNY"));
    // With paceSet the notes have to name the option, so that the reader can see where the pace
    // comes from.
    QVERIFY(custom.join(QLatin1Char('\n')).contains(QStringLiteral("--qps")));
}

void TestReport::slides()
{
    using Result = engine::DocumentReport::Result;
    engine::DocumentReport a = report("talk.pptx", Result::Saved, 0, 0, 0, 0);
    a.slides.hiddenSlides = { 4 };
    // Out of order and with slide 5 twice, for two boxes on the same slide. The line counts boxes,
    // 3 here and 1 in demo.pptx, but lists the slides sorted and once each: "slides 2, 5".
    a.slides.overflowingBoxes = { 5, 2, 5 };
    a.slides.tablesOffSlide = { 7 };
    engine::DocumentReport b = report("demo.pptx", Result::Saved, 0, 0, 0, 0);
    b.slides.hiddenSlides = { 1, 2 };
    b.slides.overflowingBoxes = { 3 };
    // A copy not saved shows no overflow: nothing was written.
    engine::DocumentReport c = report("stopped.pptx", Result::Stopped, 0, 0, 0, 0);
    c.slides.overflowingBoxes = { 1 };
    // The extra parentheses are needed: QCOMPARE is a macro, and the preprocessor would take the
    // commas inside the braces as separators between its arguments.
    QCOMPARE(cli::coverageLines({ a, b, c }),
        (QStringList { QStringLiteral("3 hidden slides translated too"),
            QStringLiteral("4 text boxes may overflow: talk.pptx slides 2, 5; demo.pptx slide 3"),
            QStringLiteral("1 table grew past its slide's bottom edge") }));

    const QJsonObject first = QJsonDocument::fromJson(cli::jsonReport({ a, b }, cli::ReportContext()))
                                  .object()
                                  .value(QStringLiteral("documents"))
                                  .toArray()
                                  .first()
                                  .toObject();
    QCOMPARE(first.value(QStringLiteral("hiddenSlides")).toArray(), QJsonArray { 4 });
    // The JSON keeps the list as the engine gave it, with its order and its repeats, so a script
    // can still count the boxes per slide. Sorting and merging belong to the printed line alone.
    QCOMPARE(first.value(QStringLiteral("overflowingBoxes")).toArray(), (QJsonArray { 5, 2, 5 }));
    QCOMPARE(first.value(QStringLiteral("tablesOffSlide")).toArray(), QJsonArray { 7 });
}

// Runs the tests with a core application and no GUI, so no display is needed. The moc file has to
// be included because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestReport)
#include "tst_report.moc"
