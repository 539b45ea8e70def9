"""Prints the units of an XLIFF file as JSON, read by the translate toolkit, independently of the
program's own reader: [{"id": ..., "source": ..., "target": ... or null}, ...].
"""
import json
import sys

from translate.storage import xliff

TARGET = "{urn:oasis:names:tc:xliff:document:1.2}target"


def dump(path):
    store = xliff.xlifffile.parsefile(path)
    units = []
    for unit in store.getunits():
        if not unit.istranslatable():
            continue
        # The toolkit names a unit "<original>\x04<id>".
        units.append(
            {
                "id": unit.getid().split("\x04")[-1],
                "source": unit.source,
                "target": unit.target if unit.xmlelement.find(TARGET) is not None else None,
            }
        )
    return units


if __name__ == "__main__":
    sys.stdout.write(json.dumps(dump(sys.argv[1]), ensure_ascii=True))
