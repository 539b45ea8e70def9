#pragma once

// What the rooms of the other formats share to list their stories: the parts a package's
// relationships name, each parsed once by entry name and kept, and the main part's check. Internal
// to ooxml/.

#include "ooxml/errors.h"
#include "ooxml/opc/relationships.h"

#include <QList>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace docx {

class Part;
class ZipReader;

// The main part at index of zip, whose root must be root of rootNamespace; null with *error set when
// it cannot be read. A root of strictNamespace is refused as StrictOoxml, any other root as
// NotWordDocument (the caller's word for "not a document this tool reads").
std::unique_ptr<Part> readMainPart(const ZipReader &zip, long long index, const char *rootNamespace,
    const char *strictNamespace, const char *root, Error *error);

// The relationship of that id, or null.
const opc::Relationship *relationshipOf(const std::vector<opc::Relationship> &relationships, const char *id);

// The value of the first attribute of node whose local name is local and that has a prefix (r:id
// under any prefix); "" when there is none.
const char *prefixedAttribute(pugi::xml_node node, const char *local);

class PartCache
{
public:
    // zip and main must outlive the object.
    PartCache(const ZipReader &zip, const Part &main);
    ~PartCache();

    // The part of that entry name parsed with its root, once; null when it cannot be (missing, the
    // main part itself, not well-formed, not of its kind), its cause then added to reasons, each
    // time it is asked for.
    Part *parsed(
        const std::string &name, const char *rootNamespace, const char *root, QList<SkippedPart> &reasons);
    // The parts whose text was set.
    std::vector<const Part *> dirtyParts() const;

private:
    struct Entry;
    const ZipReader &m_zip;
    const Part &m_main;
    std::vector<std::unique_ptr<Entry>> m_entries;
};

} // namespace docx
