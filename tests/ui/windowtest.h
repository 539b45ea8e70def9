#pragma once

// Stand-ins for the user in front of the main window: answers to its boxes and file dialog, and a
// browser that only records the addresses it is asked to open.
#include "ui/dialogs.h"

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

struct ShownBox
{
    QString title;
    QString text;
};

struct FileRequest
{
    QString caption;
    QString dir;
    QString filter;
};

class ScriptedUser
{
public:
    ScriptedUser()
    {
        ui::setMessageHandler([this](QWidget *, const QString &title, const QString &text) {
            boxes.append({ title, text });
            return answer;
        });
        ui::setFileHandler(
            [this](QWidget *, const QString &caption, const QString &dir, const QString &filter) {
                fileRequests.append({ caption, dir, filter });
                if (onFileRequest)
                    onFileRequest();
                return files.isEmpty() ? QString() : files.takeFirst();
            });
    }
    ~ScriptedUser()
    {
        ui::setMessageHandler({});
        ui::setFileHandler({});
    }
    ScriptedUser(const ScriptedUser &) = delete;
    ScriptedUser &operator=(const ScriptedUser &) = delete;

    QMessageBox::StandardButton answer = QMessageBox::Yes;
    QStringList files; // answers of the file dialog, in order; empty: cancelled
    std::function<void()> onFileRequest;
    QList<ShownBox> boxes;
    QList<FileRequest> fileRequests;
};

class BrowserSpy : public QObject
{
    Q_OBJECT

public:
    BrowserSpy()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    }
    ~BrowserSpy() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }

    QList<QUrl> opened;

public slots:
    void openUrl(const QUrl &url) { opened.append(url); }
};

// The secret store used by the tests must be the throw-away keyring of scripts/with-keyring.
inline bool throwAwayKeyring()
{
    return qEnvironmentVariableIsSet("DOCX_TRANSLATOR_THROWAWAY_KEYRING");
}
