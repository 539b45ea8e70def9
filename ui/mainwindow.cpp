#include "ui/mainwindow.h"

#include "engine/classic/workthread.h"
#include "secrets/keyfile.h"
#include "secrets/secretstore.h"
#include "service/client.h"
#include "ui/dialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>
#include <QUrl>

namespace {

QString text(const char *source)
{
    return QCoreApplication::translate("translatorUI", source);
}

QString hintTitle()
{
    return text("小提示");
}

QString idleText()
{
    return text("选取文件并翻译（目前仅支持docx）");
}

// Where the file dialog opens. The root of drive C on Windows; elsewhere that folder cannot
// exist, so the user's home folder.
QString initialFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\");
#else
    return QDir::homePath();
#endif
}

} // namespace

MainWindow::MainWindow(QDialog *followDialog)
    : QWidget(nullptr)
{
    setupUi(this);
    thread = std::make_unique<WorkThread>();
    key_init();
    connect(pushButton_3, &QPushButton::clicked, this, &MainWindow::jiaocheng);
    connect(pushButton, &QPushButton::clicked, this, &MainWindow::slotstart);
    if (followDialog)
        connect(pushButton_2, &QPushButton::clicked, followDialog, &QDialog::show);
    radioButton_2->setChecked(true);
    radioButton_9->setChecked(true);
    connect(thread.get(), &WorkThread::trigger, this, &MainWindow::timeStop, Qt::QueuedConnection);
    connect(thread.get(), &QThread::finished, this, &MainWindow::jobFinished, Qt::QueuedConnection);
}

MainWindow::~MainWindow()
{
    // A QThread destroyed while running aborts the program: ask the job to stop at its next
    // request or pause, and wait for it.
    thread->requestInterruption();
    thread->wait();
}

QString MainWindow::tutorialAddress()
{
    return QStringLiteral("https://fanyi-api.baidu.com/doc/21");
}

service::ProbeResult MainWindow::baidutrans(const QString &q, const QString &appid, const QString &secretkey)
{
    return service::probe(q, appid, secretkey);
}

void MainWindow::jiaocheng()
{
    QDesktopServices::openUrl(QUrl(tutorialAddress()));
}

void MainWindow::slotstart()
{
    if (lineEdit->text().isEmpty() || lineEdit_2->text().isEmpty()) {
        if (ui::information(this, hintTitle(), text("请输入APPID和SECRET_KEY！\n\n获取方式点击Yes即可知道"))
            == QMessageBox::Yes)
            jiaocheng();
        return;
    }

    thread->appid = lineEdit->text();
    thread->secretkey = lineEdit_2->text();
    switch (baidutrans(QStringLiteral("ok"), lineEdit->text(), lineEdit_2->text())) {
    case service::ProbeResult::Pass:
        break;
    case service::ProbeResult::Fail:
        if (ui::information(this, hintTitle(), text("APPID和SECRET_KEY输入错误！\n\n获取方式点击Yes即可知道"))
            == QMessageBox::Yes)
            jiaocheng();
        return;
    case service::ProbeResult::Unreachable:
        // Nothing is known about the credentials, so nothing is said about them.
        ui::information(this, hintTitle(), text("无法连接翻译服务，请检查网络后重试"));
        return;
    }

    pushButton->setEnabled(false);
    pushButton->setText(text("转换中，请等待..."));

    const QRadioButton *const languages[] = { radioButton_2, radioButton_3, radioButton_4, radioButton_5,
        radioButton_6, radioButton_7, radioButton_8 };
    int dstindex = 0;
    for (int weight = 0; weight < 7; ++weight) {
        if (languages[weight]->isChecked())
            dstindex += weight;
    }
    thread->dstindex = dstindex;
    // Bilingual weighs 1, single-language 0.
    thread->modelindex = radioButton_9->isChecked() ? 1 : 0;

    const QString path
        = ui::getOpenFileName(this, text("选择要翻译的文档"), initialFolder(), text("文件格式(*.docx)"));
    if (path.isEmpty()) {
        ui::information(this, hintTitle(), text("请选择文件"));
        setIdle();
        return;
    }

    reportSave(save_key(lineEdit->text(), lineEdit_2->text()));
    thread->fpath = path;

    // "ok" comes in the job's last steps, so the button can be clicked again before the thread
    // has ended, and start() on a running thread does nothing. Such a start waits for the end of
    // the thread instead; the job no longer reads its settings by then.
    if (thread->isRunning()) {
        m_startPending = true;
        return;
    }
    startJob();
}

void MainWindow::startJob()
{
    m_okSeen = false;
    ++m_jobsStarted;
    thread->start();
}

void MainWindow::timeStop(const QString &line)
{
    if (line == QLatin1String("ok")) {
        m_okSeen = true;
        setIdle();
        textBrowser->append(text("\n转换完成，翻译好的文档文件存于软件目录"));
    } else {
        textBrowser->append(line);
    }
}

void MainWindow::jobFinished()
{
    ++m_jobsFinished;
    if (m_startPending) {
        m_startPending = false;
        // finished is sent in the thread's very last step; wait for that step to end.
        thread->wait();
        startJob();
        return;
    }
    if (m_jobsFinished != m_jobsStarted || m_okSeen)
        return;
    // The document could not be opened or saved; the job's last line has said why.
    setIdle();
    textBrowser->append(text("\n翻译未完成，没有生成翻译好的文档"));
}

void MainWindow::setIdle()
{
    pushButton->setEnabled(true);
    pushButton->setText(idleText());
}

void MainWindow::reportSave(const SaveResult &result)
{
    if (!result.fileSaved && !m_fileFailureShown) {
        m_fileFailureShown = true;
        textBrowser->append(text("无法写入key1.txt，这次的APPID不会被记住，下次启动需要重新输入"));
    }
    if (!result.secretSaved && !m_secretFailureShown) {
        m_secretFailureShown = true;
        textBrowser->append(text("系统没有可用的密码存储，SECRET KEY不会被记住，下次启动需要重新输入"));
    }
}

std::optional<QStringList> MainWindow::get_key_from_txt()
{
    return secrets::readKeyFile();
}

void MainWindow::key_init()
{
    const std::optional<QStringList> lines = get_key_from_txt();
    if (!lines)
        return;
    if (!lines->isEmpty())
        lineEdit->setText(lines->at(0));
    if (lines->size() >= 2) {
        lineEdit_2->setText(lines->at(1));
    } else if (const std::optional<QString> secret = secrets::readSecret()) {
        lineEdit_2->setText(*secret);
    }
}

MainWindow::SaveResult MainWindow::save_key(const QString &appid, const QString &secretkey)
{
    SaveResult result;
    QSaveFile file(secrets::keyFileName());
    // Replace the file whole where the folder allows it; where only key1.txt itself is writable,
    // empty and write it in place.
    file.setDirectWriteFallback(true);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QTextStream out(&file);
        out.setCodec(QTextCodec::codecForLocale());
        out << appid << '\n';
        out.flush();
        result.fileSaved = out.status() == QTextStream::Ok && file.commit();
    }
    result.secretSaved = secrets::writeSecret(secretkey).ok;
    return result;
}
