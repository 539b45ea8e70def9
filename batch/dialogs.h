#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The batch window's modal boxes, file dialogs and the file manager go through these functions, so
// that tests answer them in place of a user and never block on a modal box.
namespace batch {

struct Dialogs
{
    // One box with an OK button: what happened and what to do.
    std::function<void(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)>
        message;
    // A box with a question and the given buttons: the button chosen (Cancel when closed).
    std::function<QMessageBox::StandardButton(QWidget *parent, const QString &title, const QString &text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)>
        question;
    // A box with a question and buttons of its own words: the index of the button chosen, -1 when
    // the box was closed without one.
    std::function<int(QWidget *parent, const QString &title, const QString &text, const QStringList &buttons,
        int defaultButton)>
        choice;
    // The chosen files, or none when cancelled; the dialog opens in dir (the home folder when empty).
    std::function<QStringList(
        QWidget *parent, const QString &caption, const QString &dir, const QString &filter)>
        openFiles;
    // The chosen folder, or an empty string when cancelled.
    std::function<QString(QWidget *parent, const QString &caption, const QString &dir)> folder;
    // Shows a folder in the file manager, then calls done (at once, or once the opener has ended) with
    // whether a file manager showed it.
    std::function<void(const QString &folder, const std::function<void(bool shown)> &done)> showFolder;
};

// The real dialogs.
Dialogs systemDialogs();

// What the window uses; tests replace any of them. An empty member falls back to the real one.
const Dialogs &dialogs();
void setDialogs(const Dialogs &replacement);

} // namespace batch
