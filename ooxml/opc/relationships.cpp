/*
 * Turns a package's relationship parts into lists of entry names to look up in the zip. A source
 * part's name leads to its .rels entry, whose XML becomes records of id, short type and resolved
 * target; the lookups then search such a list from the front. Nothing is kept between calls, so
 * the caller holds the list it has read.
 */
#include "ooxml/opc/relationships.h"

#include "ooxml/opc/package.h"

#include <QString>
#include <QUrl>
#include <cstring>
#include <pugixml.hpp>

namespace ooxml::opc {

namespace {

    std::string folderOf(const std::string &part)
    {
        // The slash stays with the folder: "word/document.xml" gives "word/", and a name without a
        // slash gives "".
        const std::size_t slash = part.rfind('/');
        return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    }

} // namespace

std::string relationshipsPartName(const std::string &source)
{
    const std::string folder = folderOf(source);
    return folder + "_rels/" + source.substr(folder.size()) + ".rels";
}

std::string resolveTarget(const std::string &sourceFolder, const std::string &target)
{
    const QUrl reference(QString::fromStdString(target), QUrl::TolerantMode);
    // A target with a scheme or a host names no part of the package: it is left as it stands.
    if (!reference.scheme().isEmpty() || !reference.authority().isEmpty())
        return target;
    // An empty reference would resolve to the source folder itself, so it is answered first.
    if (target.empty())
        return std::string();
    // Part names are paths from the package's root, which the base's path stands for.
    QUrl base;
    // With base "/ppt/slides/", "../media/a.png" becomes "/ppt/media/a.png"; the leading slash is
    // then cut, as entry names have none.
    base.setPath(QStringLiteral("/") + QString::fromStdString(sourceFolder), QUrl::DecodedMode);
    const QString path = base.resolved(reference).path(QUrl::FullyDecoded);
    return (path.startsWith(QLatin1Char('/')) ? path.mid(1) : path).toStdString();
}

bool readRelationships(const ZipReader &zip, const std::string &source, std::vector<Relationship> *out)
{
    const long long index = zip.locate(relationshipsPartName(source));
    if (index < 0)
        return true;
    Error ignored;
    const PartBuffer buffer = zip.read(index, &ignored);
    if (!buffer)
        return false;
    pugi::xml_document rels;
    // The tree's strings point into buffer, which must therefore outlive rels.
    if (!rels.load_buffer_inplace(buffer.data(), buffer.size(), pugi::parse_default))
        return false;
    const std::string folder = folderOf(source);
    for (pugi::xml_node r = rels.document_element().first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element || std::strcmp(r.attribute("TargetMode").value(), "External") == 0)
            continue;
        const char *type = r.attribute("Type").value();
        const char *last = std::strrchr(type, '/');
        const std::string target = resolveTarget(folder, r.attribute("Target").value());
        // A type URI without a slash has no last segment to go by.
        if (!last || target.empty())
            continue;
        out->push_back({ r.attribute("Id").value(), last + 1, target });
    }
    return true;
}

const Relationship *relationshipOf(const std::vector<Relationship> &relationships, const char *id)
{
    for (const Relationship &r : relationships) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

std::string targetOf(const std::vector<Relationship> &relationships, const char *type)
{
    for (const Relationship &r : relationships) {
        if (r.type == type)
            return r.target;
    }
    return std::string();
}

std::string mainPartName(const ZipReader &zip)
{
    std::vector<Relationship> rels;
    // A failed read leaves rels empty, which leads to the default name.
    readRelationships(zip, std::string(), &rels);
    const std::string main = targetOf(rels, "officeDocument");
    return main.empty() ? "word/document.xml" : main;
}

} // namespace ooxml::opc
