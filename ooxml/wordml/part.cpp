#include "ooxml/wordml/part.h"

#include "ooxml/errors.h"
#include "ooxml/namespaces.h"
#include "ooxml/utf8.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <sys/mman.h>
#include <utility>

namespace ooxml {

namespace {

    // Whitespace-only text survives (a w:t holding one space), and so do comments, processing
    // instructions and the layout between elements, so that untouched markup is written back as read.
    constexpr unsigned int kParseOptions = pugi::parse_full | pugi::parse_ws_pcdata;

    // zlib's default level (6) takes about twice the time of level 3 for some 4 % less size on a
    // typical document.xml.
    constexpr int kCompressionLevel = 3;

    // The bytes before the root element (byte-order mark, XML declaration, comments), so that they are
    // written back exactly as they were; pugixml would re-quote the declaration. Returns false when the
    // prologue is not plain ASCII markup as expected.
    bool scanPrologue(const char *data, std::size_t size, std::string *prologue)
    {
        std::size_t i = 0;
        if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
            i = 3;
        auto startsWith = [&](const char *s) {
            const std::size_t n = std::strlen(s);
            return size - i >= n && std::memcmp(data + i, s, n) == 0;
        };
        auto skipPast = [&](const char *end) {
            const std::size_t n = std::strlen(end);
            for (; i + n <= size; ++i) {
                if (std::memcmp(data + i, end, n) == 0) {
                    i += n;
                    return true;
                }
            }
            return false;
        };
        for (;;) {
            while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
                ++i;
            if (startsWith("<?")) {
                if (!skipPast("?>"))
                    return false;
            } else if (startsWith("<!--")) {
                if (!skipPast("-->"))
                    return false;
            } else if (startsWith("<!")) {
                return false; // a document type declaration: leave it to the serializer
            } else if (startsWith("<")) {
                prologue->assign(data, i);
                return true;
            } else {
                return false;
            }
        }
    }

    // The parser takes its memory in pages of 32 KiB, one at least for every part, however small.
    // From the heap, a page is resident whole once it has been used and stays with the process after
    // its part is freed: a deck of 20 slides, 44 parts of a few KiB each, held 1.4 MiB of pages for
    // some 0.3 MiB of nodes, and a folder of decks peaked at 1.3 MiB a deck in flight. The pages a
    // small part is parsed into are mapped on their own instead: only what the part uses is
    // resident, and they go back to the system with it. A large part fills its pages, and the
    // short-lived trees that writing a paragraph uses are freed at once: theirs come from the heap,
    // where they are reused without a call to the system (mapping them cost a large document's
    // saving as much again).
    constexpr std::size_t kBlockHeader
        = 16; // the block's mapped size (0: from the heap); keeps the alignment
    constexpr std::size_t kMappedFrom = 16 * 1024;
    constexpr std::size_t kSmallPart = 32 * 1024; // XML bytes

    // Whether this thread is parsing a small part.
    thread_local bool t_parsingSmallPart = false;

    void *allocateParserBlock(std::size_t size)
    {
        if (size > std::numeric_limits<std::size_t>::max() - kBlockHeader)
            return nullptr;
        const std::size_t total = size + kBlockHeader;
        void *block = nullptr;
        std::size_t mapped = 0;
        if (t_parsingSmallPart && total >= kMappedFrom) {
            block = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block == MAP_FAILED)
                block = nullptr; // out of mappings: the heap may still have room
            else
                mapped = total;
        }
        if (!block)
            block = std::malloc(total);
        if (!block)
            return nullptr;
        std::memcpy(block, &mapped, sizeof mapped);
        return static_cast<char *>(block) + kBlockHeader;
    }

    void deallocateParserBlock(void *pointer)
    {
        if (!pointer)
            return;
        char *block = static_cast<char *>(pointer) - kBlockHeader;
        std::size_t mapped = 0;
        std::memcpy(&mapped, block, sizeof mapped);
        if (mapped)
            munmap(block, mapped);
        else
            std::free(block);
    }

    // Set before main(), before the first part is parsed: the parser frees every block through the
    // function that allocated it.
    [[maybe_unused]] const bool kParserMemorySet
        = (pugi::set_memory_management_functions(allocateParserBlock, deallocateParserBlock), true);

    class DeflatingWriter : public pugi::xml_writer
    {
    public:
        explicit DeflatingWriter(ParallelDeflater *deflater)
            : m_deflater(deflater)
        {
        }
        void write(const void *data, std::size_t size) override
        {
            m_deflater->write(static_cast<const char *>(data), size);
        }

    private:
        ParallelDeflater *m_deflater;
    };

} // namespace

std::string Part::prefixOf(const char *namespaceUri, const char *fallback) const
{
    for (pugi::xml_attribute a = root().first_attribute(); a; a = a.next_attribute()) {
        if (std::strcmp(a.value(), namespaceUri) != 0)
            continue;
        if (std::strcmp(a.name(), "xmlns") == 0)
            return std::string();
        if (std::strncmp(a.name(), "xmlns:", 6) == 0)
            return a.name() + 6;
    }
    return fallback;
}

bool Part::parse(PartBuffer buffer, const char *namespaceUri, const char *rootName, Error *error)
{
    m_buffer = std::move(buffer);
    const char *b = m_buffer.data();
    const std::size_t size = m_buffer.size();
    m_bom = (size >= 3 && std::memcmp(b, "\xEF\xBB\xBF", 3) == 0)
        || (size >= 2 && (std::memcmp(b, "\xFF\xFE", 2) == 0 || std::memcmp(b, "\xFE\xFF", 2) == 0));
    // Parsing in place changes the buffer, so the prologue is taken first.
    const bool prologueFound = scanPrologue(b, size, &m_prologue);
    // Checked on the bytes as read; only a part the parser takes for UTF-8 needs to be.
    const bool validUtf8 = isValidUtf8(b, size);
    t_parsingSmallPart = size < kSmallPart;
    const pugi::xml_parse_result result
        = m_xml.load_buffer_inplace(m_buffer.data(), size, kParseOptions, pugi::encoding_auto);
    t_parsingSmallPart = false;
    if (!result) {
        *error = result.status == pugi::status_out_of_memory ? Error::Kind::OutOfMemory : Error::Kind::BadXml;
        return false;
    }
    // pugixml takes such bytes through as they are: they would be copied into the translation
    // requests and the saved copy, where readers refuse them.
    if (result.encoding == pugi::encoding_utf8 && !validUtf8) {
        *error = Error(Error::Kind::InvalidText, QString::fromStdString(m_name));
        return false;
    }
    // Package XML may not declare a DTD, and Word refuses a part that does. Its entities are never
    // expanded or fetched here: the part is refused instead of having "&x;" written back changed.
    for (pugi::xml_node n = m_xml.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_doctype) {
            *error = Error::Kind::DoctypeDeclared;
            return false;
        }
    }
    m_encoding = result.encoding;
    m_rawPrologue = prologueFound && m_encoding == pugi::encoding_utf8;

    // The part's namespace is the one bound to the root element's prefix.
    const pugi::xml_node root = m_xml.document_element();
    const std::string name = root.name();
    const std::size_t colon = name.find(':');
    const std::string prefix = colon == std::string::npos ? std::string() : name.substr(0, colon);
    const std::string local = colon == std::string::npos ? name : name.substr(colon + 1);
    const char *ns
        = root.attribute((prefix.empty() ? std::string("xmlns") : "xmlns:" + prefix).c_str()).value();
    const bool wordprocessing = std::strcmp(namespaceUri, wml::kTransitionalNamespace) == 0;
    if (wordprocessing && std::strcmp(ns, wml::kStrictNamespace) == 0) {
        *error = Error::Kind::StrictOoxml;
        return false;
    }
    if (std::strcmp(ns, namespaceUri) != 0 || local != rootName) {
        *error = wordprocessing ? Error::Kind::NotWordDocument : Error::Kind::UnexpectedPart;
        return false;
    }
    m_names = wml::Names(wordprocessing ? prefix : prefixOf(wml::kTransitionalNamespace, "w"));
    m_drawingNames = dml::Names(prefixOf(ns::kDrawingML, "a"));
    return true;
}

bool Part::serialize(DeflatedPart *part) const
{
    // The markup goes straight into the compressor: the whole serialized part is never held.
    ParallelDeflater deflater(kCompressionLevel);
    DeflatingWriter writer(&deflater);
    if (m_rawPrologue) {
        deflater.write(m_prologue.data(), m_prologue.size());
        for (pugi::xml_node n = m_xml.document_element(); n; n = n.next_sibling())
            n.print(writer, "", pugi::format_raw, m_encoding);
    } else {
        m_xml.save(writer, "",
            pugi::format_raw | pugi::format_no_declaration | (m_bom ? pugi::format_write_bom : 0u),
            m_encoding);
    }
    return deflater.finish(part);
}

std::unique_ptr<Part> readPart(
    const ZipReader &zip, long long index, const char *namespaceUri, const char *rootName, Error *error)
{
    auto part = std::make_unique<Part>(
        zip.names()[static_cast<std::size_t>(index)], index, zip.modificationTime(index));
    PartBuffer buffer = zip.read(index, error);
    if (!buffer || !part->parse(std::move(buffer), namespaceUri, rootName, error))
        return nullptr;
    return part;
}

std::unique_ptr<Part> readMainPart(const ZipReader &zip, long long index, const char *rootNamespace,
    const char *strictNamespace, const char *root, Error::Kind notThisFormat, Error *error)
{
    Error cause;
    std::unique_ptr<Part> part = readPart(zip, index, rootNamespace, root, &cause);
    if (part)
        return part;
    if (cause.kind == Error::Kind::UnexpectedPart) {
        // Strict is told from the root's namespace, as for Word.
        std::unique_ptr<Part> strict = readPart(zip, index, strictNamespace, root, &cause);
        *error = strict ? Error::Kind::StrictOoxml : notThisFormat;
        return nullptr;
    }
    *error = cause;
    return nullptr;
}

} // namespace ooxml
