#pragma once

// Small workbooks built in the tests: shared strings, sheets given as their sheetData rows and what
// follows sheetData, with optional notes, a table and a drawing, written with fixture::writeZip().

#include "support/fixture.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace fixture {

struct SheetSpec
{
    QByteArray rows; // inside sheetData (main namespace unprefixed, r bound)
    QByteArray after; // after sheetData: dataValidations, headerFooter ...
    QByteArray comments; // inside commentList; none when empty
    QByteArray table; // a whole table element (main namespace unprefixed); none when empty
    QByteArray drawing; // inside xdr:wsDr (xdr and a bound); none when empty
};

struct WorkbookSpec
{
    QList<QByteArray> strings; // each si's content
    QList<SheetSpec> sheets;
    QByteArray definedNames; // inside definedNames; none when empty
};

// A shared string cell, an inline string cell, a number cell and a formula cell at reference.
QByteArray stringCell(const QByteArray &reference, int index);
QByteArray inlineCell(const QByteArray &reference, const QByteArray &text);
QByteArray numberCell(const QByteArray &reference, const QByteArray &value);
QByteArray formulaCell(const QByteArray &reference, const QByteArray &formula, const QByteArray &cached,
    const QByteArray &type = "str");
// A row of cells.
QByteArray row(int number, const QByteArray &cells);

// The entries of the workbook: content types, package and workbook relationships, the workbook (its
// sheets named Sheet1, Sheet2 ...), shared strings, styles, each sheet with its parts, core
// properties (the title "Book").
QList<Entry> workbookEntries(const WorkbookSpec &spec);
// Writes it at path; returns path, or an empty string on failure.
QString writeWorkbook(const QString &path, const WorkbookSpec &spec);
// Writes it with rowCount rows more at the end of the first sheet's rows, row(n) for n = 1, 2 ...,
// streamed into the archive as it compresses them: a sheet of a million rows is never whole in
// memory, nor on disk uncompressed.
QString writeLongWorkbook(
    const QString &path, const WorkbookSpec &spec, int rowCount, const std::function<QByteArray(int)> &row);

} // namespace fixture
