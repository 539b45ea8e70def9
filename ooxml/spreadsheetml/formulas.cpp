#include "ooxml/spreadsheetml/formulas.h"

#include <algorithm>

namespace ooxml::sml {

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

namespace {

    // Characters of a table's or a name's identifier, which stand before a structured reference.
    bool isNameCharacter(QChar c)
    {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.')
            || c == QLatin1Char('\\');
    }

    // Reads a bracketed stretch from formula[at] == '[' to its closing bracket, nested brackets
    // within, ' escaping the next character; returns the position after it, or -1 when it does not
    // close.
    int closingOf(const QString &formula, int at)
    {
        int depth = 0;
        for (int i = at; i < formula.size(); ++i) {
            const QChar c = formula.at(i);
            if (c == QLatin1Char('\'')) {
                ++i;
            } else if (c == QLatin1Char('[')) {
                ++depth;
            } else if (c == QLatin1Char(']')) {
                if (--depth == 0)
                    return i + 1;
            }
        }
        return -1;
    }

    QString unescaped(const QString &text)
    {
        QString out;
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('\'') && i + 1 < text.size())
                ++i;
            out += text.at(i);
        }
        return out;
    }

    // Whether a name without brackets of its own holds no bracket or separator unescaped.
    bool plainName(const QString &text)
    {
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\''))
                ++i;
            else if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('#'))
                return false;
        }
        return true;
    }

    // Reads the inside of a structured reference, formula[begin, end): a special item, a column, a
    // row marker with a column, or a list of bracketed items. Returns false when it is none of those.
    bool readSpecifier(
        const QString &formula, int begin, int end, const QString &table, QList<ColumnReference> *references)
    {
        int i = begin;
        auto skipSpaces = [&]() {
            while (i < end && formula.at(i) == QLatin1Char(' '))
                ++i;
        };
        skipSpaces();
        if (i == end)
            return true; // Table1[]: the whole table
        if (formula.at(i) == QLatin1Char('#'))
            return plainName(formula.mid(i + 1, end - i - 1)); // [#All], [#This Row] ...
        if (formula.at(i) == QLatin1Char('@')) {
            ++i;
            skipSpaces();
            if (i == end)
                return true; // Table1[@]: this row
        }
        if (formula.at(i) != QLatin1Char('[')) {
            // A column alone: Table1[Column], [@Column].
            const QString text = formula.mid(i, end - i);
            if (!plainName(text))
                return false;
            references->append({ table, unescaped(text), i, end - i, false });
            return true;
        }
        // Bracketed items, separated by commas or a colon: [[#Headers],[Column]], [[A]:[B]].
        while (i < end) {
            skipSpaces();
            if (i >= end || formula.at(i) != QLatin1Char('['))
                return false;
            const int close = closingOf(formula, i);
            if (close < 0 || close > end)
                return false;
            const QString text = formula.mid(i + 1, close - i - 2);
            const bool special = text.startsWith(QLatin1Char('#')); // [#Headers], [#This Row] ...
            if (!plainName(special ? text.mid(1) : text))
                return false;
            if (!special)
                references->append({ table, unescaped(text), i + 1, close - i - 2, true });
            i = close;
            skipSpaces();
            if (i < end) {
                if (formula.at(i) != QLatin1Char(',') && formula.at(i) != QLatin1Char(':'))
                    return false;
                ++i;
            }
        }
        return true;
    }

} // namespace

bool columnReferences(const QString &formula, QList<ColumnReference> *references)
{
    const int n = formula.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = formula.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // A literal or a sheet's name (an external workbook's number may stand inside it).
            int j = i + 1;
            while (j < n && !(formula.at(j) == c && (j + 1 >= n || formula.at(j + 1) != c)))
                j += formula.at(j) == c ? 2 : 1;
            i = j;
            continue;
        }
        if (c != QLatin1Char('['))
            continue;
        const int close = closingOf(formula, i);
        if (close < 0)
            return false;
        int start = i;
        while (start > 0 && isNameCharacter(formula.at(start - 1)))
            --start;
        const QString table = formula.mid(start, i - start);
        const QString inside = formula.mid(i + 1, close - i - 2);
        const bool external
            = close < n && (isNameCharacter(formula.at(close)) || formula.at(close) == QLatin1Char('!'));
        if (external) {
            // [1]Sheet1!A1, [1]!Name: another workbook's number.
            bool number = false;
            inside.toInt(&number);
            if (!number || !table.isEmpty())
                return false;
        } else if (!readSpecifier(formula, i + 1, close - 1, table, references)) {
            return false;
        }
        i = close - 1;
    }
    return true;
}

QString escapedColumnName(const QString &name)
{
    QString out;
    for (const QChar c : name) {
        if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('#') || c == QLatin1Char('\''))
            out += QLatin1Char('\'');
        out += c;
    }
    return out;
}

bool columnNameNeedsBrackets(const QString &name)
{
    static const QString kSpecial = QStringLiteral(" \t\n\r,:.[]#'\"{}$^&*+=-<>/@");
    return std::any_of(name.begin(), name.end(), [](QChar c) { return kSpecial.contains(c); });
}

} // namespace ooxml::sml
