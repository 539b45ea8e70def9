/*
 * Turns the run's document reports into lines of text for the user. Each public function takes the
 * reports and returns its lines without printing or keeping state, so they can be called in
 * whatever order the output wants. Figures for one document come from its report, most sums from
 * engine::totals, and the wording of results and reasons from shared helpers. The two tables are
 * built as rows of cells and pass through layout() for padding, while the other functions leave a
 * line out when its count is zero, so a plain run stays short.
 */
#include "cli/summary.h"

#include "cli/options.h"
#include "cli/progress.h"
#include "cli/words.h"
#include "engine/run/plan.h"
#include "ooxml/spreadsheetml/workbook.h"

#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <cmath>

namespace cli {

namespace {

    // A document's share of requests: whole numbers as such, parts of one with a decimal, and a
    // small part that would round to nothing as such.
    QString share(double requests)
    {
        // A share can be the sum of fractions, so a whole number is recognised within a tolerance:
        // 2.9999999 prints as 3. Zero also goes this way and prints as 0.
        if (std::abs(requests - std::round(requests)) < 1e-6)
            return number(qint64(std::llround(requests)));
        // Below 0.05 one decimal would print 0.0, as if the document had cost no request.
        if (requests < 0.05)
            return QStringLiteral("<0.1");
        return QString::number(requests, 'f', 1);
    }

    // A file name for the table's first column: a long one keeps its start and its end, the full
    // path is in the line printed when it was saved.
    constexpr int kNameWidth = 40;
    QString shortName(const QString &path)
    {
        const QString name = QFileInfo(path).fileName();
        if (name.size() <= kNameWidth)
            return name;
        // The ellipsis takes one of the 40 places and the tail half of the other 39, rounded down:
        // 20 characters, the ellipsis and 19 more make 40. A name of 45 characters loses 6 from
        // its middle. Keeping the tail keeps the extension in view.
        const int tail = (kNameWidth - 1) / 2;
        return name.left(kNameWidth - 1 - tail) + QChar(0x2026) + name.right(tail);
    }

    // Columns padded to their widest cell; every column but the first and the last is a number,
    // right-aligned.
    QStringList layout(const QList<QStringList> &rows)
    {
        // Two passes: the widths must be known over all rows, the heading and the total included,
        // before the first line can be padded.
        QList<int> widths;
        for (const QStringList &row : rows) {
            for (int i = 0; i < row.size(); ++i) {
                // The first row that reaches column i opens it at width 0, so rows need not have
                // the same number of cells.
                if (widths.size() <= i)
                    widths.append(0);
                widths[i] = qMax(widths.at(i), int(row.at(i).size()));
            }
        }
        QStringList lines;
        for (const QStringList &row : rows) {
            QString line;
            for (int i = 0; i < row.size(); ++i) {
                const bool text = i == 0 || i == row.size() - 1;
                if (i > 0)
                    line += QStringLiteral("  ");
                // The last cell is justified to width 0, which adds nothing, so lines carry no
                // trailing blanks; justifying does not cut a longer text. With widths 8 and 5,
                // "total" gets three blanks after it and "42" three before it.
                line += text ? row.at(i).leftJustified(i == row.size() - 1 ? 0 : widths.at(i))
                             : row.at(i).rightJustified(widths.at(i));
            }
            lines.append(line);
        }
        return lines;
    }

    // Without the L flag arg() ignores the user's locale, so the decimal separator stays a dot.
    QString money(double cny)
    {
        return QStringLiteral("%1 CNY").arg(cny, 0, 'f', 2);
    }

} // namespace

// One row per document, in the order of the reports, between a heading and a total. With no
// reports the heading and a total of zeros still come out.
QStringList summaryTable(const QList<engine::DocumentReport> &reports, double elapsedSeconds)
{
    QList<QStringList> rows;
    rows.append({ QStringLiteral("document"), QStringLiteral("paragraphs"), QStringLiteral("characters"),
        QStringLiteral("requests"), QStringLiteral("seconds"), QStringLiteral("result") });
    qint64 paragraphs = 0, characters = 0;
    for (const engine::DocumentReport &report : reports) {
        rows.append({ shortName(report.input), number(report.paragraphs), number(report.characters),
            share(report.requestsSent), QString::number(report.seconds, 'f', 1), resultWords(report) });
        paragraphs += report.paragraphs;
        characters += report.characters;
    }
    // The total of requests is taken from the reports themselves, because the shares printed above
    // are rounded: three documents at 0.33 each show 0.3, which would add up to 0.9. The seconds
    // of the total row are the elapsed time passed in, so they need not match the sum of the
    // column.
    const engine::RunTotals sum = engine::totals(reports);
    rows.append({ QStringLiteral("total"), number(paragraphs), number(characters), number(sum.requests),
        QString::number(elapsedSeconds, 'f', 1),
        QStringLiteral("%1 of %2 saved").arg(sum.saved).arg(sum.documents) });
    return layout(rows);
}

// One line for each text left as it was, with the file it stands in.
QStringList keptLines(const QList<engine::DocumentReport> &reports)
{
    QStringList lines;
    bool workbooks = false;
    for (const engine::DocumentReport &report : reports) {
        // The flag stays set once a workbook is seen, so the general note about workbooks is added
        // once for the run, and also when no cell was kept.
        workbooks = workbooks || ooxml::sml::isWorkbookPath(report.input);
        for (const ooxml::KeptText &kept : report.keptCells)
            lines.append(QFileInfo(report.input).fileName() + QStringLiteral(": ") + keptWords(kept));
    }
    if (workbooks)
        lines += workbookNeverTranslatedWords();
    return lines;
}

// What was translated and what was left, from the general to the particular: a line per kind of
// text, then skipped parts, kept texts, and the remarks on slides, formatting, fields and marks
// that have something to count.
QStringList coverageLines(const QList<engine::DocumentReport> &reports)
{
    QStringList lines;
    for (const engine::KindCoverage &sum : engine::coverageByKind(reports)) {
        QString line = ooxml::storyKindName(sum.kind) + QStringLiteral(": ") + number(sum.paragraphs)
            + (sum.paragraphs == 1 ? QStringLiteral(" paragraph, ") : QStringLiteral(" paragraphs, "))
            + number(sum.characters)
            + (sum.characters == 1 ? QStringLiteral(" character") : QStringLiteral(" characters"));
        if (sum.spans > 0)
            line += QStringLiteral(", ") + number(sum.spans)
                + (sum.spans == 1 ? QStringLiteral(" formatted span") : QStringLiteral(" formatted spans"));
        // The reasons follow the count only when there are some, so the line ends in "; 3 left" or
        // goes on as "; 3 left: " and the reasons.
        if (sum.left > 0) {
            line += QStringLiteral("; ") + number(sum.left) + QStringLiteral(" left");
            QStringList why;
            for (engine::Leave leave : sum.leaves)
                why.append(leaveWords(leave));
            if (!why.isEmpty())
                line += QStringLiteral(": ") + why.join(QStringLiteral(", "));
        }
        lines.append(line);
    }
    for (const engine::SkippedPartOf &skipped : engine::skippedParts(reports))
        lines.append(QStringLiteral("skipped in ") + QFileInfo(skipped.input).fileName()
            + QStringLiteral(": ") + skippedPartWords(skipped.part));
    // Already included here: a caller that prints these lines should not print keptLines() as
    // well.
    lines += keptLines(reports);
    const engine::RunTotals sum = engine::totals(reports);
    if (sum.hiddenSlides > 0)
        lines.append(number(sum.hiddenSlides)
            + (sum.hiddenSlides == 1 ? QStringLiteral(" hidden slide") : QStringLiteral(" hidden slides"))
            + QStringLiteral(" translated too"));
    // The count is of boxes and the places are slides, so the two can differ: three boxes on two
    // slides read "3 text boxes may overflow: deck.pptx slides 2, 5". Several decks are parted by
    // semicolons, as commas already part the slide numbers.
    if (sum.overflowingBoxes > 0) {
        QStringList where;
        for (const engine::SlidesOf &deck : engine::overflowingSlides(reports))
            where.append(QFileInfo(deck.input).fileName()
                + (deck.slides.size() == 1 ? QStringLiteral(" slide ") : QStringLiteral(" slides "))
                + deck.numbers(QStringLiteral(", ")));
        lines.append(number(sum.overflowingBoxes)
            + (sum.overflowingBoxes == 1 ? QStringLiteral(" text box may overflow: ")
                                         : QStringLiteral(" text boxes may overflow: "))
            + where.join(QStringLiteral("; ")));
    }
    if (sum.tablesOffSlide > 0)
        lines.append(number(sum.tablesOffSlide)
            + (sum.tablesOffSlide == 1 ? QStringLiteral(" table grew past its slide's bottom edge")
                                       : QStringLiteral(" tables grew past their slide's bottom edge")));
    const engine::PlacementCounts &placed = sum.placement;
    // Without formatted spans there is nothing to measure, and "0 of 0" would only puzzle the
    // reader.
    if (placed.spans > 0) {
        QString line = QStringLiteral(
            "inline formatting: %1 of %2 spans placed: %3 exact, %4 nearest, %5 base formatting")
                           .arg(number(placed.spansPlaced()), number(placed.spans), number(placed.spansExact),
                               number(placed.spansNearest), number(placed.spansBase()));
        // Links added after the translation are reported apart from the three ways of placing a
        // span.
        if (placed.spansAdded > 0)
            line += QStringLiteral(", %1 %2 added after the translation")
                        .arg(number(placed.spansAdded),
                            placed.spansAdded == 1 ? QStringLiteral("link") : QStringLiteral("links"));
        lines.append(line);
    }
    if (placed.cellsCut > 0)
        lines.append(
            QStringLiteral("%1 cut at a cell's limit of 32,767 characters")
                .arg(placed.cellsCut == 1 ? QStringLiteral("1 workbook text")
                                          : number(placed.cellsCut) + QStringLiteral(" workbook texts")));
    // The sum is tested so that the line appears when either count is above zero, and then shows
    // both.
    if (placed.fieldsLive + placed.fieldsKept > 0)
        lines.append(QStringLiteral("fields: %1 live, %2 kept as in the source")
                         .arg(number(placed.fieldsLive), number(placed.fieldsKept)));
    // Marks placed by sentence are not counted as such but found by subtraction: of 10 marks, 7
    // placed and 5 of those after their word leave 2 by sentence. This holds only while
    // marksAnchored counts a part of marksPlaced.
    if (placed.marks > 0) {
        QString line
            = QStringLiteral("marks: %1 of %2 notes, comments, pictures and symbols placed: %3 after "
                             "their word, %4 by sentence")
                  .arg(number(placed.marksPlaced), number(placed.marks), number(placed.marksAnchored),
                      number(placed.marksPlaced - placed.marksAnchored));
        // The others are written too: every mark is in the copy.
        if (placed.marksKept > 0)
            line += QStringLiteral("; %1 kept where they stand").arg(number(placed.marksKept));
        if (placed.marksAfterTranslation() > 0)
            line += QStringLiteral("; %1 after the translation, where no rule placed them")
                        .arg(number(placed.marksAfterTranslation()));
        lines.append(line);
    }
    return lines;
}

// The account of the run: what was sent and paid, what the cache did not keep, what is left for a
// next run, and which documents were not saved, grouped by reason.
QStringList runLines(const QList<engine::DocumentReport> &reports, double pricePerMillion,
    const engine::SentCounts &sent, qint64 charactersUnkept)
{
    const engine::RunTotals sum = engine::totals(reports);
    QStringList lines;
    // The counts of what the service received are used when there are any. Otherwise both figures
    // fall back together to the sums of the reports, so that requests and characters come from the
    // same source.
    const bool counted = sent.requests > 0;
    const qint64 requests = counted ? sent.requests : sum.requests;
    const qint64 characters = counted ? sent.characters : sum.charactersSent;
    // The credential check belongs to no document, so the reports' sum lacks what it cost.
    const qint64 paid = sum.charactersPaid + sent.checkPaid;
    // The requests that belong to no document, so that the total is the service's.
    QStringList apart;
    if (sent.checkRequests > 0)
        apart.append(QStringLiteral("%1 %2 of %3 characters")
                         .arg(number(sent.checkRequests),
                             sent.checkRequests == 1 ? QStringLiteral("credential check")
                                                     : QStringLiteral("credential checks"),
                             number(sent.checkCharacters)));
    // Joined with the check into one bracket, as in "12 requests (including 1 credential check of
    // 5 characters, 2 retries)". The bracket explains the total and adds nothing to it.
    if (sent.retries > 0)
        apart.append(QStringLiteral("%1 %2").arg(
            number(sent.retries), sent.retries == 1 ? QStringLiteral("retry") : QStringLiteral("retries")));
    lines.append(QStringLiteral("sent: %1 characters in %2 %3%4; translated: %5 characters, %6")
                     .arg(number(characters), number(requests),
                         requests == 1 ? QStringLiteral("request") : QStringLiteral("requests"),
                         apart.isEmpty() ? QString()
                                         : QStringLiteral(" (including ") + apart.join(QStringLiteral(", "))
                                 + QLatin1Char(')'),
                         number(paid), money(engine::price(paid, pricePerMillion))));
    if (charactersUnkept > 0)
        lines.append(
            QStringLiteral("not kept: %1 characters paid for are not in the cache (%2); the next run "
                           "sends them again")
                .arg(number(charactersUnkept), money(engine::price(charactersUnkept, pricePerMillion))));
    // What the memory did not keep is sent again by the next run.
    const qint64 leftCharacters = sum.charactersLeft + charactersUnkept;
    // 1000 characters left and 200 not kept give 1200 here. The line is also printed with 0
    // characters when documents were not started: their size is unknown, so the figure and its
    // price speak only of the documents read.
    if (leftCharacters > 0 || sum.notStarted > 0) {
        QString left
            = QStringLiteral("left: %1 characters, %2, of the documents read")
                  .arg(number(leftCharacters), money(engine::price(leftCharacters, pricePerMillion)));
        if (sum.notStarted > 0)
            left += QStringLiteral("; %1 %2 not read yet (--dry-run prices them)")
                        .arg(sum.notStarted)
                        .arg(sum.notStarted == 1 ? QStringLiteral("document") : QStringLiteral("documents"));
        lines.append(left);
    }
    // One line per reason, with the number of documents and their names.
    for (const engine::ReasonGroup &group : engine::notSaved(reports)) {
        QStringList names;
        for (const QString &input : group.inputs)
            names.append(QFileInfo(input).fileName());
        // The names are filled in last. In a chain of arg() calls, a file name holding "%3" would
        // otherwise be taken for a placeholder by the next call.
        lines.append(QStringLiteral("%1 (%2): %3")
                         .arg(reasonWords(group.reason))
                         .arg(group.inputs.size())
                         .arg(names.join(QStringLiteral(", "))));
    }
    return lines;
}

// Tells of files that were kept instead of being replaced and, for a run from the memory alone,
// how much of the text it could not supply.
QStringList memoryLines(const QList<engine::DocumentReport> &reports, bool memoryOnly)
{
    QStringList lines;
    qint64 untranslated = 0;
    int documents = 0;
    for (const engine::DocumentReport &report : reports) {
        // Each layout's copy may keep a file of its own.
        QList<QPair<QString, QString>> kept;
        // Both names are needed, as the message sets the kept file against the new copy.
        for (const engine::DocumentReport::LayoutOutput &output : report.outputs) {
            if (!output.kept.isEmpty() && !output.path.isEmpty())
                kept.append({ output.kept, output.path });
        }
        // The report's own pair is used only when there are no outputs per layout, so one kept
        // file is not listed twice.
        if (report.outputs.isEmpty() && !report.kept.isEmpty())
            kept.append({ report.kept, report.output });
        for (const auto &file : kept) {
            // Both names go into one arg() call, which fills its places in a single pass, so a
            // percent sign in the first name cannot swallow the second.
            lines.append(QStringLiteral("kept %1: changed since this tool wrote it (or not its file); "
                                        "the new copy is %2 (--overwrite replaces it)")
                             .arg(QFileInfo(file.first).fileName(), QFileInfo(file.second).fileName()));
        }
        // Counted whatever the mode, shown only for memoryOnly. Documents with 0, 3 and 5
        // untranslated paragraphs give 8 paragraphs of 2 documents.
        untranslated += report.untranslated;
        documents += report.untranslated > 0 ? 1 : 0;
    }
    if (memoryOnly) {
        lines.append(untranslated == 0
                ? QStringLiteral("from the memory alone: every paragraph was in the memory")
                : QStringLiteral("from the memory alone: %1 paragraph(s) of %2 document(s) not in the memory "
                                 "kept their source text")
                      .arg(number(untranslated), number(documents)));
    }
    return lines;
}

// The table of a dry run, followed by notes on how its figures are reached.
QStringList planTable(const QList<engine::DocumentReport> &reports, const PlanRate &rate)
{
    QList<QStringList> rows;
    rows.append({ QStringLiteral("document"), QStringLiteral("paragraphs"), QStringLiteral("segments"),
        QStringLiteral("characters"), QStringLiteral("requests"), QStringLiteral("time"),
        QStringLiteral("price") });
    qint64 segments = 0, paragraphs = 0;
    // A row's time is its share of requests divided by the pace: 6 requests at 5 per second take
    // 1.2 seconds. A pace of 0 would divide by zero, so the share then counts as seconds, as if at
    // one request per second.
    for (const engine::DocumentReport &report : reports) {
        // A document that could not be planned has no price, so its last cell gives the result in
        // words instead.
        const bool planned = report.result == engine::DocumentReport::Result::Planned;
        // A request may carry the texts of several documents: each has its share of the requests,
        // and of the time they take at the pace.
        rows.append({ shortName(report.input), number(report.paragraphs), number(report.segments),
            number(report.charactersPlanned), share(report.requestsPlanned),
            clockText(rate.qps > 0 ? report.requestsPlanned / rate.qps : report.requestsPlanned),
            planned ? money(engine::price(report.charactersPlanned, rate.pricePerMillion))
                    : resultWords(report) });
        segments += report.segments;
        paragraphs += report.paragraphs;
    }
    // The total time is an estimate for the whole run, with the check and the wait for answers
    // described below, so it is not the sum of the rows.
    const engine::RunTotals sum = engine::totals(reports);
    rows.append({ QStringLiteral("total"), number(paragraphs), number(segments),
        number(sum.charactersPlanned), number(sum.requestsPlanned),
        clockText(engine::estimateSeconds(reports, rate.qps, rate.maxChars, rate.layouts)),
        money(engine::price(sum.charactersPlanned, rate.pricePerMillion)) });
    // The notes are added after the padding. As rows of the table, their long sentences would set
    // the width of the first column.
    QStringList lines = layout(rows);
    lines.append(QString());
    lines.append(
        QStringLiteral("Characters to send: after identical texts are merged and the cache is consulted."));
    // QString::number() gives the pace in its shortest form, 5 or 2.5, without the fixed decimals
    // used for money.
    lines.append(QStringLiteral(
        "Time: the credential check, then the requests at %1 request(s) per second of at most %2 "
        "characters (%3), with %4 s for an answer to come back.")
                     .arg(QString::number(rate.qps), number(rate.maxChars),
                         rate.paceSet ? QStringLiteral("as set by --qps and --max-chars")
                                      : QStringLiteral("the %1 tier").arg(rate.tierName),
                         QString::number(engine::kRoundTripSeconds)));
    lines.append(
        QStringLiteral("Price: %1 CNY per million characters, on every character to send. A standard "
                       "account has %2 free characters a month; this tool cannot know how much of "
                       "them is left, so the price above counts none of them as free.")
            .arg(QString::number(rate.pricePerMillion), number(rate.freeCharacters)));
    // Fixed text that nothing here checks: it is true only when the caller ran the job as a dry
    // run.
    lines.append(QStringLiteral("Nothing was sent and nothing was written."));
    return lines;
}

} // namespace cli
