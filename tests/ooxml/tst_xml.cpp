// The XML helpers every format shares: names read whatever the prefix, and text made storable.

#include "ooxml/xml.h"

#include <QtTest>

// Runs table-driven checks on three text and markup helpers: finding an attribute by local name,
// finding a child element by local name, and cleaning text for storage. Qt Test calls the slot
// ending in _data first, then runs its partner once per row. QFETCH looks columns up by name and
// type, so both slots must agree on them. Rows share no state.
class TestXml : public QObject
{
    Q_OBJECT

private slots:
    void attributeValue_data();
    void attributeValue();
    void isElement_data();
    void isElement();
    void storableText_data();
    void storableText();
};

void TestXml::attributeValue_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value"); // null: absent

    QTest::newRow("prefixed") << R"(<w:x xmlns:w="u" w:val="1"/>)"
                              << "val"
                              << "1";
    QTest::newRow("other prefix") << R"(<q:x xmlns:q="u" q:val="2"/>)"
                                  << "val"
                                  << "2";
    QTest::newRow("no prefix") << R"(<x val="3"/>)"
                               << "val"
                               << "3";
    // Neither prefix is declared, which pugixml accepts because it does not resolve namespaces.
    // With two matches, document order decides.
    QTest::newRow("first of two") << R"(<x a:val="4" b:val="5"/>)"
                                  << "val"
                                  << "4";
    // Without its prefix, xmlns:val also reads as val, and it comes first. A lookup that merely
    // strips prefixes would return u instead of 6.
    QTest::newRow("a declaration is no attribute") << R"(<x xmlns:val="u" w:val="6"/>)"
                                                   << "val"
                                                   << "6";
    QTest::newRow("only a declaration") << R"(<x xmlns:val="u"/>)"
                                        << "val" << QString();
    QTest::newRow("absent") << R"(<x w:other="7"/>)"
                            << "val" << QString();
    QTest::newRow("longer name") << R"(<x w:value="8"/>)"
                                 << "val" << QString();
}

void TestXml::attributeValue()
{
    QFETCH(QString, xml);
    QFETCH(QString, name);
    QFETCH(QString, value);
    pugi::xml_document doc;
    QVERIFY(doc.load_string(xml.toUtf8().constData()));
    const char *found = ooxml::xml::attributeValue(doc.document_element(), name.toUtf8().constData());
    QCOMPARE(found ? QString::fromUtf8(found) : QString(), value);
    // QString treats null and empty as equal, so the comparison above would also pass if an absent
    // attribute came back as an empty string. This one tells them apart.
    QCOMPARE(found == nullptr, value.isNull());
}

void TestXml::isElement_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("child"); // the local name of the first child element found, or empty

    QTest::newRow("prefixed") << R"(<r><w:t/></r>)"
                              << "t";
    QTest::newRow("unprefixed") << R"(<r><t/></r>)"
                                << "t";
    QTest::newRow("text before it") << R"(<r>text<a:t/></r>)"
                                    << "t";
    // The whole local name must match: tt ends in t but is a different element.
    QTest::newRow("name that only ends so") << R"(<r><w:tt/></r>)"
                                            << "";
    QTest::newRow("none") << R"(<r>t</r>)"
                          << "";
}

void TestXml::isElement()
{
    QFETCH(QString, xml);
    QFETCH(QString, child);
    pugi::xml_document doc;
    QVERIFY(doc.load_string(xml.toUtf8().constData()));
    const pugi::xml_node found = ooxml::xml::childElement(doc.document_element(), "t");
    QCOMPARE(found ? QString::fromUtf8(ooxml::xml::localName(found.name())) : QString(), child);
    // In the rows with no match, found is a null node, and isElement must answer false for it.
    QCOMPARE(ooxml::xml::isElement(found, "t"), !child.isEmpty());
    // No row's first child is named r, and in two rows it is a text node, which has no name.
    QVERIFY(!ooxml::xml::isElement(doc.document_element().first_child(), "r"));
}

void TestXml::storableText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");

    // The two halves of one surrogate pair, U+1F600.
    const QChar high(0xD83D), low(0xDE00);
    QTest::newRow("plain") << "a b\tc\nd"
                           << "a b\tc\nd";
    QTest::newRow("CR LF") << "a\r\nb"
                           << "a\nb";
    QTest::newRow("lone CR") << "a\rb"
                             << "a\nb";
    QTest::newRow("control characters") << QStringLiteral("a\u0001b\u000Bc") << "abc";
    QTest::newRow("non-characters") << QStringLiteral("a\uFFFEb\uFFFF") << "ab";
    QTest::newRow("pair kept") << (QStringLiteral("a") + high + low) << (QStringLiteral("a") + high + low);
    // Only the unpaired half goes; the b after it must survive.
    QTest::newRow("lone high") << (QStringLiteral("a") + high + QStringLiteral("b")) << "ab";
    QTest::newRow("lone low") << (QStringLiteral("a") + low) << "a";
}

void TestXml::storableText()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QCOMPARE(ooxml::xml::storableText(text), stored);
}

QTEST_GUILESS_MAIN(TestXml)
#include "tst_xml.moc"
