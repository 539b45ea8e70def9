/*
 * Holds the table of layouts and answers lookups in it by enum value or by name; parseLayouts()
 * turns a comma-separated list into layouts through the name lookup.
 */
#include "engine/placement/layouts.h"

#include <QFileInfo>
#include <QStringList>

namespace engine {

const std::vector<LayoutInfo> &layouts()
{
    // Rows must stand in enum order, because layoutInfo() uses the enum value as the index.
    static const std::vector<LayoutInfo> table = {
        { Layout::Bilingual, "bilingual", "双语对照", "bilingual", Layout::Bilingual, false },
        { Layout::Single, "single", "单语言", "single-language", Layout::Single, false },
        { Layout::SideBySide, "side-by-side", "左右对照", "side by side", Layout::Bilingual, true },
    };
    return table;
}

const LayoutInfo &layoutInfo(Layout layout)
{
    return layouts().at(static_cast<std::size_t>(layout));
}

QString layoutName(Layout layout)
{
    return QString::fromLatin1(layoutInfo(layout).name);
}

bool layoutNamed(const QString &name, Layout *layout)
{
    for (const LayoutInfo &info : layouts()) {
        if (name == QLatin1String(info.name)) {
            *layout = info.layout;
            return true;
        }
    }
    return false;
}

bool parseLayouts(const QString &list, QList<Layout> *result, QString *error)
{
    // Collected apart, so *result stays untouched when a name fails.
    QList<Layout> found;
    for (const QString &item : list.split(QLatin1Char(','))) {
        Layout layout = Layout::Bilingual;
        // An empty list splits into one empty item, which matches no name and fails here.
        if (!layoutNamed(item.trimmed(), &layout)) {
            *error = item.trimmed();
            return false;
        }
        // "single,bilingual,single" gives Single, Bilingual.
        if (!found.contains(layout))
            found.append(layout);
    }
    *result = found;
    return true;
}

} // namespace engine
