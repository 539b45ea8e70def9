/*
 * Adds up the reports of a run and sorts its documents by why they were not saved. Coverage and
 * totals are sums over the reports, each with its own rule for which results count. notSaved()
 * asks reasonOf() for one reason per document and groups by it, while reasonCode() and leaveCode()
 * turn enumerators into fixed strings. Nothing is kept between calls, and the wording for people
 * is left to the caller, apart from kindLabel().
 */
#include "engine/report/report.h"

#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <algorithm>
#include <cmath>

namespace engine {

namespace {

    bool counted(const DocumentReport &report)
    {
        return report.result == DocumentReport::Result::Saved
            || report.result == DocumentReport::Result::Planned;
    }

} // namespace

QString number(qint64 n)
{
    // A fixed locale keeps the comma as separator whatever the system's region.
    return QLocale(QLocale::English).toString(n);
}

QString clockText(double seconds)
{
    // The half added before the cut to whole seconds rounds up: 59.6 reads 1:00, not 0:60, because
    // minutes and seconds are both taken from the rounded value.
    const qint64 s = qint64(qMax(0.0, seconds) + 0.5);
    const QChar zero(QLatin1Char('0'));
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, zero)
            .arg(s % 60, 2, 10, zero);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, zero);
}

QString kindLabel(ooxml::StoryKind kind)
{
    return QString::fromUtf8(ooxml::storyKind(kind).chinese);
}

double price(qint64 characters, double pricePerMillion)
{
    // A plain rate: the free allowance is not deducted here, so a caller that wants it must
    // subtract it first.
    return double(characters) * pricePerMillion / 1e6;
}

QList<KindCoverage> coverageByKind(const QList<DocumentReport> &reports)
{
    QMap<int, KindCoverage> sums; // by kind, in the order the kinds are declared
    for (const DocumentReport &report : reports) {
        // Only what reached a saved copy (or would, in a dry run) counts as translated.
        if (!counted(report))
            continue;
        for (const Coverage &coverage : report.coverage) {
            // Creates the kind's entry at its first use; iterating the map later yields the kinds
            // by their enum value, not by the order in which documents held them.
            KindCoverage &sum = sums[int(coverage.kind)];
            sum.kind = coverage.kind;
            sum.paragraphs += coverage.paragraphs;
            sum.characters += coverage.characters;
            sum.left += coverage.left;
            sum.spans += coverage.spans;
            // Leaves of a coverage that left nothing are ignored, so a reason never appears beside
            // a count of zero.
            if (coverage.left > 0) {
                for (Leave leave : coverage.leaves) {
                    if (!sum.leaves.contains(leave))
                        sum.leaves.append(leave);
                }
            }
        }
    }
    QList<KindCoverage> list;
    for (const KindCoverage &sum : qAsConst(sums)) {
        if (sum.paragraphs > 0 || sum.left > 0)
            list.append(sum);
    }
    // The leaves were gathered in document order; sorting by enum value makes the list the same
    // however the documents are ordered.
    for (KindCoverage &sum : list)
        std::sort(sum.leaves.begin(), sum.leaves.end());
    return list;
}

QList<SkippedPartOf> skippedParts(const QList<DocumentReport> &reports)
{
    QList<SkippedPartOf> parts;
    for (const DocumentReport &report : reports) {
        // The input path is stored with each part because the parts of all documents end up in one
        // flat list. Documents that were not saved are included.
        for (const ooxml::SkippedPart &part : report.skipped)
            parts.append({ report.input, part });
    }
    return parts;
}

RunTotals totals(const QList<DocumentReport> &reports)
{
    RunTotals sum;
    // Summed as doubles and rounded once at the end. Three documents sharing a request carry a
    // third each; rounding each share would lose the request, and cutting the sum could turn
    // 0.999… into 0.
    double requestsSent = 0, requestsPlanned = 0;
    // Kept apart from the paid total, which still includes it. With 1,000 planned and 700 paid,
    // 200 of them amiss, 1,000 - (700 - 200) = 500 are left; the result does not go below 0.
    qint64 paidAmiss = 0;
    for (const DocumentReport &report : reports) {
        ++sum.documents;
        sum.saved += report.result == DocumentReport::Result::Saved ? 1 : 0;
        sum.notStarted += report.result == DocumentReport::Result::NotStarted ? 1 : 0;
        sum.charactersSent += report.charactersSent;
        sum.charactersPlanned += report.charactersPlanned;
        sum.charactersPaid += report.charactersPaid;
        paidAmiss += report.charactersPaidAmiss;
        requestsSent += report.requestsSent;
        requestsPlanned += report.requestsPlanned;
        // Counted whatever the result, unlike the boxes and tables below, which count only for
        // saved documents.
        sum.hiddenSlides += report.slides.hiddenSlides.size();
        if (report.result == DocumentReport::Result::Saved) {
            sum.placement += report.placement;
            sum.overflowingBoxes += report.slides.overflowingBoxes.size();
            sum.tablesOffSlide += report.slides.tablesOffSlide.size();
        }
    }
    // Each request is shared out over its documents: the shares add up to whole requests.
    sum.requests = int(std::lround(requestsSent));
    sum.requestsPlanned = int(std::lround(requestsPlanned));
    // A reply paid for amiss was planned again as its halves: it leaves nothing to send.
    sum.charactersLeft = qMax<qint64>(0, sum.charactersPlanned - (sum.charactersPaid - paidAmiss));
    return sum;
}

QString SlidesOf::numbers(const QString &separator) const
{
    QStringList text;
    for (const int slide : slides)
        text.append(QString::number(slide));
    return text.join(separator);
}

QList<SlidesOf> overflowingSlides(const QList<DocumentReport> &reports)
{
    QList<SlidesOf> out;
    for (const DocumentReport &report : reports) {
        if (report.result != DocumentReport::Result::Saved || report.slides.overflowingBoxes.isEmpty())
            continue;
        // Works on a copy, as the reports are const. std::unique drops only equal neighbours, so
        // the sort must come first: 5, 2, 5 becomes 2, 5, 5 and then 2, 5.
        QList<int> slides = report.slides.overflowingBoxes;
        std::sort(slides.begin(), slides.end());
        slides.erase(std::unique(slides.begin(), slides.end()), slides.end());
        out.append({ report.input, slides });
    }
    return out;
}

// The result alone settles most cases. SaveFailed is split by overwritesInput, and Stopped and
// Failed by the kind of error, where any kind not tested for falls to AccountStopped or
// RequestFailed. A new error kind therefore lands there unless it is given a case.
Reason reasonOf(const DocumentReport &report)
{
    using Result = DocumentReport::Result;
    switch (report.result) {
    case Result::Saved:
    case Result::Planned:
        return Reason::None;
    case Result::OpenFailed:
        return Reason::CannotOpen;
    case Result::SaveFailed:
        return report.overwritesInput ? Reason::WouldOverwriteInput : Reason::CannotSave;
    case Result::Stopped:
        return report.error.kind == service::TranslateError::Kind::Memory ? Reason::MemoryFailed
                                                                          : Reason::AccountStopped;
    case Result::Interrupted:
        return Reason::Interrupted;
    case Result::Failed:
        return report.error.kind == service::TranslateError::Kind::Mismatch ? Reason::LinesMismatch
                                                                            : Reason::RequestFailed;
    case Result::NotStarted:
        return Reason::NotStarted;
    }
    return Reason::None;
}

// Scripts compare these strings, so renaming an enumerator must not change its code.
QString reasonCode(Reason reason)
{
    switch (reason) {
    case Reason::None:
        break;
    case Reason::CannotOpen:
        return QStringLiteral("cannot-open");
    case Reason::CannotSave:
        return QStringLiteral("cannot-save");
    case Reason::WouldOverwriteInput:
        return QStringLiteral("would-overwrite-input");
    case Reason::AccountStopped:
        return QStringLiteral("account-stopped");
    case Reason::RequestFailed:
        return QStringLiteral("request-failed");
    case Reason::LinesMismatch:
        return QStringLiteral("lines-mismatch");
    case Reason::MemoryFailed:
        return QStringLiteral("memory-failed");
    case Reason::Interrupted:
        return QStringLiteral("interrupted");
    case Reason::NotStarted:
        return QStringLiteral("not-started");
    }
    return QString();
}

QString leaveCode(Leave leave)
{
    switch (leave) {
    case Leave::PageNumbers:
        return QStringLiteral("page-numbers");
    case Leave::Fields:
        return QStringLiteral("fields");
    case Leave::NoLetters:
        return QStringLiteral("no-letters");
    // These two are no reason to report and give an empty string, which a caller that joins codes
    // has to expect.
    case Leave::Sent:
    case Leave::Blank:
        break;
    }
    return QString();
}

QList<ReasonGroup> notSaved(const QList<DocumentReport> &reports)
{
    QMap<int, ReasonGroup> groups; // in the order of the reasons
    for (const DocumentReport &report : reports) {
        const Reason reason = reasonOf(report);
        if (reason == Reason::None)
            continue;
        // Keyed by the reason's enum value, so values() returns the groups in that order; inside a
        // group the inputs keep the order of the reports. Saved and planned documents never reach
        // this point.
        ReasonGroup &group = groups[int(reason)];
        group.reason = reason;
        group.inputs.append(report.input);
    }
    return groups.values();
}

} // namespace engine
