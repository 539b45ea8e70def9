#include "ooxml/wordml/document.h"

#include "ooxml/errors.h"
#include "ooxml/opc/deflate.h"
#include "ooxml/opc/package.h"
#include "ooxml/opc/relationships.h"
#include "ooxml/wordml/blocks.h"
#include "ooxml/wordml/handles.h"
#include "ooxml/wordml/packagefile.h"
#include "ooxml/wordml/part.h"
#include "ooxml/wordml/stories.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <new>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

namespace ooxml {

// The document: the package's bytes, the main part, and the stories found in the other parts.
class DocumentData
{
public:
    static std::unique_ptr<DocumentData> load(const QString &path, const PackageFormat *format, Error *error);
    // The same package parsed anew, as load() left it.
    std::unique_ptr<DocumentData> reloaded(Error *error) const;
    bool save(const QString &path, Error *error, const Document::Written &written) const;
    QList<StoryParagraph> stories(QList<SkippedPart> *skipped);
    SlideFacts slideFacts() const;
    SideBySideResult sideBySide(const SideBySide &layout);
    QList<TaggedContent> taggedContents() const;
    QList<KeptText> kept() const { return m_formatStories ? m_formatStories->kept() : QList<KeptText>(); }

    QList<Paragraph> paragraphs;
    QList<Table> tables;

private:
    // Parses the package held in m_package.
    static std::unique_ptr<DocumentData> parsed(std::unique_ptr<DocumentData> data, Error *error);

    QString m_canonicalPath;
    QByteArray m_package;
    // Set for a package of another format.
    std::shared_ptr<const PackageFormat> m_format;
    std::unique_ptr<PackageStories> m_formatStories;
    // Reads m_package, so it goes after it.
    std::unique_ptr<ZipReader> m_zip;
    std::unique_ptr<Part> m_main;
    // Found on first asking: the window's job never needs them.
    std::unique_ptr<Stories> m_stories;
    // Read when a layout needs it.
    std::unique_ptr<Part> m_numbering;
};

std::unique_ptr<DocumentData> DocumentData::load(
    const QString &path, const PackageFormat *format, Error *error)
{
    auto data = std::make_unique<DocumentData>();
    if (format)
        data->m_format = std::make_shared<const PackageFormat>(*format);
    data->m_package = readPackageFile(path, &data->m_canonicalPath, error);
    if (data->m_package.isNull())
        return nullptr;
    return parsed(std::move(data), error);
}

std::unique_ptr<DocumentData> DocumentData::reloaded(Error *error) const
{
    auto data = std::make_unique<DocumentData>();
    data->m_canonicalPath = m_canonicalPath;
    data->m_format = m_format;
    data->m_package = m_package; // shared, not copied
    return parsed(std::move(data), error);
}

std::unique_ptr<DocumentData> DocumentData::parsed(std::unique_ptr<DocumentData> data, Error *error)
{
    const QByteArray &bytes = data->m_package;
    data->m_zip = ZipReader::open(bytes, error);
    if (!data->m_zip)
        return nullptr;
    const ZipReader &zip = *data->m_zip;
    const long long mainIndex = zip.locate(opc::mainPartName(zip));
    if (mainIndex < 0) {
        *error = Error::Kind::MissingMainPart;
        return nullptr;
    }
    if (data->m_format) {
        data->m_main = data->m_format->readMain(zip, mainIndex, error);
        return data->m_main ? std::move(data) : nullptr;
    }
    const StoryKindInfo &body = storyKind(StoryKind::Body);
    data->m_main = readPart(zip, mainIndex, body.rootNamespace, body.root, error);
    if (!data->m_main)
        return nullptr;

    // Setting text never adds or removes a block, so both lists hold for the document's life.
    Part &main = *data->m_main;
    pugi::xml_node_struct *content = main.root().child(main.names().body().c_str()).internal_object();
    if (content) {
        data->paragraphs = HandleFactory::paragraphs(&main, pugi::xml_node(content));
        data->tables = HandleFactory::tables(&main, pugi::xml_node(content));
    }
    return data;
}

QList<StoryParagraph> DocumentData::stories(QList<SkippedPart> *skipped)
{
    if (m_format) {
        if (!m_formatStories)
            m_formatStories = m_format->stories(*m_zip, *m_main);
        return m_formatStories->list(skipped);
    }
    if (!m_stories)
        m_stories = std::make_unique<Stories>(*m_zip, *m_main);
    return m_stories->list(skipped);
}

SlideFacts DocumentData::slideFacts() const
{
    return m_formatStories ? m_formatStories->slideFacts() : SlideFacts();
}

SideBySideResult DocumentData::sideBySide(const SideBySide &layout)
{
    if (m_format) {
        SideBySideResult refused;
        refused.error = Error::Kind::NoBody;
        return refused;
    }
    if (!m_numbering) {
        std::vector<opc::Relationship> relationships;
        opc::readRelationships(*m_zip, m_main->name(), &relationships);
        const long long index = m_zip->locate(opc::targetOf(relationships, "numbering"));
        Error ignored; // a list part that cannot be read leaves the copies in their source lists
        if (index >= 0)
            m_numbering = readPart(*m_zip, index, wml::kTransitionalNamespace, "numbering", &ignored);
    }
    return blocks::sideBySide(*m_main, m_numbering.get(), layout);
}

QList<TaggedContent> DocumentData::taggedContents() const
{
    QList<TaggedContent> list;
    if (m_format)
        return list;
    const wml::Names &names = m_main->names();
    const pugi::xml_node body = m_main->root().child(names.body().c_str());
    std::vector<pugi::xml_node> stack { body };
    while (!stack.empty()) {
        const pugi::xml_node node = stack.back();
        stack.pop_back();
        // Children in reverse, so that they come off the stack in document order.
        for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling()) {
            if (child.type() == pugi::node_element && !names.is(child, "p"))
                stack.push_back(child);
        }
        if (!names.is(node, "sdt"))
            continue;
        pugi::xml_node tag;
        pugi::xml_node content;
        for (pugi::xml_node child : node.children()) {
            if (names.is(child, "sdtPr")) {
                for (pugi::xml_node property : child.children()) {
                    if (names.is(property, "tag"))
                        tag = property;
                }
            } else if (names.is(child, "sdtContent")) {
                content = child;
            }
        }
        const char *value = tag ? wml::attributeValue(tag, "val") : nullptr;
        if (!value || !content)
            continue;
        TaggedContent tagged;
        tagged.tag = QString::fromUtf8(value);
        tagged.paragraphs = HandleFactory::paragraphs(m_main.get(), content);
        list.append(tagged);
    }
    return list;
}

bool DocumentData::save(const QString &path, Error *error, const Document::Written &onWritten) const
{
    const QFileInfo target(path);
    if (path.isEmpty() || !target.absoluteDir().exists()) {
        *error = Error::Kind::FolderMissing;
        return false;
    }
    const QString canonical = target.canonicalFilePath();
    if (!canonical.isEmpty() && canonical == m_canonicalPath) {
        *error = Error::Kind::OverwritesInput;
        return false;
    }
    // A link to the input is named as the input above; any other link is refused as a link.
    if (target.isSymLink()) {
        *error = Error::Kind::TargetIsLink;
        return false;
    }
    if (target.isDir()) {
        *error = Error::Kind::TargetIsFolder;
        return false;
    }

    // A format's last changes may touch the main part too (a workbook's defined names).
    if (m_formatStories)
        m_formatStories->beforeSave();
    std::vector<const Part *> changed;
    if (m_main->dirty())
        changed.push_back(m_main.get());
    if (m_stories) {
        for (const Part *part : m_stories->dirtyParts())
            changed.push_back(part);
    }
    if (m_formatStories) {
        for (const Part *part : m_formatStories->dirtyParts())
            changed.push_back(part);
    }
    if (m_numbering && m_numbering->dirty())
        changed.push_back(m_numbering.get());
    std::vector<DeflatedPart> deflated(changed.size());
    std::vector<Replacement> replacements;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (!changed[i]->serialize(&deflated[i])) {
            *error = Error::Kind::OutOfMemory;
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
        *error = permission ? Error(Error::Kind::NoPermission)
                            : Error(Error::Kind::CannotCreate, file.errorString());
        return false;
    }
    // QSaveFile follows a link it finds at path on opening: one that appeared since the check above
    // is refused here. One that appears later is replaced by the rename, never written through.
    if (QFileInfo(path).isSymLink()) {
        file.cancelWriting();
        *error = Error::Kind::TargetIsLink;
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!writePackage(m_package, m_zip->names(), replacements, &file, error, &hash)) {
        file.cancelWriting();
        return false;
    }
    // QSaveFile (Qt 5.15) commits a file whose buffered data could not all be written, as when the
    // disk fills up: the data must be on disk, whole, before the rename.
    const qint64 written = file.pos();
    if (!file.flush() || file.size() != written) {
        file.cancelWriting();
        file.commit();
        *error = Error::Kind::WriteFailed;
        return false;
    }
    if (onWritten)
        onWritten(hash.result());
    if (!file.commit()) {
        *error = Error::Kind::WriteFailed;
        return false;
    }
    return true;
}

Document::Document(std::unique_ptr<DocumentData> data)
    : m_data(std::move(data))
{
}

Document::~Document() = default;

namespace {
    // Errors are values: not even an exhausted memory may throw through the caller's Qt code.
    template <typename Load> std::unique_ptr<DocumentData> loadData(Load load, Error *error)
    {
        Error cause;
        std::unique_ptr<DocumentData> data;
        try {
            data = load(&cause);
        } catch (const std::bad_alloc &) {
            cause = Error::Kind::OutOfMemory;
        }
        if (!data && error)
            *error = cause;
        return data;
    }
} // namespace

std::unique_ptr<Document> Document::open(const QString &path, Error *error)
{
    std::unique_ptr<DocumentData> data
        = loadData([&path](Error *cause) { return DocumentData::load(path, nullptr, cause); }, error);
    return data ? std::unique_ptr<Document>(new Document(std::move(data))) : nullptr;
}

std::unique_ptr<Document> Document::open(const QString &path, const PackageFormat &format, Error *error)
{
    std::unique_ptr<DocumentData> data = loadData(
        [&path, &format](Error *cause) { return DocumentData::load(path, &format, cause); }, error);
    return data ? std::unique_ptr<Document>(new Document(std::move(data))) : nullptr;
}

std::unique_ptr<Document> Document::reopened(Error *error) const
{
    std::unique_ptr<DocumentData> data
        = loadData([this](Error *cause) { return m_data->reloaded(cause); }, error);
    return data ? std::unique_ptr<Document>(new Document(std::move(data))) : nullptr;
}

QList<Paragraph> Document::paragraphs() const
{
    return m_data->paragraphs;
}

QList<Table> Document::tables() const
{
    return m_data->tables;
}

QList<StoryParagraph> Document::storyParagraphs(QList<SkippedPart> *skipped) const
{
    // Errors are values, here too: an exhausted memory leaves the list short and says so.
    try {
        return m_data->stories(skipped);
    } catch (const std::bad_alloc &) {
        if (skipped)
            *skipped = QList<SkippedPart> { { QString(), Error::Kind::OutOfMemory } };
        return {};
    }
}

SlideFacts Document::slideFacts() const
{
    return m_data->slideFacts();
}

QList<KeptText> Document::keptTexts() const
{
    return m_data->kept();
}

SideBySideResult Document::writeSideBySide(const SideBySide &layout)
{
    try {
        return m_data->sideBySide(layout);
    } catch (const std::bad_alloc &) {
        SideBySideResult result;
        result.error = Error::Kind::OutOfMemory;
        return result;
    }
}

QList<TaggedContent> Document::taggedContents() const
{
    try {
        return m_data->taggedContents();
    } catch (const std::bad_alloc &) {
        return {};
    }
}

bool Document::save(const QString &path, Error *error) const
{
    return save(path, error, Written());
}

bool Document::save(const QString &path, Error *error, const Written &written) const
{
    Error cause;
    try {
        if (m_data->save(path, &cause, written))
            return true;
    } catch (const std::bad_alloc &) {
        cause = Error::Kind::OutOfMemory;
    }
    if (error)
        *error = cause;
    return false;
}

} // namespace ooxml
