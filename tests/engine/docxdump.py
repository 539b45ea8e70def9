"""Prints the text of a .docx as JSON, read independently of the program's own reader.

{"paragraphs": [body paragraph texts], "tables": [[[[cell paragraph texts] per w:tc] per row] per table]}
Cells are taken as the w:tc elements of each row, so a merged cell is listed once.
"""
import json
import sys

import docx
from docx.table import _Cell


def dump(path):
    document = docx.Document(path)
    tables = []
    for table in document.tables:
        rows = []
        for tr in table._tbl.tr_lst:
            rows.append([[p.text for p in _Cell(tc, table).paragraphs] for tc in tr.tc_lst])
        tables.append(rows)
    return {"paragraphs": [p.text for p in document.paragraphs], "tables": tables}


if __name__ == "__main__":
    sys.stdout.write(json.dumps(dump(sys.argv[1]), ensure_ascii=True))
