#pragma once

// A sheet's page header or footer (oddHeader, firstFooter ...): one string of text and &-codes, the
// sections (&L, &C, &R), fields (&P page, &N pages, &D date, &T time, &F file, &A sheet, &Z path,
// &G picture), looks (&B, &I, &U, &E, &S, &X, &Y, &H, &O, &"font,style", a size such as &14, a
// colour &Krrggbb or &Ktt+sss) and && for one ampersand. The text between codes are its pieces,
// each read and set on its own, so that every code stays where it is. Internal to ooxml/.

#include <QString>
#include <QStringList>

namespace ooxml::sml {

// The pieces of text between the codes, in order, && read as &.
QStringList headerFooterPieces(const QString &value);

// The value with piece `index` replaced by text (& written as &&). A text that would run into the code
// before it (digits after a size) is set apart by a space; an empty text leaves the piece, so that
// the pieces after it keep their indexes. Returns value unchanged when there is no such piece.
QString withHeaderFooterPiece(const QString &value, int index, const QString &text);

} // namespace ooxml::sml
