#pragma once

// What a workbook's formulas say about its text: the text literals they compare cells with, and
// the names of table columns they refer to. Pure functions over a formula's text. Internal to ooxml/.

#include <QString>
#include <QStringList>

namespace ooxml::sml {

// The text literals of a formula ("..." with "" for a quote inside), in order: =IF(A2="Yes",1,0)
// gives Yes. Sheet names in single quotes ('Sheet 1'!A1, '' for a quote inside) are no literals, and
// neither is what stands in brackets (a structured reference, an external workbook).
QStringList formulaTextLiterals(const QString &formula);

// The values a data validation list offers when its formula1 is a literal list ("Yes,No,Maybe"),
// each as Excel matches it; none when the list comes from cells (=$A$1:$A$3, a name).
QStringList validationListValues(const QString &formula1);

// A cell reference's column (0 for A) and row (1-based) as "B12" writes them, or "$B$12"; false for
// anything else.
bool parseCellReference(const QString &reference, int *column, int *row);

} // namespace ooxml::sml

namespace ooxml::sml {

// A column that a structured reference of a formula names: Table1[Column], Table1[@Column],
// Table1[[#Headers],[Column]], Table1[[Column1]:[Column2]], [@Column] (the table the formula stands
// in, when table is empty). begin and length cover the column's name as the formula writes it
// (escaped: '[, '], '#, '' stand for [, ], #, '); bracketed tells whether it stands in brackets of
// its own (Table1[[Column]]) or alone inside the reference's (Table1[Column]).
struct ColumnReference
{
    QString table;
    QString column; // unescaped
    int begin = 0;
    int length = 0;
    bool bracketed = false;
};

// The columns a formula's structured references name, in order. False when a bracketed stretch of
// the formula is neither such a reference nor an external workbook's number ([1]Sheet1!A1): then the
// list is not to be trusted with a renaming.
bool columnReferences(const QString &formula, QList<ColumnReference> *references);

// The formula with each reference's column name replaced by renamed(reference), escaped and put in
// brackets of its own where the name needs them (a space or a special character in a short form).
// references must be those columnReferences() gave for this formula; an empty result leaves a name.
template <typename Renamer>
QString withColumnsRenamed(const QString &formula, const QList<ColumnReference> &references, Renamer renamed);

// A column name as a structured reference writes it: [, ], # and ' escaped with '.
QString escapedColumnName(const QString &name);
// Whether a column name needs brackets of its own in a short form (Table1[[Unit price]]).
bool columnNameNeedsBrackets(const QString &name);

template <typename Renamer>
QString withColumnsRenamed(const QString &formula, const QList<ColumnReference> &references, Renamer renamed)
{
    QString out = formula;
    for (int i = references.size() - 1; i >= 0; --i) {
        const ColumnReference &reference = references.at(i);
        const QString name = renamed(reference);
        if (name.isEmpty() || name == reference.column)
            continue;
        QString written = escapedColumnName(name);
        if (!reference.bracketed && columnNameNeedsBrackets(name))
            written = QLatin1Char('[') + written + QLatin1Char(']');
        out.replace(reference.begin, reference.length, written);
    }
    return out;
}

} // namespace ooxml::sml
