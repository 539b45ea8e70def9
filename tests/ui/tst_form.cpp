// The two forms as built by setupUi, and the image resource of the follow dialog.
#include "ui/forms.h"

#include <QImageReader>
#include <QLayout>
#include <QSpacerItem>
#include <QTranslator>
#include <QtTest>

namespace {

// Marks every text looked up under one context, to show which context the forms use.
class MarkingTranslator : public QTranslator
{
public:
    // Keeps the pointer, not a copy of the characters, so the context string must outlive the
    // translator. The tests pass string literals.
    explicit MarkingTranslator(const char *context)
        : m_context(context)
    {
    }
    // A QTranslator with no loaded messages counts as empty, and installTranslator() returns false
    // for an empty one. The tests check that result, so this must be false.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        // A null string means "not found here", and Qt then falls back to the source text. A form
        // text looked up under another context therefore stays without its mark.
        if (qstrcmp(context, m_context) != 0)
            return {};
        // The source arrives as UTF-8 bytes, so "SECRET KEY" becomes "#SECRET KEY" and Chinese
        // texts survive unharmed.
        return QStringLiteral("#") + QString::fromUtf8(source);
    }

private:
    const char *m_context;
};

// The items of a layout by object name; a spacer shows as "-".
QStringList itemNames(const QLayout *layout)
{
    QStringList names;
    // Goes one level deep, in layout order: a nested layout adds its own name and not its
    // contents, which have a row of their own in layoutTree_data().
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget())
            names << item->widget()->objectName();
        else if (item->layout())
            names << item->layout()->objectName();
        else if (item->spacerItem())
            names << QStringLiteral("-");
    }
    return names;
}

QString textOf(const QObject *object)
{
    // Group boxes have a "title" property, while labels, buttons and line edits have only "text".
    // A missing property gives an invalid QVariant and the loop moves on; an empty text is still
    // valid and is returned as it is. The object must not be null.
    for (const char *property : { "title", "text" }) {
        const QVariant value = object->property(property);
        if (value.isValid())
            return value.toString();
    }
    return {};
}

} // namespace

// QtTest runs the private slots in the order of their declaration, and a slot ending in _data
// supplies the rows for the test of the same name. Tests of the main form use the window built by
// init(); the dialog tests build their own QDialog instead.
class TestForm : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Runs before every test and every data row, so a button checked or a key typed by one
        // test can't reach the next.
        m_window = std::make_unique<QWidget>();
        m_form.setupUi(m_window.get());
    }
    // Deletes the window and with it all its child widgets. The pointers in m_form dangle from
    // here until the next init().
    void cleanup() { m_window.reset(); }

    void layoutTree_data();
    void layoutTree();
    void parents_data();
    void parents();
    void texts_data();
    void texts();
    void textsUseTheFormContext();
    void sizeConstraints();
    void spacers();
    void startsBlank();
    void choicesAreIndependent();
    void secretFieldMasksItsText();
    void extraHeightGoesToTheLogView();
    void extraWidthGoesToSpacersAndFields();

    void dialogLayout();
    void dialogTexts();
    void imageResourceLoads();

private:
    std::unique_ptr<QWidget> m_window;
    // Holds plain pointers to widgets that m_window owns, so it is usable only between init() and
    // cleanup().
    Ui_translatorUI m_form;
};

void TestForm::layoutTree_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("installedOn"); // empty: nested in another layout
    QTest::addColumn<QStringList>("items");

    // Splits at commas, so "label,lineEdit" gives two items and a single name gives a list of one.
    // A "-" stands for a spacer, as in itemNames().
    const auto list = [](const char *names) { return QString::fromLatin1(names).split(QLatin1Char(',')); };
    QTest::newRow("horizontalLayout_8") << "horizontalLayout_8"
                                        << "translatorUI" << list("verticalLayout");
    QTest::newRow("verticalLayout")
        << "verticalLayout"
        << "" << list("horizontalLayout,horizontalLayout_6,horizontalLayout_7,textBrowser");
    QTest::newRow("horizontalLayout") << "horizontalLayout"
                                      << "" << list("label,lineEdit,label_2,lineEdit_2");
    QTest::newRow("horizontalLayout_6") << "horizontalLayout_6"
                                        << "" << list("groupBox,groupBox_2");
    QTest::newRow("horizontalLayout_4") << "horizontalLayout_4"
                                        << "groupBox" << list("horizontalLayout_2");
    // The same order as the languages array in MainWindow::slotstart(), where radioButton_2 has
    // index 0 and radioButton_8 index 6.
    QTest::newRow("horizontalLayout_2") << "horizontalLayout_2"
                                        << ""
                                        << list("radioButton_2,radioButton_3,radioButton_4,radioButton_5,"
                                                "radioButton_6,radioButton_7,radioButton_8");
    QTest::newRow("horizontalLayout_5") << "horizontalLayout_5"
                                        << "groupBox_2" << list("horizontalLayout_3");
    QTest::newRow("horizontalLayout_3") << "horizontalLayout_3"
                                        << "" << list("radioButton_9,radioButton");
    // A spacer stands before each button and none after the last, which is why pushButton_2 ends
    // flush with the right edge.
    QTest::newRow("horizontalLayout_7") << "horizontalLayout_7"
                                        << "" << list("-,pushButton,-,pushButton_3,-,pushButton_2");
}

void TestForm::layoutTree()
{
    QFETCH(QString, layout);
    QFETCH(QString, installedOn);
    QFETCH(QStringList, items);

    const auto *found = m_window->findChild<QLayout *>(layout);
    QVERIFY(found);
    QCOMPARE(itemNames(found), items);
    if (installedOn.isEmpty()) {
        // For a nested layout, parentWidget() climbs to the widget that holds the outermost
        // layout. verticalLayout thus reports translatorUI, whose layout() is horizontalLayout_8,
        // and the two must differ.
        QVERIFY(found->parentWidget() == nullptr || found->parentWidget()->layout() != found);
    } else {
        // Checked first because the next comparisons dereference the parent widget.
        QVERIFY(found->parentWidget());
        QCOMPARE(found->parentWidget()->objectName(), installedOn);
        QCOMPARE(found->parentWidget()->layout(), found);
    }
}

void TestForm::parents_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parent");

    // A layout is never the parent of a widget, so those placed in the nested rows still belong to
    // the window itself. Only widgets inside a group box have another parent.
    const char *const top[][2] = { { "label", "QLabel" }, { "lineEdit", "QLineEdit" },
        { "label_2", "QLabel" }, { "lineEdit_2", "QLineEdit" }, { "groupBox", "QGroupBox" },
        { "groupBox_2", "QGroupBox" }, { "pushButton", "QPushButton" }, { "pushButton_3", "QPushButton" },
        { "pushButton_2", "QPushButton" }, { "textBrowser", "QTextBrowser" } };
    for (const auto &row : top)
        QTest::newRow(row[0]) << row[0] << row[1] << "translatorUI";
    // Radio buttons exclude each other only among siblings. The split between the two group boxes
    // is what makes the language and the mode separate choices, as choicesAreIndependent() shows.
    for (const char *name : { "radioButton_2", "radioButton_3", "radioButton_4", "radioButton_5",
             "radioButton_6", "radioButton_7", "radioButton_8" })
        QTest::newRow(name) << name << "QRadioButton"
                            << "groupBox";
    for (const char *name : { "radioButton_9", "radioButton" })
        QTest::newRow(name) << name << "QRadioButton"
                            << "groupBox_2";
}

void TestForm::parents()
{
    QFETCH(QString, widget);
    QFETCH(QString, className);
    QFETCH(QString, parent);

    QCOMPARE(m_window->objectName(), QStringLiteral("translatorUI"));
    const auto *found = m_window->findChild<QWidget *>(widget);
    QVERIFY(found);
    // findChild<QWidget *> accepts any widget with the right name, so the exact class needs its
    // own check.
    QCOMPARE(QString::fromLatin1(found->metaObject()->className()), className);
    QCOMPARE(found->parentWidget()->objectName(), parent);
}

void TestForm::texts_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("text");

    QTest::newRow("label") << "label"
                           << "APPID";
    QTest::newRow("label_2") << "label_2"
                             << "SECRET KEY";
    QTest::newRow("groupBox") << "groupBox"
                              << "翻译成";
    QTest::newRow("radioButton_2") << "radioButton_2"
                                   << "中文";
    QTest::newRow("radioButton_3") << "radioButton_3"
                                   << "英文";
    QTest::newRow("radioButton_4") << "radioButton_4"
                                   << "日文";
    QTest::newRow("radioButton_5") << "radioButton_5"
                                   << "文言文";
    QTest::newRow("radioButton_6") << "radioButton_6"
                                   << "俄语";
    QTest::newRow("radioButton_7") << "radioButton_7"
                                   << "韩语";
    QTest::newRow("radioButton_8") << "radioButton_8"
                                   << "繁体中文";
    QTest::newRow("groupBox_2") << "groupBox_2"
                                << "翻译模式";
    QTest::newRow("radioButton_9") << "radioButton_9"
                                   << "双语对照模式";
    QTest::newRow("radioButton") << "radioButton"
                                 << "单语言模式";
    // The same words as idleText() in the main window, which puts them back after a job. Change
    // both together, or the button will read differently after its first use.
    QTest::newRow("pushButton") << "pushButton"
                                << "选取文件并翻译（目前仅支持docx）";
    QTest::newRow("pushButton_3") << "pushButton_3"
                                  << "教程";
    QTest::newRow("pushButton_2") << "pushButton_2"
                                  << "更多作品";
    // Both fields start empty, and MainWindow::slotstart() refuses to begin while either of them
    // is.
    QTest::newRow("lineEdit") << "lineEdit"
                              << "";
    QTest::newRow("lineEdit_2") << "lineEdit_2"
                                << "";
}

void TestForm::texts()
{
    QFETCH(QString, widget);
    QFETCH(QString, text);

    QCOMPARE(m_window->windowTitle(), QStringLiteral("Tavrolin的文档翻译小工具（微信公众号：Pellacorn）"));
    QCOMPARE(textOf(m_window->findChild<QWidget *>(widget)), text);
}

void TestForm::textsUseTheFormContext()
{
    MarkingTranslator translator("translatorUI");
    // Must come before setupUi(), which looks the texts up while it builds the form.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QWidget window;
    Ui_translatorUI form;
    form.setupUi(&window);
    // The marked texts stay: removing a translator only sends a language change event, and a plain
    // QWidget does not look its texts up again on that.
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(window.windowTitle(), QStringLiteral("#Tavrolin的文档翻译小工具（微信公众号：Pellacorn）"));
    QCOMPARE(form.label_2->text(), QStringLiteral("#SECRET KEY"));
    QCOMPARE(form.groupBox_2->title(), QStringLiteral("#翻译模式"));
    QCOMPARE(form.pushButton_2->text(), QStringLiteral("#更多作品"));
}

void TestForm::sizeConstraints()
{
    // The size set by setupUi(), before any window is shown. The two resize tests count from it.
    QCOMPARE(m_window->size(), QSize(939, 779));
    QCOMPARE(m_form.pushButton->minimumSize(), QSize(300, 50));
    // QWIDGETSIZE_MAX is Qt's default maximum, so this button has a lower limit only. pushButton_3
    // is the reverse, with an upper limit and no lower one.
    QCOMPARE(m_form.pushButton->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QCOMPARE(m_form.pushButton_3->minimumSize(), QSize(0, 0));
    QCOMPARE(m_form.pushButton_3->maximumSize(), QSize(100, 50));
    QCOMPARE(m_form.pushButton_2->minimumSize(), QSize(100, 50));
    QCOMPARE(m_form.pushButton_2->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void TestForm::spacers()
{
    int spacers = 0;
    // Spacers are not QObjects, so findChildren() can't list them and the layout has to be walked.
    for (int i = 0; i < m_form.horizontalLayout_7->count(); ++i) {
        QSpacerItem *spacer = m_form.horizontalLayout_7->itemAt(i)->spacerItem();
        if (!spacer)
            continue;
        ++spacers;
        QCOMPARE(spacer->sizeHint(), QSize(40, 20));
        QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    }
    // Without this count the test would also pass if the loop met no spacer at all.
    QCOMPARE(spacers, 3);
}

void TestForm::startsBlank()
{
    // The form leaves every choice open; the MainWindow constructor is what checks radioButton_2
    // and radioButton_9.
    for (const QRadioButton *button : m_window->findChildren<QRadioButton *>())
        QVERIFY2(!button->isChecked(), qPrintable(button->objectName()));
    QVERIFY(m_form.textBrowser->toPlainText().isEmpty());
    QVERIFY(m_form.textBrowser->isReadOnly());
    for (const QPushButton *button : { m_form.pushButton, m_form.pushButton_2, m_form.pushButton_3 })
        QVERIFY(button->isEnabled());
}

void TestForm::choicesAreIndependent()
{
    m_form.radioButton_9->setChecked(true);
    m_form.radioButton_3->setChecked(true);
    // Unchecks radioButton_3, its sibling in groupBox, but must leave radioButton_9 in groupBox_2
    // alone. The second half tries the same from the other side.
    m_form.radioButton_8->setChecked(true);
    QVERIFY(!m_form.radioButton_3->isChecked());
    QVERIFY(m_form.radioButton_9->isChecked());

    m_form.radioButton->setChecked(true);
    QVERIFY(!m_form.radioButton_9->isChecked());
    QVERIFY(m_form.radioButton_8->isChecked());
}

void TestForm::secretFieldMasksItsText()
{
    // The spaces at both ends show that the key is kept exactly as typed: five characters in, five
    // in text() and five mask characters on display.
    QTest::keyClicks(m_form.lineEdit_2, QStringLiteral(" k3y "));
    QCOMPARE(m_form.lineEdit_2->text(), QStringLiteral(" k3y "));
    QCOMPARE(m_form.lineEdit_2->echoMode(), QLineEdit::Password);
    QVERIFY(!m_form.lineEdit_2->displayText().contains(QLatin1Char('k')));
    QCOMPARE(m_form.lineEdit_2->displayText().size(), 5);
}

void TestForm::extraHeightGoesToTheLogView()
{
    m_window->show();
    // Geometry is settled only once the window is shown and its layouts have run, so the starting
    // values are read after this.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const int logHeight = m_form.textBrowser->height();
    const QRect buttonRow = m_form.pushButton->geometry();
    const QRect fields = m_form.lineEdit->geometry();

    m_window->resize(939, 979);
    // The window system may apply a resize late, hence the retry. The height grows from 779 to
    // 979, and all 200 pixels must land in the log view.
    QTRY_COMPARE(m_form.textBrowser->height(), logHeight + 200);
    // Compares position as well as size, so the rows above the log view may neither stretch nor
    // move.
    QCOMPARE(m_form.pushButton->geometry(), buttonRow);
    QCOMPARE(m_form.lineEdit->geometry(), fields);
}

void TestForm::extraWidthGoesToSpacersAndFields()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const QSize labelSize = m_form.label->size();
    const int fieldWidth = m_form.lineEdit->width();

    m_window->resize(1600, 779);
    // Wait for the new width first, so that the checks below don't see the old layout.
    QTRY_COMPARE(m_window->width(), 1600);
    QTRY_VERIFY(m_form.lineEdit->width() > fieldWidth);
    QCOMPARE(m_form.label->size(), labelSize);
    QVERIFY(m_form.pushButton->width() >= 300 && m_form.pushButton->height() >= 50);
    QVERIFY(m_form.pushButton_3->width() <= 100 && m_form.pushButton_3->height() <= 50);
    QVERIFY(m_form.pushButton_2->width() >= 100 && m_form.pushButton_2->height() >= 50);
    // Both are children of the window, so their coordinates can be compared directly.
    QCOMPARE(m_form.pushButton_2->geometry().right(), m_form.textBrowser->geometry().right());
    // The spacers, not the buttons, took the extra width.
    QVERIFY(m_form.pushButton_3->x() - m_form.pushButton->geometry().right() > 200);
}

void TestForm::dialogLayout()
{
    QDialog dialog;
    Ui_Dialog form;
    form.setupUi(&dialog);

    QCOMPARE(dialog.objectName(), QStringLiteral("Dialog"));
    QCOMPARE(dialog.size(), QSize(531, 349));
    // With no layout on the dialog itself, the inner block keeps its fixed geometry; the resize to
    // 900 by 600 further down confirms that.
    QCOMPARE(dialog.layout(), nullptr);
    QCOMPARE(form.widget->parentWidget(), &dialog);
    QCOMPARE(form.widget->objectName(), QStringLiteral("widget"));
    QCOMPARE(form.widget->geometry(), QRect(70, 41, 391, 261));
    QCOMPARE(form.widget->layout(), form.verticalLayout);
    QCOMPARE(form.verticalLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(itemNames(form.verticalLayout),
        (QStringList { QStringLiteral("label"), QStringLiteral("horizontalLayout") }));
    QCOMPARE(itemNames(form.horizontalLayout),
        (QStringList { QStringLiteral("-"), QStringLiteral("widget1"), QStringLiteral("-") }));
    QCOMPARE(form.label->parentWidget(), form.widget);
    QCOMPARE(form.label->font().pointSize(), 14);
    QCOMPARE(QString::fromLatin1(form.widget1->metaObject()->className()), QStringLiteral("QWidget"));
    QCOMPARE(form.widget1->parentWidget(), form.widget);
    // A range of 100 to 101 holds the widget within a pixel of the 100 by 100 image it shows as
    // its background.
    QCOMPARE(form.widget1->minimumSize(), QSize(100, 100));
    QCOMPARE(form.widget1->maximumSize(), QSize(101, 101));
    QCOMPARE(form.widget1->styleSheet(), QStringLiteral("background-image: url(:/qq/about.jpg);"));

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.resize(900, 600);
    QTRY_COMPARE(dialog.width(), 900);
    QCOMPARE(form.widget->geometry(), QRect(70, 41, 391, 261));
    // The image sits in the middle of the block, at its own size.
    QVERIFY(form.widget1->width() >= 100 && form.widget1->width() <= 101);
    QVERIFY(form.widget1->height() >= 100 && form.widget1->height() <= 101);
    // widget1's geometry is relative to form.widget, so it is measured against half of that width.
    // For example, 100 pixels starting at x 145 have their centre at 194, while 391 / 2 is 195;
    // the tolerance covers such rounding.
    QVERIFY(qAbs(form.widget1->geometry().center().x() - form.widget->width() / 2) <= 1);
}

void TestForm::dialogTexts()
{
    MarkingTranslator translator("Dialog");
    QDialog plain;
    Ui_Dialog plainForm;
    // Built before the translator is installed, so this dialog shows the source texts and the
    // second one the marked texts.
    plainForm.setupUi(&plain);
    QCOMPARE(plain.windowTitle(), QStringLiteral("欢迎关注微信公众号：Pellacorn"));
    QCOMPARE(plainForm.label->text(), QStringLiteral("欢迎微信扫码关注一波，获取更多实用软件"));

    QVERIFY(QCoreApplication::installTranslator(&translator));
    QDialog marked;
    Ui_Dialog markedForm;
    markedForm.setupUi(&marked);
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(marked.windowTitle(), QStringLiteral("#欢迎关注微信公众号：Pellacorn"));
    QCOMPARE(markedForm.label->text(), QStringLiteral("#欢迎微信扫码关注一波，获取更多实用软件"));
}

void TestForm::imageResourceLoads()
{
    QImageReader reader(QStringLiteral(":/qq/about.jpg"));
    // The format is empty when no image plugin can read the data, so this also shows that JPEG
    // support is present.
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), QSize(100, 100));
    // The style sheet of widget1 uses this path, and the folder must hold nothing else.
    QCOMPARE(QDir(QStringLiteral(":/qq")).entryList(), QStringList { QStringLiteral("about.jpg") });
}

int main(int argc, char *argv[])
{
    // Registers the resource explicitly, since a linker may drop its automatic registration when
    // it sits in a static library. QTEST_MAIN leaves no place for this call, hence a main() of its
    // own.
    Q_INIT_RESOURCE(qrcode);
    QApplication app(argc, argv);
    TestForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_form.moc"
