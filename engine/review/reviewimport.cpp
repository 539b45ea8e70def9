/*
 * Opens review files one after another, picks the importer by their first bytes and gives back one
 * report per file, in the order given. A failure ends only the report of its own file; the next
 * one is still read. One session runs through the whole list, so it must outlive the loop.
 */
#include "engine/review/importrules.h"
#include "engine/review/xliff.h"
#include "ooxml/wordml/document.h"

#include <QFile>

// The import's front door: each file read as the kind it is (a side-by-side document or an XLIFF
// file), all of one import sharing what the earlier files gave.

namespace engine {

using review::ImportSession;

namespace {

    ReviewImport importOne(const QString &path, const JobOptions &options, service::TranslationMemory *memory,
        ImportSession &session)
    {
        ReviewImport report;
        report.file = path;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            report.error = ReviewImport::Error::CannotRead;
            report.detail = file.errorString();
            return report;
        }
        if (file.size() > xliff::kMaxBytes) {
            report.error = ReviewImport::Error::TooLarge;
            return report;
        }
        // A zip package, as a .docx is, starts with "PK"; the rest is taken as XLIFF, and peek()
        // leaves that importer the file from its start.
        const QByteArray head = file.peek(4);
        if (head.startsWith("PK")) {
            file.close();
            report.sideBySide = true;
            ooxml::Error error;
            const std::unique_ptr<ooxml::Document> document = ooxml::Document::open(path, &error);
            if (!document) {
                report.error = ReviewImport::Error::NotReviewFile;
                report.documentError = error;
                return report;
            }
            review::importSideBySide(report, *document, options, memory, session);
            return report;
        }
        review::importXliff(report, &file, options, memory, session);
        return report;
    }

} // namespace

QList<ReviewImport> importReviews(const QStringList &files, const JobOptions &options,
    service::TranslationMemory *memory, bool preferImport)
{
    ImportSession session;
    session.preferImport = preferImport;
    QList<ReviewImport> reports;
    for (int i = 0; i < files.size(); ++i) {
        // True for all but the last: three files give true, true, false.
        session.laterFiles = i + 1 < files.size();
        reports.append(importOne(files.at(i), options, memory, session));
    }
    return reports;
}

ReviewImport importReview(const QString &path, const JobOptions &options, service::TranslationMemory *memory)
{
    // first() needs a non-empty list: a report is appended even for a file that cannot be opened.
    return importReviews({ path }, options, memory).first();
}

} // namespace engine
