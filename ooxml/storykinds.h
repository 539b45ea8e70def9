#pragma once

// The kinds of text a reader sees, shared by every format: one enum of kinds, one shape of row (where
// a format finds a kind's parts, how they hold their text, how the front ends name it), and one
// table of rows per format. The package layer, the plan and the front ends all read these tables.
//
// A format adds its kinds as a table: new kinds at the end of StoryKind (the values of the others
// stay: reports, the memory's unit ids and --parts name them), a function that returns the format's
// rows (its own file beside this one, as wordstorykinds.cpp), and that function named in
// formatTables(). A kind that several formats have (comments, charts, properties) is a row in each
// of their tables, with the same names.

#include <QString>
#include <vector>

namespace ooxml {

// The flows of text a reader sees, in the order the job reports them (the order of the table).
// Each paragraph is of one kind: a paragraph of a text box is TextBoxes wherever the text box
// stands; a table cell's paragraph is Tables in the body and of its part's kind elsewhere (a table
// in a header is Headers, in a text box TextBoxes). New kinds go at the end, so that the values of
// the others stay.
enum class StoryKind {
    Body,
    Tables,
    Headers,
    Footers,
    Footnotes,
    Endnotes,
    Comments,
    TextBoxes,
    SmartArt,
    Charts,
    AltText,
    Properties,
    Slides, // a presentation's slides: every shape's text body, grouped shapes at any depth
    Notes, // a presentation's speaker notes
    Masters, // the text that a presentation's layouts and masters show on slides (not placeholders)
    // A workbook's: its kinds stand together from here on.
    Cells, // a workbook's cell text: shared strings, plain and rich, and inline strings
    Validation, // a workbook's data validation titles and messages (not the list values)
    SheetHeaders, // a workbook's page headers and footers, the text between their &-codes
};

// How a paragraph holds its text, which also decides how a bilingual text is written into it.
enum class TextModel {
    WordprocessingML, // w:p with w:r/w:t: the translation follows on a new line of the paragraph
    DrawingML, // a:p with a:r/a:t (SmartArt, charts): the same, with a:br as the new line
    Attribute, // an attribute (alternative text): the translation alone, since a screen reader
               // reads the whole value aloud and source, line feed, translation reads badly
    Value, // the text of an element (a chart's cached label): as DrawingML, on a new line
    Property, // a document property's text: "source / translation" on one line, as the file
              // dialogs and the document information show one line
    SpreadsheetML, // a workbook's string (si, is, a note's text): t, or r with rPr and t; a line
                   // feed is the new line, a cell holds at most 32,767 characters
    HeaderFooterPiece, // the text between two &-codes of a sheet's page header or footer: each piece
                       // on its own, so that the codes stay; the translation alone, as Attribute
};

// Where the parts of a kind are named.
enum class FoundBy {
    Inside, // in the parts of other kinds (the body's tables, text boxes, alternative text)
    MainPart, // by the main part's relationships of relationshipType
    Package, // by the package relationships of relationshipType
    Slide, // by each slide's relationships of relationshipType (a presentation's notes, comments)
};

struct StoryKindInfo
{
    StoryKind kind;
    FoundBy foundBy;
    const char *relationshipType; // the last segment of the relationship type; "" for Inside
    const char *rootNamespace; // of the part's root element; "" for Inside
    const char *root; // the root's local name
    const char *container; // the elements under the root that hold the paragraphs ("" the root)
    // The paragraph's local name; for Attribute and Property the attributes or elements that hold
    // text, separated by commas.
    const char *paragraph;
    TextModel model;
    const char *name; // as --parts and the coverage lines write it
    const char *chinese; // a label for people
    const char *english;
};

using StoryKindTable = std::vector<StoryKindInfo>;

// Each format's table, in the order its stories are listed.
const StoryKindTable &wordStoryKinds();
const StoryKindTable &presentationStoryKinds();
const StoryKindTable &workbookStoryKinds();
// Every format's table, Word's first.
const std::vector<const StoryKindTable *> &formatTables();
// A format's row of that kind; null when the format has none.
const StoryKindInfo *storyKindIn(const StoryKindTable &table, StoryKind kind);

// Every kind once, in the order of StoryKind: a kind of several formats as the first of
// formatTables() that has it holds it.
const std::vector<StoryKindInfo> &storyKinds();
const StoryKindInfo &storyKind(StoryKind kind);

// "body", "smartart", ...: the name of the row; an empty string for none.
QString storyKindName(StoryKind kind);
// The kind of that name; false when there is none.
bool storyKindNamed(const QString &name, StoryKind *kind);

} // namespace ooxml
