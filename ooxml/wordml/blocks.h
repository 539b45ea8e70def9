#pragma once

// Writing blocks: the body rebuilt as tables of rows and cells, and paragraphs copied with fresh
// identifiers. The side-by-side layout is built here: the body becomes a two-column table, the source
// paragraph on the left, a copy of it holding the translation on the right.

#include "ooxml/errors.h"
#include "ooxml/inline.h"
#include "ooxml/wordml/paragraph.h"

#include <QList>
#include <QString>

namespace ooxml {

// The translation of one top-level body paragraph (Document::paragraphs()), written into a copy of
// it as Paragraph::setFormattedText() writes (stretches and places refer to the paragraph's spans()
// and objects()).
struct TranslationCell
{
    Paragraph source;
    QString text;
    QList<Stretch> stretches;
    QList<ObjectPlace> places;
    // The tag of the content control (w:sdt) around the copy, which Word keeps when a reviewer edits
    // inside it, so that a corrected cell can be told apart and read back.
    QString tag;
};

// The side-by-side layout of a body.
//
// Each section of the body becomes a two-column table at the section's full text width, and the
// section's properties stand in a paragraph between the tables (the last section's stay at the end
// of the body), so a landscape section stays landscape. A header row names the columns and repeats
// on every page. Each top-level paragraph is one row: with a cell, the paragraph itself on the left
// (moved, so its bookmarks, comment ranges, note references and ids stay once) and its copy on the
// right; without one (no letters, a picture alone, a field alone), one cell spanning both columns.
// A top-level table is one row spanning both columns that holds it, followed by an empty paragraph
// (a cell ends with a paragraph). A block-level content control around one paragraph stays around
// it in the source cell; one around more, and custom XML, becomes the same element around its rows. Bookmarks
// and other range marks between blocks stay between rows.
//
// The copy keeps the paragraph's properties and formatting; it loses what must stand once: bookmarks,
// comment ranges, comment and note references, tracked changes (deletions go, insertions stay as
// plain text), floating drawings, text boxes and embedded objects. Its inline pictures, inline
// content controls and w14:paraId get fresh ids, and a numbered paragraph gets a list of its own, a
// copy of its list's definition, so each column counts on its own.
struct SideBySide
{
    QString leftHeading;
    QString rightHeading;
    QList<TranslationCell> cells;
    TextLanguage language = {}; // of the translations' runs (see Paragraph::setFormattedText())
};

// Why a body cannot be laid out side by side, or how many of each thing it was built from.
struct SideBySideResult
{
    bool ok = false;
    Error error;
    int tables = 0; // one per section
    int rows = 0; // not counting the header rows
    int translated = 0; // rows with a translation cell
};

class Part;

namespace blocks {

    // Rebuilds main's body (see SideBySide); numbering (may be null) is the numbering part, where each
    // numbered copy's list is defined. When the body holds something that cannot stand in a table
    // cell (an unknown element, a section break inside a content control), nothing is changed and the
    // result says why. Internal to ooxml/: Document::writeSideBySide() calls it.
    SideBySideResult sideBySide(Part &main, Part *numbering, const SideBySide &layout);

} // namespace blocks

} // namespace ooxml
