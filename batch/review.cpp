/*
 * Sends the list's documents out as XLIFF files for a reviewer and brings the corrected files back
 * through the translation memory. Export and import each ask for a place, read the run's options
 * at that moment, open the memory and leave the work to the engine; the label functions turn its
 * results into the lines shown. Export finishes within the call, while import may go on to a
 * rebuild: a FastRun held in m_rebuild, whose finished signal gathers the reports. An import that
 * gets past opening the memory ends in rebuilt(), with or without a rebuild; one given up before
 * that emits nothing.
 */
#include "batch/review.h"

#include "batch/dialogs.h"
#include "batch/words.h"
#include "service/memory.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSet>
#include <QSettings>

namespace batch {

namespace {

    // Lines of refused units shown at most per file; the count says the rest.
    constexpr int kShownRefusals = 20;

    // Where review files were last exported or imported: the dialogs open there.
    const QString kReviewFolder = QStringLiteral("reviewFolder");

    // Why a document's review file was not written, in the window's words: the document layer's
    // sentence when the document could not be read, else the file that could not be written (the
    // XLIFF file, or the TMX beside it).
    QString exportFailure(const engine::ReviewExport &result)
    {
        if (!result.documentError.ok())
            return documentErrorWords(result.documentError);
        return QStringLiteral("无法写入 %1").arg(QDir::toNativeSeparators(result.failedFile));
    }

} // namespace

QString refusalLabel(engine::Refusal reason)
{
    // With no default case, a compiler that warns about unhandled enumerators can point out a
    // reason added later. Until it has a case, such a reason gets an empty label.
    switch (reason) {
    case engine::Refusal::UnknownId:
        return QStringLiteral("文档中没有这个编号");
    case engine::Refusal::EmptyTarget:
        return QStringLiteral("译文为空");
    case engine::Refusal::LanguagePair:
        return QStringLiteral("语言与文件不符");
    case engine::Refusal::Codes:
        return QStringLiteral("格式标记与原文不符");
    case engine::Refusal::Conflict:
        return QStringLiteral("与同一文件中的另一处修改冲突");
    case engine::Refusal::Oversized:
        return QStringLiteral("译文过长");
    case engine::Refusal::WouldNotStand:
        return QStringLiteral("译文无法按所写的文字和格式写回文档");
    }
    return {};
}

// Success returns from inside the switch with counts and details; each failure only sets why and
// shares the sentence at the end.
QString importLabel(const engine::ReviewImport &report)
{
    using E = engine::ReviewImport::Error;
    const QString name = QFileInfo(report.file).fileName();
    QString why;
    switch (report.error) {
    case E::None: {
        QString text = QStringLiteral("%1：导入 %2 条修改，%3 条未改，%4 条被拒绝")
                           .arg(name)
                           .arg(report.imported)
                           .arg(report.unchanged)
                           .arg(report.refused.size());
        // Skipped units and conflicts are mentioned only when there are some, so a plain import
        // stays on one line.
        if (report.skipped > 0)
            text += QStringLiteral("，%1 条没有译文已跳过").arg(report.skipped);
        if (!report.conflicts.isEmpty())
            text += QStringLiteral("，%1 条冲突保留了人工译文").arg(report.conflicts.size());
        for (int i = 0; i < report.refused.size() && i < kShownRefusals; ++i)
            text += QStringLiteral("\n  ") + report.refused.at(i).unit + QStringLiteral("：")
                + refusalLabel(report.refused.at(i).reason);
        // With 23 refusals, 20 are listed and this line adds the other 3; with exactly 20 it is
        // left out.
        if (report.refused.size() > kShownRefusals)
            text += QStringLiteral("\n  ……另有 %1 条").arg(report.refused.size() - kShownRefusals);
        // A conflict keeps the person's translation; both texts are shown so the reviewer can choose.
        for (int i = 0; i < report.conflicts.size() && i < kShownRefusals; ++i) {
            // held and given go into one arg() call, which fills both markers in a single pass. A
            // translation that itself contains %2 is therefore shown as it stands; two chained
            // calls would replace it.
            const engine::ConflictUnit &conflict = report.conflicts.at(i);
            text += QStringLiteral("\n  ") + conflict.unit + QStringLiteral("：冲突，保留")
                + (conflict.otherFile.isEmpty()
                        ? QStringLiteral("记忆库中的人工译文")
                        : QStringLiteral(" %1 的译文").arg(QFileInfo(conflict.otherFile).fileName()))
                + QStringLiteral("“%1”，本文件为“%2”").arg(conflict.held, conflict.given);
        }
        // Conflicts have their own limit, apart from the refusals, so a file with many of both can
        // show 20 of each.
        if (report.conflicts.size() > kShownRefusals)
            text += QStringLiteral("\n  ……另有 %1 条冲突").arg(report.conflicts.size() - kShownRefusals);
        return text;
    }
    case E::CannotRead:
        why = QStringLiteral("无法读取文件");
        break;
    case E::Empty:
        why = QStringLiteral("文件是空的");
        break;
    case E::TooLarge:
        why = QStringLiteral("文件太大");
        break;
    case E::Malformed:
        why = QStringLiteral("文件不是格式正确的 XML");
        break;
    case E::NotUtf8:
        // The one failure whose words use report.line.
        why = QStringLiteral("文件第 %1 行含有无效的 UTF-8 字节").arg(report.line);
        break;
    case E::Dtd:
        why = QStringLiteral("文件含有 DTD 声明（DOCTYPE），不予读取");
        break;
    case E::NotReviewFile:
        why = QStringLiteral("不是 XLIFF 1.2 文件，也不是带审校标记的对照文档");
        break;
    case E::UnknownLanguages:
        why = QStringLiteral("文件的语言不是翻译服务支持的语言");
        break;
    case E::DocumentMissing:
        why = QStringLiteral("找不到制作该文件的原文档");
        break;
    case E::AnotherDocument:
        why = QStringLiteral("该文件是由另一个文档（或该文档的另一版本）导出的");
        break;
    case E::NoMemory:
        why = QStringLiteral("没有可导入的翻译记忆库");
        break;
    case E::StoreFailed:
        why = QStringLiteral("翻译记忆库未能保存修改");
        break;
    }
    // Only failures come here, and the sentence promises that nothing was imported. An outcome
    // that keeps part of a file must not be routed through it.
    return name + QStringLiteral("：") + why + QStringLiteral("，未导入任何内容。");
}

// Both buttons and this object are children of window, so Qt deletes them with it. The two
// functions are called at each click, not here, so an action works with the list and settings of
// that moment.
ReviewActions::ReviewActions(
    QWidget *window, std::function<engine::FastRunOptions()> options, std::function<QStringList()> documents)
    : QObject(window)
    , m_window(window)
    , m_options(std::move(options))
    , m_documents(std::move(documents))
    , m_export(new QPushButton(QStringLiteral("导出审校文件…"), window))
    , m_import(new QPushButton(QStringLiteral("导入审校文件…"), window))
{
    m_export->setObjectName(QStringLiteral("exportReview"));
    m_import->setObjectName(QStringLiteral("importReview"));
    m_export->setToolTip(QStringLiteral("为列表中的每个文档导出一个 XLIFF 1.2 文件，供审校者修改译文"));
    m_import->setToolTip(QStringLiteral(
        "把改好的 XLIFF 文件或对照文档导入翻译记忆库，并据此重新生成列表中的相应文档（不发送请求）"));
    connect(m_export, &QPushButton::clicked, this, &ReviewActions::exportFiles);
    connect(m_import, &QPushButton::clicked, this, &ReviewActions::importFiles);
}

ReviewActions::~ReviewActions() = default;

// Import has to stay disabled from rebuildStarted until the rebuild ends: importFiles() assigns
// m_rebuild, which would destroy a run still held there.
void ReviewActions::setEnabled(bool enabled)
{
    m_export->setEnabled(enabled);
    m_import->setEnabled(enabled);
}

void ReviewActions::exportFiles()
{
    const QStringList documents = m_documents();
    if (documents.isEmpty()) {
        dialogs().message(m_window, QMessageBox::Information, m_window->windowTitle(),
            QStringLiteral("列表中没有文档可以导出。"));
        return;
    }
    const QString folder = dialogs().folder(
        m_window, QStringLiteral("导出审校文件到"), QSettings().value(kReviewFolder).toString());
    // An empty folder means there is nowhere to write, and the action ends without a message.
    if (folder.isEmpty())
        return;
    const engine::FastRunOptions options = m_options();
    service::MemoryOpenError error;
    // One open memory serves all the documents. Without it nothing is exported and the remembered
    // folder stays as it was.
    const std::unique_ptr<service::TranslationMemory> memory = engine::openReviewMemory(options, &error);
    if (!memory) {
        dialogs().message(m_window, QMessageBox::Warning, m_window->windowTitle(), memoryErrorWords(error));
        return;
    }
    QStringList lines;
    int written = 0;
    for (const QString &document : documents) {
        // A document that fails adds its reason to the lines and the loop goes on, so one
        // unreadable file does not hold back the others.
        const engine::ReviewExport result = engine::exportXliff(document, folder, options.job, memory.get());
        written += result.ok ? 1 : 0;
        lines.append(result.ok
                ? QStringLiteral("%1：%2 段，其中 %3 段有译文")
                      .arg(QFileInfo(result.file).fileName())
                      .arg(result.units)
                      .arg(result.translated)
                : QFileInfo(document).fileName() + QStringLiteral("：") + exportFailure(result));
    }
    // A folder where nothing could be written does not become the next starting point.
    if (written > 0)
        QSettings().setValue(kReviewFolder, folder);
    const QString where = QDir::toNativeSeparators(folder);
    // The list is not empty here, so written == documents.size() cannot also mean zero. For five
    // documents, 5 gives the plain heading, 0 the one saying nothing was exported, and 3 the one
    // with "3 / 5".
    const QString head = written == documents.size() ? QStringLiteral("已导出到 %1：").arg(where)
        : written == 0
        ? QStringLiteral("没有导出任何审校文件：")
        : QStringLiteral("已导出 %1 / %2 个审校文件到 %3：").arg(written).arg(documents.size()).arg(where);
    dialogs().message(m_window, written == documents.size() ? QMessageBox::Information : QMessageBox::Warning,
        m_window->windowTitle(), head + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
}

void ReviewActions::importFiles()
{
    const QStringList files = dialogs().openFiles(m_window, QStringLiteral("选择改好的审校文件"),
        QSettings().value(kReviewFolder).toString(), QStringLiteral("审校文件 (*.xlf *.xliff *.docx)"));
    if (files.isEmpty())
        return;
    // Unlike the export's folder, this one is kept before the outcome is known. The first file
    // chosen decides it.
    QSettings().setValue(kReviewFolder, QFileInfo(files.first()).absolutePath());
    engine::FastRunOptions options = m_options();
    service::MemoryOpenError error;
    std::unique_ptr<service::TranslationMemory> memory = engine::openReviewMemory(options, &error);
    if (!memory) {
        dialogs().message(m_window, QMessageBox::Warning, m_window->windowTitle(), memoryErrorWords(error));
        return;
    }
    QStringList lines;
    // A set, so a document corrected by several review files is rebuilt once.
    QSet<QString> touched;
    for (const engine::ReviewImport &report : engine::importReviews(files, options.job, memory.get())) {
        lines.append(importLabel(report));
        // Only an import that changed the memory calls for a rebuild; files with nothing but
        // unchanged or refused units leave the documents alone. Canonical paths resolve links and
        // relative parts, so the engine's spelling of a path and the list's can match.
        if (report.error == engine::ReviewImport::Error::None && report.imported > 0
            && !report.document.isEmpty())
            touched.insert(QFileInfo(report.document).canonicalFilePath());
    }
    // The import's memory is let go before the rebuild opens its cache, so the two are not held
    // open together.
    memory.reset();

    // The listed documents the corrections were made from are written again, from the memory alone.
    QStringList rebuild;
    // The list is asked again, and only its documents are rebuilt. Corrections for a document
    // outside it are still in the memory.
    for (const QString &document : m_documents()) {
        if (touched.contains(QFileInfo(document).canonicalFilePath()))
            rebuild.append(document);
    }
    const QString text = lines.join(QLatin1Char('\n'));
    if (rebuild.isEmpty()) {
        rebuilt(text);
        return;
    }
    // Set after importReviews() has had the options as the window gave them; from here on they
    // serve the rebuild alone.
    options.job.memoryOnly = true;
    m_rebuild = std::make_unique<engine::FastRun>(options);
    // The import itself stands when the cache cannot be opened, so its text is still shown, with
    // the reason added. m_rebuild is emptied before rebuilt(), so a slot on finished finds
    // isRebuilding() false.
    if (!m_rebuild->openCache()) {
        const QString refused = memoryErrorWords(m_rebuild->cacheError());
        m_rebuild.reset();
        rebuilt(text + QLatin1Char('\n') + refused);
        return;
    }
    // The slot runs after importFiles() has returned, hence text is captured by value.
    connect(m_rebuild.get(), &engine::FastRun::finished, this, [this, text] {
        int saved = 0;
        QStringList failed;
        for (const engine::DocumentReport &report : m_rebuild->reports()) {
            if (report.result == engine::DocumentReport::Result::Saved)
                ++saved;
            else
                failed.append(QFileInfo(report.input).fileName() + QStringLiteral("：") + causeWords(report));
        }
        // The run is still emitting its signal, so it must not be deleted here; deleteLater()
        // waits for the event loop. Releasing it also ends isRebuilding() before finished is
        // emitted. The reports are read above because m_rebuild is null afterwards.
        m_rebuild.release()->deleteLater();
        QString done
            = text + QStringLiteral("\n已按翻译记忆库重新生成 %1 个文档（未发送任何请求）。").arg(saved);
        if (!failed.isEmpty())
            done += QLatin1Char('\n') + failed.join(QLatin1Char('\n'));
        rebuilt(done);
    });
    // Emitted before start(), so that listeners hear of the rebuild before any of its results.
    emit rebuildStarted();
    m_rebuild->start(rebuild);
}

void ReviewActions::rebuilt(const QString &text)
{
    dialogs().message(m_window, QMessageBox::Information, m_window->windowTitle(), text);
    emit finished(text);
}

} // namespace batch
