/*
 * Keeps the batch window's choices in QSettings and turns them into the options of a run. load()
 * and save() are a pair and must agree on entry names, with load() also understanding older
 * entries; runOptions() makes engine options, and key() reduces such options to a text that tells
 * one set of settings from another. Saved documents are kept apart, as a single map by path that
 * the last three functions read or rewrite whole. The application's organization and application
 * names must be set first, as the default QSettings constructor relies on them.
 */
#include "batch/settings.h"

#include "secrets/keyfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QVariantList>
#include <QVariantMap>

namespace batch {

namespace {

    // The APPID of key1.txt in the working directory (its first line), as the first window keeps it.
    QString appidFromKeyFile()
    {
        // A missing file and an empty one both give an empty APPID; the emptiness test has to
        // precede first(), which needs at least one line.
        const std::optional<QStringList> lines = secrets::readKeyFile();
        return lines && !lines->isEmpty() ? lines->first().trimmed() : QString();
    }

    // The documents saved under settings, by path, kept across restarts.
    const QString kSavedKey = QStringLiteral("savedDocuments");

    // Plain variant maps let QSettings store the record without stream operators for
    // SavedDocument. The names here must match those in savedDocument(), which reads it back.
    QVariantMap savedValue(const SavedDocument &document)
    {
        QVariantList copies;
        for (const SavedDocument::Copy &copy : document.copies) {
            copies.append(QVariantMap { { QStringLiteral("path"), copy.path },
                { QStringLiteral("time"), copy.time }, { QStringLiteral("size"), copy.size } });
        }
        return QVariantMap { { QStringLiteral("settings"), document.settings },
            { QStringLiteral("output"), document.output }, { QStringLiteral("copies"), copies },
            { QStringLiteral("inputTime"), document.inputTime },
            { QStringLiteral("inputSize"), document.inputSize } };
    }

    SavedDocument savedDocument(const QVariantMap &saved)
    {
        SavedDocument document;
        document.settings = saved.value(QStringLiteral("settings")).toString();
        document.output = saved.value(QStringLiteral("output")).toString();
        for (const QVariant &value : saved.value(QStringLiteral("copies")).toList()) {
            const QVariantMap copy = value.toMap();
            // A missing size becomes -1, not the 0 that would pass for an empty file.
            // RunController uses the same -1 for a copy that was not found.
            document.copies.append({ copy.value(QStringLiteral("path")).toString(),
                copy.value(QStringLiteral("time")).toDateTime(),
                copy.value(QStringLiteral("size"), -1).toLongLong() });
        }
        document.inputTime = saved.value(QStringLiteral("inputTime")).toDateTime();
        document.inputSize = saved.value(QStringLiteral("inputSize"), -1).toLongLong();
        return document;
    }

} // namespace

QString defaultOutputFolder()
{
    // Only builds the path; the folder is not created here.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("DOCX 译文"));
}

QList<ooxml::StoryKind> Settings::allParts()
{
    // load() walks this list to fill parts, so they come in the order of storyKinds() whatever
    // order they were stored in.
    QList<ooxml::StoryKind> parts;
    for (const ooxml::StoryKindInfo &kind : ooxml::storyKinds())
        parts.append(kind.kind);
    return parts;
}

Settings Settings::load()
{
    // A new Settings supplies the defaults: from, to and tier keep its values when the store has
    // no entry for them.
    Settings kept;
    QSettings settings;
    const QString appid = settings.value(QStringLiteral("appid")).toString();
    // The key file is read only when the store has no APPID or an empty one.
    kept.appid = appid.isEmpty() ? appidFromKeyFile() : appid;
    kept.from = settings.value(QStringLiteral("from"), kept.from).toString();
    kept.to = settings.value(QStringLiteral("to"), kept.to).toString();
    // Settings of versions with one layout kept it as "bilingual".
    const QStringList layoutNames = settings.contains(QStringLiteral("layouts"))
        ? settings.value(QStringLiteral("layouts")).toStringList()
        : QStringList { engine::layoutName(settings.value(QStringLiteral("bilingual"), true).toBool()
                ? engine::Layout::Bilingual
                : engine::Layout::Single) };
    // Walking layouts() instead of the stored names drops unknown names and repeats and fixes the
    // order. With neither entry stored, the older one's default of true gives the bilingual
    // layout.
    kept.layouts.clear();
    for (const engine::LayoutInfo &info : engine::layouts()) {
        if (layoutNames.contains(engine::layoutName(info.layout)))
            kept.layouts.append(info.layout);
    }
    kept.tier = settings.value(QStringLiteral("tier"), kept.tier).toString();
    // The kinds unticked are kept, so that a kind added since comes ticked. Settings of versions
    // that kept the ticked ones offered Word's kinds only to untick: the others come ticked.
    if (settings.contains(QStringLiteral("partsUnticked"))) {
        // This entry wins when both are there. A name that matches no present kind has no effect.
        const QStringList unticked = settings.value(QStringLiteral("partsUnticked")).toStringList();
        kept.parts.clear();
        for (const ooxml::StoryKind kind : allParts()) {
            if (!unticked.contains(ooxml::storyKindName(kind)))
                kept.parts.append(kind);
        }
    } else if (settings.contains(QStringLiteral("parts"))) {
        // With neither entry stored, parts stays as a new Settings has it.
        const QStringList names = settings.value(QStringLiteral("parts")).toStringList();
        kept.parts.clear();
        for (const ooxml::StoryKind kind : allParts()) {
            if (names.contains(ooxml::storyKindName(kind))
                || !ooxml::storyKindIn(ooxml::wordStoryKinds(), kind))
                kept.parts.append(kind);
        }
    }
    kept.termBase = settings.value(QStringLiteral("termBase"), false).toBool();
    kept.inlineFormatting = settings.value(QStringLiteral("inlineFormatting"), true).toBool();
    // The default folder stands in only for a missing entry; a stored empty text comes back empty.
    kept.outputDir = settings.value(QStringLiteral("outputDir"), defaultOutputFolder()).toString();
    kept.geometry = settings.value(QStringLiteral("geometry")).toByteArray();
    kept.columns = settings.value(QStringLiteral("columns")).toByteArray();
    kept.splitter = settings.value(QStringLiteral("splitter")).toByteArray();
    return kept;
}

void Settings::save(bool withAppid) const
{
    QSettings settings;
    // Without withAppid the stored APPID stays untouched, so one not yet accepted need not replace
    // it; keepAppid() writes it on its own.
    if (withAppid)
        settings.setValue(QStringLiteral("appid"), appid);
    settings.setValue(QStringLiteral("geometry"), geometry);
    settings.setValue(QStringLiteral("columns"), columns);
    settings.setValue(QStringLiteral("splitter"), splitter);
    settings.setValue(QStringLiteral("from"), from);
    settings.setValue(QStringLiteral("to"), to);
    // Once "layouts" is written, load() no longer looks at the older "bilingual" entry, so that
    // one can stay.
    QStringList layoutNames;
    for (const engine::Layout layout : layouts)
        layoutNames.append(engine::layoutName(layout));
    settings.setValue(QStringLiteral("layouts"), layoutNames);
    settings.setValue(QStringLiteral("tier"), tier);
    // Stores what is missing from parts. If two of three kinds are ticked, only the third is
    // named; a fourth kind added later is not named either, and so loads as ticked.
    QStringList unticked;
    for (const ooxml::StoryKind kind : allParts()) {
        if (!parts.contains(kind))
            unticked.append(ooxml::storyKindName(kind));
    }
    settings.setValue(QStringLiteral("partsUnticked"), unticked);
    // The older entry goes, as its choice is now held by "partsUnticked".
    settings.remove(QStringLiteral("parts"));
    settings.setValue(QStringLiteral("termBase"), termBase);
    settings.setValue(QStringLiteral("inlineFormatting"), inlineFormatting);
    settings.setValue(QStringLiteral("outputDir"), outputDir);
}

void Settings::keepAppid(const QString &appid)
{
    // Writes this one entry at once, without the window's other settings; RunController calls it
    // when the key check passes.
    QSettings().setValue(QStringLiteral("appid"), appid);
}

engine::FastRunOptions Settings::runOptions() const
{
    engine::FastRunOptions options;
    engine::JobOptions &job = options.job;
    job.from = from;
    job.to = to;
    job.layouts = layouts;
    job.parts = parts;
    // Applied before termBase and inlineFormatting are set, so the window's own choices for those
    // stand whatever the tier does to the job.
    engine::applyTier(tier, &job);
    job.termBase = termBase;
    job.inlineFormatting = inlineFormatting;
    // Spaces around a typed folder would otherwise become part of the path.
    job.outputDir = outputDir.trimmed();
    return options;
}

QString Settings::key(const engine::FastRunOptions &options)
{
    // Two option sets with the same text count as the same settings. qps and maxChars are left
    // out, so runs differing only in those share a key. RunController marks saved rows with this
    // text: changing its order or words would make rows marked earlier look as if they came from
    // other settings.
    const engine::JobOptions &job = options.job;
    QStringList parts, layouts;
    for (ooxml::StoryKind kind : job.parts)
        parts.append(ooxml::storyKindName(kind));
    for (engine::Layout layout : job.layouts)
        layouts.append(engine::layoutName(layout));
    // The folder is made absolute and cleaned, so different spellings agree: with /w as the
    // working directory, "out" and "./out/" both give /w/out.
    return QStringList { job.from, job.to, layouts.join(QLatin1Char(',')), parts.join(QLatin1Char(',')),
        QDir::cleanPath(QDir(job.outputDir).absolutePath()),
        job.inlineFormatting ? QStringLiteral("inline") : QStringLiteral("plain"),
        job.termBase ? QStringLiteral("terms") : QStringLiteral("no terms") }
        .join(QLatin1Char('\n'));
}

QHash<QString, SavedDocument> Settings::savedDocuments()
{
    QHash<QString, SavedDocument> documents;
    const QVariantMap kept = QSettings().value(kSavedKey).toMap();
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        // An entry that is not a map, or is an empty one, reads as empty and is passed over.
        const QVariantMap saved = it.value().toMap();
        if (!saved.isEmpty())
            documents.insert(it.key(), savedDocument(saved));
    }
    return documents;
}

void Settings::keepSavedDocuments(const QHash<QString, SavedDocument> &saved, const QStringList &listed)
{
    // Rows of the list replace what was kept for them; others stay while their copy is there.
    const QSet<QString> inList(listed.cbegin(), listed.cend());
    QVariantMap kept;
    const QVariantMap before = QSettings().value(kSavedKey).toMap();
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // Suppose A, B and C were kept, A and C are listed, and saved holds only A. A is written
        // anew below, C is dropped because its row is no longer saved, and B stays if its output
        // file still exists. An entry without an output path does not pass the test.
        if (!inList.contains(it.key())
            && QFileInfo::exists(it.value().toMap().value(QStringLiteral("output")).toString()))
            kept.insert(it.key(), it.value());
    }
    // Inserted last, so the new record replaces an older one for the same path.
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        kept.insert(it.key(), savedValue(it.value()));
    QSettings().setValue(kSavedKey, kept);
}

void Settings::forgetSavedDocuments(const QStringList &paths)
{
    // The map is read, changed and written back whole; a path that was not kept changes nothing.
    QVariantMap kept = QSettings().value(kSavedKey).toMap();
    for (const QString &path : paths)
        kept.remove(path);
    QSettings().setValue(kSavedKey, kept);
}

} // namespace batch
