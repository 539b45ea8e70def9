#pragma once

// The batch window: the fast job on a list of documents and folders, with the price and the time
// before anything is sent, every kind of text, the tier's pace, Stop, and the cache.

#include "batch/documentlist.h"
#include "batch/estimatecontroller.h"
#include "batch/settings.h"
#include "engine/report/report.h"
#include "engine/run/fastrun.h"
#include "engine/run/job.h"
#include "ooxml/wordml/document.h"

#include <QList>
#include <QPair>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTableView;
class QThread;

namespace service {
class Clock;
}

namespace batch {

class Lister;
struct Listing;
class ReviewActions;
class RunController;

// The kinds of text the window offers as check boxes, with their Chinese labels, in the order of the
// kinds.
QList<QPair<ooxml::StoryKind, QString>> partChoices();

class BatchWindow : public QWidget
{
    Q_OBJECT

public:
    // clock paces the runs' requests; it must outlive the window.
    explicit BatchWindow(QWidget *parent = nullptr);
    explicit BatchWindow(service::Clock &clock, QWidget *parent = nullptr);
    ~BatchWindow() override;

    // The size the window opens at: every row of its settings fits in its width, and a larger screen
    // gives the list and the summary more rows.
    static QSize defaultSize();

    // Adds files and folders (read on a worker thread); while a run goes, they wait for the next.
    void addPaths(const QStringList &paths);
    // The documents of the list, in order.
    QStringList documents() const;
    bool isRunning() const;
    // Stops the run going, if any, and returns once the answers to its requests on their way are in
    // the memory: what logging out does, without asking.
    void finishRun();

    // The options of a run as the settings stand.
    engine::FastRunOptions runOptions() const;

    // Estimate figures for the list as it stands, once the latest estimate is in.
    using Estimate = EstimateController::Estimate;
    Estimate estimate() const;

    // Whether the latest estimate is in for the list and the settings as they stand.
    bool estimateReady() const;

    // Where a row's document stands.
    using RowState = DocumentList::RowState;
    RowState rowState(const QString &path) const;
    // The documents Start sends: those not saved under the settings as they stand.
    QStringList documentsToRun() const;
    // The documents the estimate leaves out, saved under the settings as they stand.
    int skippedAsSaved() const;

public slots:
    void start();
    void stop();

signals:
    void estimateUpdated();
    void runFinished();
    void listingDone();
    // A row's state or share answered changed.
    void rowChanged(const QString &path);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWidgets();
    void loadSettings();
    // The settings as the window shows them (not where its parts stand).
    Settings settings() const;
    void saveSettings(bool withAppid) const;
    // The rows saved under settings are kept across restarts, so that the next window skips them too.
    void keepSavedRows() const;
    // A run of the job (not a rebuild from the memory) is going.
    bool runGoing() const;
    void openOutputFolder();
    void listed(const Listing &listing);
    void settingsChanged();
    void requestEstimate();
    void runRefused(const engine::CredentialCheck &check);
    void runEnded(const service::TranslateError &stopError);
    void setRunning(bool running);
    void removeSelected();
    void clearList();
    void chooseFiles();
    void chooseFolder();
    void chooseOutput();
    void showMessage(int icon, const QString &text);
    // When outputs of the run were edited since the tool wrote them: whether to replace them, asked
    // once; false when the user cancels the run.
    bool askAboutEditedOutputs(const QStringList &runDocuments, engine::FastRunOptions *options);
    QString outputFolder() const;

    QThread *m_workerThread;
    Lister *m_lister;
    DocumentList *m_list; // the list's documents and where each stands
    EstimateController *m_estimates; // the estimate of the list as the settings stand
    RunController *m_run; // starts, follows and stops the runs

    QTableView *m_table = nullptr;
    QLabel *m_estimateLabel = nullptr;
    QLineEdit *m_appid = nullptr;
    QLineEdit *m_secret = nullptr;
    QComboBox *m_from = nullptr;
    QComboBox *m_to = nullptr;
    QList<QPair<engine::Layout, QCheckBox *>> m_layouts; // one box per layout, at least one ticked
    QComboBox *m_tier = nullptr;
    QList<QPair<ooxml::StoryKind, QCheckBox *>> m_parts;
    QCheckBox *m_termBase = nullptr;
    QCheckBox *m_inlineFormatting = nullptr;
    QLineEdit *m_output = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_openOutput = nullptr;
    QPushButton *m_chooseOutput = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_clear = nullptr;
    QSplitter *m_splitter = nullptr;
    ReviewActions *m_review = nullptr; // export and import of review files
    QProgressBar *m_progress = nullptr;
    QLabel *m_progressText = nullptr;
    QPlainTextEdit *m_summary = nullptr;

    bool m_running = false;
    bool m_closeWhenStopped = false; // closing waits for the answers on their way
    bool m_loading = false; // settings being filled in; no estimate yet
};

} // namespace batch
