#pragma once

// The parts a package's relationships name, each read once by entry name and kept while the package
// is open: what the rooms of every format list their stories through. The cache knows entries and
// relationships, not markup: the format's room hands it the reader that parses a part. Internal to
// ooxml/.

#include "ooxml/errors.h"
#include "ooxml/opc/package.h"

#include <QList>
#include <QString>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ooxml::opc {

// P is the parsed part: it tells its entry (index()) and whether its text was set (dirty()).
template <class P> class PartCache
{
public:
    // Reads the entry at index as a part whose root is the element root of rootNamespace; null with
    // *error set when it cannot be.
    using Reader = std::unique_ptr<P> (*)(
        const ZipReader &zip, long long index, const char *rootNamespace, const char *root, Error *error);

    // zip must outlive the object. mainIndex: the main part's entry, which no relationship of the
    // package may lead back to.
    PartCache(const ZipReader &zip, long long mainIndex, Reader read)
        : m_zip(zip)
        , m_mainIndex(mainIndex)
        , m_read(read)
    {
    }

    // The part of that entry name parsed with its root, once; null when it cannot be (missing, the
    // main part itself, not well-formed, not of its kind, or asked for before as a part of another
    // kind: a layout whose master is itself leads nowhere), its cause then added to reasons each time
    // it is asked for.
    P *parsed(
        const std::string &name, const char *rootNamespace, const char *root, QList<SkippedPart> &reasons)
    {
        const long long index = m_zip.locate(name);
        for (const auto &e : m_entries) {
            if (index >= 0 ? e->index == index : e->name == name) {
                const bool sameKind
                    = std::strcmp(e->rootNamespace, rootNamespace) == 0 && std::strcmp(e->root, root) == 0;
                if (!e->part || !sameKind)
                    reasons.append({ QString::fromStdString(e->name),
                        sameKind ? e->error : Error::Kind::UnexpectedPart });
                return sameKind ? e->part.get() : nullptr;
            }
        }
        m_entries.push_back(
            std::unique_ptr<Entry>(new Entry { name, index, rootNamespace, root, nullptr, Error() }));
        Entry &entry = *m_entries.back();
        if (index < 0)
            entry.error = Error::Kind::PartMissing;
        else if (index == m_mainIndex)
            entry.error = Error::Kind::RelationshipCycle;
        else
            entry.part = m_read(m_zip, index, rootNamespace, root, &entry.error);
        if (!entry.part)
            reasons.append({ QString::fromStdString(name), entry.error });
        return entry.part.get();
    }

    // The part of that entry name once parsed; null when it was not asked for or could not be read.
    P *find(const std::string &name) const
    {
        for (const auto &e : m_entries) {
            if (e->name == name)
                return e->part.get();
        }
        return nullptr;
    }

    // The parts whose text was set.
    std::vector<const P *> dirtyParts() const
    {
        std::vector<const P *> dirty;
        for (const auto &e : m_entries) {
            if (e->part && e->part->dirty())
                dirty.push_back(e->part.get());
        }
        return dirty;
    }

private:
    struct Entry
    {
        std::string name;
        long long index; // -1 when the package lacks it
        const char *rootNamespace; // the kind it was read as
        const char *root;
        std::unique_ptr<P> part; // once parsed
        Error error; // why it cannot be read, once tried
    };

    const ZipReader &m_zip;
    long long m_mainIndex;
    Reader m_read;
    std::vector<std::unique_ptr<Entry>> m_entries;
};

} // namespace ooxml::opc
