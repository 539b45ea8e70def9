#pragma once

// The zip side of the layer, over libzip: reading entries of a package held in memory, and writing
// the package again with one entry replaced. Internal to docx/.

#include "docx/deflate.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <ctime>
#include <memory>
#include <string>

class QIODevice;
struct zip;

namespace docx {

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

    // Opens the zip archive held in bytes, which must outlive the reader.
    static std::unique_ptr<ZipReader> open(const QByteArray &bytes, QString *error);

    // The index of the entry of that name, ignoring ASCII case as OPC part names do; -1 if none.
    long long locate(const std::string &name) const;
    std::time_t modificationTime(long long index) const;
    // Inflates the whole entry into a buffer; null with *error set on failure.
    PartBuffer read(long long index, QString *error) const;

private:
    explicit ZipReader(zip *archive)
        : m_zip(archive)
    {
    }
    zip *m_zip;
};

// Writes the package held in bytes to out, with the entry at index replaced by part (stored as the
// deflated data it is, keeping the modification time mtime). Every other entry is copied as it
// stands: its compressed data is not inflated again, and the entries keep their order.
bool writePackage(const QByteArray &bytes, long long index, const DeflatedPart &part, std::time_t mtime,
    QIODevice *out, QString *error);

} // namespace docx
