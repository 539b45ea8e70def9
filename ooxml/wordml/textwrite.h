#pragma once

// Writing new text into a paragraph: the plain replacement and the primitives the piece writer
// shares with it. New runs take the run properties of the first text run (of the paragraph mark when
// there is none), without revision marks; w:t keeps its spaces with xml:space="preserve" where Word
// would drop them; a line feed is written as w:br and a tab as w:tab. Internal to ooxml/.

#include "ooxml/inline.h"
#include "ooxml/wordml/textread.h"
#include "ooxml/xml.h"

#include <QByteArray>
#include <QString>
#include <pugixml.hpp>

namespace ooxml::wml {

// Replaces the paragraph's text: see Paragraph::setText() in document.h for the rules. Returns
// whether the markup changed.
bool setParagraphText(const Names &names, pugi::xml_node paragraph, const QString &text);

// Run properties for new text: those of the first text run, else those of the paragraph mark
// (what Word gives text typed into an empty paragraph). Revision marks are not copied: the new
// text is not a tracked change.
void copyRunProperties(
    const Names &names, pugi::xml_node paragraph, pugi::xml_node sourceRun, pugi::xml_node newRun);

// Marks the run's text as written in language (see TextLanguage in ooxml/inline.h): the slot of the
// tag's script in the run's w:lang is set, adding w:rPr and w:lang where they lack, and the other
// slots stay. Nothing when language is empty.
void tagLanguage(const Names &names, pugi::xml_node run, const TextLanguage &language);

// Writes text into run as w:t, w:br (for '\n') and w:tab (for '\t') elements, before the child
// `before`, or at the end when it is null.
void insertText(const Names &names, pugi::xml_node run, pugi::xml_node before, const QByteArray &utf8);

// Removes every text item the scan found, and the runs left with nothing but formatting.
void removeScannedText(const Names &names, const TextScan &scan);

} // namespace ooxml::wml
