#include "engine/review/xliff.h"

#include "engine/review/reviewbounds.h"
#include "ooxml/xml.h"
#include "service/languages.h"

#include <QSet>
#include <cstring>
#include <pugixml.hpp>

namespace engine::xliff {

namespace {

    const char *const kNamespace = "urn:oasis:names:tc:xliff:document:1.2";
    // Our own attributes on <file>: what the memory keys the units by.
    const char *const kOwnNamespace = "urn:x-docx-translator:review";

    QString escaped(const QString &text, bool attribute)
    {
        QString out;
        out.reserve(text.size() + text.size() / 8);
        for (const QChar c : text) {
            switch (c.unicode()) {
            case '&':
                out += QLatin1String("&amp;");
                break;
            case '<':
                out += QLatin1String("&lt;");
                break;
            case '>':
                out += QLatin1String("&gt;");
                break;
            case '"':
                out += attribute ? QLatin1String("&quot;") : QLatin1String("\"");
                break;
            case '\t':
            case '\n':
            case '\r':
                // Kept as characters by readers only when written as references in attributes, and
                // in text a carriage return would be read as a line feed.
                out += QStringLiteral("&#%1;").arg(c.unicode());
                break;
            default:
                out += c;
            }
        }
        return out;
    }

    QString attribute(const char *name, const QString &value)
    {
        return QLatin1Char(' ') + QLatin1String(name) + QStringLiteral("=\"") + escaped(value, true)
            + QLatin1Char('"');
    }

    QString contentXml(const Content &content)
    {
        QString xml;
        int pos = 0;
        auto text = [&](int upTo) {
            upTo = qBound(pos, upTo, content.text.size());
            xml += escaped(content.text.mid(pos, upTo - pos), false);
            pos = upTo;
        };
        for (const Code &code : content.codes) {
            text(code.pos);
            const QString id = attribute("id", QString::number(code.id));
            const QString ctype = code.ctype.isEmpty() ? QString() : attribute("ctype", code.ctype);
            switch (code.type) {
            case Code::Type::Begin:
                xml += QStringLiteral("<g") + id + ctype + QLatin1Char('>');
                break;
            case Code::Type::End:
                xml += QStringLiteral("</g>");
                break;
            case Code::Type::Point:
                xml += QStringLiteral("<x") + id + ctype + QStringLiteral("/>");
                break;
            }
        }
        text(content.text.size());
        return xml;
    }

    // An attribute by its local name, whatever prefix it has (none for XLIFF's own).
    QString value(pugi::xml_node node, const char *name)
    {
        return QString::fromUtf8(docx::xml::attributeValue(node, name));
    }

    QString qualified(pugi::xml_node node, const char *name)
    {
        return QString::fromUtf8(node.attribute(name).value());
    }

    // Reads inline content into *content; returns an empty string or why it cannot be used.
    QString readContent(pugi::xml_node node, Content *content, int depth = 0)
    {
        if (depth > 64)
            return QStringLiteral("codes nested too deep");
        for (pugi::xml_node c : node.children()) {
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
                content->text += QString::fromUtf8(c.value());
                continue;
            }
            if (c.type() != pugi::node_element)
                continue;
            if (docx::xml::isElement(c, "mrk")) {
                // A reviewer's tool marks a term or a comment: its text is content.
                const QString problem = readContent(c, content, depth + 1);
                if (!problem.isEmpty())
                    return problem;
                continue;
            }
            const bool g = docx::xml::isElement(c, "g");
            if (!g && !docx::xml::isElement(c, "x"))
                return QStringLiteral("<") + QString::fromUtf8(c.name())
                    + QStringLiteral("> is not a code of this file (only <g> and <x>)");
            bool ok = false;
            const int id = value(c, "id").toInt(&ok);
            if (!ok)
                return QStringLiteral("a code without a numeric id");
            Code code;
            code.id = id;
            code.pos = content->text.size();
            code.ctype = value(c, "ctype");
            if (!g) {
                if (c.first_child())
                    return QStringLiteral("<x> with content");
                code.type = Code::Type::Point;
                content->codes.append(code);
                continue;
            }
            code.type = Code::Type::Begin;
            content->codes.append(code);
            const QString problem = readContent(c, content, depth + 1);
            if (!problem.isEmpty())
                return problem;
            content->codes.append({ Code::Type::End, static_cast<int>(content->text.size()), id, QString() });
        }
        return {};
    }

    QString onlyWhitespace(const QByteArray &bytes)
    {
        for (const char c : bytes) {
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return {};
        }
        return QStringLiteral("empty");
    }

} // namespace

namespace {

    // The service's code for a language attribute of a unit, read as a tag or a code; the attribute
    // itself when the service has no such language, so that the unit is refused naming it.
    QString languageCode(const QString &tag, bool source)
    {
        if (tag.isEmpty())
            return tag;
        const QString code = source ? service::sourceCodeForTag(tag) : service::serviceCodeForTag(tag);
        return code.isEmpty() ? tag : code;
    }

} // namespace

QByteArray write(const File &file)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    xml += QStringLiteral("<xliff version=\"1.2\"") + attribute("xmlns", QLatin1String(kNamespace))
        + attribute("xmlns:dt", QLatin1String(kOwnNamespace)) + QStringLiteral(">\n");
    xml += QStringLiteral("<file") + attribute("original", file.original)
        + attribute("source-language", service::languageTag(file.from))
        + attribute("target-language", service::languageTag(file.to))
        + attribute("datatype", QStringLiteral("x-docx")) + attribute("dt:from", file.from)
        + attribute("dt:to", file.to)
        + attribute("dt:term-base", file.termBase ? QStringLiteral("1") : QStringLiteral("0"))
        + attribute("dt:inline-formatting", file.inlineFormatting ? QStringLiteral("1") : QStringLiteral("0"))
        + (file.documentPath.isEmpty() ? QString() : attribute("dt:document", file.documentPath))
        + QStringLiteral(">\n");
    xml += QStringLiteral(
        "<header><tool tool-id=\"docx-translator\" tool-name=\"docx-translator\"/></header>\n");
    xml += QStringLiteral("<body>\n");
    for (const Unit &unit : file.units) {
        xml += QStringLiteral("<trans-unit") + attribute("id", unit.id)
            + attribute("xml:space", QStringLiteral("preserve")) + QStringLiteral(">\n");
        xml += QStringLiteral("<source xml:space=\"preserve\">") + contentXml(unit.source)
            + QStringLiteral("</source>\n");
        if (unit.hasTarget) {
            xml += QStringLiteral("<target xml:space=\"preserve\"")
                + (unit.state.isEmpty() ? QString() : attribute("state", unit.state)) + QLatin1Char('>')
                + contentXml(unit.target) + QStringLiteral("</target>\n");
        }
        if (!unit.note.isEmpty())
            xml += QStringLiteral("<note>") + escaped(unit.note, false) + QStringLiteral("</note>\n");
        xml += QStringLiteral("</trans-unit>\n");
    }
    xml += QStringLiteral("</body>\n</file>\n</xliff>\n");
    return xml.toUtf8();
}

ReadError read(const QByteArray &bytes, File *file, QString *message)
{
    *file = File();
    if (bytes.isEmpty() || !onlyWhitespace(bytes).isEmpty()) {
        *message = QStringLiteral("the file is empty");
        return ReadError::Empty;
    }
    if (bytes.size() > kMaxBytes) {
        *message = QStringLiteral("the file is larger than %1 MiB").arg(kMaxBytes / (1024 * 1024));
        return ReadError::TooLarge;
    }
    if (const int line = invalidUtf8Line(bytes)) {
        *message = QStringLiteral("the file is not valid UTF-8 (line %1)").arg(line);
        return ReadError::NotUtf8;
    }
    pugi::xml_document xml;
    // Whitespace between codes is content, and a document type is looked for only to refuse it.
    const pugi::xml_parse_result parsed = xml.load_buffer(bytes.constData(),
        static_cast<size_t>(bytes.size()), pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_doctype);
    for (pugi::xml_node node : xml.children()) {
        if (node.type() == pugi::node_doctype) {
            *message = QStringLiteral("the file declares a document type (DOCTYPE), which is refused");
            return ReadError::Dtd;
        }
    }
    if (!parsed) {
        if (QByteArray(bytes.left(4096)).contains("<!DOCTYPE")) {
            *message = QStringLiteral("the file declares a document type (DOCTYPE), which is refused");
            return ReadError::Dtd;
        }
        *message = QStringLiteral("the file is not well-formed XML (%1 at byte %2)")
                       .arg(QString::fromUtf8(parsed.description()))
                       .arg(parsed.offset);
        return ReadError::Malformed;
    }
    const pugi::xml_node root = xml.document_element();
    if (!docx::xml::isElement(root, "xliff") || value(root, "version") != QLatin1String("1.2")) {
        *message = QStringLiteral("the file is not an XLIFF 1.2 document");
        return ReadError::NotXliff;
    }
    int files = 0;
    pugi::xml_node fileNode;
    for (pugi::xml_node c : root.children()) {
        if (docx::xml::isElement(c, "file")) {
            ++files;
            fileNode = c;
        }
    }
    if (files != 1) {
        *message = files == 0 ? QStringLiteral("the XLIFF document holds no <file>")
                              : QStringLiteral("the XLIFF document holds %1 <file> elements; a review file "
                                               "holds one document")
                                    .arg(files);
        return ReadError::NotXliff;
    }
    file->original = value(fileNode, "original");
    file->documentPath = value(fileNode, "document");
    file->from = value(fileNode, "from");
    file->to = value(fileNode, "to");
    // Another tool's file names its languages by tag only.
    if (file->from.isEmpty())
        file->from = languageCode(value(fileNode, "source-language"), true);
    if (file->to.isEmpty())
        file->to = languageCode(value(fileNode, "target-language"), false);
    file->termBase = value(fileNode, "term-base") == QLatin1String("1");
    file->inlineFormatting = value(fileNode, "inline-formatting") != QLatin1String("0");

    const pugi::xml_node body = docx::xml::childElement(fileNode, "body");
    // Units stand in <body>, or in <group>s there.
    std::vector<pugi::xml_node> stack;
    for (pugi::xml_node c = body.last_child(); c; c = c.previous_sibling())
        stack.push_back(c);
    while (!stack.empty()) {
        const pugi::xml_node node = stack.back();
        stack.pop_back();
        if (docx::xml::isElement(node, "group")) {
            for (pugi::xml_node c = node.last_child(); c; c = c.previous_sibling())
                stack.push_back(c);
            continue;
        }
        if (!docx::xml::isElement(node, "trans-unit"))
            continue;
        Unit unit;
        unit.id = value(node, "id");
        const pugi::xml_node source = docx::xml::childElement(node, "source");
        const pugi::xml_node target = docx::xml::childElement(node, "target");
        unit.sourceLanguage = languageCode(qualified(source, "xml:lang"), true);
        if (source)
            unit.problem = readContent(source, &unit.source);
        if (target) {
            unit.hasTarget = true;
            unit.state = value(target, "state");
            unit.targetLanguage = languageCode(qualified(target, "xml:lang"), false);
            const QString problem = readContent(target, &unit.target);
            if (unit.problem.isEmpty())
                unit.problem = problem;
        }
        const pugi::xml_node note = docx::xml::childElement(node, "note");
        if (note)
            unit.note = QString::fromUtf8(note.child_value());
        file->units.append(unit);
    }
    return ReadError::None;
}

} // namespace engine::xliff
