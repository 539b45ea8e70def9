/*
 * Finds parts of a package by following relationships: a source part's name gives the name of its
 * .rels entry, which is read through the ZipReader, and its targets become entry names without a
 * leading slash. An empty source stands for the package itself, which is where mainPartName
 * starts. No state is kept between calls.
 */
#include "docx/opc.h"

#include "docx/package.h"

#include <QString>
#include <cctype>
#include <cstring>
#include <pugixml.hpp>

namespace docx::opc {

namespace {

    std::string folderOf(const std::string &part)
    {
        const std::size_t slash = part.rfind('/');
        return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    }

} // namespace

// For word/document.xml this gives word/_rels/document.xml.rels, and for the empty source
// _rels/.rels.
std::string relationshipsPartName(const std::string &source)
{
    const std::string folder = folderOf(source);
    return folder + "_rels/" + source.substr(folder.size()) + ".rels";
}

// With the folder word/, ../media/a.png is joined to word/../media/a.png, where .. drops word and
// leaves media/a.png. A target with a leading slash ignores the folder.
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
    const std::string path = !decoded.empty() && decoded.front() == '/' ? decoded : sourceFolder + decoded;
    std::vector<std::string> segments;
    std::size_t from = 0;
    while (from <= path.size()) {
        std::size_t to = path.find('/', from);
        if (to == std::string::npos)
            to = path.size();
        const std::string segment = path.substr(from, to - from);
        if (segment == "..") {
            // A .. with nothing left to drop is ignored, so the result can't climb above the
            // package root.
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

// A source without a .rels entry has no relationships, which counts as success; false means the
// entry couldn't be read or parsed. Results are appended to *out, which isn't cleared first.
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
    if (!rels.load_buffer_inplace(buffer.data(), buffer.size(), pugi::parse_default))
        return false;
    const std::string folder = folderOf(source);
    for (pugi::xml_node r = rels.document_element().first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element || std::strcmp(r.attribute("TargetMode").value(), "External") == 0)
            continue;
        const char *type = r.attribute("Type").value();
        // Only the text after the last slash of the type URI is kept, since targetOf compares that
        // short form, such as officeDocument.
        const char *last = std::strrchr(type, '/');
        const std::string target = resolveTarget(folder, r.attribute("Target").value());
        if (!last || target.empty())
            continue;
        out->push_back({ r.attribute("Id").value(), last + 1, target });
    }
    return true;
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
    // The result can be ignored: a failure leaves rels empty, and the default name below then
    // applies.
    readRelationships(zip, std::string(), &rels);
    const std::string main = targetOf(rels, "officeDocument");
    return main.empty() ? "word/document.xml" : main;
}

} // namespace docx::opc
