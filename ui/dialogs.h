#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

// The window's modal questions go through these functions, so that tests can answer them in
// place of a user.
namespace ui {

using MessageHandler
    = std::function<QMessageBox::StandardButton(QWidget *parent, const QString &title, const QString &text)>;
using FileHandler = std::function<QString(
    QWidget *parent, const QString &caption, const QString &dir, const QString &filter)>;

// An information box with one Yes button; answers the button that closed it.
QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text);

// The open-file dialog; answers the chosen path, or an empty string when it was cancelled.
QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);

// Replace the real dialogs; an empty handler restores them.
void setMessageHandler(MessageHandler handler);
void setFileHandler(FileHandler handler);

} // namespace ui
