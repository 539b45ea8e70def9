#pragma once

// Inline formatting of a paragraph: its base formatting, the spans of text set apart from it, and
// new text written with stretches in the formatting of those spans.
//
// The look of a run is what a reader sees of its run properties: bold, italics, underline, strike,
// colour, highlight or shading, size, superscript or subscript, and character style. Revision ids
// (rsid), language, proofing marks and fonts are not part of it (a CJK and a Latin run of the same
// look differ in their font slots). The base formatting of a paragraph is the look of the runs that
// cover most of its letters, outside hyperlinks unless every letter is in one.

#include <QString>

namespace ooxml {

// A stretch of a paragraph's text whose look differs from the base, or that is a hyperlink: a
// maximal run of runs of one look, or the whole text of one hyperlink (whatever looks its runs
// have). Spans whose text is only whitespace are not listed.
struct Span
{
    int begin = 0; // in Paragraph::text()
    int length = 0;
    QString text;
    bool link = false;
};

// A stretch of new text to be written in the formatting of one span of the paragraph: its run
// properties, and for a hyperlink, inside a hyperlink with the span's r:id or w:anchor.
struct Stretch
{
    int begin = 0; // in the new text
    int length = 0;
    int span = 0; // index into Paragraph::spans()
};

// Something that stands between a paragraph's words and is no text to translate: a field, whose
// result is text that the reader's program recomputes (a page number, a cross-reference), or a mark
// without text of its own (a note or comment reference, a comment range mark, an inline picture, a
// symbol, a field whose result is empty or blank). Only fields begun and ended in the paragraph are
// objects.
struct InlineObject
{
    enum class Kind { Field, Mark };
    Kind kind = Kind::Mark;
    int begin = 0; // in Paragraph::text(): where a mark stands, where a field's result begins
    // Of a field's result; a mark's is 0 but for a field of blank result (a form field's en-spaces):
    // the result's, which moves with the field and is no text of the paragraph's own.
    int length = 0;
    QString text; // a field's result
    QString element; // the mark's element ("footnoteReference", "sym" ...); "fldChar" or "fldSimple"
    // Its markup is split across containers (a field begun in a tracked change and ended outside
    // it): it stays where it stands, a field with its result.
    bool fixed = false;
};

// The language new text is marked with for proofing, so that Word checks the translation's spelling
// in the language it is written in. Word reads a run's language from one of three slots of its
// w:lang by the script of each character: w:val for Latin, Cyrillic, Greek ... text, w:eastAsia for
// Chinese, Japanese and Korean, w:bidi for complex scripts (Arabic, Thai). The tag goes into the
// slot of its script; the other slots keep what the run had, so that the Latin names and terms a
// Chinese translation keeps are still checked in the source's language. DrawingML text has one slot,
// a:rPr/@lang, which takes the tag whatever its script, and a second, altLang, for the characters of
// the other script: where one of source and target is written in East Asian script and the other is
// not, altLang takes the source's tag, so that the Latin names a Chinese translation keeps (or the
// Chinese ones an English translation keeps) are checked in their own language.
struct TextLanguage
{
    enum class Slot { Latin, EastAsian, ComplexScript };
    QString tag; // BCP 47 ("es-ES"); empty: new text keeps the tags of the runs it takes its look from
    Slot slot = Slot::Latin;
    QString altTag; // for DrawingML's altLang; empty: altLang stays as it is
    bool isEmpty() const { return tag.isEmpty(); }
};

// Where an object goes in new text. A mark goes at begin. A field goes at begin too, with its result
// made of the new text's stretch [begin, begin + length), which stays live; with a length of 0 it
// keeps its source result. An object with begin -1 stays where it stands.
struct ObjectPlace
{
    int begin = -1;
    int length = 0;
};

} // namespace ooxml
