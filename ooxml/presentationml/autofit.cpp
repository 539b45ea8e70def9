/*
 * Estimates the room a text takes by counting half-ems, without any font metrics, and derives from
 * it a font scale or a number of lines. The functions keep no state, so equal input gives equal
 * results.
 */
#include "ooxml/presentationml/autofit.h"

#include <QVector>
#include <algorithm>
#include <cmath>

namespace ooxml::pml {

namespace {

    bool isWide(uint c)
    {
        return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
            || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
            || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    }

    constexpr int kMinimumScale = 25000;
    constexpr int kScaleStep = 2500; // scales are written in steps of 2.5 %
    constexpr long long kEmuPerPoint = 12700;

} // namespace

int textWidth(const QString &text)
{
    int width = 0;
    for (const uint c : text.toUcs4()) {
        if (c < 0x20)
            continue;
        width += isWide(c) ? 2 : 1;
    }
    return width;
}

Autofit fittedAutofit(int source, int translated, const Autofit &current)
{
    if (source <= 0 || translated <= source)
        return current;
    const double scale = current.fontScale * std::sqrt(double(source) / double(translated));
    Autofit fitted;
    // Rounded down to a step: widths 100 and 200 at 100000 give 70710, so 70000; the ratio of 0.7
    // then selects a reduction of 20000.
    fitted.fontScale = std::max(kMinimumScale, int(std::floor(scale / kScaleStep)) * kScaleStep);
    const double ratio = double(fitted.fontScale) / double(current.fontScale);
    const int reduction = ratio < 0.75 ? 20000 : ratio < 0.9 ? 10000 : 0;
    fitted.lineSpacingReduction = std::max(current.lineSpacingReduction, reduction);
    return fitted;
}

long long lineHeight(int fontSize)
{
    // 18 pt (1800) gives 274320 EMU, which is 21.6 pt.
    return (static_cast<long long>(fontSize) * kEmuPerPoint * 6) / 500;
}

int linesNeeded(const QList<int> &paragraphWidths, long long width, int fontSize)
{
    // At least 1, since it divides the width. At 1800 a half-em is 114300 EMU, so 9144000 EMU hold
    // 80, and a width of 100 takes 2 lines.
    const long long halfEm = std::max(1LL, static_cast<long long>(fontSize) * kEmuPerPoint / 200);
    const long long perLine = width / halfEm;
    if (perLine <= 0)
        return 0;
    int lines = 0;
    for (const int w : paragraphWidths)
        lines += std::max(1, int((w + perLine - 1) / perLine));
    return lines;
}

} // namespace ooxml::pml
