#!/usr/bin/env python3
"""Reads a workbook and its translated copies with openpyxl, independently of the program.

    xlsxcheck.py INPUT SINGLE BILINGUAL MARK
    xlsxcheck.py --formulas INPUT CSV_BEFORE CSV_AFTER
    xlsxcheck.py --lengths BOOK

Loads the three (a copy openpyxl cannot load fails the check) and compares them cell by cell:
formulas, numbers, dates and booleans stay as they are; a text with a letter is either translated
(the single copy's starts with MARK, the bilingual copy's is the source, a line feed and a text that
starts with MARK) or kept as it is in both copies. Prints one line of JSON: the cells translated, the
cells kept, and every problem found.

With --formulas, compares the values LibreOffice computed for every formula cell of INPUT: CSV_BEFORE
and CSV_AFTER are the prefixes of the per-sheet CSV files it wrote of the input and of a copy
("<prefix>-<sheet>.csv"). Prints the formulas compared and every value that differs.

With --lengths, prints the length of the longest text of any cell of BOOK.
"""

import csv
import json
import os
import re
import sys

import xml.etree.ElementTree as ElementTree
import zipfile

import openpyxl
from openpyxl.utils.cell import range_boundaries

LETTER = re.compile(r"[^\W\d_]")
# A header's or footer's &-codes: a font in quotes, a size, a colour, any other letter.
CODE = re.compile(r'&(?:"[^"]*"|\d+|K[0-9A-Fa-f+-]{6}|[^&])')
MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"


def page_headers(path):
    """Every sheet's header and footer values, read from the sheets' XML in entry order."""
    values = []
    with zipfile.ZipFile(path) as package:
        for name in sorted(package.namelist()):
            if re.match(r"xl/worksheets/sheet\d+\.xml$", name):
                root = ElementTree.fromstring(package.read(name))
                for element in root.iter():
                    if element.tag.startswith(MAIN) and element.tag[len(MAIN):] in (
                            "oddHeader", "oddFooter", "evenHeader", "evenFooter", "firstHeader", "firstFooter"):
                        values.append(element.text or "")
    return values


def codes(value):
    return CODE.findall(value.replace("&&", ""))


def cells(book):
    for sheet in book.worksheets:
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is not None:
                    yield sheet.title, cell.coordinate, cell.data_type, cell.value


def unescaped(name):
    """A name as a table part writes it, its _xHHHH_ codes read."""
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), name)


def column_tokens(book):
    """Each table column's name (lower case), as a token that stands for its place in the workbook."""
    tokens = {}
    for sheet in book.worksheets:
        for table in sheet.tables.values():
            for i, column in enumerate(table.tableColumns):
                tokens[unescaped(column.name).lower()] = "#col%s.%d" % (table.displayName, i)
    return tokens


def canonical(formula, tokens):
    """A formula with each column a structured reference names replaced by its token, in one form:
    Table1[Price], Table1[[Price]] and Table1[[de:Price]] all read Table1[#colTable1.1]."""
    def column(match):
        text = match.group(1)
        at = text.startswith("@")
        key = re.sub(r"'(.)", r"\1", text[1:] if at else text, flags=re.S).lower()
        if key not in tokens:
            return match.group(0)
        return "[" + ("@" if at else "") + tokens[key] + "]"
    out = re.sub(r"\[((?:'.|[^\[\]'])*)\]", column, formula, flags=re.S)
    out = re.sub(r"\[\[(#col[^\]]+)\]\]", r"[\1]", out)
    return re.sub(r"\[@\[(#col[^\]]+)\]\]", r"[@\1]", out)


def sheet_values(prefix, title):
    path = "%s-%s.csv" % (prefix, title)
    if not os.path.exists(path):
        return None
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


def formulas(argv):
    source, before, after = argv[2:5]
    book = openpyxl.load_workbook(source)
    compared = 0
    problems = []
    for sheet in book.worksheets:
        old = sheet_values(before, sheet.title)
        new = sheet_values(after, sheet.title)
        if old is None or new is None:
            problems.append("%s: no CSV of the sheet" % sheet.title)
            continue
        for row in sheet.iter_rows():
            for cell in row:
                if cell.data_type != "f":
                    continue
                r, c = cell.row - 1, cell.column - 1
                a = old[r][c] if r < len(old) and c < len(old[r]) else ""
                b = new[r][c] if r < len(new) and c < len(new[r]) else ""
                compared += 1
                if a != b:
                    problems.append("%s!%s: %r -> %r" % (sheet.title, cell.coordinate, a, b))
    print(json.dumps({"formulas": compared, "problems": problems}))
    return 0


def main(argv):
    if argv[1] == "--formulas":
        return formulas(argv)
    if argv[1] == "--lengths":
        book = openpyxl.load_workbook(argv[2])
        longest = max([len(value) for _, _, _, value in cells(book) if isinstance(value, str)] or [0])
        print(json.dumps({"longest": longest}))
        return 0
    source, single, bilingual, mark = argv[1:5]
    books = [openpyxl.load_workbook(path) for path in (source, single, bilingual)]
    translated = kept = 0
    problems = []
    for book in books[1:]:
        if [s.title for s in book.worksheets] != [s.title for s in books[0].worksheets]:
            problems.append("sheet names differ")
    tokens = [column_tokens(book) for book in books]
    for title, ref, kind, value in cells(books[0]):
        one = books[1][title][ref].value
        both = books[2][title][ref].value
        where = "%s!%s" % (title, ref)
        if kind == "f":
            # A formula changes only where it names a table's column, which follows its header.
            for copy, copy_tokens in ((one, tokens[1]), (both, tokens[2])):
                if not isinstance(copy, str) or canonical(copy, copy_tokens) != canonical(value, tokens[0]):
                    problems.append("%s changed: %r -> %r" % (where, value, copy))
            continue
        if kind != "s" or not LETTER.search(value):
            if one != value or both != value:
                problems.append("%s changed: %r -> %r / %r" % (where, value, one, both))
            continue
        if one == value and both == value:
            kept += 1
        elif (isinstance(one, str) and one.startswith(mark) and isinstance(both, str)
              and both.startswith(value + "\n" + mark)):
            translated += 1
        else:
            problems.append("%s: %r -> %r / %r" % (where, value, one, both))
    # A table's column names are its header cells' texts, in every copy.
    for book in books:
        for sheet in book.worksheets:
            for table in sheet.tables.values():
                if table.headerRowCount == 0:
                    continue
                first = range_boundaries(table.ref)
                for i, column in enumerate(table.tableColumns):
                    value = sheet.cell(row=first[1], column=first[0] + i).value
                    if isinstance(value, str) and value != unescaped(column.name):
                        problems.append("%s: column %r under the header %r" % (table.displayName, column.name, value))
    # Headers and footers keep every code; their text with a letter is translated.
    headers = [page_headers(path) for path in (source, single, bilingual)]
    for i, value in enumerate(headers[0]):
        for copy in headers[1:]:
            if i >= len(copy) or codes(copy[i]) != codes(value):
                problems.append("header codes changed: %r" % value)
            elif LETTER.search(CODE.sub("", value.replace("&&", ""))) and mark not in copy[i]:
                problems.append("header not translated: %r" % value)
    print(json.dumps({"translated": translated, "kept": kept, "problems": problems}))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
