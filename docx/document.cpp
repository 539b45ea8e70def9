#include "docx/document.h"

#include "docx/deflate.h"
#include "docx/errors.h"
#include "docx/package.h"
#include "docx/wordml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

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

    // A relationship part's targets as entry names: relative targets resolved against the folder of
    // the part the relationships belong to, percent escapes decoded, "." and ".." applied.
    std::string resolveTarget(const std::string &sourceFolder, const std::string &target)
    {
        std::string decoded;
        for (std::size_t i = 0; i < target.size(); ++i) {
            if (target[i] == '%' && i + 2 < target.size()
                && std::isxdigit(static_cast<unsigned char>(target[i + 1]))
                && std::isxdigit(static_cast<unsigned char>(target[i + 2]))) {
                decoded += static_cast<char>(std::stoi(target.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                decoded += target[i];
            }
        }
        const std::string path
            = !decoded.empty() && decoded.front() == '/' ? decoded : sourceFolder + decoded;
        std::vector<std::string> segments;
        std::size_t from = 0;
        while (from <= path.size()) {
            std::size_t to = path.find('/', from);
            if (to == std::string::npos)
                to = path.size();
            const std::string segment = path.substr(from, to - from);
            if (segment == "..") {
                if (!segments.empty())
                    segments.pop_back();
            } else if (!segment.empty() && segment != ".") {
                segments.push_back(segment);
            }
            from = to + 1;
        }
        std::string joined;
        for (const std::string &segment : segments)
            joined += (joined.empty() ? "" : "/") + segment;
        return joined;
    }

    bool endsWith(const char *text, const char *suffix)
    {
        const std::size_t n = std::strlen(text);
        const std::size_t m = std::strlen(suffix);
        return n >= m && std::strcmp(text + n - m, suffix) == 0;
    }

    struct Relationship
    {
        std::string id;
        std::string type; // the last segment of the type URI ("header")
        std::string target; // an entry name
    };

    // "word/_rels/document.xml.rels" for "word/document.xml".
    std::string relationshipsPartName(const std::string &source)
    {
        const std::size_t slash = source.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : source.substr(0, slash + 1);
        const std::string file = slash == std::string::npos ? source : source.substr(slash + 1);
        return folder + "_rels/" + file + ".rels";
    }

    // The internal relationships of the part named source; false when the relationship part is there
    // but cannot be read.
    bool readRelationships(const ZipReader &zip, const std::string &source, std::vector<Relationship> *out)
    {
        const std::size_t slash = source.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : source.substr(0, slash + 1);
        const long long index = zip.locate(relationshipsPartName(source));
        if (index < 0)
            return true;
        QString ignored;
        const PartBuffer buffer = zip.read(index, &ignored);
        if (!buffer)
            return false;
        pugi::xml_document rels;
        if (!rels.load_buffer_inplace(buffer.data(), buffer.size(), pugi::parse_default))
            return false;
        for (pugi::xml_node r = rels.document_element().first_child(); r; r = r.next_sibling()) {
            if (r.type() != pugi::node_element
                || std::strcmp(r.attribute("TargetMode").value(), "External") == 0)
                continue;
            const char *type = r.attribute("Type").value();
            const char *last = std::strrchr(type, '/');
            const std::string target = resolveTarget(folder, r.attribute("Target").value());
            if (!last || target.empty())
                continue;
            out->push_back({ r.attribute("Id").value(), last + 1, target });
        }
        return true;
    }

    // The main document part, as named by the package relationships (word/document.xml in practice).
    std::string mainPartName(const ZipReader &zip)
    {
        std::vector<Relationship> rels;
        readRelationships(zip, std::string(), &rels);
        for (const Relationship &r : rels) {
            if (r.type == "officeDocument")
                return r.target;
        }
        return "word/document.xml";
    }

    // Tables in text boxes in tables ...: real documents nest a few levels, hostile ones thousands.
    constexpr int kMaxStoryDepth = 64;

} // namespace

// One XML part of the package: its entry, its parsed tree, and whether its text was set.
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
    const wml::Names &names() const { return m_names; }
    pugi::xml_node root() const { return m_xml.document_element(); }

    // Parses the part, which must be a WordprocessingML part whose root has the given local name.
    bool parse(PartBuffer buffer, const char *rootName, QString *error);
    bool serialize(DeflatedPart *part) const;

    Paragraph paragraph(pugi::xml_node node) { return Paragraph(this, node.internal_object()); }
    QString text(pugi::xml_node_struct *p) const { return wml::paragraphText(m_names, pugi::xml_node(p)); }
    void setText(pugi::xml_node_struct *p, const QString &text)
    {
        if (wml::setParagraphText(m_names, pugi::xml_node(p), text))
            m_dirty = true;
    }
    QList<Span> spans(pugi::xml_node_struct *p) const { return wml::spans(m_names, pugi::xml_node(p)); }
    void setFormattedText(pugi::xml_node_struct *p, const QString &text, const QList<Stretch> &stretches)
    {
        if (wml::setFormattedText(m_names, pugi::xml_node(p), text, stretches))
            m_dirty = true;
    }
    bool onlyFieldResults(pugi::xml_node_struct *p) const
    {
        return wml::onlyFieldResults(m_names, pugi::xml_node(p));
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
};

bool Part::parse(PartBuffer buffer, const char *rootName, QString *error)
{
    m_buffer = std::move(buffer);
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
    if (std::strcmp(ns, wml::kTransitionalNamespace) != 0 || local != rootName) {
        *error = errors::notWordDocument();
        return false;
    }
    m_names = wml::Names(prefix);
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

namespace {

    // The entry at index, read and parsed as a part whose root has the given local name; null with
    // *error set when it cannot be.
    std::unique_ptr<Part> readPart(
        const ZipReader &zip, long long index, const char *rootName, QString *error)
    {
        auto part = std::make_unique<Part>(
            zip.names()[static_cast<std::size_t>(index)], index, zip.modificationTime(index));
        PartBuffer buffer = zip.read(index, error);
        if (!buffer || !part->parse(std::move(buffer), rootName, error))
            return nullptr;
        return part;
    }

} // namespace

class DocumentData
{
public:
    static std::unique_ptr<DocumentData> load(const QString &path, QString *error);
    bool save(const QString &path, QString *error) const;
    QList<StoryParagraph> stories(QStringList *skipped);

    QList<Paragraph> paragraphs;
    QList<Table> tables;

private:
    // A part that the main part's relationships name as a story.
    struct StoryPart
    {
        StoryKind kind;
        std::string name;
        long long index; // -1 when the package lacks it
        std::unique_ptr<Part> part; // once parsed
        QString error; // why it cannot be read, once tried
    };

    void findStoryParts();
    Part *storyPart(StoryPart &story);
    void collect(Part *part, pugi::xml_node container, StoryKind kind, int depth, QList<StoryParagraph> &out);
    void collectTextBoxes(Part *part, pugi::xml_node under, int depth, QList<StoryParagraph> &out);
    void collectAlternatives(Part *part, pugi::xml_node alternate, int depth, QList<StoryParagraph> &out);

    QString m_canonicalPath;
    QByteArray m_package;
    // Reads m_package, so it goes after it.
    std::unique_ptr<ZipReader> m_zip;
    std::unique_ptr<Part> m_main;
    std::vector<StoryPart> m_storyParts;
    bool m_storyPartsFound = false;
    QStringList m_relationshipErrors;
    bool m_tooDeep = false;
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

    data->m_zip = ZipReader::open(bytes, error);
    if (!data->m_zip)
        return nullptr;
    const ZipReader &zip = *data->m_zip;
    const long long mainIndex = zip.locate(mainPartName(zip));
    if (mainIndex < 0) {
        *error = errors::missingMainPart();
        return nullptr;
    }
    data->m_main = readPart(zip, mainIndex, "document", error);
    if (!data->m_main)
        return nullptr;

    // Setting text never adds or removes a block, so both lists hold for the document's life.
    Part &main = *data->m_main;
    pugi::xml_node_struct *body = main.root().child(main.names().body().c_str()).internal_object();
    if (body) {
        data->paragraphs = main.children<Paragraph>(body, "p");
        data->tables = main.children<Table>(body, "tbl");
    }
    return data;
}

void DocumentData::findStoryParts()
{
    static const std::pair<const char *, StoryKind> kinds[] = {
        { "header", StoryKind::Headers },
        { "footer", StoryKind::Footers },
        { "footnotes", StoryKind::Footnotes },
        { "endnotes", StoryKind::Endnotes },
        { "comments", StoryKind::Comments },
    };
    const std::string &mainName = m_main->name();
    std::vector<Relationship> rels;
    if (!readRelationships(*m_zip, mainName, &rels)) {
        m_relationshipErrors << errors::skippedPart(
            QString::fromStdString(relationshipsPartName(mainName)), errors::badXml());
        return;
    }

    // Headers and footers in the order the sections first refer to them, then any others.
    std::vector<std::string> referenced;
    const wml::Names &names = m_main->names();
    for (pugi::xml_node n = m_main->root(); n;) {
        if (names.is(n, "headerReference") || names.is(n, "footerReference")) {
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
                if (endsWith(a.name(), ":id"))
                    referenced.emplace_back(a.value());
            }
        }
        // Document order, without recursion.
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && !n.next_sibling())
            n = n.parent();
        if (n)
            n = n.next_sibling();
    }
    std::stable_sort(rels.begin(), rels.end(), [&](const Relationship &a, const Relationship &b) {
        auto rank = [&](const Relationship &r) {
            return std::find(referenced.begin(), referenced.end(), r.id) - referenced.begin();
        };
        return rank(a) < rank(b);
    });

    for (const auto &[type, kind] : kinds) {
        for (const Relationship &r : rels) {
            if (r.type != type)
                continue;
            // One part named twice (by two relationships, or in another case) is one story.
            const long long index = m_zip->locate(r.target);
            const bool seen = std::any_of(m_storyParts.begin(), m_storyParts.end(),
                [&](const StoryPart &p) { return index >= 0 ? p.index == index : p.name == r.target; });
            if (!seen)
                m_storyParts.push_back({ kind, r.target, index, nullptr, QString() });
        }
    }
}

Part *DocumentData::storyPart(StoryPart &story)
{
    if (story.part || !story.error.isEmpty())
        return story.part.get();
    static const std::pair<StoryKind, const char *> roots[] = {
        { StoryKind::Headers, "hdr" },
        { StoryKind::Footers, "ftr" },
        { StoryKind::Footnotes, "footnotes" },
        { StoryKind::Endnotes, "endnotes" },
        { StoryKind::Comments, "comments" },
    };
    const char *root = "";
    for (const auto &[kind, name] : roots) {
        if (kind == story.kind)
            root = name;
    }
    const long long index = story.index;
    if (index < 0) {
        story.error = errors::partMissing();
    } else if (index == m_main->index()) {
        story.error = errors::relationshipCycle();
    } else {
        QString error;
        story.part = readPart(*m_zip, index, root, &error);
        if (!story.part)
            story.error = error;
    }
    return story.part.get();
}

void DocumentData::collect(
    Part *part, pugi::xml_node container, StoryKind kind, int depth, QList<StoryParagraph> &out)
{
    if (depth > kMaxStoryDepth) {
        m_tooDeep = true;
        return;
    }
    const wml::Names &names = part->names();
    for (pugi::xml_node block : wml::blocks(names, container)) {
        if (names.is(block, "p")) {
            out.append({ kind, part->paragraph(block), {} });
            collectTextBoxes(part, block, depth + 1, out);
            continue;
        }
        const StoryKind cellKind = kind == StoryKind::Body ? StoryKind::Tables : kind;
        for (pugi::xml_node row : wml::blockChildren(names, block, "tr")) {
            for (pugi::xml_node cell : wml::blockChildren(names, row, "tc"))
                collect(part, cell, cellKind, depth + 1, out);
        }
    }
}

void DocumentData::collectTextBoxes(Part *part, pugi::xml_node under, int depth, QList<StoryParagraph> &out)
{
    if (depth > kMaxStoryDepth) {
        m_tooDeep = true;
        return;
    }
    const wml::Names &names = part->names();
    // Every text box under the node, in document order, without recursion through the markup.
    pugi::xml_node n = under.first_child();
    while (n) {
        bool descend = true;
        if (n.type() == pugi::node_element) {
            const char *colon = std::strchr(n.name(), ':');
            if (std::strcmp(colon ? colon + 1 : n.name(), "AlternateContent") == 0) {
                collectAlternatives(part, n, depth + 1, out);
                descend = false;
            } else if (names.is(n, "txbxContent")) {
                collect(part, n, StoryKind::TextBoxes, depth + 1, out);
                descend = false;
            }
        }
        if (descend && n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != under && !n.next_sibling())
            n = n.parent();
        if (n == under)
            break;
        n = n.next_sibling();
    }
}

void DocumentData::collectAlternatives(
    Part *part, pugi::xml_node alternate, int depth, QList<StoryParagraph> &out)
{
    // Each form (mc:Choice, mc:Fallback) holds the same content for readers of different ages. The
    // first form with text boxes is listed; another form of as many paragraphs gives copies.
    QList<StoryParagraph> first;
    QList<StoryParagraph> others;
    bool found = false;
    for (pugi::xml_node form = alternate.first_child(); form; form = form.next_sibling()) {
        if (form.type() != pugi::node_element)
            continue;
        QList<StoryParagraph> list;
        collectTextBoxes(part, form, depth, list);
        if (list.isEmpty())
            continue;
        if (!found) {
            first = list;
            found = true;
        } else if (list.size() == first.size()) {
            for (int i = 0; i < list.size(); ++i)
                first[i].copies << list.at(i).paragraph << list.at(i).copies;
        } else {
            others += list;
        }
    }
    out += first;
    out += others;
}

QList<StoryParagraph> DocumentData::stories(QStringList *skipped)
{
    // Found on first asking: the window's job never needs them.
    if (!m_storyPartsFound) {
        findStoryParts();
        m_storyPartsFound = true;
    }
    m_tooDeep = false;
    QList<StoryParagraph> list;
    QStringList reasons = m_relationshipErrors;
    const wml::Names &names = m_main->names();
    const pugi::xml_node body = m_main->root().child(names.body().c_str());
    collect(m_main.get(), body, StoryKind::Body, 0, list);
    if (m_tooDeep)
        reasons << errors::skippedPart(QString::fromStdString(m_main->name()), errors::nestedTooDeep());

    for (StoryPart &story : m_storyParts) {
        Part *part = storyPart(story);
        if (!part) {
            reasons << errors::skippedPart(QString::fromStdString(story.name), story.error);
            continue;
        }
        m_tooDeep = false;
        const wml::Names &n = part->names();
        const pugi::xml_node root = part->root();
        if (story.kind == StoryKind::Headers || story.kind == StoryKind::Footers) {
            collect(part, root, story.kind, 0, list);
        } else {
            const char *item = story.kind == StoryKind::Comments ? "comment"
                : story.kind == StoryKind::Footnotes             ? "footnote"
                                                                 : "endnote";
            for (pugi::xml_node note = root.first_child(); note; note = note.next_sibling()) {
                if (!n.is(note, item))
                    continue;
                // The separator lines and continuation notices are not notes a reader reads.
                const char *type = "";
                for (pugi::xml_attribute a = note.first_attribute(); a; a = a.next_attribute()) {
                    if (endsWith(a.name(), ":type") || std::strcmp(a.name(), "type") == 0)
                        type = a.value();
                }
                if (*type && std::strcmp(type, "normal") != 0)
                    continue;
                collect(part, note, story.kind, 0, list);
            }
        }
        if (m_tooDeep)
            reasons << errors::skippedPart(QString::fromStdString(story.name), errors::nestedTooDeep());
    }
    if (skipped)
        *skipped = reasons;
    return list;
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

    std::vector<const Part *> changed;
    if (m_main->dirty())
        changed.push_back(m_main.get());
    for (const StoryPart &story : m_storyParts) {
        if (story.part && story.part->dirty())
            changed.push_back(story.part.get());
    }
    std::vector<DeflatedPart> deflated(changed.size());
    std::vector<Replacement> replacements;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (!changed[i]->serialize(&deflated[i])) {
            *error = errors::outOfMemory();
            return false;
        }
        replacements.push_back({ changed[i]->index(), &deflated[i], changed[i]->mtime() });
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
    if (!writePackage(m_package, m_zip->names(), replacements, &file, error)) {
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
    return m_node ? m_part->text(m_node) : QString();
}

void Paragraph::setText(const QString &text)
{
    if (m_node)
        m_part->setText(m_node, text);
}

QList<Span> Paragraph::spans() const
{
    return m_node ? m_part->spans(m_node) : QList<Span>();
}

void Paragraph::setFormattedText(const QString &text, const QList<Stretch> &stretches)
{
    if (m_node)
        m_part->setFormattedText(m_node, text, stretches);
}

bool Paragraph::onlyFieldResults() const
{
    return m_node && m_part->onlyFieldResults(m_node);
}

QList<Paragraph> Cell::paragraphs() const
{
    return m_node ? m_part->children<Paragraph>(m_node, "p") : QList<Paragraph>();
}

QList<Cell> Row::cells() const
{
    return m_node ? m_part->children<Cell>(m_node, "tc") : QList<Cell>();
}

QList<Row> Table::rows() const
{
    return m_node ? m_part->children<Row>(m_node, "tr") : QList<Row>();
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
    // Errors are values, here too: an exhausted memory leaves the list short and says so.
    try {
        return m_data->stories(skipped);
    } catch (const std::bad_alloc &) {
        if (skipped)
            *skipped = QStringList { errors::outOfMemory() };
        return {};
    }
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
