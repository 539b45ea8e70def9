#!/usr/bin/env python3
"""Checks that the project's include graph has no circle, so that every arrow points one way.

A header and the source file of the same name in the same folder count as one unit (ooxml/wordml/part.h
and ooxml/wordml/part.cpp are the unit ooxml/wordml/part), so that a header including another whose source includes
it back is a circle too. Only includes written from the repository root ("ooxml/wordml/part.h") are
followed; system and library headers are not part of the graph.
"""

import os
import re
import sys

FOLDERS = ["app", "batch", "bench", "cli", "ooxml", "engine", "service", "tests", "ui"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SUFFIXES = (".h", ".cpp")


def unit_of(path):
    return os.path.splitext(path)[0]


def graph(root):
    edges = {}
    for folder in FOLDERS:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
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
    """The check finds a circle through a header and its source, and none in a tree without one."""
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
        "engine/c.h": '#include "ooxml/a.h"\n',
    })
    straight = tree({
        "ooxml/a.h": '#include "ooxml/b.h"\n',
        "ooxml/b.h": "",
        "ooxml/b.cpp": '#include "ooxml/b.h"\n#include <ooxml/a.h>\n',
        "engine/c.h": '#include "ooxml/a.h"\n#include "ui_c.h"\n',
    })
    assert circles(graph(circle)) == [["ooxml/a", "ooxml/b"]], circles(graph(circle))
    assert circles(graph(straight)) == [], circles(graph(straight))


def main():
    self_check()
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    found = circles(graph(os.path.abspath(root)))
    for component in found:
        print("include circle: " + " <-> ".join(component))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
