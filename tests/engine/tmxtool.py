#!/usr/bin/python3
"""Reads and writes TMX through the translate toolkit, an independent reader of what the tool writes.

tmxtool.py read FILE     prints the units as JSON: [{"source", "target", "srclang", "tgtlang", "origin"}]
tmxtool.py write FILE    writes the units of a JSON list read from stdin:
                         [{"source", "srclang", "target", "tgtlang"}]
"""
import json
import sys

from translate.storage import tmx

XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"


def read(path):
    with open(path, "rb") as f:
        store = tmx.tmxfile(f)
    units = []
    for unit in store.units:
        tuvs = unit.getlanguageNodes()
        origin = None
        for prop in unit.xmlelement.iterchildren(store.namespaced("prop")):
            if prop.get("type") == "x-origin":
                origin = prop.text
        units.append({
            "source": unit.source,
            "target": unit.target,
            "srclang": tuvs[0].get(XML_LANG) if tuvs else None,
            "tgtlang": tuvs[1].get(XML_LANG) if len(tuvs) > 1 else None,
            "origin": origin,
        })
    json.dump(units, sys.stdout, ensure_ascii=False)


def write(path):
    store = tmx.tmxfile()
    for unit in json.load(sys.stdin):
        store.addtranslation(unit["source"], unit["srclang"], unit["target"], unit["tgtlang"])
    with open(path, "wb") as f:
        store.serialize(f)
    print("written")


if __name__ == "__main__":
    {"read": read, "write": write}[sys.argv[1]](sys.argv[2])
