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
#include <QTemporaryFile>
#include <algorithm>

namespace engine {

using review::noteOf;
using review::targetContent;
using review::UnitModel;
using review::UnitPlace;
using review::UnitStretches;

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

} // namespace

ReviewExport exportXliff(const QString &document, const QString &dir, const JobOptions &options,
    service::TranslationMemory *memory, XliffForm form)
{
    ReviewExport result;
    result.document = document;
    ooxml::Error error;
    const std::unique_ptr<UnitStretches> stretches = UnitStretches::open(document, options, &error);
    if (!stretches) {
        result.documentError = error;
        return result;
    }
    const bool spaced = spacedLanguage(options.to);
    result.file = QDir(dir).absoluteFilePath(xliffName(document));
    // The units are written as they are made, a stretch of the document at a time, so that a long
    // document's units are never held; into a file of their own first, since the file's head names
    // the language detected in all of them.
    QTemporaryFile units;
    if (!units.open()) {
        cannotWrite(result, result.file, units.errorString());
        return result;
    }
    xliff::Writer unitWriter(&units);
    bool unitsWritten = true;
    // The language the service detected in every piece's source, when the pieces were asked of
    // "auto", the memory holds each of them and all name the same one.
    bool agreed = options.from == QLatin1String("auto") && memory;
    QString detected;
    bool seen = false; // an entry, whose language is detected
    QVector<QPair<QString, QString>> suggestions;
    QSet<QString> suggested;
    for (int i = 0; i < stretches->count(); ++i) {
        if (!stretches->read(i, &error)) {
            result.documentError = error;
            return result;
        }
        const DocumentPlan &plan = stretches->plan();
        // The memory's entries of the stretch's pieces: which a person translated (a unit all of
        // whose pieces are is reviewed already), and the language detected in their sources.
        QHash<QString, service::MemoryEntry> entries;
        if (memory && !plan.pieces.isEmpty())
            entries = memory->lookupEntries(options.from, options.to, options.termBase, plan.pieces);
        QHash<QString, QString> cached;
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
            cached.insert(it.key(), it->translation);
            if (!seen)
                detected = it->detected;
            seen = true;
            agreed = agreed && it->detected == detected;
        }
        agreed = agreed && entries.size() >= plan.pieces.size();
        const QHash<QString, QString> translations = segmentTranslations(plan, cached, spaced);
        for (const UnitPlace &place : stretches->units()) {
            const UnitModel model = stretches->model(place, options.inlineFormatting);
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
                            shortcutText(
                                targetContent(model, found.value(), translations, spaced), numbers) });
                    }
                    ++result.translated;
                }
            } else if (found != translations.constEnd()) {
                unit.hasTarget = true;
                unit.target = targetContent(model, found.value(), translations, spaced);
                const QStringList pieces = cutSegment(model.text, qMax(1, options.maxChars)).pieces;
                const bool reviewed
                    = std::all_of(pieces.begin(), pieces.end(), [&entries](const QString &piece) {
                          return entries.value(piece).origin == service::Origin::Human;
                      });
                unit.state
                    = reviewed ? QStringLiteral("translated") : QStringLiteral("needs-review-translation");
                ++result.translated;
            }
            unitsWritten = unitWriter.add(unit) && unitsWritten;
            ++result.units;
        }
    }
    if (!agreed)
        detected.clear();
    xliff::File file;
    file.original = QFileInfo(document).fileName();
    file.documentPath = QFileInfo(document).fileName();
    file.from = options.from;
    file.to = options.to;
    file.detected = detected;
    file.termBase = options.termBase;
    file.inlineFormatting = options.inlineFormatting;
    if (!unitsWritten || !units.seek(0)) {
        cannotWrite(result, result.file, units.errorString());
        return result;
    }
    QSaveFile out(result.file);
    if (!out.open(QIODevice::WriteOnly)) {
        cannotWrite(result, result.file, out.errorString());
        return result;
    }
    xliff::Writer writer(&out);
    writer.begin(file);
    bool copied = true;
    while (copied && !units.atEnd()) {
        const QByteArray chunk = units.read(1 << 20);
        copied = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    if (!copied || !writer.finish()) {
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
