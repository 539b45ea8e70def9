#include "ui/forms.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDialog>

int main(int argc, char *argv[])
{
    // The follow dialog's image lives in a static library; register it before any window exists.
    Q_INIT_RESOURCE(qrcode);
    QApplication app(argc, argv);

    QDialog followDialog;
    Ui_Dialog followForm;
    followForm.setupUi(&followDialog);

    MainWindow window(&followDialog);
    window.show();
    return app.exec();
}
