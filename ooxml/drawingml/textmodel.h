#pragma once

// The DrawingML text model (a:p with a:r/a:t, a:br, a:fld), as SmartArt and charts hold their
// text, and the plain models of attributes and element values. Internal to ooxml/.

#include "ooxml/inline.h"

#include <QString>
#include <pugixml.hpp>
#include <string>

namespace ooxml::dml {

// Element names of one namespace under the prefix the part binds it to: DrawingML's main namespace
// ("a") for the text model, those of SmartArt and chart parts for their own elements.
class Names
{
public:
    explicit Names(const std::string &prefix = "a");

    bool is(pugi::xml_node node, const char *localName) const;
    std::string qualified(const char *localName) const { return m_prefix + localName; }

private:
    std::string m_prefix; // with its colon, or empty
};

// The visible text of an a:p: a:t of its runs and fields, a:br as '\n' (a tab is a '\t' in a:t).
QString paragraphText(const Names &names, pugi::xml_node paragraph);

// Replaces the paragraph's text, as Paragraph::setText() does for WordprocessingML: a text that
// starts with the current one keeps every run and appends the rest, '\n' as a:br; otherwise the
// runs, breaks and fields go and the new text takes their place, before a:endParaRPr. New runs take
// the properties of the first run that shows text (of a:endParaRPr when there is none), without its
// links unless every run that shows text is a link. Returns
// whether the markup changed. The new runs' a:rPr get language's tag as their lang (see
// TextLanguage in ooxml/inline.h); the runs that stay keep theirs.
bool setParagraphText(
    const Names &names, pugi::xml_node paragraph, const QString &text, const TextLanguage &language = {});

// Tags run properties (an a:rPr) with language for proofing: lang takes its tag, and altLang its
// altTag when it has one (a tag equal to lang is left out). Spelling marks (err) go: they were the
// source's. Nothing changes for an empty language.
void tagRunProperties(pugi::xml_node properties, const TextLanguage &language);

// The links of run properties (an a:rPr) as a key that two runs of the same links share: each
// link's element and attributes, of a:hlinkClick (followed on a click) and a:hlinkMouseOver
// (followed when the pointer rests on the words); empty when the run is no link.
std::string linkKey(const Names &names, pugi::xml_node properties);
// Takes the links off run properties.
void removeLinks(const Names &names, pugi::xml_node properties);

// Whether the paragraph shows text and all of it is in fields (a:fld: slide numbers, dates).
bool onlyFieldResults(const Names &names, pugi::xml_node paragraph);

} // namespace ooxml::dml

namespace ooxml::plain {

// The text of an element that holds nothing but text (c:v, dc:title).
QString elementText(pugi::xml_node element);
// Sets it; returns whether it changed.
bool setElementText(pugi::xml_node element, const QString &text);

QString attributeText(pugi::xml_attribute attribute);
bool setAttributeText(pugi::xml_attribute attribute, const QString &text);

} // namespace ooxml::plain
