// docx-translator-batch: the fast job in a window, for lists and folders of documents.
#include "batch/batchwindow.h"
#include "batch/words.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("docx-translator"));
    QApplication::setApplicationName(QStringLiteral("docx-translator-batch"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.docx_translator.DocxTranslatorBatch"));
    batch::loadQtTranslations(&app);
    batch::BatchWindow window;
    window.addPaths(app.arguments().mid(1));
    window.show();
    return app.exec();
}
