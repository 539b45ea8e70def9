#!/usr/bin/env python3
"""Checks the project's include graph: no circle, and every arrow points down from room to room.

A header and the source file of the same name in the same folder count as one unit (ooxml/wordml/part.h
and ooxml/wordml/part.cpp are the unit ooxml/wordml/part), so that a header including another whose
source includes it back is a circle too. Only includes written from the repository root
("ooxml/wordml/part.h") are followed; system and library headers are not part of the graph.

Every folder with sources belongs to a room of ROOMS (its own or its nearest parent's). A unit may
include units of its own room and of the rooms its room stands on, directly or through others; any
other include, one that goes up or sideways, is an error, and so is a folder of sources in no room.
"""

import os
import re
import sys

# Each room and the rooms it stands on, lowest first. A room stands on the rooms it names and on
# everything they stand on in turn.
ROOMS = {
    # The package layer of every Office format: the formats' shared kinds, the package, the text
    # models. DrawingML is shared by the three formats; the formats do not include one another.
    "ooxml": [],
    "ooxml/opc": ["ooxml"],
    "ooxml/drawingml": ["ooxml/opc"],
    # The handles hand a workbook's strings to their model, which stands below them.
    "ooxml/spreadsheetml/text": ["ooxml/drawingml"],
    "ooxml/wordml": ["ooxml/drawingml", "ooxml/spreadsheetml/text"],
    # A deck's stories are listed as a document's, through the document's kinds and handles.
    "ooxml/presentationml": ["ooxml/wordml"],
    # A workbook's stories are listed as a document's, as a deck's are.
    "ooxml/spreadsheetml": ["ooxml/wordml"],
    # The service knows no documents; the secrets neither.
    "service": [],
    "secrets": [],
    # The engine, on the package layer and the service.
    "engine/text": ["service", "ooxml/wordml", "ooxml/presentationml", "ooxml/spreadsheetml"],
    "engine/placement": ["engine/text"],
    "engine/outputs": ["engine/placement"],  # a copy's name says its layout
    "engine/run": ["engine/outputs"],
    "engine/review": ["engine/run"],
    "engine/report": ["engine/run"],
    "engine/classic": ["engine/run"],
    # The front ends and the programs.
    "ui": ["engine/classic", "secrets"],
    "cli": ["engine/review", "engine/report", "engine/classic"],  # --classic runs the window's job
    "batch": ["engine/review", "engine/report", "engine/classic", "secrets"],  # the windows share the document layer's words
    "app": ["ui"],
    "resources": [],
    # Tests and benchmarks may reach everything.
    "tests": ["app", "cli", "batch", "resources"],
    "bench": ["app", "cli", "batch", "resources"],
}
# Arrows that still point the wrong way, each named until it is mended.
KNOWN = set()
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SUFFIXES = (".h", ".cpp")
SKIPPED = {"build", ".git"}  # and any build* folder


def unit_of(path):
    return os.path.splitext(path)[0]


def source_folders(root):
    """Every top-level folder of the repository that holds sources, at any depth."""
    found = []
    for folder in sorted(os.listdir(root)):
        if folder in SKIPPED or folder.startswith((".", "build")) or not os.path.isdir(os.path.join(root, folder)):
            continue
        for _, _, files in os.walk(os.path.join(root, folder)):
            if any(name.endswith(SUFFIXES) for name in files):
                found.append(folder)
                break
    return found


def graph(root):
    edges = {}
    for folder in source_folders(root):
        for dirpath, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), root)
                unit = unit_of(path)
                edges.setdefault(unit, set())
                with open(os.path.join(root, path), encoding="utf-8") as f:
                    for included in INCLUDE.findall(f.read()):
                        if not os.path.exists(os.path.join(root, included)):
                            continue  # generated (ui_*.h, version) or not ours
                        target = unit_of(included)
                        if target != unit:
                            edges[unit].add(target)
    return edges


def room_of(unit):
    """The room of a unit or a folder: the nearest of its folders that ROOMS names, or None."""
    folder = os.path.dirname(unit)
    while folder:
        if folder in ROOMS:
            return folder
        folder = os.path.dirname(folder)
    return None


def below(room):
    """The rooms that room stands on, directly or through others."""
    seen, todo = set(), list(ROOMS.get(room, []))
    while todo:
        r = todo.pop()
        if r not in seen:
            seen.add(r)
            todo.extend(ROOMS.get(r, []))
    return seen


def wrong_arrows(edges, known=None):
    """Units in no room, and includes that go up or sideways, as sorted lines."""
    known = KNOWN if known is None else known
    found = set()
    for unit, targets in edges.items():
        room = room_of(unit)
        if room is None:
            found.add("%s is in no room (add its folder to ROOMS)" % os.path.dirname(unit))
            continue
        allowed = below(room)
        for target in targets:
            other = room_of(target)
            if other is None or other == room or other in allowed:
                continue
            if (unit, target) in known:
                continue
            found.add("%s (%s) includes %s (%s), which is not below it" % (unit, room, target, other))
    return sorted(found)


def circles(edges):
    """Every strongly connected component of more than one unit (Tarjan), as sorted lists."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        # Iterative, to stay clear of the recursion limit on long chains.
        work = [(v, iter(sorted(edges.get(v, ()))))]
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        while work:
            node, children = work[-1]
            advanced = False
            for w in children:
                if w not in index:
                    index[w] = low[w] = counter[0]
                    counter[0] += 1
                    stack.append(w)
                    on_stack.add(w)
                    work.append((w, iter(sorted(edges.get(w, ())))))
                    advanced = True
                    break
                if w in on_stack:
                    low[node] = min(low[node], index[w])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    component.append(w)
                    if w == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return sorted(found)


def self_check():
    """The check finds a circle through a header and its source, an arrow up, one sideways and a
    folder in no room, and nothing in a tree without them."""
    import tempfile

    def tree(files):
        root = tempfile.mkdtemp()
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        return root

    circle = tree({
        "ooxml/a.h": '#include "ooxml/b.h"\n',
        "ooxml/b.h": "",
        "ooxml/b.cpp": '#include "ooxml/b.h"\n#include "ooxml/a.h"\n',
        "engine/run/c.h": '#include "ooxml/a.h"\n',
    })
    straight = tree({
        "ooxml/a.h": '#include "ooxml/b.h"\n',
        "ooxml/b.h": "",
        "ooxml/b.cpp": '#include "ooxml/b.h"\n#include <ooxml/a.h>\n',
        "ooxml/wordml/w.h": '#include "ooxml/opc/p.h"\n',
        "ooxml/opc/p.h": '#include "ooxml/a.h"\n',
        "engine/run/c.h": '#include "ooxml/a.h"\n#include "ui_c.h"\n#include "engine/text/t.h"\n',
        "engine/text/t.h": "",
    })
    wrong = tree({
        "ooxml/opc/p.h": '#include "ooxml/wordml/w.h"\n',
        "ooxml/wordml/w.h": "",
        "engine/review/r.cpp": '#include "engine/report/s.h"\n',
        "engine/report/s.h": "",
        "misc/x.h": "",
    })
    assert circles(graph(circle)) == [["ooxml/a", "ooxml/b"]], circles(graph(circle))
    assert circles(graph(straight)) == [], circles(graph(straight))
    assert wrong_arrows(graph(straight), {}) == [], wrong_arrows(graph(straight), {})
    found = wrong_arrows(graph(wrong), {})
    assert found == [
        "engine/review/r (engine/review) includes engine/report/s (engine/report), which is not below it",
        "misc is in no room (add its folder to ROOMS)",
        "ooxml/opc/p (ooxml/opc) includes ooxml/wordml/w (ooxml/wordml), which is not below it",
    ], found


def main():
    self_check()
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    edges = graph(os.path.abspath(root))
    found = circles(edges)
    for component in found:
        print("include circle: " + " <-> ".join(component))
    wrong = wrong_arrows(edges)
    for line in wrong:
        print("include out of its room's direction: " + line)
    return 1 if found or wrong else 0


if __name__ == "__main__":
    sys.exit(main())
