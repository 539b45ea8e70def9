#pragma once

// What a workbook's formulas say about its text: the text literals they compare cells with, and
// the names of table columns they refer to. Pure functions over a formula's text. Internal to ooxml/.

#include <QString>
#include <QStringList>

namespace docx::sml {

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

} // namespace docx::sml
