// A copy's claim on its name: the numbered name beside a kept copy, made and recognised in one place.

#include "engine/outputs/outputclaim.h"

#include <QtTest>

class TestOutputClaim : public QObject
{
    Q_OBJECT

private slots:
    void numbered_data();
    void numbered();
    void notNumbered_data();
    void notNumbered();
};

// The number goes in brackets after the base name, with one blank before it.
void TestOutputClaim::numbered_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");

    // clang-format off
    QTest::newRow("docx")         << "/out/translated-a.docx"        << 2  << "/out/translated-a (2).docx";
    QTest::newRow("two digits")   << "/out/translated-a.docx"        << 12 << "/out/translated-a (12).docx";
    // Only the last suffix counts as one, so ".single" stays in front of the number.
    QTest::newRow("layout named") << "/out/translated-a.single.docx" << 3  << "/out/translated-a.single (3).docx";
    QTest::newRow("no suffix")    << "/out/notes"                    << 2  << "/out/notes (2)";
    // A number already there is kept as part of the name and is not counted up.
    QTest::newRow("numbered too") << "/out/a (2).docx"               << 2  << "/out/a (2) (2).docx";
    // clang-format on
}

void TestOutputClaim::numbered()
{
    QFETCH(QString, path);
    QFETCH(int, number);
    QFETCH(QString, name);
    QCOMPARE(engine::numberedName(path, number), name);
    // Recognition works on the file name alone, so the folder is cut off first.
    QVERIFY(engine::isNumberedName(QFileInfo(name).fileName()));
}

// Each name misses the form made by numberedName in one point.
void TestOutputClaim::notNumbered_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("plain") << "translated-a.docx";
    QTest::newRow("empty brackets") << "a ().docx";
    QTest::newRow("letters") << "a (b).docx";
    // The blank before the bracket is required.
    QTest::newRow("no blank") << "a(2).docx";
    // The brackets stand behind the dot, where numberedName puts none.
    QTest::newRow("in the suffix") << "a.(2)";
    QTest::newRow("not at the end") << "a (2) b.docx";
    // U+FF12 is a full-width two: a digit to Unicode, but not one that numberedName writes.
    QTest::newRow("other digits") << QStringLiteral("a (\uFF12).docx");
}

void TestOutputClaim::notNumbered()
{
    QFETCH(QString, name);
    QVERIFY(!engine::isNumberedName(name));
}

QTEST_GUILESS_MAIN(TestOutputClaim)
#include "tst_outputclaim.moc"
