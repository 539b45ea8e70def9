#pragma once

// One XML part of the package: its entry, its parsed tree, and whether its text was set. Internal
// to ooxml/.

#include "ooxml/drawingml/textmodel.h"
#include "ooxml/errors.h"
#include "ooxml/opc/package.h"
#include "ooxml/opc/partcache.h"
#include "ooxml/wordml/names.h"

#include <QString>
#include <ctime>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace ooxml {

class Part
{
public:
    Part(std::string name, long long index, std::time_t mtime)
        : m_name(std::move(name))
        , m_index(index)
        , m_mtime(mtime)
    {
    }

    const std::string &name() const { return m_name; }
    long long index() const { return m_index; }
    std::time_t mtime() const { return m_mtime; }
    bool dirty() const { return m_dirty; }
    void setDirty() { m_dirty = true; }
    pugi::xml_node root() const { return m_xml.document_element(); }
    // Element names of WordprocessingML and DrawingML under the prefixes the part binds them to.
    const wml::Names &names() const { return m_names; }
    const dml::Names &drawingNames() const { return m_drawingNames; }
    // The prefix the root element binds to namespaceUri, or fallback when it binds none.
    std::string prefixOf(const char *namespaceUri, const char *fallback) const;

    // Parses the part, whose root must be the element rootName of namespaceUri. A part that
    // declares a DTD is refused, as Word refuses it; so is a Strict OOXML WordprocessingML part.
    bool parse(PartBuffer buffer, const char *namespaceUri, const char *rootName, Error *error);
    bool serialize(DeflatedPart *part) const;

private:
    std::string m_name;
    long long m_index;
    std::time_t m_mtime;
    bool m_dirty = false;

    // The parsed part lives in its buffer (in-place parsing), so the buffer goes before the tree.
    PartBuffer m_buffer;
    pugi::xml_document m_xml;
    pugi::xml_encoding m_encoding = pugi::encoding_utf8;
    bool m_rawPrologue = false;
    std::string m_prologue;
    bool m_bom = false;
    wml::Names m_names;
    dml::Names m_drawingNames;
};

// The entry at index, read and parsed as a part whose root is rootName of namespaceUri; null with
// *error set when it cannot be.
std::unique_ptr<Part> readPart(
    const ZipReader &zip, long long index, const char *namespaceUri, const char *rootName, Error *error);

// The main part of a format's package at index of zip, whose root must be root of rootNamespace;
// null with *error set when it cannot be read. A root of strictNamespace is refused as StrictOoxml,
// any other root as notThisFormat (NotPresentation, NotWorkbook: the package holds another format's
// main part, or none the format knows).
std::unique_ptr<Part> readMainPart(const ZipReader &zip, long long index, const char *rootNamespace,
    const char *strictNamespace, const char *root, Error::Kind notThisFormat, Error *error);

// The parts of a package that a main part's relationships lead to, read as parts.
class PartCache : public opc::PartCache<Part>
{
public:
    // zip must outlive the object.
    PartCache(const ZipReader &zip, const Part &main)
        : opc::PartCache<Part>(zip, main.index(), readPart)
    {
    }
};

} // namespace ooxml
