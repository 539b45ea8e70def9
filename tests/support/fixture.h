#pragma once

// Small .docx packages built in the tests of every layer, and readers that look inside what the
// program wrote, independently of the document layer (libzip, pugixml and python-docx directly).

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

struct zip;
struct zip_source;

namespace fixture {

// The namespaces that the snippets of the tests use, declared on w:document.
extern const char kNamespaces[];

// A w:document with the given w:body content.
QByteArray documentXml(const QByteArray &body);
// A body of one paragraph with the given content (inside w:p).
QByteArray paragraphDocument(const QByteArray &paragraphContent);
// A relationships part, one row a relationship: id, type, target.
QByteArray relationshipsXml(const QList<QList<QByteArray>> &rows);

struct Entry
{
    QByteArray name;
    QByteArray data;
    // libzip's compression level, 1 to 9; 0 stores the entry uncompressed.
    int level = 6;
};

// The parts of a minimal package around the given word/document.xml: content types, package and
// document relationships (a hyperlink and an image), a stored image and a styles part.
QList<Entry> packageEntries(const QByteArray &documentXml);
bool writeZip(const QString &path, const QList<Entry> &entries);
// The same, each entry's data taken from sourceOf(archive, entry) where it gives a source (which the
// archive then owns), else from the entry's bytes.
using EntrySource = std::function<zip_source *(zip *archive, const Entry &entry)>;
bool writeZip(const QString &path, const QList<Entry> &entries, const EntrySource &sourceOf);
// Writes a minimal package at path; returns path, or an empty string on failure.
QString writeDocx(const QString &path, const QByteArray &documentXml);

// The quirks of real zip writers that Word takes in its stride.
struct ZipQuirks
{
    // Seconds by which every local header's time is later than the central directory's.
    int localTimeShift = 0;
    // Bytes after the end of the central directory (a trailing line feed, say).
    QByteArray trailing;
    // Entry name -> the name that an Info-ZIP Unicode Path extra field (0x7075) claims for it.
    QList<QPair<QByteArray, QByteArray>> unicodePaths;
};
// A zip archive written byte by byte (libzip will not write these quirks), each entry deflated, or
// stored when its level is 0.
QByteArray quirkyZip(const QList<Entry> &entries, const ZipQuirks &quirks);
// The entry names as the central directory stores them, read without libzip.
QList<QByteArray> storedNames(const QString &zipPath);

// An entry's data, inflated; a null array if missing.
QByteArray readEntry(const QString &zipPath, const QByteArray &name);

// An entry as stored: its compressed bytes and what the central directory says of it.
struct RawEntry
{
    QByteArray name;
    int method = 0;
    quint32 crc = 0;
    quint64 size = 0;
    QByteArray compressed;
};
QList<RawEntry> rawEntries(const QString &zipPath);
// Empty when both packages hold the same entries in the same order and every entry but exceptName
// has the same method, CRC, size and compressed bytes; otherwise says what differs first.
QString rawDifference(const QString &zipBefore, const QString &zipAfter, const QByteArray &exceptName);

// The same, with every entry named in except left out of the comparison of contents.
QString rawDifference(const QString &zipBefore, const QString &zipAfter, const QList<QByteArray> &except);
// The names of the entries whose stored bytes differ between two packages of the same entries.
QList<QByteArray> changedEntries(const QString &zipBefore, const QString &zipAfter);

// Bodies as Word writes them, for the job's tests.
// One paragraph; '\n' becomes a line break and '\t' a tab.
QString paragraph(const QString &text);
QString paragraphs(const QStringList &texts);
// A table given as rows of cells, each cell as its list of paragraph texts.
using Cells = QList<QStringList>;
QString table(const QList<Cells> &rows);
// The smallest package Word opens (content types, the package relationship, the main part) around a
// main part whose body is bodyXml; with footerXml (which need not be well-formed), a footer part
// named by the main part's relationships too.
bool writeBody(const QString &path, const QString &bodyXml);
bool writeBodyWithFooter(const QString &path, const QString &bodyXml, const QByteArray &footerXml);

// {"paragraphs": [...], "tables": [[[[...]]]]} as python-docx reads the file; cells are w:tc elements.
QJsonObject dumpDocx(const QString &path);
// The table paragraphs of a dumpDocx() result, table by table, row by row, cell by cell.
// *shape receives the nesting as counts, so two dumps can be checked for the same cells.
QStringList tableParagraphs(const QJsonObject &dump, QList<int> *shape);

// A part beside the main part, named by the main part's relationships.
struct StoryPart
{
    // The last segment of the relationship type ("header", "footnotes" ...) under the document
    // relationships' URI, or a whole URI.
    QByteArray type;
    QByteArray target; // relative to word/ (to the package's root for a package relationship)
    QByteArray data; // a null array leaves the entry out of the package
    QByteArray id = QByteArray(); // the relationship's id; rIdS1, rIdS2 ... when empty
    bool package = false; // named by the package relationships instead of the main part's
};
// The minimal package around documentXml, with the given parts added after its entries.
QList<Entry> storyPackage(const QByteArray &documentXml, const QList<StoryPart> &parts);

// Parts of the other kinds of story, for StoryPart::data.
// A SmartArt data part of the given points: each point is a model id and its paragraphs' texts;
// each presentation point names a drawing shape's model id and the point it shows. The drawing part
// is named by the relationship drawingId of the main part.
struct DiagramPoint
{
    QByteArray modelId;
    QStringList paragraphs;
};
QByteArray diagramData(const QList<DiagramPoint> &points,
    const QList<QPair<QByteArray, QByteArray>> &presentations, const QByteArray &drawingId);
// A SmartArt drawing part of shapes, each a model id and its paragraphs' texts.
QByteArray diagramDrawing(const QList<DiagramPoint> &shapes);
// The relationship type of a SmartArt drawing part.
extern const char kDiagramDrawingType[];
// A bar chart with the given title (none when empty), value axis title, series names, and category
// labels as cached strings; cached numbers with each series.
QByteArray chart(
    const QString &title, const QString &axisTitle, const QStringList &series, const QStringList &categories);
// A core properties part with title, subject, creator, keywords and description.
QByteArray coreProperties(
    const QString &title, const QString &subject, const QString &keywords, const QString &description);

// The elements that setting text must leave as they are: drawings, bookmarks, note references,
// comment ranges, fields, hyperlinks, content controls, text boxes, section properties ...
const QStringList &objectElements();
// Empty when both parts hold as many of each object element; otherwise says which differs first.
QString objectDifference(const QByteArray &before, const QByteArray &after);

// Each w:p child of w:body of a document.xml, serialized as it stands (raw).
QStringList bodyParagraphXml(const QByteArray &documentXml);

// How many elements with each of these local names the XML holds, in any namespace.
QList<int> countElements(const QByteArray &xml, const QStringList &localNames);

// Sets the uncompressed size of an entry in both its local header and the central directory.
bool patchUncompressedSize(const QString &zipPath, const QByteArray &name, quint32 size);
// Sets the compression method of an entry in both headers.
bool patchMethod(const QString &zipPath, const QByteArray &name, quint16 method);

} // namespace fixture
