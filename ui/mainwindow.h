#pragma once

#include "ui_translatorui.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class QDialog;
class WorkThread;

namespace service {
enum class ProbeResult;
}

// The main window: its own form and controller. It owns the one worker that runs every job of
// the run and shows the worker's progress lines in the log view.
class MainWindow : public QWidget, public Ui_translatorUI
{
    Q_OBJECT

public:
    // followDialog, built by the entry, is shown by pushButton_2; it may be null.
    explicit MainWindow(QDialog *followDialog = nullptr);
    ~MainWindow() override;

    // The page that explains how to get an APPID and a secret key.
    static QString tutorialAddress();

    // The credential probe: one request for q with the typed credentials.
    service::ProbeResult baidutrans(const QString &q, const QString &appid, const QString &secretkey);

    // The lines of key1.txt in the working directory, without terminators; nothing when there is
    // no such file or it cannot be read as text.
    std::optional<QStringList> get_key_from_txt();
    // Fills the credential fields from key1.txt and the credential store.
    void key_init();

    struct SaveResult
    {
        bool fileSaved = false; // key1.txt holds the APPID
        bool secretSaved = false; // the credential store holds the secret key
    };
    // key1.txt gets the APPID alone; the secret key goes to the credential store only.
    SaveResult save_key(const QString &appid, const QString &secretkey);

    std::unique_ptr<WorkThread> thread;

public slots:
    void jiaocheng();
    void slotstart();
    void timeStop(const QString &text);

private:
    void startJob();
    void jobFinished();
    void setIdle();
    void reportSave(const SaveResult &result);

    // finished of the worker's thread arrives queued and may belong to an earlier job than the
    // one now running; counting starts and ends tells them apart.
    int m_jobsStarted = 0;
    int m_jobsFinished = 0;
    bool m_okSeen = false;
    bool m_startPending = false;
    bool m_fileFailureShown = false;
    bool m_secretFailureShown = false;
};
