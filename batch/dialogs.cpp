#include "batch/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace batch {

namespace {

    Dialogs &current()
    {
        static Dialogs d = systemDialogs();
        return d;
    }

} // namespace

Dialogs systemDialogs()
{
    Dialogs d;
    d.message = [](QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text) {
        QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
        box.exec();
    };
    d.question = [](QWidget *parent, const QString &title, const QString &text,
                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
        QMessageBox box(QMessageBox::Question, title, text, buttons, parent);
        box.setDefaultButton(defaultButton);
        const int answer = box.exec();
        return answer == 0 ? QMessageBox::Cancel : QMessageBox::StandardButton(answer);
    };
    d.openFiles = [](QWidget *parent, const QString &caption, const QString &filter) {
        return QFileDialog::getOpenFileNames(parent, caption, QString(), filter);
    };
    d.folder = [](QWidget *parent, const QString &caption, const QString &dir) {
        return QFileDialog::getExistingDirectory(parent, caption, dir);
    };
    d.showFolder = [](const QString &folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    return d;
}

const Dialogs &dialogs()
{
    return current();
}

void setDialogs(const Dialogs &replacement)
{
    const Dialogs real = systemDialogs();
    Dialogs &d = current();
    d.message = replacement.message ? replacement.message : real.message;
    d.question = replacement.question ? replacement.question : real.question;
    d.openFiles = replacement.openFiles ? replacement.openFiles : real.openFiles;
    d.folder = replacement.folder ? replacement.folder : real.folder;
    d.showFolder = replacement.showFolder ? replacement.showFolder : real.showFolder;
}

} // namespace batch
