#!/usr/bin/env python3
"""Whether the translated text of a deck stays inside its boxes, measured on the PDFs LibreOffice
made of the source and of its translation.

usage: deckboxes.py [--pdftotext PATH] SOURCE.pptx SOURCE.pdf TRANSLATED.pptx TRANSLATED.pdf [...]
       (groups of four)

Each PDF page is a slide (hidden slides exported too). pdftotext -bbox gives every word's box; the
shapes' frames come from the decks' XML (a placeholder without its own frame takes its layout's or
its master's; a shape in a group is placed through the group's transforms). A word goes to the shape
on its slide whose text holds it, the nearest one when several do. A shape is checked when its body
shrinks its text on overflow (a:normAutofit) or grows its shape (a:spAutoFit), on its own or from
its placeholder's layout or master, and when every word of the source stood inside its frame: then
every word of the translation must too (a growing shape may grow downwards). Rotated and vertical
text is left out. Prints one line per word outside its box and one per deck, and exits 1 when a word
stands outside, 2 when the input cannot be measured.
"""

import html
import posixpath
import re
import subprocess
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {
    "a": "http://schemas.openxmlformats.org/drawingml/2006/main",
    "p": "http://schemas.openxmlformats.org/presentationml/2006/main",
    "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "rel": "http://schemas.openxmlformats.org/package/2006/relationships",
    "mc": "http://schemas.openxmlformats.org/markup-compatibility/2006",
}
EMU_PER_POINT = 12700
# Points a glyph's box may stand beyond the frame: pdftotext boxes a word by its font's ascent and
# descent, which reach a little past the lines' own height.
TOLERANCE = 2.0
PDFTOTEXT = "pdftotext"


def q(prefix, local):
    return "{%s}%s" % (NS[prefix], local)


class Package:
    def __init__(self, path):
        self.zip = zipfile.ZipFile(path)
        self.names = set(self.zip.namelist())

    def xml(self, name):
        return ET.fromstring(self.zip.read(name)) if name in self.names else None

    def rels(self, name):
        folder, base = posixpath.split(name)
        root = self.xml(posixpath.join(folder, "_rels", base + ".rels"))
        found = {}
        if root is None:
            return found
        for r in root.findall(q("rel", "Relationship")):
            if r.get("TargetMode") == "External":
                continue
            target = posixpath.normpath(posixpath.join(folder, r.get("Target")))
            found[r.get("Id")] = (r.get("Type").rsplit("/", 1)[-1], target)
        return found


class Shape:
    def __init__(self, key, name, frame, fit, wrap, text):
        self.key = key
        self.name = name
        self.frame = frame  # x0, y0, x1, y1 in EMU
        self.fit = fit  # "normAutofit", "spAutoFit" or None
        self.wrap = wrap
        self.text = text
        self.squeezed = re.sub(r"\s+", "", text)


def placeholder(sp):
    ph = sp.find("p:nvSpPr/p:nvPr/p:ph", NS)
    if ph is None:
        return None
    return ph.get("type", "body"), ph.get("idx")


def matching(shapes_xml, ph):
    """The placeholder of a layout or master that ph stands on: by index, else by type."""
    kind, idx = ph
    general = {"ctrTitle": "title", "subTitle": "body", "obj": "body"}
    by_type = None
    for sp in shapes_xml:
        other = placeholder(sp)
        if other is None:
            continue
        if idx is not None and other[1] == idx:
            return sp
        if by_type is None and general.get(other[0], other[0]) == general.get(kind, kind):
            by_type = sp
    return by_type


def own_frame(sp):
    xfrm = sp.find("p:spPr/a:xfrm", NS)
    if xfrm is None:
        return None
    off, ext = xfrm.find("a:off", NS), xfrm.find("a:ext", NS)
    if off is None or ext is None:
        return None
    if int(xfrm.get("rot", "0")) % 21600000 != 0:
        return "rotated"
    x, y = int(off.get("x")), int(off.get("y"))
    return (x, y, x + int(ext.get("cx")), y + int(ext.get("cy")))


def own_fit(sp):
    body = sp.find("p:txBody/a:bodyPr", NS)
    if body is None:
        return None, None, None
    fit = None
    for kind in ("normAutofit", "spAutoFit", "noAutofit"):
        if body.find("a:" + kind, NS) is not None:
            fit = kind
    return fit, body.get("wrap"), body.get("vert")


def all_sps(root):
    """Every p:sp of a part, with the transform from its group's space to the slide's."""
    found = []

    def walk(node, transform):
        for child in node:
            tag = child.tag
            if tag == q("mc", "Fallback"):
                continue
            if tag == q("p", "sp"):
                found.append((child, transform))
            elif tag == q("p", "grpSp"):
                xfrm = child.find("p:grpSpPr/a:xfrm", NS)
                inner = transform
                if xfrm is not None and xfrm.find("a:chExt", NS) is not None:
                    off, ext = xfrm.find("a:off", NS), xfrm.find("a:ext", NS)
                    choff, chext = xfrm.find("a:chOff", NS), xfrm.find("a:chExt", NS)
                    sx = int(ext.get("cx")) / max(1, int(chext.get("cx")))
                    sy = int(ext.get("cy")) / max(1, int(chext.get("cy")))
                    ox, oy = int(off.get("x")), int(off.get("y"))
                    cx, cy = int(choff.get("x")), int(choff.get("y"))

                    def inner(x, y, outer=transform, sx=sx, sy=sy, ox=ox, oy=oy, cx=cx, cy=cy):
                        return outer(ox + (x - cx) * sx, oy + (y - cy) * sy)

                walk(child, inner)
            else:
                walk(child, transform)

    tree = root.find("p:cSld/p:spTree", NS)
    if tree is not None:
        walk(tree, lambda x, y: (x, y))
    return found


def shapes_of(package, part, chain, key_prefix, placeholders):
    """The text shapes of a part; chain is the parts its placeholders stand on, nearest first."""
    root = package.xml(part)
    if root is None:
        return []
    shapes = []
    for sp, transform in all_sps(root):
        nv = sp.find("p:nvSpPr/p:cNvPr", NS)
        if nv is None or nv.get("hidden") in ("1", "true"):
            continue
        ph = placeholder(sp)
        if ph is not None and not placeholders:
            continue
        texts = ["".join(t.text or "" for t in p.iter(q("a", "t"))) for p in sp.findall("p:txBody/a:p", NS)]
        text = " ".join(t for t in texts if t.strip())
        if not text:
            continue
        frame = own_frame(sp)
        fit, wrap, vert = own_fit(sp)
        for parent in chain if ph is not None else []:
            if frame is not None and fit is not None:
                break
            base = matching([s for s, _ in all_sps(parent)], ph) if parent is not None else None
            if base is None:
                continue
            if frame is None:
                frame = own_frame(base)
            base_fit, base_wrap, base_vert = own_fit(base)
            fit = fit or base_fit
            wrap = wrap or base_wrap
            vert = vert or base_vert
        if frame is None or frame == "rotated" or (vert not in (None, "horz")):
            continue
        x0, y0 = transform(frame[0], frame[1])
        x1, y1 = transform(frame[2], frame[3])
        shapes.append(Shape((key_prefix, nv.get("id")), nv.get("name", ""), (x0, y0, x1, y1), fit, wrap, text))
    return shapes


def slides_of(package):
    """Each slide's shapes, its layout's and its master's drawn ones after them, in deck order."""
    presentation = "ppt/presentation.xml"
    root = package.xml(presentation)
    size = root.find("p:sldSz", NS)
    rels = package.rels(presentation)
    slides = []
    for sld in root.findall("p:sldIdLst/p:sldId", NS):
        slide = rels.get(sld.get(q("r", "id")), (None, None))[1]
        if slide is None or slide not in package.names:
            slides.append([])
            continue
        layout = next((t for k, t in package.rels(slide).values() if k == "slideLayout"), None)
        master = next((t for k, t in package.rels(layout).values() if k == "slideMaster"), None) if layout else None
        layout_xml = package.xml(layout) if layout else None
        master_xml = package.xml(master) if master else None
        shapes = shapes_of(package, slide, [layout_xml, master_xml], slide, True)
        if layout:
            shapes += shapes_of(package, layout, [], layout, False)
        if master:
            shapes += shapes_of(package, master, [], master, False)
        slides.append(shapes)
    return (int(size.get("cx")), int(size.get("cy"))), slides


def pdf_words(pdf):
    """Each page's size in points and its words with their boxes."""
    out = subprocess.run([PDFTOTEXT, "-bbox", pdf, "-"], check=True, capture_output=True, text=True).stdout
    pages = []
    for page in re.finditer(r'<page width="([\d.]+)" height="([\d.]+)">(.*?)</page>', out, re.S):
        words = [
            (html.unescape(m.group(5)), tuple(float(m.group(i)) for i in range(1, 5)))
            for m in re.finditer(
                r'<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" yMax="([\d.-]+)">(.*?)</word>',
                page.group(3),
            )
        ]
        pages.append(((float(page.group(1)), float(page.group(2))), words))
    return pages


def token(word):
    return re.sub(r"[^\w]", "", word)


def placed(pptx, pdf):
    """shape key -> (shape, [(word, box in points)]) for every page of the deck."""
    size, slides = slides_of(Package(pptx))
    pages = pdf_words(pdf)
    if len(pages) != len(slides):
        raise ValueError("%s has %d pages for %d slides" % (pdf, len(pages), len(slides)))
    result = {}
    for number, ((width, height), words) in enumerate(pages, 1):
        scale = width / size[0]
        shapes = slides[number - 1]
        for word, box in words:
            t = token(word)
            if len(t) < 2:
                continue
            candidates = [s for s in shapes if t in s.squeezed]
            if not candidates:
                continue
            cx, cy = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2

            def distance(s):
                x0, y0, x1, y1 = (v * scale for v in s.frame)
                return max(x0 - cx, 0, cx - x1) + max(y0 - cy, 0, cy - y1)

            shape = min(candidates, key=distance)
            entry = result.setdefault((number, shape.key), (shape, scale, []))
            entry[2].append((word, box))
    return result


def outside(shape, scale, box):
    x0, y0, x1, y1 = (v * scale for v in shape.frame)
    grows = shape.fit == "spAutoFit"
    sideways = grows and shape.wrap == "none"
    return (
        box[1] < y0 - TOLERANCE
        or (not grows and box[3] > y1 + TOLERANCE)
        or (not sideways and (box[0] < x0 - TOLERANCE or box[2] > x1 + TOLERANCE))
    )


def main(args):
    global PDFTOTEXT
    if args[:1] == ["--pdftotext"] and len(args) > 1:
        PDFTOTEXT = args[1]
        args = args[2:]
    if not args or len(args) % 4:
        print("\n".join(__doc__.strip().splitlines()[3:5]), file=sys.stderr)
        return 2
    failures = 0
    checked_all = 0
    for i in range(0, len(args), 4):
        source_pptx, source_pdf, pptx, pdf = args[i : i + 4]
        try:
            before = placed(source_pptx, source_pdf)
            after = placed(pptx, pdf)
        except (ValueError, KeyError, ET.ParseError, subprocess.CalledProcessError) as e:
            print("cannot measure %s: %s" % (pptx, e))
            return 2
        checked = 0
        fitted = 0
        for key, (shape, scale, words) in sorted(after.items(), key=lambda kv: (kv[0][0], str(kv[0][1]))):
            if shape.fit not in ("normAutofit", "spAutoFit"):
                continue
            source = before.get(key)
            if source is None or any(outside(source[0], source[1], box) for _, box in source[2]):
                continue
            checked += 1
            out = [(w, b) for w, b in words if outside(shape, scale, b)]
            if not out:
                fitted += 1
            for word, box in out:
                failures += 1
                x0, y0, x1, y1 = (v * scale for v in shape.frame)
                print(
                    "%s: slide %d, %s '%s': '%s' at (%.1f, %.1f)-(%.1f, %.1f) outside its box (%.1f, %.1f)-(%.1f, %.1f)"
                    % (pptx, key[0], shape.fit, shape.name, word, *box, x0, y0, x1, y1)
                )
        checked_all += checked
        print("%s: %d of %d boxes that autofit or grow keep their text inside" % (pptx, fitted, checked))
    print("boxes checked: %d; words outside: %d" % (checked_all, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
