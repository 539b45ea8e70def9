#pragma once

// The layouts a translated copy can take, one row each: how the front ends name them, how the copy's
// file is named, and how its paragraphs are written. The command line, the batch window, the job and
// the save step all read this one table; a new layout is a row here and, when it rearranges the body,
// a writer.

#include <QList>
#include <QString>
#include <vector>

namespace engine {

// In the order of the table, which is the order the front ends list them and a run saves them.
enum class Layout {
    Bilingual, // the translation under each paragraph's text, in the same paragraph
    Single, // the translation in place of the text
    SideBySide, // the body as a two-column table: the source on the left, its translation on the right
};

struct LayoutInfo
{
    Layout layout;
    const char *name; // as --mode, file names and reports write it
    const char *chinese; // a label for people
    const char *english;
    // How a paragraph is written where it stands. The side-by-side layout leaves the body's own
    // paragraphs as they are and writes their translations into cells of their own (twoColumns);
    // every other paragraph (tables, headers, notes, text boxes ...) is written bilingually there.
    Layout inPlace;
    bool twoColumns;
};

// Every layout, in the order of Layout.
const std::vector<LayoutInfo> &layouts();
const LayoutInfo &layoutInfo(Layout layout);
QString layoutName(Layout layout);
// The layout of that name; false when there is none.
bool layoutNamed(const QString &name, Layout *layout);
// "bilingual,single" → both, in the order given, each once. False (and *error naming the first
// unknown or empty item) when a name is not a layout's or the list is empty.
bool parseLayouts(const QString &list, QList<Layout> *layouts, QString *error);

} // namespace engine
