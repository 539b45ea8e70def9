#!/usr/bin/env python3
"""Checks that no user sentence lives below the front ends.

The document layer (ooxml/), the service layer (service/) and the engine (engine/, except the desktop
window's job in engine/classic/) return kinds and details; cli/, batch/, ui/, app/ and the window's job
word them. A string literal of those folders is a user sentence when it holds Chinese text (or
full-width punctuation), or when it reads as English prose: three words or more (two with an
argument, "cannot read %1"), most of its words plain words, and no SQL in it.

What is not a sentence though it looks like one is named below, each with why: the names in the
formats' tables (story kinds, languages, layouts, tiers), which are a table's names, not sentences;
and a few values that stand in documents or in the memory.

Run: usersentences.py ROOT. Prints each sentence found, with its file and line, and exits 1 when there
is any (or when the detector itself misreads one of its own cases).
"""

import os
import re
import sys

FOLDERS = ("ooxml", "service", "engine")
FRONT = ("engine/classic/",)  # the desktop window's job keeps the sentences it shows
SUFFIXES = (".h", ".cpp")

# Files that are tables of names: a literal there is a name when it is short and has no sentence
# punctuation (a story kind's "页眉", a language's "西班牙语", a layout's "side by side").
TABLES = {
    "ooxml/wordstorykinds.cpp",
    "ooxml/presentationstorykinds.cpp",
    "ooxml/workbookstorykinds.cpp",
    "service/languages.cpp",
    "service/tiers.cpp",
    "engine/placement/layouts.cpp",
}
NAME_MAX = 32  # characters of a table's name at most

# Values that are no sentence shown to anyone, by file, with why.
VALUES = {
    # The window's batch call returns these in place of translations; its job writes them into the
    # document, and the memory recognises them so that it never keeps one as a translation.
    "service/client.cpp": {"网络错误", "鉴权错误"},
    # The side-by-side layout's column headings, "原文（英语）": text of the output document.
    "engine/run/pipeline.cpp": {"原文", "译文", "（", "）"},
}

# Sentences not moved yet, each to go to the front ends as a kind and its numbers. A new sentence is
# never added here; one moved up leaves the list.
PENDING = {}

CJK = re.compile("[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]")
SENTENCE_MARK = re.compile("[。！？；：，.!?;:]")
SQL = re.compile(r"\b(SELECT|INSERT|UPDATE|DELETE|CREATE|ALTER|PRAGMA|WHERE|VALUES|ORDER BY|NOT NULL|"
                 r"PRIMARY KEY|ON CONFLICT|BEGIN|COMMIT|ROLLBACK)\b")
ARGUMENT = re.compile(r"^[(\"'<]?%\d[)\"'>]?[,;:.!?]?$")
WORD = re.compile(r"^[(\"'<]?[A-Za-z][a-z']*[)\"'>]?[,;:.!?]?$")


def literals(text):
    """The string literals of C++ source text, with the line each starts on; comments skipped."""
    found, i, n, line = [], 0, len(text), 1
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            line += text.count("\n", i, end)
            i = end + 2
        elif c == "'":
            j = i + 1
            while text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        elif c == '"' and i > 0 and text[i - 1] == "R" and not (text[i - 2].isalnum() or text[i - 2] == "_"):
            delimiter = re.match(r'"([^(]*)\(', text[i:]).group(1)
            end = text.find(")" + delimiter + '"', i)
            found.append((line, text[i + len(delimiter) + 2:end]))
            line += text.count("\n", i, end)
            i = end + len(delimiter) + 2
        elif c == '"':
            j = i + 1
            while text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            found.append((line, text[i + 1:j]))
            i = j + 1
        else:
            i += 1
    return found


def is_sentence(literal):
    """Whether a literal reads as words for people: Chinese text, or English prose."""
    if CJK.search(literal):
        return True
    if SQL.search(literal):
        return False
    tokens = literal.split()
    arguments = [t for t in tokens if ARGUMENT.match(t)]
    words = [t for t in tokens if WORD.match(t)]
    # "cannot read %1: %2" is as much a sentence as "the file is empty".
    enough = len(words) >= 3 or (len(words) >= 2 and arguments)
    return bool(enough) and 2 * len(words) >= len(tokens) - len(arguments)


def allowed(path, literal):
    if literal in VALUES.get(path, ()) or literal in PENDING.get(path, ()):
        return True
    return path in TABLES and len(literal) <= NAME_MAX and not SENTENCE_MARK.search(literal)


def sentences(root):
    found = []
    for folder in FOLDERS:
        for dirpath, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")
                if path.startswith(FRONT):
                    continue
                with open(os.path.join(root, path), encoding="utf-8") as f:
                    for line, literal in literals(f.read()):
                        if is_sentence(literal) and not allowed(path, literal):
                            found.append("%s:%d: \"%s\"" % (path, line, literal))
    return found


# The detector's own cases: (literal, whether it is a sentence).
CASES = [
    ("无法打开翻译缓存 %1。", True),
    ("空回复", True),
    ("%1 texts but %2 translations", True),
    ("mismatched-lists %1/%2", False),
    ("incomplete-entry", False),
    ("the file is not an XLIFF 1.2 document", True),
    ("cannot read %1: %2", True),
    ("%1 at byte %2", True),
    ("SELECT translation, origin FROM translations WHERE source = ?3", False),
    (" (source_language, target_language, term_base, source, translation, stored_at, origin,", False),
    ("urn:schemas-microsoft-com:office:office", False),
    ("docx-translator", False),
    ("%1 of %2", False),
    ("HTTP %1", False),
    ("word/document.xml", False),
    ("application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml", False),
    ("<w:t xml:space=\"preserve\">", False),
]


def main():
    misread = [(text, expected) for text, expected in CASES if is_sentence(text) != expected]
    for text, expected in misread:
        print("the detector misreads %r: %s" % (text, "a sentence" if expected else "not a sentence"))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    found = sentences(root)
    for line in found:
        print(line)
    if found:
        print("%d user sentence(s) below the front ends: return a kind and its details, and word them in "
              "cli/words, batch/words or the desktop window's side" % len(found))
    return 1 if found or misread else 0


if __name__ == "__main__":
    sys.exit(main())
