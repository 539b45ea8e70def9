#include "ooxml/wordml/pieces.h"

#include "ooxml/wordml/textwrite.h"

#include <algorithm>
#include <tuple>

namespace ooxml::wml {

namespace {

    // Run containers left without content once objects moved out of them.
    void removeEmptyContainers(
        const Names &names, pugi::xml_node paragraph, std::vector<pugi::xml_node> containers)
    {
        for (pugi::xml_node c : containers) {
            while (c && c != paragraph && names.local(c) && isRunContainer(names.local(c))
                && !names.is(c, "sdt")
                && !c.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; })) {
                pugi::xml_node parent = c.parent();
                parent.remove_child(c);
                c = parent;
            }
        }
    }

    // Writes the pieces as runs into parent before `before` (at the end when null): each in its own
    // run properties, a link's inside a new hyperlink with the link's attributes, one hyperlink for
    // neighbouring pieces of the same link (an object inside a link's words stays inside it, so that the
    // link is not split in two). An object's piece moves its markup there (with copy, a copy of it without
    // the nodes of dropped, but for a kept result), and text in a field goes into its result. The containers
    // objects left go to *left.
    void writePieces(const Names &names, pugi::xml_node paragraph, pugi::xml_node parent,
        pugi::xml_node before, const std::vector<TextPiece> &pieces, std::vector<ObjectUnit> &units,
        bool copy, const std::vector<pugi::xml_node> &dropped, std::vector<pugi::xml_node> *left,
        const TextLanguage &language)
    {
        auto add = [](pugi::xml_node in, pugi::xml_node at, const char *name) {
            return at ? in.insert_child_before(name, at) : in.append_child(name);
        };
        std::vector<std::vector<pugi::xml_node>> placed(units.size());
        pugi::xml_node linkSource; // the link of the last piece written, and the hyperlink written for it
        pugi::xml_node linkElement;
        // Where a piece goes: the parent, or the hyperlink of its link (the open one, when the piece
        // before was of the same link); and before which node there.
        auto target = [&](const TextPiece &piece) -> std::pair<pugi::xml_node, pugi::xml_node> {
            if (!piece.link) {
                linkSource = linkElement = pugi::xml_node();
                return { parent, before };
            }
            if (piece.link != linkSource) {
                linkElement = add(parent, before, piece.link.name());
                for (pugi::xml_attribute a = piece.link.first_attribute(); a; a = a.next_attribute())
                    linkElement.append_copy(a);
                linkSource = piece.link;
            }
            return { linkElement, pugi::xml_node() };
        };
        for (const TextPiece &piece : pieces) {
            if (piece.object >= 0) {
                const std::size_t o = static_cast<std::size_t>(piece.object);
                if (o >= units.size() || units[o].nodes.empty() || !placed[o].empty())
                    continue;
                auto [into, at] = target(piece);
                for (pugi::xml_node n : units[o].nodes) {
                    if (!copy) {
                        if (n.parent() != into)
                            left->push_back(n.parent());
                        placed[o].push_back(at ? into.insert_move_before(n, at) : into.append_move(n));
                        continue;
                    }
                    // A copy: without bookmarks and comment ranges (their names and ids are unique),
                    // and without text items the write-back drops.
                    std::vector<pugi::xml_node> originals;
                    collectTree(n, originals);
                    const pugi::xml_node c = at ? into.insert_copy_before(n, at) : into.append_copy(n);
                    std::vector<pugi::xml_node> copies;
                    collectTree(c, copies);
                    std::vector<pugi::xml_node> drop;
                    for (std::size_t k = 0; k < originals.size() && k < copies.size(); ++k) {
                        const char *local = names.local(originals[k]);
                        const bool kept = !units[o].live
                            && std::find(
                                   units[o].resultItems.begin(), units[o].resultItems.end(), originals[k])
                                != units[o].resultItems.end();
                        if ((local
                                && (isRangeMark(local) || equals(local, "bookmarkStart")
                                    || equals(local, "bookmarkEnd")))
                            || (!kept
                                && std::find(dropped.begin(), dropped.end(), originals[k]) != dropped.end()))
                            drop.push_back(copies[k]);
                    }
                    for (pugi::xml_node d : drop) {
                        if (d != c)
                            d.parent().remove_child(d);
                    }
                    // A bookmark standing between the field's runs (a _GoBack inside it) is not
                    // copied either: one id and one name would then stand twice.
                    const char *top = names.local(c);
                    if (top
                        && (isRangeMark(top) || equals(top, "bookmarkStart") || equals(top, "bookmarkEnd"))) {
                        into.remove_child(c);
                        continue;
                    }
                    placed[o].push_back(c);
                }
                continue;
            }
            const QByteArray utf8 = piece.text.toUtf8();
            if (utf8.isEmpty())
                continue;
            pugi::xml_node container;
            pugi::xml_node at;
            const std::size_t f = static_cast<std::size_t>(piece.inField);
            if (piece.inField >= 0 && f < placed.size() && !placed[f].empty()) {
                // The field's result: inside a simple field, before a complex field's end run.
                container = units[f].simple ? placed[f].front() : placed[f].back().parent();
                at = units[f].simple ? pugi::xml_node() : placed[f].back();
                if (piece.link) {
                    // A link inside the result.
                    container = add(container, at, piece.link.name());
                    for (pugi::xml_attribute a = piece.link.first_attribute(); a; a = a.next_attribute())
                        container.append_copy(a);
                    at = pugi::xml_node();
                }
            } else {
                std::tie(container, at) = target(piece);
            }
            pugi::xml_node run = add(container, at, names.r().c_str());
            copyRunProperties(names, paragraph, piece.formatRun, run);
            tagLanguage(names, run, language);
            insertText(names, run, pugi::xml_node(), utf8);
        }
    }

    // Replacement in pieces: the new runs stand where the first visible text stood (before its field
    // when that is a field's result), at the paragraph's own level when a piece is a link (a link may
    // not stand in another) or an object; everything that is not text stays in place, but the objects
    // placed, which move to their pieces.
    void replacePieces(const Names &names, pugi::xml_node paragraph, const std::vector<TextPiece> &pieces,
        const std::vector<pugi::xml_node> &replacedLinks, std::vector<ObjectUnit> &units,
        const TextLanguage &language)
    {
        const TextScan scan = scanText(names, paragraph);
        pugi::xml_node anchor = scan.fieldStart;
        if (!anchor && scan.target) {
            // Whatever stands in the run before its first text (a page break mark, a field
            // character, a drawing) stays before the new text, in a run of the same properties.
            std::vector<pugi::xml_node> before;
            for (pugi::xml_node c = scan.target.first_child(); c != scan.targetItem; c = c.next_sibling()) {
                if (c.type() == pugi::node_element && !names.is(c, "rPr")
                    && std::find(scan.items.begin(), scan.items.end(), c) == scan.items.end())
                    before.push_back(c);
            }
            if (!before.empty()) {
                pugi::xml_node head
                    = scan.target.parent().insert_child_before(names.r().c_str(), scan.target);
                if (pugi::xml_node rPr = scan.target.child(names.rPr().c_str()))
                    head.append_copy(rPr);
                for (pugi::xml_node c : before)
                    head.append_move(c);
            }
            anchor = scan.target;
        }
        const bool climb = std::any_of(pieces.begin(), pieces.end(),
            [](const TextPiece &piece) { return bool(piece.link) || piece.object >= 0; });
        while (climb && anchor && anchor.parent() != paragraph)
            anchor = names.is(anchor.parent(), "sdtContent") ? anchor.parent().parent() : anchor.parent();
        // A placeholder where the new text goes, since objects may move away from the anchor.
        pugi::xml_node parent = anchor ? anchor.parent() : paragraph;
        pugi::xml_node marker = anchor ? parent.insert_child_before(pugi::node_comment, anchor)
                                       : parent.append_child(pugi::node_comment);
        // The results of fields that keep them stay; every other text item goes.
        TextScan drop = scan;
        drop.items.clear();
        for (pugi::xml_node item : scan.items) {
            const bool kept = std::any_of(units.begin(), units.end(), [item](const ObjectUnit &u) {
                return !u.live
                    && std::find(u.resultItems.begin(), u.resultItems.end(), item) != u.resultItems.end();
            });
            if (!kept)
                drop.items.push_back(item);
        }
        std::vector<pugi::xml_node> left;
        writePieces(names, paragraph, parent, marker, pieces, units, false, {}, &left, language);
        parent.remove_child(marker);
        removeScannedText(names, drop);
        // A link written anew takes the place of the old one, whose other content stays where it was.
        for (pugi::xml_node link : replacedLinks) {
            pugi::xml_node parent = link.parent();
            if (!parent)
                continue;
            while (pugi::xml_node c = link.first_child())
                parent.insert_move_before(c, link);
            parent.remove_child(link);
        }
        removeEmptyContainers(names, paragraph, left);
    }

} // namespace

bool setParagraphPieces(const Names &names, pugi::xml_node paragraph, std::vector<TextPiece> pieces,
    const std::vector<pugi::xml_node> &replacedLinks, std::vector<ObjectUnit> units,
    const TextLanguage &language)
{
    QString text;
    for (TextPiece &piece : pieces) {
        piece.text = xml::storableText(piece.text);
        text += piece.text;
    }
    const QString current = paragraphText(names, paragraph);
    if (!text.startsWith(current)) {
        replacePieces(names, paragraph, pieces, replacedLinks, units, language);
        return true;
    }
    if (text.size() == current.size())
        return false;
    // The bilingual write-back: every existing node stays as it is, the rest follows at the end, with
    // copies of the objects placed there.
    int skip = current.size();
    std::vector<TextPiece> rest;
    for (TextPiece &piece : pieces) {
        if (skip > 0 && (piece.object >= 0 || piece.text.size() <= skip)) {
            skip -= piece.text.size();
            continue;
        }
        piece.text.remove(0, std::max(0, skip));
        skip = 0;
        rest.push_back(std::move(piece));
    }
    std::vector<pugi::xml_node> left;
    writePieces(names, paragraph, paragraph, pugi::xml_node(), rest, units, true,
        scanText(names, paragraph).items, &left, language);
    return true;
}

} // namespace ooxml::wml
