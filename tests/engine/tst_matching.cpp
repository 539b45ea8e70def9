// Finding a span's words in its paragraph's translation when the span's own translation differs from
// them, and the words a mark follows.

#include "engine/placement/matching.h"
#include "engine/placement/placement.h"

#include <QtTest>

namespace {

// Takes the length the compiler passes, so the closing null is not counted, and decodes the bytes
// as UTF-8; a Latin-1 reading would split each accented or Chinese letter into several characters.
QString operator""_s(const char *text, std::size_t size)
{
    return QString::fromUtf8(text, static_cast<int>(size));
}

} // namespace

// Qt Test runs each slot once for every row that its partner ending in _data adds, so a new case
// needs a row and no new code.
class TestMatching : public QObject
{
    Q_OBJECT

private slots:
    void likeness_data();
    void likeness();
    void nearest_data();
    void nearest();
    void anchorText_data();
    void anchorText();
};

// The rows only say on which side of kNearestLikeness a pair falls, not its score, so the measure
// can be tuned as long as these pairs keep their side.
void TestMatching::likeness_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("alike"); // at least kNearestLikeness

    // clang-format off
    QTest::newRow("inflected verb")          << "Repite"_s           << "repetir"_s          << true;
    QTest::newRow("adverb and adjective")    << "Rápidamente"_s      << "rápido"_s           << true;
    QTest::newRow("case and a comma")        << "Selecciona, Mesa"_s << "seleccionar mesa"_s << true;
    QTest::newRow("one word of three")       << "la casa grande"_s   << "la casa enorme"_s   << true;
    QTest::newRow("accents")                 << "publication"_s      << "publicación"_s      << true;
    QTest::newRow("umlaut and ending")       << "Haus"_s             << "Häuser"_s           << true;
    QTest::newRow("full width")              << "ＡＢＣ"_s              << "abc"_s              << true;
    // Shared letters are not enough: both words hold r and o, yet they must stay below the limit.
    QTest::newRow("another word")            << "zorro"_s            << "rojo"_s             << false;
    QTest::newRow("another word, same sense")<< "Handbuch"_s         << "Anleitung"_s        << false;
    QTest::newRow("one letter")              << "a"_s                << "b"_s                << false;
    // Two equal texts without letters still count as unlike, so punctuation alone cannot be
    // placed.
    QTest::newRow("no letters")              << "..."_s              << "..."_s              << false;
    // clang-format on
}

void TestMatching::likeness()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, alike);
    QCOMPARE(engine::likeness(a, b) >= engine::kNearestLikeness, alike);
    // The score may not depend on which text comes first.
    QCOMPARE(engine::likeness(a, b), engine::likeness(b, a));
    // A text is fully like itself, with a score of 1. Rows expected to be unlike are let off,
    // because "..." against itself has to stay below the limit.
    QVERIFY(engine::likeness(a, a) == 1 || !alike);
}

// The lists run in parallel: entry i of "found" and of "nearest" belongs to needle i. A needle
// without a place has an empty string in "found" and false in "nearest".
void TestMatching::nearest_data()
{
    QTest::addColumn<QString>("translation"); // of the paragraph
    QTest::addColumn<QStringList>("needles"); // the spans' translations alone
    QTest::addColumn<bool>("spaced");
    QTest::addColumn<QStringList>("found"); // per needle, the stretch taken; empty: none
    QTest::addColumn<QList<bool>>("nearest"); // per needle found, whether by likeness

    // clang-format off
    QTest::newRow("inflection")               << "Quiero repetir la frase"_s         << QStringList { "Repite"_s }           << true  << QStringList { "repetir"_s }          << QList<bool> { true };
    QTest::newRow("accents and inflection")   << "El rápido zorro marrón salta"_s    << QStringList { "Rápidamente"_s }      << true  << QStringList { "rápido"_s }           << QList<bool> { true };
    // The comma of the needle has no counterpart in the paragraph and does not stop the match; the
    // stretch taken is the paragraph's own wording.
    QTest::newRow("case")                     << "Debe seleccionar mesa ahora"_s     << QStringList { "Selecciona, Mesa"_s } << true  << QStringList { "seleccionar mesa"_s } << QList<bool> { true };
    QTest::newRow("context form")             << "de:The de:quick de:fox"_s          << QStringList { "De:quicke"_s }        << true  << QStringList { "de:quick"_s }         << QList<bool> { true };
    QTest::newRow("a changed word")           << "Seleccione la tabla"_s             << QStringList { "Mesa"_s }             << true  << QStringList { ""_s }                 << QList<bool> { false };
    // Of a phrase with one word changed, the words that stand as they were take its formatting.
    QTest::newRow("a phrase, one word changed") << "Vive en la casa enorme"_s        << QStringList { "la casa grande"_s }   << true  << QStringList { "la casa"_s }          << QList<bool> { true };
    QTest::newRow("another word")             << "El zorro rojo salta"_s             << QStringList { "Handbuch"_s }         << true  << QStringList { ""_s }                 << QList<bool> { false };
    // Two equal needles must get the two different words, at offsets 9 and 26. Which needle gets
    // which is not checked, since both stretches read the same.
    QTest::newRow("two candidates")           << "Er liest Bücher und kauft Bücher"_s << QStringList { "Buch"_s, "Buch"_s }  << true  << QStringList { "Bücher"_s, "Bücher"_s } << QList<bool> { true, true };
    // The first needle is found exactly, so its flag is false and its word is used up; "Buch" has
    // to take the other one by likeness.
    QTest::newRow("a stretch already taken")  << "Er liest Bücher und kauft Bücher"_s << QStringList { "Bücher"_s, "Buch"_s } << true << QStringList { "Bücher"_s, "Bücher"_s } << QList<bool> { false, true };
    // Case tells the two words apart here: after "Hefte" is taken for the first needle, "Buch"
    // gets the lower-case word behind it and not the capitalised one in front.
    QTest::newRow("source order")             << "Bücher und Hefte und bücher"_s     << QStringList { "Heft"_s, "Buch"_s }   << true  << QStringList { "Hefte"_s, "bücher"_s } << QList<bool> { true, true };
    // Without blanks there are no words to compare, so a stretch of characters is taken: two of
    // the needle's three stand in the text.
    QTest::newRow("cjk target")               << "这是重要的文字"_s                    << QStringList { "重要性"_s }             << false << QStringList { "重要"_s }              << QList<bool> { true };
    // The stretch has to end before the next "zh:", although no blank separates them.
    QTest::newRow("cjk target, context form") << "zh:Thiszh:iszh:importantzh:text"_s << QStringList { "Zh:importante"_s }    << false << QStringList { "zh:important"_s }     << QList<bool> { true };
    // A number must agree however alike the words are: "Seiten 3" is close to "Seite 4", but a 3
    // is not a 4. The next row differs only in the needle's digit and is placed.
    QTest::newRow("other digits")             << "Seite 4 von 5"_s                   << QStringList { "Seiten 3"_s }         << true  << QStringList { ""_s }                 << QList<bool> { false };
    QTest::newRow("same digits")              << "Seite 4 von 5"_s                   << QStringList { "Seiten 4"_s }         << true  << QStringList { "Seite 4"_s }          << QList<bool> { true };
    // Neighbouring stretches must divide cleanly: the first covers offsets 0 to 5, the second
    // starts at 7 and spans two words.
    QTest::newRow("two anchors")              << "de:One de:and de:two de:more de:here."_s << QStringList { "De:Onee"_s, "De:and de:twoe"_s } << true << QStringList { "de:One"_s, "de:and de:two"_s } << QList<bool> { true, true };
    // "Ax" and "ab" share one letter of two, which is too little to go by.
    QTest::newRow("too short to tell")        << "ab cd ef"_s                        << QStringList { "Ax"_s }               << true  << QStringList { ""_s }                 << QList<bool> { false };
    // The letters "repet" stand in the middle of the longer word, and in a spaced text a stretch
    // may not begin there.
    QTest::newRow("not inside a word")        << "Überrepetierung"_s                 << QStringList { "Repite"_s }           << true  << QStringList { ""_s }                 << QList<bool> { false };
    // clang-format on
}

// The exact steps first, then the nearest: what the exact steps found stays and is never taken again.
void TestMatching::nearest()
{
    QFETCH(QString, translation);
    QFETCH(QStringList, needles);
    QFETCH(bool, spaced);
    QFETCH(QStringList, found);
    QFETCH(QList<bool>, nearest);

    // The result of placeSpans is handed on as the starting state, so the list that comes back
    // holds both the exact places and those added by likeness.
    const QList<engine::Placement> placed = engine::placeNearest(
        translation, needles, spaced, engine::placeSpans(translation, needles, spaced));
    // This comes before the lists are compared, so entry i can be read as the answer for needle i.
    QCOMPARE(placed.size(), needles.size());
    QStringList stretches;
    QList<bool> byLikeness;
    for (const engine::Placement &p : placed) {
        // A negative begin means no place was found. The null string used for it compares equal to
        // the empty string in the rows.
        stretches.append(p.begin < 0 ? QString() : translation.mid(p.begin, p.length));
        byLikeness.append(p.nearest);
    }
    QCOMPARE(stretches, found);
    QCOMPARE(byLikeness, nearest);
    // Never one stretch for two needles.
    for (int i = 0; i < placed.size(); ++i) {
        // Each pair is looked at once. Stretches may touch, as the end is exclusive: in "two
        // anchors" the first ends at 0 + 6 = 6, which is not beyond 7, where the second begins.
        for (int j = i + 1; j < placed.size(); ++j) {
            if (placed.at(i).begin >= 0 && placed.at(j).begin >= 0)
                QVERIFY(placed.at(i).begin + placed.at(i).length <= placed.at(j).begin
                    || placed.at(j).begin + placed.at(j).length <= placed.at(i).begin);
        }
    }
}

// An empty anchor means that the mark has no words to hold on to.
void TestMatching::anchorText_data()
{
    QTest::addColumn<QString>("text"); // "^" marks the mark
    QTest::addColumn<QString>("anchor");

    // clang-format off
    QTest::newRow("mid-sentence footnote")     << "The result^ was good."_s               << "The result"_s;
    // Five words stand before the mark and the last three are taken.
    QTest::newRow("three words at most")       << "It was a very fine^ day."_s            << "a very fine"_s;
    QTest::newRow("up to the punctuation")     << "First, the result^ was good."_s        << "the result"_s;
    // The blank between the last word and the mark is not part of the anchor.
    QTest::newRow("symbol between words")      << "Now is the ^ time."_s                  << "Now is the"_s;
    // Only the full stop follows the mark, so there is no anchor; in "end of a sentence inside"
    // below, more text follows the full stop and the words are taken.
    QTest::newRow("after the last word")       << "Point one^."_s                         << ""_s;
    QTest::newRow("after a sentence's end")    << "One.^ Two."_s                          << ""_s;
    QTest::newRow("after a comma")             << "One,^ two."_s                          << ""_s;
    QTest::newRow("before the first word")     << "^Footnote text."_s                     << ""_s;
    QTest::newRow("end of a sentence inside")  << "First point^. Second one."_s           << "First point"_s;
    // A single word is kept whole at 20 letters, while in the next row a long word is dropped
    // because a shorter one already stands nearer to the mark.
    QTest::newRow("one long word")             << "internationalisation^ here."_s         << "internationalisation"_s;
    QTest::newRow("words too long are left")   << "Read internationalisations again^ now."_s << "again"_s;
    QTest::newRow("cjk source")                << "会议于^召开。"_s                         << "会议于"_s;
    QTest::newRow("digits")                    << "See page 5^ for more."_s               << "See page 5"_s;
    // clang-format on
}

void TestMatching::anchorText()
{
    QFETCH(QString, text);
    QFETCH(QString, anchor);
    // The position is read before the "^" is removed and then points at the character that
    // followed it: in "The result^ was good." it is 10, the blank after "result".
    const int at = text.indexOf(QLatin1Char('^'));
    QCOMPARE(engine::anchorText(text.remove(at, 1), at), anchor);
}

// No window system is needed to run this. The moc file is included below because the class with
// Q_OBJECT is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestMatching)
#include "tst_matching.moc"
