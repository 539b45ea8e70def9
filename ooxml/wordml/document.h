#pragma once

#include "ooxml/errors.h"
#include "ooxml/wordml/paragraph.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace ooxml {

class DocumentData;
class Part;
class ZipReader;
struct SideBySide;
struct SideBySideResult;

// What a presentation's slides show of the translation's fit, by slide number (1 for the first slide
// the presentation lists): its hidden slides (translated like the others), and, once it has been
// saved, each text box of fixed size whose text may no longer fit and each table whose grown rows
// take it past the slide's bottom edge. Empty for a Word document.
struct SlideFacts
{
    QList<int> hiddenSlides;
    QList<int> overflowingBoxes; // one entry per box: the number of its slide
    QList<int> tablesOffSlide; // one entry per table: the number of its slide
};

// The stories of a package whose main part is of another format than WordprocessingML (a
// presentation): that format's room makes them, and the document lists and saves them.
class PackageStories
{
public:
    virtual ~PackageStories() = default;
    // As Document::storyParagraphs() describes for that format.
    virtual QList<StoryParagraph> list(QList<SkippedPart> *skipped) = 0;
    // The parts whose text was set.
    virtual std::vector<const Part *> dirtyParts() const = 0;
    // Called before each save, for what follows from the texts set (a box's fit).
    virtual void beforeSave() { }
    // See SlideFacts.
    virtual SlideFacts slideFacts() const { return {}; }
    // What list() left out on purpose, once it has run (see KeptText).
    virtual QList<KeptText> kept() const { return {}; }
};

// How a format's room reads its package: the main part at an entry index (null with *error set
// when it cannot be), and the stories of the package and that main part.
struct PackageFormat
{
    std::function<std::unique_ptr<Part>(const ZipReader &, long long, Error *)> readMain;
    std::function<std::unique_ptr<PackageStories>(const ZipReader &, Part &)> stories;
};

// A .docx package held in memory. The main part is parsed on opening; the parts of the other
// stories when storyParagraphs() first asks for them. Parts whose text was set are rewritten;
// every other entry is written back byte for byte.
class Document
{
public:
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // Opens the package at path. On failure returns null and sets *error (may be null) to the cause,
    // for the front ends to word. The file is read whole and not kept open;
    // the main document part (word/document.xml, or wherever the package relationships put it) and
    // the file itself may hold at most 512 MiB. Strict OOXML documents are refused, and so is a main
    // part that declares a DTD (as Word refuses it). Zip quirks that Word accepts are accepted: local
    // headers whose time differs from the central directory's, bytes after the end record. Entries
    // go by the names their headers store, whatever a Unicode Path extra field claims.
    static std::unique_ptr<Document> open(const QString &path, Error *error);
    // Opens a package of another format, as open() opens a Word document: the same checks of the
    // file, the same byte-for-byte saving; its main part and stories as format reads them.
    // paragraphs(), tables() and taggedContents() are empty, and writeSideBySide() refuses (NoBody).
    static std::unique_ptr<Document> open(const QString &path, const PackageFormat &format, Error *error);
    // The document as open() gave it, parsed anew from the package bytes read then (the file is not
    // read again, and nothing set in this one shows): one per layout of a run. Null with *error
    // (may be null) set when memory runs out.
    std::unique_ptr<Document> reopened(Error *error) const;

    // The paragraphs at the top level of the body, in document order. Paragraphs that stand at
    // body level inside block-level content controls (w:sdt) or custom XML (w:customXml) count as
    // top level: readers show them as ordinary body text. The list is built once, at opening.
    QList<Paragraph> paragraphs() const;
    // The tables at the top level of the body, in document order, counted as paragraphs() counts.
    QList<Table> tables() const;

    // Every paragraph of every story, each once: first the main part in document order (body
    // paragraphs, table cell paragraphs at any depth, and each text box's paragraphs after the
    // paragraph it stands in), then the headers and the footers (each part once, in the order the
    // sections first refer to them), footnotes and endnotes (not the separators), and comments;
    // text boxes and tables in them follow the same rule. The alternative text of each part's
    // pictures and shapes follows the part's paragraphs. Then SmartArt (the texts of the diagram's
    // data points; the drawing part Word shows holds the copies), charts (titles, axis titles and
    // rich labels as DrawingML paragraphs, then the cached series names and category labels), and
    // the document's title, subject, keywords and description. The parts are found by the types of
    // the main part's relationships (the properties by the package's). A part that the relationships
    // name but that cannot be read (missing, not well-formed, not of its kind, the main part itself)
    // is left out and named in *skipped, one entry each, with the cause; so is a part whose content
    // is nested too deep (the content beyond the depth is left out). A SmartArt drawing part that is missing
    // is not named: Word draws the diagram anew. Parsed parts are kept, so the handles of a second call equal
    // those of the first.
    QList<StoryParagraph> storyParagraphs(QList<SkippedPart> *skipped = nullptr) const;
    // Of a presentation, once storyParagraphs() has listed it (and saved, for the fit); see
    // SlideFacts.
    SlideFacts slideFacts() const;
    // The text that storyParagraphs() left out on purpose (a workbook's cells that formulas
    // compare); none for a Word document. Known once storyParagraphs() has run.
    QList<KeptText> keptTexts() const;

    // The main part's block-level content controls that carry a tag, in document order (a control
    // inside another is listed after it).
    QList<TaggedContent> taggedContents() const;

    // Writes the whole package to path through a temporary file in the same folder that is renamed
    // into place once complete: a failed save leaves no partial file and an existing file intact.
    // On failure returns false and sets *error (may be null) to the cause.
    // Every zip entry but the parts whose text was set is copied with its compressed bytes unchanged,
    // in the same order and under the name its header stores. Saving over the opened file itself is
    // refused, and so is a symbolic link at path (TargetIsLink): nothing is written through a link.
    // Can be called more than once.
    bool save(const QString &path, Error *error) const;
    // The same; written (may be empty) is called with the SHA-256 of the bytes once they are on disk
    // under the temporary name and before path names them, so that a caller can record what it
    // wrote before anyone can see it there.
    using Written = std::function<void(const QByteArray &sha256)>;
    bool save(const QString &path, Error *error, const Written &written) const;

    // Rebuilds the body in the side-by-side layout (see ooxml/wordml/blocks.h); the numbering part gets the
    // lists of the numbered copies. When the body cannot be laid out so, nothing changes and the
    // result says why.
    SideBySideResult writeSideBySide(const SideBySide &layout);

private:
    explicit Document(std::unique_ptr<DocumentData> data);
    std::unique_ptr<DocumentData> m_data;
};

} // namespace ooxml
