#pragma once

// Small presentations built in the tests: a package of slides, each given as the content of its
// p:spTree, with optional speaker notes and comments, written with fixture::writeZip().

#include "support/fixture.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace fixture {

struct SlideSpec
{
    QByteArray shapes; // inside p:spTree, with the prefixes p, a and r bound
    QByteArray notesShapes; // inside the notes slide's p:spTree; none when empty
    QByteArray comments; // inside p:cmLst (the older form); none when empty
    QByteArray modernComments; // inside p188:cmLst (the newer form); none when empty
    bool hidden = false; // p:sld/@show="0"
    // A SmartArt of the slide: its data part (fixture::diagramData(), its drawing named by rId6) and
    // its drawing part (fixture::diagramDrawing()); none when empty.
    QByteArray smartArtData = {};
    QByteArray smartArtDrawing = {};
};

// A p:sp with a text body of the given paragraphs' content (each inside a:p).
QByteArray shape(const QList<QByteArray> &paragraphs, const QByteArray &bodyProperties = "<a:bodyPr/>");
// A run of text.
QByteArray run(const QByteArray &text);
// A graphic frame at y (EMU) holding a table of one column 5 inches wide, a row of height 370840
// (0.39 inch) for each cell's text.
QByteArray tableFrame(long long y, const QList<QByteArray> &cells);
// A run of text that is a link (a:hlinkClick) to the slide's relationship rIdLink.
QByteArray linkRun(const QByteArray &text);
// A slide number field (a:fld) showing number.
QByteArray slideNumberField(const QByteArray &number);

// The entries of a deck of those slides: content types, package, presentation, slide, notes and
// comment parts with their relationships, a master and a layout, core properties (the title
// "Deck").
// layoutShapes and masterShapes go into the one layout's and the master's p:spTree.
QList<Entry> deckEntries(
    const QList<SlideSpec> &slides, const QByteArray &layoutShapes = {}, const QByteArray &masterShapes = {});
// Writes it at path; returns path, or an empty string on failure.
QString writeDeck(const QString &path, const QList<SlideSpec> &slides);

} // namespace fixture
