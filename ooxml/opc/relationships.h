#pragma once

// The package's relationships (Open Packaging Conventions): which part a part refers to, by type.
// Internal to ooxml/.

#include <string>
#include <vector>

namespace ooxml {

class ZipReader;

namespace opc {

    struct Relationship
    {
        std::string id;
        std::string type; // the last segment of the type URI ("header")
        std::string target; // an entry name
    };

    // "word/_rels/document.xml.rels" for "word/document.xml"; "_rels/.rels" for the package ("").
    std::string relationshipsPartName(const std::string &source);

    // A relationship's target as an entry name: a relative target resolved against sourceFolder
    // (with its trailing slash), one that starts with "/" against the package's root, "." and ".."
    // applied (none climbs above the root), percent escapes decoded. A target with a scheme or a host
    // is returned as it stands; an empty one gives an empty name.
    std::string resolveTarget(const std::string &sourceFolder, const std::string &target);

    // The internal relationships of the part named source ("" for the package itself); false when
    // the relationship part is there but cannot be read. A part without one has none.
    bool readRelationships(const ZipReader &zip, const std::string &source, std::vector<Relationship> *out);

    // The relationship of that id, or null.
    const Relationship *relationshipOf(const std::vector<Relationship> &relationships, const char *id);

    // The target of the first relationship of that type, or an empty string.
    std::string targetOf(const std::vector<Relationship> &relationships, const char *type);

    // The main document part, as named by the package relationships (word/document.xml in practice).
    std::string mainPartName(const ZipReader &zip);

} // namespace opc

} // namespace ooxml
