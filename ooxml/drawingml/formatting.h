#pragma once

// Inline formatting, fields and links in DrawingML paragraphs (a:p), by the rules ooxml/inline.h
// states for every text model: a paragraph's base look, its spans (a stretch of another look, or
// the words of one link, a:rPr/a:hlinkClick or a:hlinkMouseOver), its fields (a:fld: a slide number, a date),
// and new text written with stretches in their spans' properties and fields moved to their places, live.
// Internal to ooxml/.
//
// The look of a run is what a viewer sees of its a:rPr: bold, italics, underline, strike, size,
// baseline, capitals, fill and highlight. Language, spelling marks and fonts are not part of it.

#include "ooxml/drawingml/textmodel.h"
#include "ooxml/inline.h"

#include <QList>
#include <QString>
#include <pugixml.hpp>

namespace ooxml::dml {

// The spans of the paragraph (see Span in ooxml/inline.h): the words of each link, and each
// stretch of runs of one look other than the base. A field or a line break ends a span.
QList<Span> spans(const Names &names, pugi::xml_node paragraph);

// The paragraph's fields (a:fld), in order: a field that shows text is a Field whose result is that
// text; one that shows none is a Mark.
QList<InlineObject> objects(const Names &names, pugi::xml_node paragraph);

// Sets the text as Paragraph::setFormattedText() describes: the new text in the base look (with
// the link when the whole paragraph is one), each stretch in its span's properties (a link's with
// its a:hlinkClick and a:hlinkMouseOver), each field at its place with its stretch as result (its source
// result when the length is 0). When the text starts with the current one, the current runs and fields stay
// and the rest is appended, fields copied into it under new ids. Runs of the new text are tagged with
// language (lang, and altLang when language has one). Returns whether the markup changed.
bool setFormattedText(const Names &names, pugi::xml_node paragraph, const QString &text,
    const QList<Stretch> &stretches, const QList<ObjectPlace> &places, const TextLanguage &language);

} // namespace ooxml::dml
