#include "engine/review/correction.h"
#include "engine/review/importrules.h"
#include "engine/review/reviewbounds.h"
#include "engine/review/unitmodel.h"
#include "engine/review/xliff.h"
#include "engine/run/pipeline.h"
#include "service/languages.h"
#include "service/memory.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace engine::review {

using xliff::Content;

namespace {

    ReviewImport::Error importError(xliff::ReadError error)
    {
        switch (error) {
        case xliff::ReadError::None:
            return ReviewImport::Error::None;
        case xliff::ReadError::Empty:
            return ReviewImport::Error::Empty;
        case xliff::ReadError::TooLarge:
            return ReviewImport::Error::TooLarge;
        case xliff::ReadError::Malformed:
            return ReviewImport::Error::Malformed;
        case xliff::ReadError::Dtd:
            return ReviewImport::Error::Dtd;
        case xliff::ReadError::NotXliff:
            return ReviewImport::Error::NotReviewFile;
        case xliff::ReadError::NotUtf8:
            return ReviewImport::Error::NotUtf8;
        }
        return ReviewImport::Error::NotReviewFile;
    }

    RefusedUnit why(RefusedUnit::Why why)
    {
        RefusedUnit refused;
        refused.why = why;
        return refused;
    }

    // The refusal of a unit whose codes the reader could not take.
    RefusedUnit codesProblem(const xliff::UnitProblem &problem)
    {
        using Kind = xliff::UnitProblem::Kind;
        RefusedUnit refused;
        refused.text = problem.element;
        switch (problem.kind) {
        case Kind::None:
            break;
        case Kind::NestedTooDeep:
            refused.why = RefusedUnit::Why::NestedTooDeep;
            break;
        case Kind::NotACode:
            refused.why = RefusedUnit::Why::NotACode;
            break;
        case Kind::NoNumericId:
            refused.why = RefusedUnit::Why::NoNumericId;
            break;
        case Kind::PointWithContent:
            refused.why = RefusedUnit::Why::PointWithContent;
            break;
        }
        return refused;
    }

    // The report of a file that could not be read as XLIFF.
    void readFailed(ReviewImport &report, const xliff::ReadFailure &failure)
    {
        report.error = importError(failure.error);
        report.detail = failure.detail;
        report.offset = failure.offset;
        report.line = failure.line;
        report.files = failure.files;
    }

    // The document an XLIFF file was made from, by its name: where the memory says a file of that
    // name was exported from, else beside the file, in the folder above it (a review folder inside
    // the documents'), or in the current folder. The file carries no path (an older file's absolute
    // path is used when it still names a document).
    QString documentOf(
        const xliff::File &file, const QString &xliffPath, const service::TranslationMemory *memory)
    {
        if (QFileInfo(file.documentPath).isAbsolute() && QFileInfo(file.documentPath).isFile())
            return file.documentPath;
        QString name = QFileInfo(file.documentPath).fileName();
        if (name.isEmpty())
            name = QFileInfo(file.original).fileName();
        if (name.isEmpty())
            return {};
        const QString exported = memory ? memory->reviewDocument(name) : QString();
        if (!exported.isEmpty() && QFileInfo(exported).isFile())
            return exported;
        const QDir here = QFileInfo(xliffPath).absoluteDir();
        QDir above = here;
        for (const QString &folder :
            { here.path(), above.cdUp() ? above.path() : QString(), QDir::currentPath() }) {
            const QString candidate = folder.isEmpty() ? QString() : QDir(folder).filePath(name);
            if (!candidate.isEmpty() && QFileInfo(candidate).isFile())
                return QFileInfo(candidate).absoluteFilePath();
        }
        return {};
    }

} // namespace

void importXliff(ReviewImport &report, QIODevice *device, const JobOptions &options,
    service::TranslationMemory *memory, ImportSession &session)
{
    // The file is read twice, unit by unit, never whole: once to check all of it (a file that
    // cannot be read changes nothing and says why first), once to import its units.
    xliff::File file;
    xliff::ReadFailure failure;
    if (xliff::checkBytes(device, &failure) != xliff::ReadError::None)
        return readFailed(report, failure);
    {
        xliff::Reader check(device);
        if (check.begin(&file, &failure) != xliff::ReadError::None)
            return readFailed(report, failure);
        xliff::Unit unit;
        while (check.next(&unit))
            ++report.units;
        if (check.error() != xliff::ReadError::None)
            return readFailed(report, check.failure());
        if (!device->seek(0))
            return;
    }
    if (!service::isSourceLanguageCode(file.from) || !service::isLanguageCode(file.to)) {
        report.error = ReviewImport::Error::UnknownLanguages;
        report.from = file.from;
        report.to = file.to;
        return;
    }
    const QString document = documentOf(file, report.file, memory);
    if (document.isEmpty()) {
        report.error = ReviewImport::Error::DocumentMissing;
        report.detail = file.documentPath.isEmpty() ? file.original : file.documentPath;
        return;
    }
    report.document = document;
    if (!memory) {
        report.error = ReviewImport::Error::NoMemory;
        return;
    }
    JobOptions read = options;
    read.from = file.from;
    read.to = file.to;
    read.termBase = file.termBase;
    read.inlineFormatting = file.inlineFormatting;
    read.parts.clear();
    // The document is read a stretch at a time: first to find where each unit stands, then as
    // the file's units need its stretches (in the order the export wrote them, each once).
    ooxml::Error error;
    const std::unique_ptr<UnitStretches> stretches = UnitStretches::open(document, read, &error);
    struct Where
    {
        int stretch = 0;
        int unit = 0; // among the stretch's units
        bool filed = false; // a unit of the file gave it
    };
    QHash<QString, Where> byId;
    for (int i = 0; stretches && i < stretches->count(); ++i) {
        if (!stretches->read(i, &error))
            break;
        const QList<UnitPlace> &units = stretches->units();
        for (int u = 0; u < units.size(); ++u)
            byId.insert(units.at(u).id, { i, u, false });
    }
    const auto unreadable = [&] {
        report.error = ReviewImport::Error::DocumentMissing;
        report.documentError = error;
    };
    if (!error.ok()) {
        unreadable();
        return;
    }
    const bool spaced = spacedLanguage(file.to);
    // Of the stretch the units are filed from: the memory's translations of its pieces, those of
    // its spans among them, with their origins; and the machine's drafts of those a person
    // corrected.
    int loaded = -1;
    QHash<QString, service::MemoryEntry> held;
    QHash<QString, QString> known;
    QHash<QString, QString> translations;
    QHash<QString, QString> drafts;
    QHash<QString, QString> draftTranslations;
    const auto load = [&](int stretch) {
        if (stretch == loaded)
            return true;
        loaded = -1;
        if (!stretches->read(stretch, &error))
            return false;
        loaded = stretch;
        const DocumentPlan &plan = stretches->plan();
        held = plan.pieces.isEmpty() ? QHash<QString, service::MemoryEntry>()
                                     : memory->lookupEntries(file.from, file.to, file.termBase, plan.pieces);
        known.clear();
        for (auto it = held.constBegin(); it != held.constEnd(); ++it)
            known.insert(it.key(), it->translation);
        translations = segmentTranslations(plan, known, spaced);
        drafts = draftsOf(known, held);
        // Without a person's correction that kept a draft, the drafts are the translations themselves.
        draftTranslations
            = drafts.isSharedWith(known) ? translations : segmentTranslations(plan, drafts, spaced);
        return true;
    };

    Corrections corrections;
    bool anyKnown = false;
    bool failed = false; // a stretch could not be read again
    xliff::Reader reader(device);
    reader.begin(&file, &failure);
    // One unit of the file into the report and, when it corrects the memory, into corrections.
    const auto fileOne = [&](const xliff::Unit &unit) {
        const auto found = byId.find(unit.id);
        anyKnown = anyKnown || found != byId.end();
        if (found == byId.end()) {
            refuse(report, unit.id, Refusal::UnknownId);
            return;
        }
        if (found->filed) {
            refuse(report, unit.id, Refusal::Conflict, why(RefusedUnit::Why::TwiceInFile));
            return;
        }
        found->filed = true;
        if ((!unit.targetLanguage.isEmpty() && unit.targetLanguage != file.to)
            || (!unit.sourceLanguage.isEmpty() && unit.sourceLanguage != file.from)) {
            RefusedUnit refused = why(RefusedUnit::Why::Languages);
            refused.text = unit.sourceLanguage.isEmpty() ? file.from : unit.sourceLanguage;
            refused.other = unit.targetLanguage.isEmpty() ? file.to : unit.targetLanguage;
            refuse(report, unit.id, Refusal::LanguagePair, refused);
            return;
        }
        if (!load(found->stretch)) {
            failed = true;
            return;
        }
        const UnitModel model = stretches->model(stretches->units().at(found->unit), file.inlineFormatting);
        const auto current = translations.constFind(model.text);
        const bool translated = current != translations.constEnd();
        // A unit without a target, or left empty as the export left it, gives no translation.
        if (!unit.hasTarget || (!translated && trimmedText(unit.target.text).isEmpty())) {
            ++report.skipped;
            return;
        }
        if (!unit.problem.isEmpty()) {
            refuse(report, unit.id, Refusal::Codes, codesProblem(unit.problem));
            return;
        }
        if (trimmedText(unit.target.text).isEmpty()) {
            refuse(report, unit.id, Refusal::EmptyTarget);
            return;
        }
        if (oversizedTarget(unit.source.text.size(), unit.target.text.size())) {
            refuse(report, unit.id, Refusal::Oversized,
                tooLong(unit.source.text.size(), unit.target.text.size()));
            return;
        }
        // Unchanged: the target as the export wrote it from the memory, now or before a person
        // corrected it.
        const Content exported
            = translated ? targetContent(model, current.value(), translations, spaced) : Content();
        const auto draft = draftTranslations.constFind(model.text);
        const bool drafted
            = draft != draftTranslations.constEnd() && (!translated || draft.value() != current.value());
        const Content draftExported
            = drafted ? targetContent(model, draft.value(), draftTranslations, spaced) : Content();
        if ((translated && sameContent(exported, unit.target))
            || (drafted && sameContent(draftExported, unit.target))) {
            ++report.unchanged;
            return;
        }
        // A tool that shows a unit only when its target holds the source writes the source back
        // for each unit nobody translated: that is no translation.
        if (sameContent(model.source, unit.target) && hasLetters(model.text)) {
            ++report.skipped;
            report.warnings.append({ unit.id, ImportWarning::Kind::SourceAsTarget });
            return;
        }
        QString text;
        QHash<int, QString> ranges;
        RefusedUnit problem;
        QList<ImportWarning> warnings;
        if (!readTarget(model, unit.target, &text, &ranges, &problem, &warnings)) {
            refuse(report, unit.id, Refusal::Codes, problem);
            return;
        }
        // The correction is split where the translation it was made from had its pieces meet:
        // the memory's, or the machine's draft when the target is nearer to that.
        const bool fromDraft = drafted
            && sharedEnds(draft.value(), text) > (translated ? sharedEnds(current.value(), text) : -1);
        bool byRule = true;
        QList<QPair<QString, QString>> entries
            = segmentEntries(model.text, text, read.maxChars, fromDraft ? drafts : known, spaced, &byRule);
        // The text of each <g> pair the reviewer changed is its span's translation.
        QHash<int, QString> exportedRanges;
        QHash<int, QString> draftRanges;
        {
            QString unused;
            RefusedUnit ignored;
            QList<ImportWarning> none;
            if (translated)
                readTarget(model, exported, &unused, &exportedRanges, &ignored, &none);
            if (drafted)
                readTarget(model, draftExported, &unused, &draftRanges, &ignored, &none);
        }
        for (auto it = exportedRanges.constBegin(); it != exportedRanges.constEnd(); ++it) {
            if (!ranges.contains(it.key()))
                warnings.append(
                    { unit.id, ImportWarning::Kind::PairDeleted, model.spanCode.value(it.key()) });
        }
        for (auto it = ranges.constBegin(); it != ranges.constEnd(); ++it) {
            const ooxml::Span &span = model.spans.at(it.key());
            const QString key = trimmedText(span.text);
            const QString value = trimmedText(it.value());
            const auto same = [&](const QHash<int, QString> &before) {
                return before.contains(it.key()) && before.value(it.key()) == it.value();
            };
            if (!isSentSpan(model.fullText, span) || !hasLetters(key) || key == trimmedText(model.text)
                || value.isEmpty() || same(exportedRanges) || same(draftRanges))
                continue;
            bool spanRule = true;
            entries += segmentEntries(key, value, read.maxChars, known, spaced, &spanRule);
        }
        // A correction is stored only when the next run would write it as the reviewer did.
        const RefusedUnit standing
            = wouldNotStand(model, unit.target, entries, known, translations, read.maxChars, spaced);
        if (standing.why != RefusedUnit::Why::None) {
            refuse(report, unit.id, Refusal::WouldNotStand, standing);
            return;
        }
        if (!fileUnit(report, session, corrections, unit.id, entries, held, file.from, file.to,
                translated ? current.value() : QString(), text, RefusedUnit::Why::OtherUnit))
            return;
        report.warnings += warnings;
        if (!byRule)
            report.warnings.append({ unit.id, ImportWarning::Kind::LinesSplit });
    };
    xliff::Unit unit;
    while (!failed && reader.next(&unit))
        fileOne(unit);
    if (failed) {
        unreadable();
        return;
    }
    if (reader.error() != xliff::ReadError::None) {
        // Changed on the disk since the check: nothing of it is stored.
        readFailed(report, reader.failure());
        report.imported = 0;
        report.overridden = 0;
        session.pending.clear();
        return;
    }
    if (report.units > 0 && !anyKnown) {
        // Nothing of it is stored: what the units were found to be says nothing of this document.
        const int units = report.units;
        const QString path = report.file;
        report = ReviewImport();
        report.file = path;
        report.units = units;
        report.document = document;
        report.error = ReviewImport::Error::AnotherDocument;
        session.pending.clear();
        return;
    }
    // The corrections go into the memory a batch at a time, all in one transaction.
    storeAll(report, memory, file.from, file.to, corrections, session);
}

} // namespace engine::review
