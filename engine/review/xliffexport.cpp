#include "engine/review/review.h"
#include "engine/review/tmx.h"
#include "engine/review/unitmodel.h"
#include "engine/review/xliff.h"
#include "engine/run/pipeline.h"
#include "service/memory.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <algorithm>

namespace engine {

using review::noteOf;
using review::targetContent;
using review::UnitModel;
using review::unitModel;
using review::UnitPlace;
using review::unitPlaces;

namespace {

    void cannotWrite(ReviewExport &result, const QString &path, const QString &why)
    {
        result.failedFile = path;
        result.detail = why;
    }

    // The numbers a tool that names codes by their order gives a unit's codes: 0, 1, ... in the
    // order their openings and marks stand in the source, by code id.
    QHash<int, int> shortcutNumbers(const xliff::Content &source)
    {
        QHash<int, int> numbers;
        for (const xliff::Code &code : source.codes) {
            if (code.type != xliff::Code::Type::End && !numbers.contains(code.id))
                numbers.insert(code.id, numbers.size());
        }
        return numbers;
    }

    // The content as such a tool writes it in its memories: <g0>text</g0>, <x1/>.
    QString shortcutText(const xliff::Content &content, const QHash<int, int> &numbers)
    {
        QString text;
        int at = 0;
        for (const xliff::Code &code : content.codes) {
            text += content.text.mid(at, code.pos - at);
            at = code.pos;
            const QString number = QString::number(numbers.value(code.id));
            switch (code.type) {
            case xliff::Code::Type::Begin:
                text += QStringLiteral("<g") + number + QLatin1Char('>');
                break;
            case xliff::Code::Type::End:
                text += QStringLiteral("</g") + number + QLatin1Char('>');
                break;
            case xliff::Code::Type::Point:
                text += QStringLiteral("<x") + number + QStringLiteral("/>");
                break;
            }
        }
        return text + content.text.mid(at);
    }

    // The language the service detected in every piece's source, when the pieces were asked of "auto",
    // the memory holds each of them (pieces in all) and all name the same one; else empty.
    QString agreedDetection(
        const QString &from, const QHash<QString, service::MemoryEntry> &entries, qsizetype pieces)
    {
        if (from != QLatin1String("auto") || entries.isEmpty() || entries.size() < pieces)
            return {};
        const QString first = entries.constBegin()->detected;
        for (const service::MemoryEntry &entry : entries) {
            if (entry.detected != first)
                return {};
        }
        return first;
    }

} // namespace

ReviewExport exportXliff(const QString &document, const QString &dir, const JobOptions &options,
    service::TranslationMemory *memory, XliffForm form)
{
    ReviewExport result;
    result.document = document;
    const std::unique_ptr<OpenedDocument> opened = readDocument(document, options, memory);
    if (!opened->document) {
        result.documentError = opened->report.documentError;
        return result;
    }
    const bool spaced = spacedLanguage(options.to);
    const QHash<QString, QString> translations = segmentTranslations(opened->plan, opened->cached, spaced);
    // Which pieces a person translated: a unit all of whose pieces are is reviewed already. And the
    // language the service detected in the source, when every piece's entry names the same one.
    QSet<QString> human;
    QString detected;
    if (memory && !opened->plan.pieces.isEmpty()) {
        const QHash<QString, service::MemoryEntry> entries
            = memory->lookupEntries(options.from, options.to, options.termBase, opened->plan.pieces);
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
            if (it->origin == service::Origin::Human)
                human.insert(it.key());
        }
        detected = agreedDetection(options.from, entries, opened->plan.pieces.size());
    }
    QVector<QPair<QString, QString>> suggestions;
    QSet<QString> suggested;
    xliff::File file;
    file.original = QFileInfo(document).fileName();
    file.documentPath = QFileInfo(document).fileName();
    file.from = options.from;
    file.to = options.to;
    file.detected = detected;
    file.termBase = options.termBase;
    file.inlineFormatting = options.inlineFormatting;
    // Each unit is written as it is made, so that a long document's units are never held at once.
    result.file = QDir(dir).absoluteFilePath(xliffName(document));
    QSaveFile out(result.file);
    if (!out.open(QIODevice::WriteOnly)) {
        cannotWrite(result, result.file, out.errorString());
        return result;
    }
    xliff::Writer writer(&out);
    writer.begin(file);
    for (const UnitPlace &place : unitPlaces(*opened)) {
        const UnitModel model = unitModel(*opened, place, options.inlineFormatting);
        xliff::Unit unit;
        unit.id = model.id;
        unit.source = model.source;
        unit.note = noteOf(model);
        const auto found = translations.constFind(model.text);
        if (form == XliffForm::SourceAsTarget) {
            unit.hasTarget = true;
            unit.target = model.source;
            unit.state = QStringLiteral("new");
            if (found != translations.constEnd()) {
                const QHash<int, int> numbers = shortcutNumbers(model.source);
                const QString text = shortcutText(model.source, numbers);
                if (!suggested.contains(text)) {
                    suggested.insert(text);
                    suggestions.append({ text,
                        shortcutText(targetContent(model, found.value(), translations, spaced), numbers) });
                }
                ++result.translated;
            }
        } else if (found != translations.constEnd()) {
            unit.hasTarget = true;
            unit.target = targetContent(model, found.value(), translations, spaced);
            const QStringList pieces = cutSegment(model.text, qMax(1, options.maxChars)).pieces;
            const bool reviewed = std::all_of(pieces.begin(), pieces.end(),
                [&human](const QString &piece) { return human.contains(piece); });
            unit.state = reviewed ? QStringLiteral("translated") : QStringLiteral("needs-review-translation");
            ++result.translated;
        }
        writer.add(unit);
        ++result.units;
    }
    if (!writer.finish()) {
        cannotWrite(result, result.file, out.errorString());
        return result;
    }
    if (form == XliffForm::SourceAsTarget) {
        // The translations first: a file without them would show every unit untranslated.
        result.memoryFile = QDir(dir).absoluteFilePath(suggestionsName(document));
        const TmxExport written = writeTmxPairs(
            result.memoryFile, detected.isEmpty() ? options.from : detected, options.to, suggestions);
        if (written.error != TmxError::None) {
            cannotWrite(result, result.memoryFile, written.detail);
            return result;
        }
    }
    result.ok = out.commit();
    if (!result.ok)
        cannotWrite(result, result.file, out.errorString());
    // Where the document stands is the memory's to keep, not the file's.
    if (result.ok && memory)
        memory->recordReviewDocument(file.documentPath, QFileInfo(document).absoluteFilePath());
    return result;
}

} // namespace engine
