#pragma once

// Fitting a longer translation into a text body that shrinks its text on overflow (a:normAutofit):
// the font scale and line-spacing reduction that make the new text take no more room than the
// source did. Pure functions; the deck applies them when it is saved. Internal to ooxml/.

#include <QList>
#include <QString>

namespace ooxml::pml {

// The width of a text in half-ems, as a measure of the room it takes: a CJK or other wide
// character counts 2, any other character 1 (line breaks and control characters 0).
int textWidth(const QString &text);

struct Autofit
{
    int fontScale = 100000; // in thousandths of a percent, as a:normAutofit writes it
    int lineSpacingReduction = 0; // likewise
    bool operator==(const Autofit &other) const
    {
        return fontScale == other.fontScale && lineSpacingReduction == other.lineSpacingReduction;
    }
};

// The autofit that lets a text of width `translated` fill the room that a text of width `source`
// took at `current`. A text's room grows with its width times the square of its font size (wider
// lines wrap into more lines of the same height), so the scale falls with the square root of the
// ratio; the spacing between lines is reduced by 10 % once the scale falls below 90 % of the
// current one, by 20 % below 75 %. Never below 25 %, never above the current scale: a shorter
// text keeps the current autofit, which the application refines when it lays the slide out.
Autofit fittedAutofit(int source, int translated, const Autofit &current);

// A font size's line, in EMU: 1.2 times the size (given in hundredths of a point, as a:rPr/@sz).
long long lineHeight(int fontSize);
// The lines that paragraphs of those widths (textWidth()) take in a box whose room for text is
// `width` EMU wide, at that font size: a half-em is half the size wide, each paragraph takes at
// least one line. 0 when the box has no room.
int linesNeeded(const QList<int> &paragraphWidths, long long width, int fontSize);

} // namespace ooxml::pml
