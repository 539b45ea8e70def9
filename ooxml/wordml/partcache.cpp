/*
 * Reads a package's XML parts on demand and keeps them, so that one part has one tree however many
 * relationships lead to it. parsed() turns a name into a zip index and returns the entry made for
 * it earlier, or reads the part and records the outcome, failures included. The cache owns the
 * parts; callers edit them through the returned pointers, and dirtyParts() then gathers the
 * changed ones. The main part is read first, by readMainPart(), and stays outside the cache.
 */
#include "ooxml/wordml/partcache.h"

#include "ooxml/opc/package.h"
#include "ooxml/wordml/part.h"
#include "ooxml/xml.h"

#include <cstring>

namespace docx {

std::unique_ptr<Part> readMainPart(const ZipReader &zip, long long index, const char *rootNamespace,
    const char *strictNamespace, const char *root, Error *error)
{
    Error cause;
    std::unique_ptr<Part> part = readPart(zip, index, rootNamespace, root, &cause);
    if (part)
        return part;
    // Only a wrong root is worth a second read, which just picks the error: its tree is dropped.
    // Other failures keep their own cause.
    if (cause.kind == Error::Kind::UnexpectedPart) {
        // Strict is told from the root's namespace, as for Word.
        std::unique_ptr<Part> strict = readPart(zip, index, strictNamespace, root, &cause);
        *error = strict ? Error::Kind::StrictOoxml : Error::Kind::NotWordDocument;
        return nullptr;
    }
    *error = cause;
    return nullptr;
}

const opc::Relationship *relationshipOf(const std::vector<opc::Relationship> &relationships, const char *id)
{
    for (const opc::Relationship &r : relationships) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

// The prefix itself is not compared: for local "id", a node with id="256" r:id="rId2" gives
// "rId2".
const char *prefixedAttribute(pugi::xml_node node, const char *local)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        if (std::strcmp(xml::localName(a.name()), local) == 0 && std::strchr(a.name(), ':'))
            return a.value();
    }
    return "";
}

struct PartCache::Entry
{
    std::string name;
    long long index; // -1 when the package lacks it
    std::unique_ptr<Part> part; // once parsed
    Error error; // why it cannot be read, once tried
};

PartCache::PartCache(const ZipReader &zip, const Part &main)
    : m_zip(zip)
    , m_main(main)
{
}

PartCache::~PartCache() = default;

Part *PartCache::parsed(
    const std::string &name, const char *rootNamespace, const char *root, QList<SkippedPart> &reasons)
{
    const long long index = m_zip.locate(name);
    for (const auto &e : m_entries) {
        // Two spellings that locate the same entry share one tree, so edits cannot split between
        // copies. A missing part has index -1 and is matched by name instead.
        if (index >= 0 ? e->index == index : e->name == name) {
            if (!e->part)
                reasons.append({ QString::fromStdString(e->name), e->error });
            return e->part.get();
        }
    }
    m_entries.push_back(std::unique_ptr<Entry>(new Entry { name, index, nullptr, Error() }));
    Entry &entry = *m_entries.back();
    if (index < 0)
        entry.error = Error::Kind::PartMissing;
    else if (index == m_main.index())
        entry.error = Error::Kind::RelationshipCycle;
    else
        entry.part = readPart(m_zip, index, rootNamespace, root, &entry.error);
    if (!entry.part)
        reasons.append({ QString::fromStdString(name), entry.error });
    return entry.part.get();
}

std::vector<const Part *> PartCache::dirtyParts() const
{
    std::vector<const Part *> dirty;
    for (const auto &e : m_entries) {
        if (e->part && e->part->dirty())
            dirty.push_back(e->part.get());
    }
    return dirty;
}

} // namespace docx
