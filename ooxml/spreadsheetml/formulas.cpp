#include "ooxml/spreadsheetml/formulas.h"

namespace docx::sml {

QStringList formulaTextLiterals(const QString &formula)
{
    QStringList literals;
    const int n = formula.size();
    int depth = 0; // inside brackets: [Column], [Book.xlsx], [@[Column]]
    for (int i = 0; i < n; ++i) {
        const QChar c = formula.at(i);
        if (c == QLatin1Char('[')) {
            ++depth;
        } else if (c == QLatin1Char(']')) {
            depth = qMax(0, depth - 1);
        } else if (depth == 0 && (c == QLatin1Char('"') || c == QLatin1Char('\''))) {
            // A quoted stretch: a literal, or a sheet's name; a doubled quote stands for one.
            QString text;
            int j = i + 1;
            for (; j < n; ++j) {
                if (formula.at(j) != c) {
                    text += formula.at(j);
                } else if (j + 1 < n && formula.at(j + 1) == c) {
                    text += c;
                    ++j;
                } else {
                    break;
                }
            }
            if (c == QLatin1Char('"'))
                literals.append(text);
            i = j;
        }
    }
    return literals;
}

QStringList validationListValues(const QString &formula1)
{
    const QString list = formula1.trimmed();
    if (list.size() < 2 || !list.startsWith(QLatin1Char('"')) || !list.endsWith(QLatin1Char('"')))
        return {};
    QStringList values;
    for (const QString &value : list.mid(1, list.size() - 2).split(QLatin1Char(',')))
        values.append(value.trimmed());
    return values;
}

bool parseCellReference(const QString &reference, int *column, int *row)
{
    int i = 0;
    const int n = reference.size();
    if (i < n && reference.at(i) == QLatin1Char('$'))
        ++i;
    int col = 0;
    const int letters = i;
    while (i < n && reference.at(i).toUpper() >= QLatin1Char('A')
        && reference.at(i).toUpper() <= QLatin1Char('Z')) {
        col = col * 26 + (reference.at(i).toUpper().unicode() - 'A' + 1);
        if (col > 16384)
            return false;
        ++i;
    }
    if (i == letters)
        return false;
    if (i < n && reference.at(i) == QLatin1Char('$'))
        ++i;
    bool ok = false;
    const int r = reference.mid(i).toInt(&ok);
    if (!ok || r < 1 || !reference.at(i).isDigit())
        return false;
    *column = col - 1;
    *row = r;
    return true;
}

} // namespace docx::sml
