#!/usr/bin/python3
"""The benchmark's work done with python-docx: open the document, read the text of every body
paragraph and every table-cell paragraph, write it back in bilingual form (the text, a line break and
the translation, in a new run with the formatting of the first text run) and save.

Usage: pydocx_roundtrip.py INPUT OUTPUT
"""

import copy
import sys

import docx


def translate(text):
    # Must match bench_docx.cpp: a stand-in translation of the same length as a real one.
    return "TR " + text


def set_bilingual(paragraph, text):
    first = next((r for r in paragraph.runs if r.text), None)
    run = paragraph.add_run("\n" + translate(text))  # python-docx writes "\n" as w:br
    if first is not None and first._r.rPr is not None:
        run._r.insert(0, copy.deepcopy(first._r.rPr))


def main():
    document = docx.Document(sys.argv[1])
    for paragraph in document.paragraphs:
        text = paragraph.text
        if text:
            set_bilingual(paragraph, text)
    for table in document.tables:
        for row in table.rows:
            for cell in row.cells:
                for paragraph in cell.paragraphs:
                    text = paragraph.text
                    if text:
                        set_bilingual(paragraph, text)
    document.save(sys.argv[2])


if __name__ == "__main__":
    main()
