#pragma once

// The batch window's review buttons: export the list's documents as XLIFF files for a reviewer, and
// import corrected XLIFF files and edited side-by-side documents into the translation memory, then
// rebuild the listed documents they were made from, from the memory alone (nothing is sent).

#include "engine/review/review.h"
#include "engine/run/fastrun.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class QPushButton;
class QWidget;

namespace batch {

// Chinese words for the import's outcomes, as the window shows them.
QString refusalLabel(engine::Refusal reason);
QString importLabel(const engine::ReviewImport &report);

class ReviewActions : public QObject
{
    Q_OBJECT

public:
    // options: the run's options as the window's settings stand; documents: the window's list.
    ReviewActions(QWidget *window, std::function<engine::FastRunOptions()> options,
        std::function<QStringList()> documents);
    ~ReviewActions() override;

    QPushButton *exportButton() const { return m_export; }
    QPushButton *importButton() const { return m_import; }
    void setEnabled(bool enabled);
    bool isRebuilding() const { return m_rebuild != nullptr; }

    // Asks for a folder and writes NAME.xlf there for each listed document.
    void exportFiles();
    // Asks for review files, imports them, and rebuilds the listed documents they touched.
    void importFiles();

signals:
    void rebuildStarted();
    // After the import and its rebuild; text is what the window showed.
    void finished(const QString &text);

private:
    void rebuilt(const QString &text);

    QWidget *m_window;
    std::function<engine::FastRunOptions()> m_options;
    std::function<QStringList()> m_documents;
    QPushButton *m_export;
    QPushButton *m_import;
    std::unique_ptr<engine::FastRun> m_rebuild;
};

} // namespace batch
