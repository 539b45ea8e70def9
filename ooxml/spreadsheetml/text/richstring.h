#pragma once

// The SpreadsheetML string model: a shared string (si), an inline string (is) or a legacy comment's
// text, each a plain t or runs (r with rPr and t), with phonetic runs (rPh) that are no text of the
// cell's. A line break is a line feed inside t. Internal to ooxml/.

#include "ooxml/drawingml/textmodel.h"

#include <QString>
#include <pugixml.hpp>

namespace docx::sml {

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

} // namespace docx::sml
