#pragma once

// The handles of an open document: paragraphs, tables, rows and cells. Only ooxml/'s internal
// factory (ooxml/wordml/handles.h) makes handles that are not null.

#include "ooxml/inline.h"
#include "ooxml/storykinds.h"

#include <QList>
#include <QString>

namespace pugi {
struct xml_node_struct;
struct xml_attribute_struct;
}

namespace ooxml {

class HandleFactory;
class Part;

// A paragraph of the open document, in any of its parts. A handle stays valid for the life of its
// Document, also while other paragraphs are read or changed. A default-constructed handle is null.
// Most paragraphs are WordprocessingML (w:p); those of SmartArt and charts are DrawingML (a:p),
// which read and set their text by the same rules in their own markup (a:t, a:br, a:fld; new runs
// take the first run's a:rPr); alternative text, a chart's cached labels and the document's
// properties are an attribute's or an element's plain text. model() tells which.
class Paragraph
{
public:
    Paragraph() = default;
    bool isNull() const { return m_node == nullptr; }
    TextModel model() const { return m_model; }

    // The paragraph's visible text; a line break reads as '\n', a tab as '\t'.
    // Read: w:t; w:tab and w:ptab as '\t'; w:br (not a page or column break) and w:cr as '\n';
    // w:noBreakHyphen as '-'; the base text of w:ruby; in runs that stand in the paragraph or inside
    // hyperlinks, smart tags, simple fields, inserted or moved-to revisions, custom XML and inline
    // content controls, at any depth. Not read: deleted or moved-from revisions, field codes
    // (everything between a complex field's begin and separate characters: its instructions, and any
    // w:br, w:tab or w:t there), math, and paragraphs of text boxes or drawings inside a run.
    QString text() const;
    // Replaces the paragraph's whole text. '\n' becomes a line break inside the same paragraph.
    // When the new text starts with the current text, the existing runs stay as they are and only
    // the rest is appended.
    // The paragraph properties stay, and the new text takes the run properties of the first run that
    // shows text outside every field code (those of the paragraph mark when there is none); what
    // stands in field codes is neither read nor changed. Appending adds one run at the end
    // of the paragraph. Replacing puts the new text where the first visible text stood, inside the
    // same run, and removes every other piece of text; every node that is not text (drawings,
    // bookmarks, comment ranges, note references, field characters and instructions, page breaks,
    // hyperlink and content-control elements ...) stays in place. When the first visible text is a
    // field's result (which Word and LibreOffice recompute), the new text goes into a run of its own
    // just before the field instead. '\t' becomes w:tab, CR LF and CR count as '\n', and
    // characters that XML 1.0 forbids are dropped.
    void setText(const QString &text);
    // True when the paragraph shows text and all of it is field results (a page number, a date):
    // the text of w:fldSimple, or of the runs between a complex field's separate and end
    // characters, for fields begun in this paragraph.
    bool onlyFieldResults() const;

    // The stretches of text set apart from the paragraph's base formatting (see ooxml/inline.h), in
    // order. WordprocessingML, DrawingML and SpreadsheetML's rich strings have them
    // (ooxml/drawingml/formatting.h tells DrawingML's look and links, ooxml/spreadsheetml/text/
    // richstring.h a rich string's); the other models have none, and setFormattedText() is setText()
    // there.
    QList<Span> spans() const;
    // Sets the text as setText() does, with three differences. The new text takes the base
    // formatting (the run properties of the runs covering most letters), not the first run's. Each
    // stretch is written in the run properties of its span, and a link's inside a new hyperlink with
    // the span's r:id or w:anchor; stretches refer to spans() as it stands before the call, and one
    // that overlaps an earlier one is written in the base formatting. New text never goes into an
    // existing run: when the text is replaced, runs are added where the first visible text stood
    // (at the paragraph's own level when a stretch is a link), and every link that a stretch writes
    // anew is removed, whatever else it held staying in its place.
    // With places (one per objects(), in the new text), each object moves to its place: a mark's
    // run, a field's runs from begin to end (or its w:fldSimple) whole, so that the field stays live;
    // a field placed over a stretch gets that stretch as its result, in the run properties of its
    // first result run. When the new text starts with the current text (the bilingual write-back),
    // the objects are not moved but copied into the appended text (without bookmarks or comment
    // ranges), so that the source keeps its own.
    // With a language, the runs of the new text are tagged with it for proofing (see TextLanguage in
    // ooxml/inline.h): in WordprocessingML and DrawingML, not in the plain models, which have no runs.
    // Text that stays (the source line of the bilingual write-back, a field's kept result) keeps its
    // tags.
    void setFormattedText(const QString &text, const QList<Stretch> &stretches,
        const QList<ObjectPlace> &places = {}, const TextLanguage &language = {});
    // The paragraph's fields and marks without text, in order (see ooxml/inline.h). WordprocessingML
    // and DrawingML (a:fld) paragraphs have them.
    QList<InlineObject> objects() const;

private:
    friend class HandleFactory; // the only maker of handles, from inside ooxml/
    Paragraph(Part *part, pugi::xml_node_struct *node, TextModel model = TextModel::WordprocessingML,
        pugi::xml_attribute_struct *attribute = nullptr, int piece = 0)
        : m_part(part)
        , m_node(node)
        , m_attribute(attribute)
        , m_model(model)
        , m_piece(piece)
    {
    }
    Part *m_part = nullptr;
    pugi::xml_node_struct *m_node = nullptr;
    pugi::xml_attribute_struct *m_attribute = nullptr; // the attribute of the Attribute model
    TextModel m_model = TextModel::WordprocessingML;
    int m_piece = 0; // which piece of the element's text, for HeaderFooterPiece
};

// What a table, a row and a cell hold: the element they stand for, in its part. Only the factory
// makes one that is not null; their children are that element's, as the factory finds them.
class BlockHandle
{
protected:
    BlockHandle() = default;
    Part *m_part = nullptr;
    pugi::xml_node_struct *m_node = nullptr;

private:
    friend class HandleFactory; // the only maker of handles, from inside ooxml/
    BlockHandle(Part *part, pugi::xml_node_struct *node)
        : m_part(part)
        , m_node(node)
    {
    }
};

// A table cell as it stands in its row (one w:tc), with its own paragraphs in order.
// Paragraphs of tables nested inside the cell are not among them.
// A cell merged across columns (w:gridSpan) is one cell of its row. A cell merged across rows
// (w:vMerge) is listed in every row it spans, as the w:tc that each row holds: the first holds the
// text, the others normally one empty paragraph. So no text is listed twice.
class Cell : private BlockHandle
{
public:
    Cell() = default;
    QList<Paragraph> paragraphs() const;

private:
    using BlockHandle::BlockHandle; // as private as the base's: the factory's alone
};

// A table row; its cells are the w:tc it holds, in order (also those inside cell-level content
// controls and custom XML).
class Row : private BlockHandle
{
public:
    Row() = default;
    QList<Cell> cells() const;

private:
    using BlockHandle::BlockHandle;
};

class Table : private BlockHandle
{
public:
    Table() = default;
    QList<Row> rows() const;

private:
    using BlockHandle::BlockHandle;
};

// One paragraph of a story. A text box written twice (mc:Choice and mc:Fallback of
// mc:AlternateContent) is listed once; the paragraphs of the other form are its copies, matched by
// position, which get the same text. When the two forms do not hold as many paragraphs, each form
// is listed on its own. SmartArt keeps each text twice too: in its data part (listed) and in the
// drawing part Word shows (the copies, matched through the shapes' model ids); a picture's
// alternative text stands in both wp:docPr (listed) and pic:cNvPr (a copy).
struct StoryParagraph
{
    StoryKind kind = StoryKind::Body;
    Paragraph paragraph;
    QList<Paragraph> copies;
};

// A block-level content control of the main part that carries a tag (w:sdt with w:sdtPr/w:tag
// w:val), with the paragraphs of its content in order (inside a table cell, for example).
struct TaggedContent
{
    QString tag;
    QList<Paragraph> paragraphs;
};

} // namespace ooxml
