#pragma once

// Inline formatting in WordprocessingML: reading a paragraph's base look and spans, and writing new
// text with stretches in the spans' formatting (see ooxml/inline.h for the rules). Internal to ooxml/.

#include "ooxml/inline.h"
#include "ooxml/wordml/names.h"

#include <QList>
#include <QString>
#include <pugixml.hpp>

namespace ooxml::wml {

// The paragraph's spans: see ooxml/inline.h.
QList<Span> spans(const Names &names, pugi::xml_node paragraph);
// Writes text in the paragraph's base formatting and each stretch in its span's formatting: see
// Paragraph::setFormattedText() in document.h. The new text's runs are tagged with language.
bool setFormattedText(const Names &names, pugi::xml_node paragraph, const QString &text,
    const QList<Stretch> &stretches, const QList<ObjectPlace> &places = {},
    const TextLanguage &language = {});

} // namespace ooxml::wml
