#include "ooxml/opc/package.h"

#include "ooxml/errors.h"

#include <QCryptographicHash>
#include <QIODevice>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <zip.h>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace ooxml {

namespace {

    Error errorForOpen(int code, const QByteArray &bytes)
    {
        switch (code) {
        case ZIP_ER_MEMORY:
            return Error::Kind::OutOfMemory;
        case ZIP_ER_NOZIP:
            // A file that starts like a zip but has no directory at its end was cut short.
            return bytes.startsWith("PK\x03\x04") ? Error::Kind::Damaged : Error::Kind::NotZip;
        case ZIP_ER_INCONS:
        case ZIP_ER_EOF:
        case ZIP_ER_SEEK:
        case ZIP_ER_READ:
        case ZIP_ER_CRC:
            return Error::Kind::Damaged;
        default:
            return Error::Kind::NotZip;
        }
    }

    Error errorForRead(int code)
    {
        switch (code) {
        case ZIP_ER_MEMORY:
            return Error::Kind::OutOfMemory;
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
        case ZIP_ER_ENCRNOTSUPP:
            return Error::Kind::Encrypted;
        case ZIP_ER_COMPNOTSUPP:
            return Error::Kind::UnsupportedCompression;
        default:
            return Error::Kind::Damaged;
        }
    }

    quint64 le(const QByteArray &b, std::size_t at, int width)
    {
        quint64 v = 0;
        for (int i = width - 1; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(b[static_cast<int>(at) + i]);
        return v;
    }

    // What the central directory stores of an entry, read from the bytes themselves: libzip replaces
    // a name by the one of a Unicode Path extra field and keeps no trace of the stored one.
    struct StoredEntry
    {
        std::string name;
        quint64 localOffset = 0;
    };

    // The central directory's entries in order; empty when it cannot be walked (libzip opened the
    // archive, so the caller then goes by libzip's view).
    std::vector<StoredEntry> storedEntries(const QByteArray &bytes)
    {
        const auto size = static_cast<std::size_t>(bytes.size());
        if (size < 22)
            return {};
        // The end record is the last one whose directory starts where it says; a comment or trailing
        // bytes may follow it.
        const std::size_t lowest = size > 22 + 0xFFFF + 4096 ? size - (22 + 0xFFFF + 4096) : 0;
        for (std::size_t end = size - 22 + 1; end-- > lowest;) {
            if (std::memcmp(bytes.constData() + end, "PK\x05\x06", 4) != 0)
                continue;
            quint64 count = le(bytes, end + 10, 2);
            quint64 offset = le(bytes, end + 16, 4);
            if ((count == 0xFFFF || offset == 0xFFFFFFFFu) && end >= 20
                && std::memcmp(bytes.constData() + end - 20, "PK\x06\x07", 4) == 0) {
                const quint64 record = le(bytes, end - 20 + 8, 8);
                if (record > size - 56 || std::memcmp(bytes.constData() + record, "PK\x06\x06", 4) != 0)
                    continue;
                count = le(bytes, record + 32, 8);
                offset = le(bytes, record + 48, 8);
            }
            std::vector<StoredEntry> entries;
            std::size_t at = offset;
            for (quint64 i = 0; i < count; ++i) {
                if (at > size - 46 || std::memcmp(bytes.constData() + at, "PK\x01\x02", 4) != 0)
                    break;
                const std::size_t nameLength = le(bytes, at + 28, 2);
                const std::size_t extraLength = le(bytes, at + 30, 2);
                const std::size_t commentLength = le(bytes, at + 32, 2);
                if (at + 46 + nameLength > size)
                    break;
                StoredEntry e;
                e.name.assign(bytes.constData() + at + 46, nameLength);
                e.localOffset = le(bytes, at + 42, 4);
                entries.push_back(std::move(e));
                at += 46 + nameLength + extraLength + commentLength;
            }
            if (entries.size() == count)
                return entries;
        }
        return {};
    }

    bool asciiEqualNoCase(const std::string &a, const std::string &b)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z')
                x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z')
                y = static_cast<char>(y - 'A' + 'a');
            if (x != y)
                return false;
        }
        return true;
    }

    // The first name that two entries share, ignoring ASCII case as OPC part names do; empty when
    // every name is its own.
    std::string duplicateName(const std::vector<std::string> &names)
    {
        std::vector<std::pair<std::string, std::size_t>> folded;
        folded.reserve(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::string name = names[i];
            for (char &c : name) {
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            }
            folded.emplace_back(std::move(name), i);
        }
        std::sort(folded.begin(), folded.end());
        std::size_t first = names.size();
        for (std::size_t i = 1; i < folded.size(); ++i) {
            if (folded[i].first == folded[i - 1].first)
                first = std::min(first, folded[i - 1].second);
        }
        return first < names.size() ? names[first] : std::string();
    }

} // namespace

PartBuffer::~PartBuffer()
{
    release();
}

PartBuffer::PartBuffer(PartBuffer &&other) noexcept
{
    *this = std::move(other);
}

PartBuffer &PartBuffer::operator=(PartBuffer &&other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapping = std::exchange(other.m_mapping, nullptr);
        m_mappingSize = std::exchange(other.m_mappingSize, 0);
    }
    return *this;
}

void PartBuffer::release()
{
#ifdef MADV_HUGEPAGE
    if (m_mapping) {
        munmap(m_mapping, m_mappingSize);
        m_mapping = nullptr;
        m_data = nullptr;
    }
#endif
    std::free(m_data);
    m_data = nullptr;
}

PartBuffer PartBuffer::allocate(std::size_t size)
{
    PartBuffer buffer;
    buffer.m_size = size;
#ifdef MADV_HUGEPAGE
    constexpr std::size_t hugePage = 2u << 20;
    if (size >= hugePage) {
        // Huge pages must be aligned: map one more and start at the first boundary.
        const std::size_t length = (size + 1 + hugePage - 1) / hugePage * hugePage + hugePage;
        void *mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping != MAP_FAILED) {
            const auto address = reinterpret_cast<std::uintptr_t>(mapping);
            const std::uintptr_t aligned = (address + hugePage - 1) / hugePage * hugePage;
            madvise(reinterpret_cast<void *>(aligned), length - (aligned - address), MADV_HUGEPAGE);
            buffer.m_mapping = mapping;
            buffer.m_mappingSize = length;
            buffer.m_data = reinterpret_cast<char *>(aligned);
            return buffer;
        }
    }
#endif
    // One spare byte: a parser may be handed an empty part, but not a null pointer.
    buffer.m_data = static_cast<char *>(std::malloc(size + 1));
    return buffer;
}

ZipReader::~ZipReader()
{
    zip_discard(m_zip);
}

std::unique_ptr<ZipReader> ZipReader::open(const QByteArray &bytes, Error *error)
{
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t *source
        = zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &ze);
    if (!source) {
        *error = errorForOpen(zip_error_code_zip(&ze), bytes);
        zip_error_fini(&ze);
        return nullptr;
    }
    // Not ZIP_CHECKCONS: it refuses packages that Word opens, such as those whose local headers
    // carry another time than the central directory. What matters is checked below and on reading.
    zip_t *archive = zip_open_from_source(source, ZIP_RDONLY, &ze);
    if (!archive) {
        zip_source_free(source);
        *error = errorForOpen(zip_error_code_zip(&ze), bytes);
        zip_error_fini(&ze);
        return nullptr;
    }
    zip_error_fini(&ze);

    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::vector<StoredEntry> stored = storedEntries(bytes);
    const bool walked = static_cast<zip_int64_t>(stored.size()) == count;
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    const auto size = static_cast<quint64>(bytes.size());
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) != 0) {
            zip_discard(archive);
            *error = Error::Kind::Damaged;
            return nullptr;
        }
        if (!walked) {
            names.emplace_back(st.name ? st.name : "");
            continue;
        }
        // A file cut short but with its directory intact: the local header or the data is missing.
        const quint64 at = stored[static_cast<std::size_t>(i)].localOffset;
        bool inside = at != 0xFFFFFFFFu;
        if (inside) {
            inside = at <= size - std::min<quint64>(size, 30)
                && std::memcmp(bytes.constData() + at, "PK\x03\x04", 4) == 0;
            if (inside) {
                const quint64 data = at + 30 + le(bytes, at + 26, 2) + le(bytes, at + 28, 2);
                inside = !(st.valid & ZIP_STAT_COMP_SIZE) || (data <= size && st.comp_size <= size - data);
            }
        } else {
            inside = true; // a ZIP64 offset, kept in an extra field: left to libzip
        }
        if (!inside) {
            zip_discard(archive);
            *error = Error::Kind::Damaged;
            return nullptr;
        }
        names.push_back(std::move(stored[static_cast<std::size_t>(i)].name));
    }
    // Two entries of one name: readers differ on which one counts (this layer would translate the
    // first and copy the second, which others read), so the package is refused.
    const std::string duplicate = duplicateName(names);
    if (!duplicate.empty()) {
        zip_discard(archive);
        *error
            = Error(Error::Kind::DuplicateEntry, QString::fromUtf8(duplicate.data(), int(duplicate.size())));
        return nullptr;
    }
    return std::unique_ptr<ZipReader>(new ZipReader(archive, std::move(names)));
}

long long ZipReader::locate(const std::string &name) const
{
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        if (asciiEqualNoCase(m_names[i], name))
            return static_cast<long long>(i);
    }
    return -1;
}

std::time_t ZipReader::modificationTime(long long index) const
{
    zip_stat_t st;
    if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_MTIME))
        return std::time(nullptr);
    return st.mtime;
}

PartBuffer ZipReader::read(long long index, Error *error) const
{
    const auto i = static_cast<zip_uint64_t>(index);
    zip_stat_t st;
    if (zip_stat_index(m_zip, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        *error = Error::Kind::Damaged;
        return PartBuffer();
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
        *error = Error::Kind::Encrypted;
        return PartBuffer();
    }
    if (st.size > kMaxEntrySize) {
        *error = Error::Kind::EntryTooLarge;
        return PartBuffer();
    }
    if ((st.valid & ZIP_STAT_COMP_METHOD)
        && !zip_compression_method_supported(static_cast<zip_int32_t>(st.comp_method), 0)) {
        *error = Error::Kind::UnsupportedCompression;
        return PartBuffer();
    }

    PartBuffer buffer = PartBuffer::allocate(st.size);
    if (!buffer) {
        *error = Error::Kind::OutOfMemory;
        return PartBuffer();
    }
    zip_file_t *file = zip_fopen_index(m_zip, i, 0);
    if (!file) {
        *error = errorForRead(zip_error_code_zip(zip_get_error(m_zip)));
        return PartBuffer();
    }
    // The stated size bounds what is read, whatever the compressed stream would expand to. The
    // extra read past the end lets libzip check the CRC.
    const zip_int64_t n = st.size > 0 ? zip_fread(file, buffer.data(), st.size) : 0;
    char probe;
    const bool ok = n == static_cast<zip_int64_t>(st.size) && zip_fread(file, &probe, 1) == 0;
    const int code = zip_error_code_zip(zip_file_get_error(file));
    zip_fclose(file);
    if (!ok) {
        *error = errorForRead(code);
        return PartBuffer();
    }
    return buffer;
}

// A zip source that hands libzip the part's data already deflated, with its size and CRC, so that
// libzip stores it as it is.
class DeflatedSource
{
public:
    explicit DeflatedSource(const DeflatedPart &part, std::time_t mtime)
        : m_part(part)
        , m_mtime(mtime)
    {
        zip_error_init(&m_error);
    }
    ~DeflatedSource() { zip_error_fini(&m_error); }

    static zip_int64_t callback(void *self, void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        return static_cast<DeflatedSource *>(self)->handle(data, length, command);
    }

private:
    zip_int64_t handle(void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            m_piece = 0;
            m_offset = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            std::size_t done = 0;
            while (done < length && m_piece < m_part.pieces.size()) {
                const std::string &piece = m_part.pieces[m_piece];
                const std::size_t n = std::min<std::size_t>(length - done, piece.size() - m_offset);
                std::memcpy(static_cast<char *>(data) + done, piece.data() + m_offset, n);
                done += n;
                m_offset += n;
                if (m_offset == piece.size()) {
                    ++m_piece;
                    m_offset = 0;
                }
            }
            return static_cast<zip_int64_t>(done);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            if (length < sizeof(zip_stat_t)) {
                zip_error_set(&m_error, ZIP_ER_INVAL, 0);
                return -1;
            }
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC
                | ZIP_STAT_MTIME | ZIP_STAT_ENCRYPTION_METHOD;
            st->size = m_part.size;
            st->comp_size = m_part.compressedSize;
            st->comp_method = ZIP_CM_DEFLATE;
            st->crc = m_part.crc;
            st->mtime = m_mtime;
            st->encryption_method = ZIP_EM_NONE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, length);
        case ZIP_SOURCE_FREE:
            delete this;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    const DeflatedPart &m_part;
    std::time_t m_mtime;
    std::size_t m_piece = 0;
    std::size_t m_offset = 0;
    zip_error_t m_error;
};

bool writePackage(const QByteArray &bytes, const std::vector<std::string> &names,
    const std::vector<Replacement> &replacements, QIODevice *out, Error *error, QCryptographicHash *hash)
{
    zip_error_t ze;
    zip_error_init(&ze);
    // libzip writes the new archive into the same in-memory source. The source gets a copy of its
    // own: when writing, libzip 1.7 shares the unchanged head of the input with the output and later
    // frees it, whoever owns it.
    void *copy = std::malloc(static_cast<std::size_t>(bytes.size()));
    if (!copy) {
        *error = Error::Kind::OutOfMemory;
        return false;
    }
    std::memcpy(copy, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    zip_source_t *package = zip_source_buffer_create(copy, static_cast<zip_uint64_t>(bytes.size()), 1, &ze);
    if (!package)
        std::free(copy);
    zip_t *archive = package ? zip_open_from_source(package, 0, &ze) : nullptr;
    if (!archive) {
        if (package)
            zip_source_free(package);
        zip_error_fini(&ze);
        *error = Error::Kind::PackFailed;
        return false;
    }
    zip_error_fini(&ze);

    bool ok = static_cast<std::size_t>(zip_get_num_entries(archive, 0)) == names.size();
    // libzip names an entry after its Unicode Path extra field when it has one: such entries get
    // their stored names back, through names no entry has, since two of them may have swapped.
    std::vector<zip_uint64_t> renamed;
    for (std::size_t i = 0; ok && i < names.size(); ++i) {
        const char *current = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
        if (current && names[i] == current)
            continue;
        const std::string temporary = "\x01" + std::to_string(i);
        ok = zip_file_rename(archive, i, temporary.c_str(), 0) == 0;
        renamed.push_back(i);
    }
    for (const zip_uint64_t i : renamed)
        ok = ok && zip_file_rename(archive, i, names[i].c_str(), 0) == 0;

    for (const Replacement &r : replacements) {
        if (!ok)
            break;
        const auto i = static_cast<zip_uint64_t>(r.index);
        // The source frees itself when libzip is done with it (ZIP_SOURCE_FREE).
        auto *deflated = new DeflatedSource(*r.part, r.mtime);
        zip_source_t *source = zip_source_function(archive, &DeflatedSource::callback, deflated);
        if (!source)
            delete deflated;
        ok = source && zip_file_replace(archive, i, source, 0) == 0;
        if (!ok && source)
            zip_source_free(source);
        // Deflate, like the data: libzip then stores the data as it is, without compressing it again.
        ok = ok && zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 0) == 0
            && zip_file_set_mtime(archive, i, r.mtime, 0) == 0;
    }
    zip_source_keep(package);
    if (!ok || zip_close(archive) != 0) {
        const bool memory = zip_error_code_zip(zip_get_error(archive)) == ZIP_ER_MEMORY;
        zip_discard(archive);
        zip_source_free(package);
        *error = memory ? Error::Kind::OutOfMemory : Error::Kind::PackFailed;
        return false;
    }

    ok = zip_source_open(package) == 0;
    if (ok) {
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (;;) {
            const zip_int64_t n
                = zip_source_read(package, chunk.data(), static_cast<zip_uint64_t>(chunk.size()));
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            if (out->write(chunk.constData(), n) != n) {
                ok = false;
                break;
            }
            if (hash)
                hash->addData(chunk.constData(), static_cast<int>(n));
        }
        zip_source_close(package);
    }
    zip_source_free(package);
    if (!ok)
        *error = Error::Kind::WriteFailed;
    return ok;
}

} // namespace ooxml
