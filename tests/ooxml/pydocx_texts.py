#!/usr/bin/python3
"""Reads .docx files with python-docx and prints what it sees, as one JSON object on stdout.

For each path given: {"paragraphs": [...], "body_paragraphs": n, "tables": n}, where "paragraphs"
holds python-docx's text of every w:p of the body in document order (table cells and text boxes
included), then of every w:p of each header, footer, footnotes, endnotes and comments part that the
main part's relationships name, or {"error": "..."} when python-docx cannot open the file.
"""

import json
import sys

import docx
from docx.oxml import parse_xml
from docx.oxml.ns import qn
from docx.text.paragraph import Paragraph


STORY_PARTS = ("header", "footer", "footnotes", "endnotes", "comments")


def read(path):
    document = docx.Document(path)
    body = document.element.body
    paragraphs = [Paragraph(p, document._body).text for p in body.iter(qn("w:p"))]
    seen = set()
    for rel in document.part.rels.values():
        if rel.is_external or rel.reltype.rsplit("/", 1)[-1] not in STORY_PARTS:
            continue
        part = rel.target_part
        if part.partname in seen:
            continue
        seen.add(part.partname)
        root = parse_xml(part.blob)
        paragraphs += [Paragraph(p, None).text for p in root.iter(qn("w:p"))]
    return {
        "paragraphs": paragraphs,
        "body_paragraphs": len(document.paragraphs),
        "tables": len(document.tables),
    }


def main():
    result = {}
    for path in sys.argv[1:]:
        try:
            result[path] = read(path)
        except Exception as error:  # reported to the test, which names the file
            result[path] = {"error": repr(error)}
    json.dump(result, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
