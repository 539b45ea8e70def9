#pragma once

// The walk of the text model: which elements of a container are its blocks (paragraphs, tables,
// rows, cells), which runs hold a paragraph's text, and which complex fields are open at each of
// their children. Internal to ooxml/.

#include "ooxml/wordml/names.h"

#include <pugixml.hpp>
#include <utility>
#include <vector>

namespace ooxml::wml {

// The children of container with the given local name ("p", "tbl", "tr", "tc") in document order,
// also those that stand at the same level inside block-level content controls (w:sdt/w:sdtContent)
// and custom XML elements (w:customXml), which readers show as ordinary content of the container.
std::vector<pugi::xml_node> blockChildren(
    const Names &names, pugi::xml_node container, const char *localName);

// The paragraphs and tables of container in document order, found as blockChildren() finds them.
std::vector<pugi::xml_node> blocks(const Names &names, pugi::xml_node container);

// Elements inside a paragraph whose runs are read as the paragraph's text. Deleted revisions
// (w:del, w:moveFrom), math and anything outside the main namespace (mc:AlternateContent) are not.
bool isRunContainer(const char *local);

// Calls fn(node) for every element named `match` among parent's children, in document order,
// looking through the wrappers that isWrapper(local name) accepts: a content control keeps its
// content in w:sdtContent (w:sdtPr and w:sdtEndPr only hold properties), every other wrapper
// directly. Iterative, so that absurdly deep nesting cannot exhaust the stack.
template <typename Match, typename IsWrapper, typename Fn>
void forEachThrough(const Names &names, pugi::xml_node parent, Match &&match, IsWrapper &&isWrapper, Fn &&fn)
{
    std::vector<pugi::xml_node> resume;
    pugi::xml_node node = parent.first_child();
    for (;;) {
        if (!node) {
            if (resume.empty())
                return;
            node = resume.back().next_sibling();
            resume.pop_back();
            continue;
        }
        if (const char *local = names.local(node)) {
            if (match(local)) {
                fn(node);
            } else if (isWrapper(local)) {
                const pugi::xml_node content
                    = equals(local, "sdt") ? node.child(names.sdtContent().c_str()) : node;
                if (content.first_child()) {
                    resume.push_back(node);
                    node = content.first_child();
                    continue;
                }
            }
        }
        node = node.next_sibling();
    }
}

// Calls fn(run) for every w:r whose text belongs to the content of parent (a paragraph, or a ruby
// base), in document order.
template <typename Fn> void forEachRun(const Names &names, pugi::xml_node parent, Fn &&fn)
{
    forEachThrough(
        names, parent, [](const char *local) { return equals(local, "r"); }, isRunContainer,
        std::forward<Fn>(fn));
}

// A complex field begun in the paragraph and not yet ended.
struct OpenField
{
    pugi::xml_node beginRun;
    bool inResult = false; // past its separate mark: what follows is the field's result
};

// Follows one w:fldChar of run through the fields it opens, separates and ends.
void followFieldChar(pugi::xml_node fldChar, pugi::xml_node run, std::vector<OpenField> &fields);

// Whether what follows stands in a field's code: between a complex field's begin and separate
// characters (of any field still open), where instructions are, never text.
bool inFieldCode(const std::vector<OpenField> &fields);

// Calls fn(run, child, fields) for every element child of every run whose text belongs to the
// paragraph, in document order, with the complex fields open at that child (a field character
// counts from itself on).
template <typename Fn> void forEachRunChild(const Names &names, pugi::xml_node paragraph, Fn &&fn)
{
    std::vector<OpenField> fields;
    forEachRun(names, paragraph, [&](pugi::xml_node run) {
        for (pugi::xml_node c = run.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            if (names.is(c, "fldChar"))
                followFieldChar(c, run, fields);
            fn(run, c, fields);
        }
    });
}

// Every node of node's subtree, node first, in document order. Iterative, so that absurdly deep
// nesting cannot exhaust the stack.
void collectTree(pugi::xml_node node, std::vector<pugi::xml_node> &out);

} // namespace ooxml::wml
