/*
 * Builds small Word packages for tests and takes packages apart again to compare them. XML
 * builders produce the parts, packageEntries() and smallestPackage() gather them into entry lists,
 * and writeZip() stores such a list through libzip, while quirkyZip() lays out the archive's bytes
 * itself. On the reading side, rawEntries() joins libzip's figures with the names storedNames()
 * reads straight from the central directory, and the difference functions compare two archives
 * entry by entry. Other helpers count XML elements, run a Python dump of a document, or alter
 * single header fields of a finished file. Data passes as plain byte arrays and entry lists, and
 * failures come back as false or an empty value.
 */
#include "support/fixture.h"

#include "testconfig.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <cstring>
#include <functional>
#include <pugixml.hpp>
#include <sstream>
#include <zip.h>
#include <zlib.h>

namespace fixture {

// The prefixes that documentXml() binds on the root element, so a body passed to it can use them
// without declaring them. A further prefix used in a body must be added here, or a namespace-aware
// parser rejects the document.
const char kNamespaces[]
    = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
      "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
      "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
      "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
      "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
      "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"";

// Wraps the body unescaped, so it must be well-formed XML already. The section properties follow
// it because WordprocessingML wants them last in the body; the page is A4, its width of 11906
// twentieths of a point being 210 mm.
QByteArray documentXml(const QByteArray &body)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:document ")
        + kNamespaces + "><w:body>" + body
        + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
}

// Each row holds the id, the type and the target, in this order, and needs all three. The values
// go into attributes unescaped, so an ampersand in a target must come as an entity. No rows give
// an empty but valid Relationships element.
QByteArray relationshipsXml(const QList<QList<QByteArray>> &rows)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const QList<QByteArray> &row : rows)
        xml += "<Relationship Id=\"" + row.at(0) + "\" Type=\"" + row.at(1) + "\" Target=\"" + row.at(2)
            + "\"/>";
    return xml + "</Relationships>";
}

// The content goes inside the paragraph element, so it is runs, hyperlinks and the like rather
// than bare text; paragraph() is the one that takes plain text.
QByteArray paragraphDocument(const QByteArray &paragraphContent)
{
    return documentXml("<w:p>" + paragraphContent + "</w:p>");
}

namespace {

    // The content types of a package: those of .rels, .xml and the main part, with more defaults
    // and overrides between.
    QByteArray contentTypes(const QByteArray &decl, const QByteArray &defaults, const QByteArray &overrides)
    {
        // The declaration must come first, since XML allows nothing before it. The main part needs
        // its override because the default for .xml would make it plain application/xml.
        return decl
            + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" "
              "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            + defaults
            + "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
              "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
            + overrides + "</Types>";
    }

    // The package relationships: the main part alone.
    QByteArray packageRelationships(const QByteArray &decl)
    {
        // The target is relative to the package root, unlike those in
        // word/_rels/document.xml.rels, which are relative to the word folder.
        return decl
            + "<Relationships "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
              "officeDocument/2006/relationships/officeDocument\" "
              "Target=\"word/document.xml\"/></Relationships>";
    }

} // namespace

// A complete package around the given main part. A body can refer to the relationships by fixed
// ids: rId1 is an external hyperlink, rId2 the image and rId3 the styles. The parameter hides the
// function documentXml() here, so the caller passes the finished XML of the part and not just a
// body.
QList<Entry> packageEntries(const QByteArray &documentXml)
{
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    // The last member of each entry is its compression level. They differ on purpose of variety
    // only in value, 9, 1, 6, 0 and 3, so the package holds both stored and deflated data, and an
    // entry deflated again at another level can show in rawDifference() although its content is
    // the same.
    QList<Entry> entries;
    entries.append({ "[Content_Types].xml",
        contentTypes(decl, "<Default Extension=\"png\" ContentType=\"image/png\"/>",
            "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
            "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"),
        9 });
    entries.append({ "_rels/.rels", packageRelationships(decl), 1 });
    entries.append({ "word/document.xml", documentXml, 6 });
    entries.append({ "word/_rels/document.xml.rels",
        decl
            + "<Relationships "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
              "officeDocument/2006/relationships/hyperlink\" Target=\"https://example.org/\" "
              "TargetMode=\"External\"/>"
              "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/"
              "officeDocument/2006/relationships/image\" Target=\"media/image1.png\"/>"
              "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/"
              "officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
              "</Relationships>",
        6 });
    // A 1x1 PNG, stored as Word stores media.
    entries.append({ "word/media/image1.png",
        QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9Q"
                               "DwADhgGAWjR9awAAAABJRU5ErkJggg=="),
        0 });
    entries.append({ "word/styles.xml",
        decl
            + "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
              "main\"><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
              "<w:name w:val=\"Normal\"/></w:style></w:styles>",
        3 });
    return entries;
}

// With an empty EntrySource each entry is written from its own data.
bool writeZip(const QString &path, const QList<Entry> &entries)
{
    return writeZip(path, entries, EntrySource());
}

// Writes the entries in list order. sourceOf may supply the libzip source of an entry; where it
// returns null, the entry's data is used. A false result means that the archive could not be
// opened, filled or closed.
bool writeZip(const QString &path, const QList<Entry> &entries, const EntrySource &sourceOf)
{
    int errorCode = 0;
    // An existing file counts as empty, but libzip replaces it only on closing, so a failure
    // before that leaves the old file as it was.
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!archive)
        return false;
    for (const Entry &e : entries) {
        zip_source_t *source = sourceOf ? sourceOf(archive, e) : nullptr;
        // The archive copies nothing until it is closed, so the data must live until then.
        if (!source)
            source
                = zip_source_buffer(archive, e.data.constData(), static_cast<zip_uint64_t>(e.data.size()), 0);
        // Once added, the source belongs to the archive and must not be freed here. A source that
        // could not be made takes the same failure path through the index -1.
        const zip_int64_t index
            = source ? zip_file_add(archive, e.name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        // A failed add leaves the source with the caller, hence the free before the archive is
        // given up.
        if (index < 0) {
            if (source)
                zip_source_free(source);
            // Discarding drops the archive without writing anything, where closing would write the
            // entries added so far.
            zip_discard(archive);
            return false;
        }
        const auto i = static_cast<zip_uint64_t>(index);
        // Level 0 has to select the store method: passed on to deflate, libzip would take 0 as its
        // default level and compress the entry.
        if (e.level == 0)
            zip_set_file_compression(archive, i, ZIP_CM_STORE, 0);
        else
            zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(e.level));
        // A fixed time keeps the moment of writing out of the archive, so packages written one
        // after the other do not differ by it.
        zip_file_set_mtime(archive, i, 1700000000, 0);
    }
    // The sources are read and the file is written only now, so an unreadable source or a full
    // disk first shows here.
    return zip_close(archive) == 0;
}

namespace {

    // Zip fields are little-endian: 0x7075 is written as the bytes 75 70. Bits above the lowest 16
    // are dropped.
    void append16(QByteArray &b, quint32 v)
    {
        b.append(static_cast<char>(v & 0xFF));
        b.append(static_cast<char>((v >> 8) & 0xFF));
    }

    // The low half goes first, so 0x12345678 becomes 78 56 34 12.
    void append32(QByteArray &b, quint32 v)
    {
        append16(b, v & 0xFFFF);
        append16(b, v >> 16);
    }

    // Gives the bare deflate stream that a zip entry holds. The negative window bits tell zlib to
    // leave out its own header and checksum; 15 stands for a 32 KB window. The result is empty if
    // zlib cannot be set up.
    QByteArray rawDeflate(const QByteArray &data, int level)
    {
        z_stream z {};
        if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return QByteArray();
        // deflateBound() gives the largest size the output can take, so a single call with
        // Z_FINISH completes the stream and no loop is needed.
        QByteArray out(
            static_cast<int>(deflateBound(&z, static_cast<uLong>(data.size()))), Qt::Uninitialized);
        // The cast only satisfies the pointer type of zlib, which reads the input and does not
        // write to it.
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        z.avail_in = static_cast<uInt>(data.size());
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        // Cuts the buffer from the upper bound down to the bytes produced; the rest is
        // uninitialized.
        out.resize(static_cast<int>(z.total_out));
        deflateEnd(&z);
        return out;
    }

} // namespace

// Writes the archive field by field, so that local and central headers can carry different times,
// an entry can have a Unicode Path field beside its stored name, and bytes can follow the end
// record. The layout is local headers each with their data, then the central directory, then the
// end record.
QByteArray quirkyZip(const QList<Entry> &entries, const ZipQuirks &quirks)
{
    // 2024-01-01 12:00:00 in MS-DOS form; seconds count in steps of two.
    const quint32 date = (44u << 9) | (1u << 5) | 1u;
    // Takes seconds after 12:00:00, from 0 to 3599, as the hour stays 12. For 75 it gives minute 1
    // and 15 / 2 = 7 steps, that is 12:01:14; a shift of 1 gives the same value as 0, so a visible
    // shift needs at least 2.
    auto dosTime = [](int seconds) {
        return (12u << 11) | (static_cast<quint32>(seconds / 60) << 5)
            | static_cast<quint32>(seconds % 60 / 2);
    };
    QByteArray zip;
    // Collects the directory records while the entries go into zip, since the directory has to
    // follow the last entry.
    QByteArray central;
    for (const Entry &e : entries) {
        // The checksum covers the uncompressed data, also for a deflated entry.
        const quint32 crc = static_cast<quint32>(
            crc32(0, reinterpret_cast<const Bytef *>(e.data.constData()), static_cast<uInt>(e.data.size())));
        const QByteArray data = e.level == 0 ? e.data : rawDeflate(e.data, e.level);
        QByteArray extra;
        // Each pair is an entry's stored name and the path for its extra field. An entry without a
        // pair gets no extra data.
        for (const auto &path : quirks.unicodePaths) {
            if (path.first != e.name)
                continue;
            // The field is its id, its size, a version byte of 1, a CRC of the stored name and the
            // path. The size counts what follows it, 1 + 4 bytes plus the path: a path of 12 bytes
            // gives 17, and 21 bytes for the whole field.
            append16(extra, 0x7075);
            append16(extra, static_cast<quint32>(5 + path.second.size()));
            extra.append('\x01');
            // The CRC is that of the name in the header, which ties the field to it: a reader
            // ignores the path when the two no longer match.
            append32(extra,
                static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef *>(e.name.constData()),
                    static_cast<uInt>(e.name.size()))));
            extra.append(path.second);
        }
        // Both headers share the fields from the needed version to the extra length. The central
        // one has one more field before them and five after, which makes 46 fixed bytes against
        // 30, and shifts the shared fields by two; the patch functions below depend on these
        // offsets.
        auto header = [&](bool local) -> QByteArray {
            QByteArray h;
            h.append(local ? "PK\x03\x04" : "PK\x01\x02", 4);
            if (!local)
                append16(h, 20); // made by
            append16(h, 20); // needed
            append16(h, 0); // flags
            append16(h, e.level == 0 ? 0 : 8);
            // Only the local header is shifted, so the two times of an entry differ when
            // localTimeShift is set.
            append16(h, dosTime(local ? quirks.localTimeShift : 0));
            append16(h, date);
            append32(h, crc);
            append32(h, static_cast<quint32>(data.size()));
            append32(h, static_cast<quint32>(e.data.size()));
            append16(h, static_cast<quint32>(e.name.size()));
            append16(h, static_cast<quint32>(extra.size()));
            if (!local) {
                append16(h, 0); // comment
                append16(h, 0); // disk
                append16(h, 0); // internal attributes
                append32(h, 0); // external attributes
                // The offset of the entry's local header, which holds only as long as that header
                // is not yet appended to zip.
                append32(h, static_cast<quint32>(zip.size()));
            }
            return QByteArray(h + e.name + extra);
        };
        // The central header must be made before zip grows, as it records the current size as the
        // entry's offset. The first entry gets 0; with a name of 5 bytes, no extra field and 10
        // bytes of data, the second gets 30 + 5 + 10 = 45.
        central += header(false);
        zip += header(true) + data;
    }
    // Where the directory will start, taken before it is appended because the end record needs it.
    const int directory = zip.size();
    zip += central;
    zip.append("PK\x05\x06", 4);
    // One 32-bit zero fills two 16-bit fields: the number of this disk and that of the disk where
    // the directory starts.
    append32(zip, 0); // disk numbers
    // The count appears twice, for this disk and for the whole archive, which are the same in an
    // archive of one disk.
    append16(zip, static_cast<quint32>(entries.size()));
    append16(zip, static_cast<quint32>(entries.size()));
    append32(zip, static_cast<quint32>(central.size()));
    append32(zip, static_cast<quint32>(directory));
    append16(zip, 0); // comment
    // The end record gives a comment length of 0, so the trailing bytes belong to no part of the
    // archive.
    return zip + quirks.trailing;
}

// Returns the path so that a call can stand where a path is expected; a null string means that
// writing failed.
QString writeDocx(const QString &path, const QByteArray &documentXml)
{
    return writeZip(path, packageEntries(documentXml)) ? path : QString();
}

namespace {

    // Opens the archive read-only, lends it to fn and closes it again, so fn must not keep the
    // handle. The result tells only whether the archive opened, not how fn fared.
    template <typename Fn> bool withArchive(const QString &path, Fn &&fn)
    {
        int errorCode = 0;
        zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &errorCode);
        if (!archive)
            return false;
        fn(archive);
        zip_discard(archive);
        return true;
    }

    // The size must fit the form being read: the compressed size with ZIP_FL_COMPRESSED, the
    // unpacked size without it. The buffer starts uninitialized, so a short read gives an empty
    // array rather than a partly filled one. A size of 0 skips the read.
    QByteArray readIndex(zip_t *archive, zip_uint64_t index, zip_flags_t flags, zip_uint64_t size)
    {
        QByteArray data(static_cast<int>(size), Qt::Uninitialized);
        zip_file_t *file = zip_fopen_index(archive, index, flags);
        if (!file)
            return QByteArray();
        const zip_int64_t n = size ? zip_fread(file, data.data(), size) : 0;
        zip_fclose(file);
        return n == static_cast<zip_int64_t>(size) ? data : QByteArray();
    }

} // namespace

// Gives the unpacked content. A missing archive, a missing entry, a failed read and an empty entry
// all give an empty array.
QByteArray readEntry(const QString &zipPath, const QByteArray &name)
{
    QByteArray data;
    withArchive(zipPath, [&](zip_t *archive) {
        const zip_int64_t index = zip_name_locate(archive, name.constData(), 0);
        zip_stat_t st;
        if (index >= 0 && zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) == 0)
            data = readIndex(archive, static_cast<zip_uint64_t>(index), 0, st.size);
    });
    return data;
}

// Lists the entries in directory order with their compressed bytes as stored, so that a comparison
// also sees an entry that was packed anew with the same content.
QList<RawEntry> rawEntries(const QString &zipPath)
{
    // libzip reports the name of a Unicode Path extra field; the stored one is what counts.
    const QList<QByteArray> stored = storedNames(zipPath);
    QList<RawEntry> entries;
    withArchive(zipPath, [&](zip_t *archive) {
        const zip_int64_t n = zip_get_num_entries(archive, 0);
        for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(n); ++i) {
            zip_stat_t st;
            if (zip_stat_index(archive, i, 0, &st) != 0)
                continue;
            RawEntry e;
            // libzip numbers the entries in directory order, the order of storedNames(), so the
            // index fits both. Its own name is used only where that list is shorter.
            e.name
                = static_cast<int>(i) < stored.size() ? stored.at(static_cast<int>(i)) : QByteArray(st.name);
            e.method = st.comp_method;
            e.crc = st.crc;
            e.size = st.size;
            e.compressed = readIndex(archive, i, ZIP_FL_COMPRESSED, st.comp_size);
            entries.append(e);
        }
    });
    return entries;
}

// Shorthand for a single entry that may differ.
QString rawDifference(const QString &zipBefore, const QString &zipAfter, const QByteArray &exceptName)
{
    return rawDifference(zipBefore, zipAfter, QList<QByteArray> { exceptName });
}

// Pairs the entries by position and reports the names of the first archive. It stops at the end of
// the shorter list and does not compare names; rawDifference() checks both the count and the
// names.
QList<QByteArray> changedEntries(const QString &zipBefore, const QString &zipAfter)
{
    QList<QByteArray> changed;
    const QList<RawEntry> before = rawEntries(zipBefore);
    const QList<RawEntry> after = rawEntries(zipAfter);
    for (int i = 0; i < before.size() && i < after.size(); ++i) {
        // Comparing the packed bytes makes an entry count as changed when only its compression
        // differs, even with the same CRC.
        if (before.at(i).compressed != after.at(i).compressed || before.at(i).crc != after.at(i).crc)
            changed.append(before.at(i).name);
    }
    return changed;
}

// Turns plain text into a paragraph of one run: "a\tb" gives a text element, a tab element and a
// second text element. An empty text gives a paragraph without a run.
QString paragraph(const QString &text)
{
    QString runs;
    QString pending;
    // Writes the text gathered so far as one element. With no text it adds nothing, so two line
    // breaks in a row have no empty text element between them. Without xml:space, spaces at the
    // ends of the text would not count.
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
    // Text after the last break or tab is still pending and would be lost without this call.
    flush();
    if (runs.isEmpty())
        return QStringLiteral("<w:p/>");
    return QStringLiteral("<w:p><w:r>") + runs + QStringLiteral("</w:r></w:p>");
}

// An empty text still gives a paragraph, while an empty list gives no XML at all.
QString paragraphs(const QStringList &texts)
{
    QString xml;
    for (const QString &text : texts)
        xml += paragraph(text);
    return xml;
}

// Nests rows, cells and the texts of each cell's paragraphs. WordprocessingML wants a paragraph in
// each cell, so an empty cell is passed as a list with one empty text and not as an empty list.
QString table(const QList<Cells> &rows)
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

namespace {

    // The entries of writeBody(): no styles, media or relationships of the main part.
    QList<Entry> smallestPackage(const QString &bodyXml)
    {
        // Only the prefix w is bound in this package; a body that uses others must declare them
        // itself or go through documentXml() and packageEntries(). The body is inserted as XML,
        // without escaping.
        const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
        QList<Entry> entries;
        entries.append({ "[Content_Types].xml", contentTypes(decl, QByteArray(), QByteArray()) });
        entries.append({ "_rels/.rels", packageRelationships(decl) });
        entries.append({ "word/document.xml",
            decl
                + "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                  "<w:body>"
                + bodyXml.toUtf8() + "<w:sectPr/></w:body></w:document>" });
        return entries;
    }

} // namespace

// The body is XML such as paragraphs() and table() return; bare text needs paragraph() first.
bool writeBody(const QString &path, const QString &bodyXml)
{
    return writeZip(path, smallestPackage(bodyXml));
}

// footerXml is the complete part, stored as given. It is related to the main part as rId1, and the
// closing section properties from smallestPackage() do not refer to it, so a reference has to come
// with bodyXml.
bool writeBodyWithFooter(const QString &path, const QString &bodyXml, const QByteArray &footerXml)
{
    QList<Entry> entries = smallestPackage(bodyXml);
    entries.append(Entry { "word/_rels/document.xml.rels",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
        "Target=\"footer1.xml\"/></Relationships>" });
    entries.append(Entry { "word/footer1.xml", footerXml });
    return writeZip(path, entries);
}

// Runs the dump script on the file and parses what it prints. A script that does not start, takes
// over 60 seconds, exits with an error or prints no JSON object gives an empty object, so a caller
// should check for expected keys.
QJsonObject dumpDocx(const QString &path)
{
    QProcess python;
    python.start(
        QStringLiteral(TEST_PYTHON), { QStringLiteral(TEST_SOURCE_DIR "/engine/docxdump.py"), path });
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Returns the texts in reading order and appends the counts to shape, which must not be null and
// is not cleared. Each table adds its rows, each row its cells and each cell its paragraphs: one
// row of two cells with 1 and 2 paragraphs gives 1, 2, 1, 2.
QStringList tableParagraphs(const QJsonObject &dump, QList<int> *shape)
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

// Extends packageEntries() with more parts, each with a relationship from the main part or, where
// package is set, from the package itself.
QList<Entry> storyPackage(const QByteArray &documentXml, const QList<StoryPart> &parts)
{
    QList<Entry> entries = packageEntries(documentXml);
    QByteArray relationships;
    // Hides the function of the same name, which packageEntries() has used by now for the entry
    // that these additions go into.
    QByteArray packageRelationships;
    for (int i = 0; i < parts.size(); ++i) {
        const StoryPart &part = parts.at(i);
        // A part without an id gets rIdS1, rIdS2 and so on by its position, which cannot clash
        // with rId1 to rId3 of the base package. A type with "://" is taken as complete; a short
        // one such as "footer" gets the usual prefix, that of the metadata types for a package
        // part.
        const QByteArray relationship = "<Relationship Id=\""
            + (part.id.isEmpty() ? "rIdS" + QByteArray::number(i + 1) : part.id) + "\" Type=\""
            + (part.type.contains("://") ? QByteArray()
                    : part.package
                    ? QByteArray("http://schemas.openxmlformats.org/package/2006/relationships/metadata/")
                    : QByteArray("http://schemas.openxmlformats.org/officeDocument/2006/relationships/"))
            + part.type + "\" Target=\"" + part.target + "\"/>";
        (part.package ? packageRelationships : relationships) += relationship;
        // Null data adds the relationship alone, as for a target that lies elsewhere; data that is
        // empty but not null still makes an entry. The target is relative to the word folder for a
        // part of the document and to the root for one of the package.
        if (!part.data.isNull())
            entries.append(
                { (part.package ? QByteArray() : QByteArray("word/")) + part.target, part.data, 6 });
    }
    // The new relationships go in before the closing tag, which keeps those of the base package
    // and their ids.
    for (Entry &e : entries) {
        if (e.name == "word/_rels/document.xml.rels")
            e.data.replace("</Relationships>", relationships + "</Relationships>");
        if (e.name == "_rels/.rels")
            e.data.replace("</Relationships>", packageRelationships + "</Relationships>");
    }
    return entries;
}

namespace {

    // Set up when the program starts, so the builders that use it must not be called while another
    // source file's globals are being initialized.
    const QByteArray kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

    // Also escapes double quotes, so the result fits in an attribute as well as in element text.
    QByteArray escaped(const QString &text)
    {
        return text.toHtmlEscaped().toUtf8();
    }

    // DrawingML paragraphs, each one run with properties (the first bold).
    QByteArray drawingParagraphs(const QStringList &texts)
    {
        // An empty text becomes a paragraph without a run, holding only its end properties. Bold
        // goes by position: if the first text is empty, no run is bold.
        QByteArray xml;
        for (int i = 0; i < texts.size(); ++i) {
            xml += texts.at(i).isEmpty()
                ? QByteArray("<a:p><a:endParaRPr lang=\"en-US\"/></a:p>")
                : "<a:p><a:r><a:rPr lang=\"en-US\"" + QByteArray(i == 0 ? " b=\"1\"" : "") + "/><a:t>"
                    + escaped(texts.at(i)) + "</a:t></a:r></a:p>";
        }
        return xml;
    }

    // A DrawingML text body: the element tag around the body's properties and the paragraphs.
    QByteArray textBody(const QByteArray &tag, const QStringList &paragraphs)
    {
        // The tag comes with its prefix, which the surrounding part must have bound, as it must
        // the prefix a.
        return "<" + tag + "><a:bodyPr/><a:lstStyle/>" + drawingParagraphs(paragraphs) + "</" + tag + ">";
    }

    // The cell reference is the same whatever the values; only the cache follows them. Its points
    // are numbered from 0 and ptCount must equal their number.
    QByteArray strCache(const QStringList &values)
    {
        QByteArray xml = "<c:strRef><c:f>Sheet1!$A$1</c:f><c:strCache><c:ptCount val=\""
            + QByteArray::number(values.size()) + "\"/>";
        for (int i = 0; i < values.size(); ++i)
            xml += "<c:pt idx=\"" + QByteArray::number(i) + "\"><c:v>" + escaped(values.at(i))
                + "</c:v></c:pt>";
        return xml + "</c:strCache></c:strRef>";
    }

    // The text is one DrawingML paragraph, and therefore bold, as drawingParagraphs() makes the
    // first one.
    QByteArray rich(const QString &text)
    {
        return "<c:tx>" + textBody("c:rich", { text }) + "</c:tx>";
    }

} // namespace

// A complete type, which storyPackage() recognizes by its "://" and leaves without a prefix.
const char kDiagramDrawingType[] = "http://schemas.microsoft.com/office/2007/relationships/diagramDrawing";

// The data model of a SmartArt graphic: a document point without text, the given points with
// theirs, and presentation points that have none. The ids are written unescaped.
QByteArray diagramData(const QList<DiagramPoint> &points,
    const QList<QPair<QByteArray, QByteArray>> &presentations, const QByteArray &drawingId)
{
    QByteArray xml = kDecl
        + "<dgm:dataModel xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" "
          "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><dgm:ptLst>"
          "<dgm:pt modelId=\"{0}\" type=\"doc\"><dgm:prSet/><dgm:spPr/><dgm:t><a:bodyPr/><a:lstStyle/>"
          "<a:p><a:endParaRPr lang=\"en-US\"/></a:p></dgm:t></dgm:pt>";
    for (const DiagramPoint &point : points) {
        xml += "<dgm:pt modelId=\"" + point.modelId + "\"><dgm:prSet phldrT=\"[Text]\"/><dgm:spPr/>"
            + textBody("dgm:t", point.paragraphs) + "</dgm:pt>";
    }
    // The first of the pair is the presentation point's own id, the second the id of the point
    // whose text it presents.
    for (const auto &p : presentations) {
        xml += "<dgm:pt modelId=\"" + p.first + "\" type=\"pres\"><dgm:prSet presAssocID=\"" + p.second
            + "\" presName=\"text\"/><dgm:spPr/></dgm:pt>";
    }
    xml += "</dgm:ptLst><dgm:cxnLst/><dgm:bg/><dgm:whole/>";
    // The extension names the relationship that leads to the stored drawing, so drawingId must be
    // the id given to that part in storyPackage(). An empty id leaves the extension out, as in a
    // graphic without a stored drawing.
    if (!drawingId.isEmpty()) {
        xml += "<dgm:extLst><a:ext uri=\"http://schemas.microsoft.com/office/drawing/2008/diagram\">"
               "<dsp:dataModelExt xmlns:dsp=\"http://schemas.microsoft.com/office/drawing/2008/diagram\" "
               "relId=\""
            + drawingId
            + "\" minVer=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"/></a:ext></dgm:extLst>";
    }
    return xml + "</dgm:dataModel>";
}

// The drawing that goes with diagramData(). In this format a shape's modelId is that of a
// presentation point, and through that point's presAssocID the shape is tied to the point with the
// text.
QByteArray diagramDrawing(const QList<DiagramPoint> &shapes)
{
    QByteArray xml = kDecl
        + "<dsp:drawing xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" "
          "xmlns:dsp=\"http://schemas.microsoft.com/office/drawing/2008/diagram\" "
          "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><dsp:spTree><dsp:nvGrpSpPr>"
          "<dsp:cNvPr id=\"0\" name=\"\"/><dsp:cNvGrpSpPr/></dsp:nvGrpSpPr><dsp:grpSpPr/>";
    for (const DiagramPoint &shape : shapes) {
        xml += "<dsp:sp modelId=\"" + shape.modelId
            + "\"><dsp:nvSpPr><dsp:cNvPr id=\"0\" name=\"\"/><dsp:cNvSpPr/></dsp:nvSpPr><dsp:spPr/>";
        // No paragraphs means no text body at all, while a single empty text gives a body with an
        // empty paragraph.
        if (!shape.paragraphs.isEmpty())
            xml += textBody("dsp:txBody", shape.paragraphs);
        xml += "</dsp:sp>";
    }
    return xml + "</dsp:spTree></dsp:drawing>";
}

// A clustered bar chart with one entry per series. An empty title or axis title leaves out its
// element, and without categories the series have none.
QByteArray chart(
    const QString &title, const QString &axisTitle, const QStringList &series, const QStringList &categories)
{
    QByteArray xml = kDecl
        + "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
          "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><c:chart>";
    if (!title.isEmpty())
        xml += "<c:title>" + rich(title) + "<c:overlay val=\"0\"/></c:title>";
    xml += "<c:autoTitleDeleted val=\"0\"/><c:plotArea><c:layout/><c:barChart><c:barDir val=\"col\"/>"
           "<c:grouping val=\"clustered\"/>";
    // The index numbers the series from 0 and serves as its order too. Categories are repeated in
    // each series, so the same text stands in the part once per series.
    for (int s = 0; s < series.size(); ++s) {
        xml += "<c:ser><c:idx val=\"" + QByteArray::number(s) + "\"/><c:order val=\"" + QByteArray::number(s)
            + "\"/><c:tx>" + strCache({ series.at(s) }) + "</c:tx>";
        if (!categories.isEmpty())
            xml += "<c:cat>" + strCache(categories) + "</c:cat>";
        // Each series has the single number 4.5, however many categories there are.
        xml += "<c:val><c:numRef><c:f>Sheet1!$B$2</c:f><c:numCache><c:formatCode>General</c:formatCode>"
               "<c:ptCount val=\"1\"/><c:pt "
               "idx=\"0\"><c:v>4.5</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser>";
    }
    // The axis ids must agree: the bar chart names 1 and 2, the category axis is 1 and crosses 2,
    // the value axis is 2 and crosses 1. The category axis also has a paragraph that carries only
    // formatting and no text.
    xml += "<c:axId val=\"1\"/><c:axId val=\"2\"/></c:barChart><c:catAx><c:axId val=\"1\"/><c:scaling/>"
           "<c:delete val=\"0\"/><c:axPos val=\"b\"/><c:txPr><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr/>"
           "</a:pPr><a:endParaRPr lang=\"en-US\"/></a:p></c:txPr><c:crossAx val=\"2\"/></c:catAx>"
           "<c:valAx><c:axId val=\"2\"/><c:scaling/><c:delete val=\"0\"/><c:axPos val=\"l\"/>";
    // The axis title belongs to the value axis and has to stand between its position and its
    // crossing axis, as the schema fixes the order.
    if (!axisTitle.isEmpty())
        xml += "<c:title>" + rich(axisTitle) + "<c:overlay val=\"0\"/></c:title>";
    return xml + "<c:crossAx val=\"1\"/></c:valAx></c:plotArea></c:chart></c:chartSpace>";
}

// Only the four arguments vary; the creator and the creation date are constant, so a test can
// check that they stay as they are. The part goes into a package through storyPackage() with
// package set.
QByteArray coreProperties(
    const QString &title, const QString &subject, const QString &keywords, const QString &description)
{
    return kDecl
        + "<cp:coreProperties "
          "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>"
        + escaped(title) + "</dc:title><dc:subject>" + escaped(subject)
        + "</dc:subject><dc:creator>Ann Author</dc:creator>" + "<cp:keywords>" + escaped(keywords)
        + "</cp:keywords><dc:description>" + escaped(description)
        + "</dc:description><dcterms:created "
          "xsi:type=\"dcterms:W3CDTF\">2024-01-02T03:04:05Z</dcterms:created>"
          "</cp:coreProperties>";
}

// Local names without prefixes, so "p" counts the paragraphs of Word and of DrawingML together,
// and "pt" the points of charts and of diagrams. The list is built at the first call and lives on,
// so the reference stays valid.
const QStringList &objectElements()
{
    static const QStringList names = {
        QStringLiteral("p"),
        QStringLiteral("tbl"),
        QStringLiteral("tr"),
        QStringLiteral("tc"),
        QStringLiteral("drawing"),
        QStringLiteral("pict"),
        QStringLiteral("txbxContent"),
        QStringLiteral("bookmarkStart"),
        QStringLiteral("bookmarkEnd"),
        QStringLiteral("footnoteReference"),
        QStringLiteral("endnoteReference"),
        QStringLiteral("commentRangeStart"),
        QStringLiteral("commentRangeEnd"),
        QStringLiteral("commentReference"),
        QStringLiteral("hyperlink"),
        QStringLiteral("sectPr"),
        QStringLiteral("fldChar"),
        QStringLiteral("instrText"),
        QStringLiteral("fldSimple"),
        QStringLiteral("sdt"),
        QStringLiteral("ins"),
        QStringLiteral("del"),
        QStringLiteral("oMath"),
        QStringLiteral("AlternateContent"),
        QStringLiteral("footnote"),
        QStringLiteral("endnote"),
        QStringLiteral("comment"),
        // SmartArt, charts, pictures and shapes.
        QStringLiteral("sp"),
        QStringLiteral("pt"),
        QStringLiteral("ser"),
        QStringLiteral("txBody"),
        QStringLiteral("rich"),
        QStringLiteral("docPr"),
        QStringLiteral("cNvPr"),
        QStringLiteral("pic"),
        QStringLiteral("shape"),
        QStringLiteral("imagedata"),
        QStringLiteral("coreProperties"),
    };
    return names;
}

// Compares how often each of the names occurs and reports the first that differs, such as "tbl: 2
// before, 1 after". A null string means equal counts; elements that were moved or changed inside
// do not show.
QString objectDifference(const QByteArray &before, const QByteArray &after)
{
    // Both lists of counts follow the order of objectElements(), so one index serves for the name
    // and the two numbers.
    const QList<int> was = countElements(before, objectElements());
    const QList<int> is = countElements(after, objectElements());
    for (int i = 0; i < was.size(); ++i) {
        if (was.at(i) != is.at(i))
            return QStringLiteral("%1: %2 before, %3 after")
                .arg(objectElements().at(i))
                .arg(was.at(i))
                .arg(is.at(i));
    }
    return QString();
}

// Describes the first difference, or returns a null string if there is none. Entries are compared
// by position, so a changed order is a difference too.
QString rawDifference(const QString &zipBefore, const QString &zipAfter, const QList<QByteArray> &except)
{
    const QList<RawEntry> before = rawEntries(zipBefore);
    const QList<RawEntry> after = rawEntries(zipAfter);
    if (after.size() != before.size())
        return QStringLiteral("%1 entries, were %2").arg(after.size()).arg(before.size());
    for (int i = 0; i < before.size(); ++i) {
        const RawEntry &was = before.at(i);
        const RawEntry &is = after.at(i);
        // Checked before the exceptions, so an excepted entry may change its content but must keep
        // its name and place. Both names go into one arg() call because a percent sign with a
        // digit in the first could otherwise be taken for a placeholder.
        if (is.name != was.name)
            return QStringLiteral("entry %1 is %2, was %3")
                .arg(i)
                .arg(QString::fromUtf8(is.name), QString::fromUtf8(was.name));
        if (!except.contains(was.name)
            && (is.method != was.method || is.crc != was.crc || is.size != was.size
                || is.compressed != was.compressed))
            return QStringLiteral("%1 changed").arg(QString::fromUtf8(was.name));
    }
    return QString();
}

// Gives the paragraphs that stand directly in the body; those in tables or text boxes appear only
// inside a paragraph that contains them, or not at all. It looks for the prefix w literally. XML
// that does not parse gives an empty list.
QStringList bodyParagraphXml(const QByteArray &documentXml)
{
    QStringList out;
    // The flags keep comments, processing instructions and text of blanks only, which the default
    // parsing would drop; a run holding a single space would otherwise look empty.
    pugi::xml_document doc;
    if (!doc.load_buffer(documentXml.constData(), static_cast<size_t>(documentXml.size()),
            pugi::parse_full | pugi::parse_ws_pcdata))
        return out;
    for (pugi::xml_node p : doc.document_element().child("w:body").children("w:p")) {
        // Raw format adds no indentation or line breaks, so the strings of two documents can be
        // compared directly.
        std::ostringstream os;
        p.print(os, "", pugi::format_raw);
        out.append(QString::fromStdString(os.str()));
    }
    return out;
}

// The result has one count per name, in the order given, and stays all zeros when the XML does not
// parse.
QList<int> countElements(const QByteArray &xml, const QStringList &localNames)
{
    QList<int> counts;
    for (int i = 0; i < localNames.size(); ++i)
        counts.append(0);
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()), pugi::parse_default))
        return counts;
    std::vector<QByteArray> names;
    for (const QString &n : localNames)
        names.push_back(n.toUtf8());
    // A std::function because the lambda calls itself, through the reference it captures. It
    // visits the elements depth first, with one level of recursion for each level of nesting.
    std::function<void(pugi::xml_node)> walk = [&](pugi::xml_node node) {
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            const char *name = c.name();
            // Takes what follows the colon, so "w:tbl" is compared as "tbl" and a name without a
            // prefix as it is.
            const char *colon = std::strchr(name, ':');
            const char *local = colon ? colon + 1 : name;
            // The loop goes on after a match, so a name listed twice is counted in both places.
            for (size_t i = 0; i < names.size(); ++i) {
                if (std::strcmp(local, names[i].constData()) == 0)
                    ++counts[static_cast<int>(i)];
            }
            walk(c);
        }
    };
    // Starting at the document node rather than the root element lets the root be counted too, as
    // coreProperties needs.
    walk(doc);
    return counts;
}

namespace {

    // Reads little-endian: the bytes 10 27 00 00 give 10000. They go through unsigned char because
    // a plain char may be signed and a byte above 0x7F would then spread its sign. The caller
    // makes sure that four bytes are there.
    quint32 le32(const QByteArray &b, int at)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
        return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    }

    quint16 le16(const QByteArray &b, int at)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
        return quint16(p[0] | p[1] << 8);
    }

    // Overwrites four bytes in place, low byte first, so nothing after them moves and the offsets
    // in the archive still hold.
    void put32(QByteArray &b, int at, quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }

    void put16(QByteArray &b, int at, quint16 v)
    {
        b[at] = static_cast<char>(v & 0xFF);
        b[at + 1] = static_cast<char>(v >> 8);
    }

    // Finds the central directory record of an entry and calls fn(bytes, central, local) with the
    // offsets of its central and local headers, then writes the file back.
    bool patchEntry(
        const QString &zipPath, const QByteArray &name, const std::function<void(QByteArray &, int, int)> &fn)
    {
        // The whole file is held in memory. If no record has the name, the function returns false
        // and the file is not written.
        QFile file(zipPath);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QByteArray bytes = file.readAll();
        file.close();
        // The four signature bytes may also turn up within packed data; the name comparison below
        // passes over such a place. Only the first record with the name is patched.
        for (int at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4)) {
            // In a central record the name length stands at 28, the name itself at 46 and the
            // offset of the local header at 42.
            const int nameLength = le16(bytes, at + 28);
            if (bytes.mid(at + 46, nameLength) != name)
                continue;
            fn(bytes, at, static_cast<int>(le32(bytes, at + 42)));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return false;
            return file.write(bytes) == bytes.size();
        }
        return false;
    }

} // namespace

// Reads the names from the central directory's own bytes, without libzip, so a Unicode Path field
// has no effect on them. An unreadable file or one without an end record gives an empty list.
QList<QByteArray> storedNames(const QString &zipPath)
{
    QList<QByteArray> names;
    QFile file(zipPath);
    if (!file.open(QIODevice::ReadOnly))
        return names;
    const QByteArray bytes = file.readAll();
    // Searching from the back finds the end record even when other bytes follow it, as those
    // quirkyZip() can append. Without its comment the record is 22 bytes long.
    const int end = bytes.lastIndexOf("PK\x05\x06");
    if (end < 0 || end + 22 > bytes.size())
        return names;
    // The end record has the directory's offset at 16 and the number of entries at 10. The walk
    // also stops early if a record's 46 fixed bytes would pass the end of the file.
    int at = static_cast<int>(le32(bytes, end + 16));
    for (int i = 0; i < le16(bytes, end + 10) && at >= 0 && at + 46 <= bytes.size(); ++i) {
        const int nameLength = le16(bytes, at + 28);
        names.append(bytes.mid(at + 46, nameLength));
        // The next record follows the name, the extra field and the comment: with a name of 12
        // bytes and neither of the others, it is 58 bytes further on.
        at += 46 + nameLength + le16(bytes, at + 30) + le16(bytes, at + 32);
    }
    return names;
}

// Changes the size stated in both headers, so that they agree with each other, but leaves the data
// and its CRC alone; the entry then claims a size its data need not have.
bool patchUncompressedSize(const QString &zipPath, const QByteArray &name, quint32 size)
{
    return patchEntry(zipPath, name, [&](QByteArray &b, int central, int local) {
        put32(b, central + 24, size);
        put32(b, local + 22, size);
    });
}

// Changes the stated method only, without repacking the data. The field is at 10 in the central
// header and at 8 in the local one, which lacks the two bytes of the version made by.
bool patchMethod(const QString &zipPath, const QByteArray &name, quint16 method)
{
    return patchEntry(zipPath, name, [&](QByteArray &b, int central, int local) {
        put16(b, central + 10, method);
        put16(b, local + 8, method);
    });
}

} // namespace fixture
