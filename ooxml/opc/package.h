#pragma once

// The zip side of the layer, over libzip: reading entries of a package held in memory, and writing
// the package again with some entries replaced. Internal to ooxml/.

#include "ooxml/errors.h"
#include "ooxml/opc/deflate.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QCryptographicHash;
class QIODevice;
struct zip;

namespace ooxml {

// Entries are inflated into memory; a larger one is refused, so that a zip bomb cannot eat the
// memory. Real documents stay far below: a 1,000-page report has a document.xml of some 20 MiB.
inline constexpr std::size_t kMaxEntrySize = 512u * 1024u * 1024u;

// A buffer for an inflated part, which the XML parser then works in. A large one is backed by huge
// pages where the system offers them: filling a document.xml of tens of MiB page by page takes
// thousands of page faults, which cost more than the inflating.
class PartBuffer
{
public:
    PartBuffer() = default;
    ~PartBuffer();
    PartBuffer(PartBuffer &&other) noexcept;
    PartBuffer &operator=(PartBuffer &&other) noexcept;

    // A buffer of size bytes plus one spare; a null buffer when out of memory.
    static PartBuffer allocate(std::size_t size);

    char *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    void release();

    char *m_data = nullptr;
    std::size_t m_size = 0;
    void *m_mapping = nullptr; // when mapped: the whole mapping, which m_data lies in
    std::size_t m_mappingSize = 0;
};

class ZipReader
{
public:
    ~ZipReader();
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    // Opens the zip archive held in bytes, which must outlive the reader. Readers of .docx are
    // lenient where real writers are sloppy (a local header's time that differs from the central
    // directory's, bytes after the end record), but an entry whose header or data lies outside the
    // file is refused as damaged.
    static std::unique_ptr<ZipReader> open(const QByteArray &bytes, Error *error);

    // The entry names as the central directory stores them, in order. A Unicode Path extra field
    // may claim another name; Word goes by the stored one, and so does the layer.
    const std::vector<std::string> &names() const { return m_names; }
    // The index of the entry of that stored name, ignoring ASCII case as OPC part names do; -1 if
    // none.
    long long locate(const std::string &name) const;
    std::time_t modificationTime(long long index) const;
    // Inflates the whole entry into a buffer; null with *error set on failure.
    PartBuffer read(long long index, Error *error) const;

private:
    ZipReader(zip *archive, std::vector<std::string> names)
        : m_zip(archive)
        , m_names(std::move(names))
    {
    }
    zip *m_zip;
    std::vector<std::string> m_names;
};

// An entry to write anew: deflated data as it is to be stored, with its modification time.
struct Replacement
{
    long long index = -1;
    const DeflatedPart *part = nullptr;
    std::time_t mtime = 0;
};

// Writes the package held in bytes to out, with the given entries replaced. Every other entry is
// copied as it stands: its compressed data is not inflated again, and the entries keep their order
// and the names that names (ZipReader::names()) gives them. hash (may be null) takes every byte
// written.
bool writePackage(const QByteArray &bytes, const std::vector<std::string> &names,
    const std::vector<Replacement> &replacements, QIODevice *out, Error *error,
    QCryptographicHash *hash = nullptr);

} // namespace ooxml
