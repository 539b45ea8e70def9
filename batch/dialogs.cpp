/*
 * Fills a set of function objects with Qt's message boxes, file dialogs and folder opening, and
 * holds the one set in use. Callers fetch it through dialogs() and call a member; setDialogs()
 * swaps members in the same shared object, so a reference fetched earlier sees the new ones too.
 * The boxes and file dialogs block until answered, while showFolder may return first and report
 * later through its callback.
 */
#include "batch/dialogs.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

namespace batch {

namespace {

    Dialogs &current()
    {
        // Built at the first call and then shared by dialogs() and setDialogs(), so it is ready
        // whichever of them runs first.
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
        // A result of 0 is no button at all, so it becomes Cancel and the caller has one answer
        // for backing out.
        return answer == 0 ? QMessageBox::Cancel : QMessageBox::StandardButton(answer);
    };
    d.choice = [](QWidget *parent, const QString &title, const QString &text, const QStringList &buttons,
                   int defaultButton) {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
        QList<QAbstractButton *> added;
        for (const QString &label : buttons)
            added.append(box.addButton(label, QMessageBox::ActionRole));
        // An index outside the labels, such as -1, leaves the default button to the box.
        if (defaultButton >= 0 && defaultButton < added.size())
            box.setDefaultButton(qobject_cast<QPushButton *>(added.at(defaultButton)));
        box.exec();
        // The list holds the buttons in the order of the labels, so the position is the caller's
        // index however the platform lays them out. Without a clicked button the search is for
        // null and gives -1.
        return added.indexOf(box.clickedButton());
    };
    d.openFiles = [](QWidget *parent, const QString &caption, const QString &dir, const QString &filter) {
        return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
    };
    d.folder = [](QWidget *parent, const QString &caption, const QString &dir) {
        return QFileDialog::getExistingDirectory(parent, caption, dir);
    };
    d.showFolder = [](const QString &folder, const std::function<void(bool shown)> &done) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
        // Qt starts xdg-open and calls that a success; without a file manager it then ends with an
        // error and nothing shows. Its exit status says whether the folder was shown.
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (!opener.isEmpty()) {
            // No parent: a file manager that xdg-open runs in its foreground outlives the window.
            auto *process = new QProcess;
            // A process that fails to start never emits finished, so this is the one place to
            // answer. Other errors, such as a crash, are followed by finished; answering them here
            // as well would call done twice.
            QObject::connect(
                process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError e) {
                    if (e != QProcess::FailedToStart)
                        return;
                    done(false);
                    process->deleteLater();
                });
            QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                [process, done](int code, QProcess::ExitStatus status) {
                    // A crash counts as not shown, whatever code comes with it.
                    done(status == QProcess::NormalExit && code == 0);
                    process->deleteLater();
                });
            process->setProcessChannelMode(QProcess::ForwardedChannels);
            process->start(opener, { folder });
            return;
        }
#endif
        // Reached on other platforms, or when no opener was found; here done runs before
        // showFolder returns.
        done(QDesktopServices::openUrl(QUrl::fromLocalFile(folder)));
    };
    return d;
}

const Dialogs &dialogs()
{
    return current();
}

void setDialogs(const Dialogs &replacement)
{
    // Empty members fall back to fresh system dialogs, not to those in use: setDialogs(Dialogs())
    // undoes every earlier replacement.
    const Dialogs real = systemDialogs();
    Dialogs &d = current();
    d.message = replacement.message ? replacement.message : real.message;
    d.question = replacement.question ? replacement.question : real.question;
    d.choice = replacement.choice ? replacement.choice : real.choice;
    d.openFiles = replacement.openFiles ? replacement.openFiles : real.openFiles;
    d.folder = replacement.folder ? replacement.folder : real.folder;
    d.showFolder = replacement.showFolder ? replacement.showFolder : real.showFolder;
}

} // namespace batch
