/*
 * Checks the single-line text form of lists and the lines that printLine() hands to the diagnostic
 * sink.
 */
#include "service/diagnostics.h"

#include <QtTest>

class DiagnosticsTest : public QObject
{
    Q_OBJECT

private slots:
    // The sink outlives a test function, and labelAndValue() installs one that refers to a local
    // list; clearing it after each test keeps later lines from reaching a dead list.
    void cleanup() { service::setDiagnosticSink({}); }

    void listOfTexts_data();
    void listOfTexts();
    void listOfNumbers();
    void labelAndValue();
};

void DiagnosticsTest::listOfTexts_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("form");

    // clang-format off
    QTest::newRow("empty")    << QStringList() << QStringLiteral("[]");
    QTest::newRow("one")      << QStringList{QStringLiteral("a")} << QStringLiteral("[\"a\"]");
    QTest::newRow("two")      << QStringList{QStringLiteral("a b"), QStringLiteral("中文")}
                              << QStringLiteral("[\"a b\", \"中文\"]");
    // The backslash is escaped as well as the quotes and the line break, so the form stays on one
    // line and a quote inside a text cannot be taken for its end.
    QTest::newRow("escapes")  << QStringList{QStringLiteral("x\\y \"q\"\nz")}
                              << QStringLiteral("[\"x\\\\y \\\"q\\\"\\nz\"]");
    QTest::newRow("one line") << QStringList{QStringLiteral("a\r\tb")} << QStringLiteral("[\"a\\r\\tb\"]");
    // A list holding one empty text must differ from an empty list: [""] against [].
    QTest::newRow("blank")    << QStringList{QString()} << QStringLiteral("[\"\"]");
    // clang-format on
}

void DiagnosticsTest::listOfTexts()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, form);
    QCOMPARE(service::listForm(texts), form);
}

void DiagnosticsTest::listOfNumbers()
{
    QCOMPARE(service::listForm(QList<int>()), QStringLiteral("[]"));
    QCOMPARE(service::listForm(QList<int> { 1, 22, -3 }), QStringLiteral("[1, 22, -3]"));
}

void DiagnosticsTest::labelAndValue()
{
    QStringList lines;
    service::setDiagnosticSink([&](const QString &line) { lines << line; });
    // One blank joins label and value; without a value nothing is added.
    service::printLine(QStringLiteral("内容："), QStringLiteral("[\"a\"]"));
    service::printLine(QStringLiteral("鉴权错误"));
    QCOMPARE(lines, (QStringList { QStringLiteral("内容： [\"a\"]"), QStringLiteral("鉴权错误") }));
}

QTEST_GUILESS_MAIN(DiagnosticsTest)
#include "tst_diagnostics.moc"
