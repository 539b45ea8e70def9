/*
 * Sends the window's message boxes and file dialog to a replaceable handler when one is set, and
 * to the real Qt dialogs otherwise.
 */
#include "ui/dialogs.h"

#include <QFileDialog>

namespace ui {
namespace {

    MessageHandler &messageHandler()
    {
        // Created on first use, so it exists however early a handler is set. It starts empty,
        // which selects the real dialog.
        static MessageHandler handler;
        return handler;
    }

    FileHandler &fileHandler()
    {
        static FileHandler handler;
        return handler;
    }

} // namespace

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text)
{
    if (messageHandler())
        return messageHandler()(parent, title, text);
    return QMessageBox::information(parent, title, text, QMessageBox::Yes);
}

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (fileHandler())
        return fileHandler()(parent, caption, dir, filter);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

void setMessageHandler(MessageHandler handler)
{
    messageHandler() = std::move(handler);
}

void setFileHandler(FileHandler handler)
{
    fileHandler() = std::move(handler);
}

} // namespace ui
