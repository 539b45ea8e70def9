/*
 * Merges the formats' tables into one list, built on first use and sorted by enum value, which the
 * lookups then index by value or scan by name.
 */
#include "ooxml/storykinds.h"

#include <algorithm>

namespace ooxml {

const std::vector<const StoryKindTable *> &formatTables()
{
    static const std::vector<const StoryKindTable *> tables
        = { &wordStoryKinds(), &presentationStoryKinds(), &workbookStoryKinds() };
    return tables;
}

const StoryKindInfo *storyKindIn(const StoryKindTable &table, StoryKind kind)
{
    for (const StoryKindInfo &row : table) {
        if (row.kind == kind)
            return &row;
    }
    return nullptr;
}

const std::vector<StoryKindInfo> &storyKinds()
{
    static const std::vector<StoryKindInfo> kinds = [] {
        std::vector<StoryKindInfo> all;
        for (const StoryKindTable *table : formatTables()) {
            for (const StoryKindInfo &row : *table) {
                if (!storyKindIn(all, row.kind))
                    all.push_back(row);
            }
        }
        // storyKind() and storyKindName() use the enum value as the index, so each StoryKind value
        // needs a row in some format's table: a kind without one would shift all the rows after
        // it.
        std::sort(all.begin(), all.end(),
            [](const StoryKindInfo &a, const StoryKindInfo &b) { return a.kind < b.kind; });
        return all;
    }();
    return kinds;
}

const StoryKindInfo &storyKind(StoryKind kind)
{
    // at() throws std::out_of_range for a value past the list, where storyKindName() gives an
    // empty string.
    return storyKinds().at(static_cast<std::size_t>(kind));
}

QString storyKindName(StoryKind kind)
{
    const std::size_t i = static_cast<std::size_t>(kind);
    return i < storyKinds().size() ? QLatin1String(storyKinds()[i].name) : QString();
}

bool storyKindNamed(const QString &name, StoryKind *kind)
{
    for (const StoryKindInfo &row : storyKinds()) {
        if (name == QLatin1String(row.name)) {
            *kind = row.kind;
            return true;
        }
    }
    return false;
}

} // namespace ooxml
