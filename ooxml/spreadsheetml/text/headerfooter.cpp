/*
 * Cuts a page header or footer into codes and the stretches of text between them, and writes one
 * stretch back. Reading and writing both go through pieces(), so an index counted in
 * headerFooterPieces() means the same stretch in withHeaderFooterPiece(), as long as the value has
 * kept its codes. Pieces are held as positions in the raw value, where an ampersand still counts
 * as two characters.
 */
#include "ooxml/spreadsheetml/text/headerfooter.h"

#include <vector>

namespace ooxml::sml {

namespace {

    struct Piece
    {
        int begin = 0;
        int end = 0; // in the value, past the last character
        bool afterSize = false; // follows a size code (&14)
    };

    bool isHex(QChar c)
    {
        return c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
    }

    // Where the code at value[i] == '&' ends; sets *size for a size code.
    int codeEnd(const QString &value, int i, bool *size)
    {
        const int n = value.size();
        *size = false;
        if (i + 1 >= n)
            return n; // a lone & at the end
        const QChar c = value.at(i + 1);
        if (c == QLatin1Char('"')) {
            const int close = value.indexOf(QLatin1Char('"'), i + 2);
            return close < 0 ? n : close + 1;
        }
        if (c.isDigit()) {
            int j = i + 1;
            while (j < n && value.at(j).isDigit())
                ++j;
            *size = true;
            return j;
        }
        // At most six characters after the K belong to the colour, so in &KFF0000Abc the text
        // begins at Abc although A, b and c are hex digits too.
        if (c == QLatin1Char('K')) {
            int j = i + 2;
            // rrggbb, or a theme colour and its tint: tt+sss, tt-sss
            while (j < n && j < i + 8
                && (isHex(value.at(j)) || value.at(j) == QLatin1Char('+') || value.at(j) == QLatin1Char('-')))
                ++j;
            return j;
        }
        return i + 2; // a letter's code
    }

    // A doubled ampersand does not end a piece and may begin one. Codes in a row yield no empty
    // piece between them: &L&14Total has one piece, Total, from 5 to 10, with afterSize set by
    // &14.
    std::vector<Piece> pieces(const QString &value)
    {
        std::vector<Piece> found;
        const int n = value.size();
        int i = 0;
        bool afterSize = false;
        while (i < n) {
            if (value.at(i) == QLatin1Char('&') && !(i + 1 < n && value.at(i + 1) == QLatin1Char('&'))) {
                i = codeEnd(value, i, &afterSize);
                continue;
            }
            Piece piece;
            piece.begin = i;
            piece.afterSize = afterSize;
            while (i < n) {
                if (value.at(i) == QLatin1Char('&')) {
                    if (i + 1 < n && value.at(i + 1) == QLatin1Char('&')) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            piece.end = i;
            found.push_back(piece);
            afterSize = false;
        }
        return found;
    }

} // namespace

QStringList headerFooterPieces(const QString &value)
{
    QStringList texts;
    for (const Piece &piece : pieces(value))
        texts.append(
            value.mid(piece.begin, piece.end - piece.begin).replace(QLatin1String("&&"), QLatin1String("&")));
    return texts;
}

QString withHeaderFooterPiece(const QString &value, int index, const QString &text)
{
    const std::vector<Piece> found = pieces(value);
    if (index < 0 || index >= static_cast<int>(found.size()) || text.isEmpty())
        return value;
    const Piece &piece = found[static_cast<std::size_t>(index)];
    QString written = QString(text).replace(QLatin1String("&"), QLatin1String("&&"));
    // Without the space, 2024 put after &14 would read as the size 142024. The empty text was
    // turned away above, so at(0) exists.
    if (piece.afterSize && written.at(0).isDigit())
        written.prepend(QLatin1Char(' '));
    return value.left(piece.begin) + written + value.mid(piece.end);
}

} // namespace ooxml::sml
