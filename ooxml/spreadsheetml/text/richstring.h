#pragma once

// The SpreadsheetML string model: a shared string (si), an inline string (is) or a legacy comment's
// text, each a plain t or runs (r with rPr and t), with phonetic runs (rPh) that are no text of the
// cell's. A line break is a line feed inside t. Internal to ooxml/.

#include "ooxml/drawingml/textmodel.h"
#include "ooxml/inline.h"

#include <QList>
#include <QString>
#include <pugixml.hpp>

namespace ooxml::sml {

// The most characters a cell holds: a text set longer is cut there.
inline constexpr int kCellLimit = 32767;

// The visible text: the item's own t, then each run's t, in order; rPh is not read.
QString stringText(const dml::Names &names, pugi::xml_node item);

// Replaces the text. A text that starts with the current one keeps every run and appends the rest
// as a run of its own in the first run's properties (a plain string stays plain: its t grows). Any
// other text replaces the runs and the plain t with one run in the first run's properties, or one t
// when there were no runs; phonetic runs go, since they point into the old text. A text longer than
// kCellLimit is cut there (*cut tells). Returns whether the markup changed.
bool setStringText(const dml::Names &names, pugi::xml_node item, const QString &text, bool *cut = nullptr);

// The spans of a rich string (see Span in ooxml/inline.h): each stretch of runs of one look other
// than the base, the look of the runs that cover most letters. The look of a run is what a reader
// sees of its rPr: bold, italics, underline, strike, colour, size, superscript or subscript,
// outline and shadow; the font's name, family and scheme are not part of it. A plain string has none.
QList<Span> stringSpans(const dml::Names &names, pugi::xml_node item);

// Sets the text as setStringText() does, but in runs: the new text in the base look (the rPr of the
// first run of that look), each stretch in its span's rPr (stretches refer to stringSpans() as it
// stands before the call). When the text starts with the current one, the runs stay and the rest
// is appended in the same way. A plain string stays plain. Returns whether the
// markup changed.
bool setFormattedStringText(
    const dml::Names &names, pugi::xml_node item, const QString &text, const QList<Stretch> &stretches);

} // namespace ooxml::sml
