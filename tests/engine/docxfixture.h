#pragma once

// Small .docx packages written directly with libzip, and an independent reading of a .docx through
// python-docx, for the engine's and the command line's tests.

#include "testconfig.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <zip.h>

namespace fixture {

// One paragraph; '\n' becomes a line break and '\t' a tab, as Word writes them.
inline QString paragraph(const QString &text)
{
    QString runs;
    QString pending;
    auto flush = [&]() {
        if (!pending.isEmpty())
            runs += QStringLiteral("<w:t xml:space=\"preserve\">") + pending.toHtmlEscaped()
                + QStringLiteral("</w:t>");
        pending.clear();
    };
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            flush();
            runs += QStringLiteral("<w:br/>");
        } else if (c == QLatin1Char('\t')) {
            flush();
            runs += QStringLiteral("<w:tab/>");
        } else {
            pending += c;
        }
    }
    flush();
    if (runs.isEmpty())
        return QStringLiteral("<w:p/>");
    return QStringLiteral("<w:p><w:r>") + runs + QStringLiteral("</w:r></w:p>");
}

inline QString paragraphs(const QStringList &texts)
{
    QString xml;
    for (const QString &text : texts)
        xml += paragraph(text);
    return xml;
}

// A table given as rows of cells, each cell as its list of paragraph texts.
using Cells = QList<QStringList>;
inline QString table(const QList<Cells> &rows)
{
    QString xml = QStringLiteral("<w:tbl><w:tblPr/><w:tblGrid/>");
    for (const Cells &row : rows) {
        xml += QStringLiteral("<w:tr>");
        for (const QStringList &cell : row)
            xml += QStringLiteral("<w:tc><w:tcPr/>") + paragraphs(cell) + QStringLiteral("</w:tc>");
        xml += QStringLiteral("</w:tr>");
    }
    return xml + QStringLiteral("</w:tbl>");
}

// An entry to add to a package: its name and bytes.
using ExtraEntry = QPair<const char *, QByteArray>;

// Writes a minimal WordprocessingML package whose body holds bodyXml, and the extra entries.
inline bool writeDocx(const QString &path, const QString &bodyXml, const QList<ExtraEntry> &extra = {})
{
    const QByteArray contentTypes
        = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" "
          "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/word/document.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
          "</Types>";
    const QByteArray rels
        = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"word/document.xml\"/></Relationships>";
    const QByteArray document
        = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
          "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        + bodyXml.toUtf8() + "<w:sectPr/></w:body></w:document>";

    int error = 0;
    zip_t *archive = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    QList<QPair<const char *, const QByteArray *>> parts = { { "[Content_Types].xml", &contentTypes },
        { "_rels/.rels", &rels }, { "word/document.xml", &document } };
    for (const ExtraEntry &entry : extra)
        parts.append({ entry.first, &entry.second });
    for (const auto &part : parts) {
        zip_source_t *source = zip_source_buffer(
            archive, part.second->constData(), static_cast<zip_uint64_t>(part.second->size()), 0);
        if (!source || zip_file_add(archive, part.first, source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

// Writes a package as writeDocx() does, with a footer part whose bytes are footerXml (which need not
// be well-formed), named by the main part's relationships.
inline bool writeDocxWithFooter(const QString &path, const QString &bodyXml, const QByteArray &footerXml)
{
    const QByteArray rels
        = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
          "Target=\"footer1.xml\"/></Relationships>";
    return writeDocx(
        path, bodyXml, { { "word/_rels/document.xml.rels", rels }, { "word/footer1.xml", footerXml } });
}

// The bytes of one entry of a package; empty when it cannot be read.
inline QByteArray entryBytes(const QString &path, const char *name)
{
    int error = 0;
    zip_t *archive = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    QByteArray bytes;
    zip_stat_t stat;
    if (zip_stat(archive, name, 0, &stat) == 0) {
        zip_file_t *file = zip_fopen(archive, name, 0);
        if (file) {
            bytes.resize(static_cast<int>(stat.size));
            if (zip_fread(file, bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size))
                bytes.clear();
            zip_fclose(file);
        }
    }
    zip_discard(archive);
    return bytes;
}

// {"paragraphs": [...], "tables": [[[[...]]]]} as python-docx reads the file; cells are w:tc elements.
inline QJsonObject dumpDocx(const QString &path)
{
    QProcess python;
    python.start(
        QStringLiteral(TEST_PYTHON), { QStringLiteral(TEST_SOURCE_DIR "/engine/docxdump.py"), path });
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// The table paragraphs of a dumpDocx() result, table by table, row by row, cell by cell.
// *shape receives the nesting as counts, so two dumps can be checked for the same cells.
inline QStringList tableParagraphs(const QJsonObject &dump, QList<int> *shape)
{
    QStringList texts;
    for (const QJsonValue &table : dump.value(QStringLiteral("tables")).toArray()) {
        const QJsonArray rows = table.toArray();
        shape->append(rows.size());
        for (const QJsonValue &row : rows) {
            const QJsonArray cells = row.toArray();
            shape->append(cells.size());
            for (const QJsonValue &cell : cells) {
                const QJsonArray paragraphs = cell.toArray();
                shape->append(paragraphs.size());
                for (const QJsonValue &paragraph : paragraphs)
                    texts.append(paragraph.toString());
            }
        }
    }
    return texts;
}

} // namespace fixture
