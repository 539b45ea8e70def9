/*
 * Checks that a paragraph's id depends on its kind and text, with a counter for repeats, so edits
 * elsewhere leave it unchanged. It also checks that a review tag survives being parsed and
 * rebuilt. The tag test is data-driven: Qt Test runs tags() once for each row that tags_data()
 * adds.
 */
#include "engine/placement/unitid.h"

#include <QtTest>

using engine::ReviewTag;

class TestUnitId : public QObject
{
    Q_OBJECT

private slots:
    void idsFollowTextNotPosition()
    {
        using ooxml::StoryKind;
        // Kinds and texts are parallel lists, and the ids come back in the same order.
        const QStringList before = engine::unitIds({ StoryKind::Body, StoryKind::Body, StoryKind::Body },
            { QStringLiteral("One."), QStringLiteral("Two."), QStringLiteral("One.") });
        // A paragraph added in front and one changed: the others keep their ids.
        const QStringList after
            = engine::unitIds({ StoryKind::Body, StoryKind::Body, StoryKind::Body, StoryKind::Body },
                { QStringLiteral("New."), QStringLiteral("One."), QStringLiteral("Two!"),
                    QStringLiteral("One.") });
        QCOMPARE(after.at(1), before.at(0));
        QCOMPARE(after.at(3), before.at(2));
        QVERIFY(before.at(0) != before.at(2)); // the second "One." is its own unit
        QVERIFY(after.at(2) != before.at(1));
        QVERIFY(before.at(0).startsWith(QLatin1String("body-")));
        // The third paragraph repeats the first one's text, so its id ends in the occurrence
        // number 2.
        QVERIFY(before.at(2).endsWith(QLatin1String("-2")));
        // The same text in another kind is another unit.
        const QStringList other = engine::unitIds({ StoryKind::Footers }, { QStringLiteral("One.") });
        QVERIFY(other.at(0) != before.at(0));
    }

    void tags_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("written") << QStringLiteral("dtu:auto:zh:0:body-3f2a9c0d41be-1") << true;
        QTest::newRow("term base") << QStringLiteral("dtu:en:de:1:tables-000000000000-3") << true;
        QTest::newRow("other prefix") << QStringLiteral("xyz:en:de:1:body-0-1") << false;
        // Four parts between colons where the accepted rows have five.
        QTest::newRow("missing part") << QStringLiteral("dtu:en:de:body-0-1") << false;
        // The fourth part is 0 or 1 in the accepted rows; 2 is refused.
        QTest::newRow("bad flag") << QStringLiteral("dtu:en:de:2:body-0-1") << false;
        QTest::newRow("empty unit") << QStringLiteral("dtu:en:de:0:") << false;
        QTest::newRow("a person's tag") << QStringLiteral("Customer name") << false;
    }
    void tags()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<ReviewTag> tag = engine::parseReviewTag(text);
        QCOMPARE(tag.has_value(), valid);
        // Refused rows stop here, since dereferencing an empty optional is undefined.
        if (valid)
            QCOMPARE(engine::reviewTag(*tag), text);
    }
};

QTEST_GUILESS_MAIN(TestUnitId)
#include "tst_unitid.moc"
