#include "docx/document.h"

#include "docx/deflate.h"
#include "docx/errors.h"
#include "docx/package.h"
#include "docx/wordml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>
#include <new>
#include <pugixml.hpp>

namespace docx {

namespace {

    // Whitespace-only text survives (a w:t holding one space), and so do comments, processing
    // instructions and the layout between elements, so that untouched markup is written back as read.
    constexpr unsigned int kParseOptions = pugi::parse_full | pugi::parse_ws_pcdata;

    // An encrypted document is not a zip at all but an OLE compound file holding the encrypted package.
    const QByteArray kCompoundFileMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

    bool isEncryptedPackage(const QByteArray &bytes)
    {
        // The compound file's directory names its streams in UTF-16LE.
        static const QByteArray name = [] {
            QByteArray n;
            for (char c : QByteArrayLiteral("EncryptedPackage")) {
                n.append(c);
                n.append('\0');
            }
            return n;
        }();
        return bytes.contains(name);
    }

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

    // zlib's default level (6) takes about twice the time of level 3 for some 4 % less size on a
    // typical document.xml.
    constexpr int kCompressionLevel = 3;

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

    // The main document part, as named by the package relationships (word/document.xml in practice).
    std::string mainPartName(const ZipReader &zip)
    {
        const std::string fallback = "word/document.xml";
        const long long index = zip.locate("_rels/.rels");
        if (index < 0)
            return fallback;
        QString ignored;
        const PartBuffer buffer = zip.read(index, &ignored);
        if (!buffer)
            return fallback;
        pugi::xml_document rels;
        if (!rels.load_buffer_inplace(buffer.data(), buffer.size(), pugi::parse_default))
            return fallback;
        for (pugi::xml_node r = rels.document_element().first_child(); r; r = r.next_sibling()) {
            const char *type = r.attribute("Type").value();
            const std::size_t n = std::strlen(type);
            const char suffix[] = "/officeDocument";
            if (n < sizeof suffix - 1 || std::strcmp(type + n - (sizeof suffix - 1), suffix) != 0
                || std::strcmp(r.attribute("TargetMode").value(), "External") == 0)
                continue;
            std::string target = r.attribute("Target").value();
            while (!target.empty() && target.front() == '/')
                target.erase(0, 1);
            if (target.compare(0, 2, "./") == 0)
                target.erase(0, 2);
            return target.empty() ? fallback : target;
        }
        return fallback;
    }

} // namespace

class DocumentData
{
public:
    static std::unique_ptr<DocumentData> load(const QString &path, QString *error);
    bool save(const QString &path, QString *error) const;

    QList<Paragraph> paragraphs;
    QList<Table> tables;

    QString text(pugi::xml_node_struct *p) const { return wml::paragraphText(m_names, pugi::xml_node(p)); }
    void setText(pugi::xml_node_struct *p, const QString &text)
    {
        wml::setParagraphText(m_names, pugi::xml_node(p), text);
    }

    template <typename Handle> QList<Handle> children(pugi::xml_node_struct *container, const char *localName)
    {
        const std::vector<pugi::xml_node> nodes
            = wml::blockChildren(m_names, pugi::xml_node(container), localName);
        QList<Handle> handles;
        handles.reserve(static_cast<int>(nodes.size()));
        for (pugi::xml_node n : nodes)
            handles.append(Handle(this, n.internal_object()));
        return handles;
    }

private:
    bool parse(QString *error);
    bool serialize(DeflatedPart *part) const;

    QString m_canonicalPath;
    QByteArray m_package;
    std::vector<std::string> m_entryNames;
    long long m_mainIndex = -1;
    std::time_t m_mainTime = 0;

    // The parsed part lives in its buffer (in-place parsing), so the buffer goes after the document.
    PartBuffer m_buffer;
    pugi::xml_document m_xml;
    pugi::xml_encoding m_encoding = pugi::encoding_utf8;
    bool m_rawPrologue = false;
    std::string m_prologue;
    bool m_bom = false;
    wml::Names m_names;
};

std::unique_ptr<DocumentData> DocumentData::load(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        *error = errors::fileMissing();
        return nullptr;
    }
    if (info.isDir()) {
        *error = errors::isFolder();
        return nullptr;
    }
    // A device or a pipe could be read forever (/dev/zero) or block.
    if (!info.isFile()) {
        *error = errors::notRegularFile();
        return nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = errors::unreadable();
        return nullptr;
    }
    if (file.size() > static_cast<qint64>(kMaxEntrySize)) {
        *error = errors::fileTooLarge();
        return nullptr;
    }

    auto data = std::make_unique<DocumentData>();
    data->m_canonicalPath = info.canonicalFilePath();
    // The size as it was checked: a file that grows meanwhile is read as it was.
    data->m_package = file.read(file.size());
    if (file.error() != QFileDevice::NoError) {
        *error = errors::unreadable();
        return nullptr;
    }
    const QByteArray &bytes = data->m_package;
    if (bytes.isEmpty()) {
        *error = errors::emptyFile();
        return nullptr;
    }
    if (bytes.startsWith(kCompoundFileMagic)) {
        *error = isEncryptedPackage(bytes) ? errors::encrypted() : errors::legacyDoc();
        return nullptr;
    }

    const std::unique_ptr<ZipReader> zip = ZipReader::open(bytes, error);
    if (!zip)
        return nullptr;
    data->m_entryNames = zip->names();
    data->m_mainIndex = zip->locate(mainPartName(*zip));
    if (data->m_mainIndex < 0) {
        *error = errors::missingMainPart();
        return nullptr;
    }
    data->m_mainTime = zip->modificationTime(data->m_mainIndex);
    data->m_buffer = zip->read(data->m_mainIndex, error);
    if (!data->m_buffer || !data->parse(error))
        return nullptr;
    return data;
}

bool DocumentData::parse(QString *error)
{
    const char *b = m_buffer.data();
    const std::size_t size = m_buffer.size();
    m_bom = (size >= 3 && std::memcmp(b, "\xEF\xBB\xBF", 3) == 0)
        || (size >= 2 && (std::memcmp(b, "\xFF\xFE", 2) == 0 || std::memcmp(b, "\xFE\xFF", 2) == 0));
    // Parsing in place changes the buffer, so the prologue is taken first.
    const bool prologueFound = scanPrologue(b, size, &m_prologue);
    const pugi::xml_parse_result result
        = m_xml.load_buffer_inplace(m_buffer.data(), size, kParseOptions, pugi::encoding_auto);
    if (!result) {
        *error = result.status == pugi::status_out_of_memory ? errors::outOfMemory() : errors::badXml();
        return false;
    }
    // Package XML may not declare a DTD, and Word refuses a part that does. Its entities are never
    // expanded or fetched here: the part is refused instead of having "&x;" written back changed.
    for (pugi::xml_node n = m_xml.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_doctype) {
            *error = errors::doctypeDeclared();
            return false;
        }
    }
    m_encoding = result.encoding;
    m_rawPrologue = prologueFound && m_encoding == pugi::encoding_utf8;

    // The main namespace is the one bound to the root element's prefix.
    const pugi::xml_node root = m_xml.document_element();
    const std::string name = root.name();
    const std::size_t colon = name.find(':');
    const std::string prefix = colon == std::string::npos ? std::string() : name.substr(0, colon);
    const std::string local = colon == std::string::npos ? name : name.substr(colon + 1);
    const char *ns
        = root.attribute((prefix.empty() ? std::string("xmlns") : "xmlns:" + prefix).c_str()).value();
    if (std::strcmp(ns, wml::kStrictNamespace) == 0) {
        *error = errors::strictOoxml();
        return false;
    }
    if (std::strcmp(ns, wml::kTransitionalNamespace) != 0 || local != "document") {
        *error = errors::notWordDocument();
        return false;
    }
    m_names = wml::Names(prefix);

    // Setting text never adds or removes a block, so both lists hold for the document's life.
    pugi::xml_node_struct *body = root.child(m_names.body().c_str()).internal_object();
    if (body) {
        paragraphs = children<Paragraph>(body, "p");
        tables = children<Table>(body, "tbl");
    }
    return true;
}

bool DocumentData::serialize(DeflatedPart *part) const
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

bool DocumentData::save(const QString &path, QString *error) const
{
    const QFileInfo target(path);
    if (path.isEmpty() || !target.absoluteDir().exists()) {
        *error = errors::cannotWrite(errors::folderMissing());
        return false;
    }
    if (target.isDir()) {
        *error = errors::cannotWrite(errors::targetIsFolder());
        return false;
    }
    const QString canonical = target.canonicalFilePath();
    if (!canonical.isEmpty() && canonical == m_canonicalPath) {
        *error = errors::overwritesInput();
        return false;
    }

    DeflatedPart part;
    if (!serialize(&part)) {
        *error = errors::outOfMemory();
        return false;
    }
    // QSaveFile writes a temporary file next to the target and renames it into place on commit; on
    // any failure the temporary file goes and an existing target stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const bool permission
            = file.error() == QFileDevice::PermissionsError || !QFileInfo(target.absolutePath()).isWritable();
        *error = errors::cannotWrite(
            permission ? errors::noPermission() : errors::cannotCreate(file.errorString()));
        return false;
    }
    const std::vector<Replacement> replacements { { m_mainIndex, &part, m_mainTime } };
    if (!writePackage(m_package, m_entryNames, replacements, &file, error)) {
        file.cancelWriting();
        return false;
    }
    // QSaveFile (Qt 5.15) commits a file whose buffered data could not all be written, as when the
    // disk fills up: the data must be on disk, whole, before the rename.
    const qint64 written = file.pos();
    if (!file.flush() || file.size() != written) {
        file.cancelWriting();
        file.commit();
        *error = errors::cannotWrite(errors::writeFailed());
        return false;
    }
    if (!file.commit()) {
        *error = errors::cannotWrite(errors::writeFailed());
        return false;
    }
    return true;
}

QString Paragraph::text() const
{
    return m_node ? m_doc->text(m_node) : QString();
}

void Paragraph::setText(const QString &text)
{
    if (m_node)
        m_doc->setText(m_node, text);
}

bool Paragraph::onlyFieldResults() const
{
    // Not told apart yet: every paragraph counts as ordinary text.
    return false;
}

QList<Paragraph> Cell::paragraphs() const
{
    return m_node ? m_doc->children<Paragraph>(m_node, "p") : QList<Paragraph>();
}

QList<Cell> Row::cells() const
{
    return m_node ? m_doc->children<Cell>(m_node, "tc") : QList<Cell>();
}

QList<Row> Table::rows() const
{
    return m_node ? m_doc->children<Row>(m_node, "tr") : QList<Row>();
}

Document::Document(std::unique_ptr<DocumentData> data)
    : m_data(std::move(data))
{
}

Document::~Document() = default;

std::unique_ptr<Document> Document::open(const QString &path, QString *error)
{
    QString message;
    std::unique_ptr<DocumentData> data;
    // Errors are values: not even an exhausted memory may throw through the caller's Qt code.
    try {
        data = DocumentData::load(path, &message);
    } catch (const std::bad_alloc &) {
        message = errors::outOfMemory();
    }
    if (!data) {
        if (error)
            *error = message;
        return nullptr;
    }
    return std::unique_ptr<Document>(new Document(std::move(data)));
}

QList<Paragraph> Document::paragraphs() const
{
    return m_data->paragraphs;
}

QList<Table> Document::tables() const
{
    return m_data->tables;
}

QList<StoryParagraph> Document::storyParagraphs(QStringList *skipped) const
{
    // For now the body and its top-level tables only.
    if (skipped)
        skipped->clear();
    QList<StoryParagraph> list;
    for (const Paragraph &p : m_data->paragraphs)
        list.append({ StoryKind::Body, p, {} });
    for (const Table &t : m_data->tables)
        for (const Row &r : t.rows())
            for (const Cell &c : r.cells())
                for (const Paragraph &p : c.paragraphs())
                    list.append({ StoryKind::Tables, p, {} });
    return list;
}

bool Document::save(const QString &path, QString *error) const
{
    QString message;
    try {
        if (m_data->save(path, &message))
            return true;
    } catch (const std::bad_alloc &) {
        message = errors::outOfMemory();
    }
    if (error)
        *error = message;
    return false;
}

} // namespace docx
