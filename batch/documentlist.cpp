/*
 * Keeps the rows in a vector, with a hash from path to row number that has to agree with it:
 * append() extends both, removeAt() rebuilds the hash. Changes come in by path, are looked up in
 * the hash, and are announced through the model's signals, after which a view reads the new text
 * through data(). State changes also emit stateChanged, while setCharacters() touches the view
 * alone. toRun() compares the saved states with the files on disk to decide what needs translating
 * again.
 */
#include "batch/documentlist.h"

#include "batch/words.h"
#include "engine/report/report.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace batch {

int DocumentList::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent, which is a cell, has none.
    return parent.isValid() ? 0 : m_rows.size();
}

int DocumentList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString DocumentList::statusText(const RowState &state)
{
    // The order decides: a queued row shows that it waits whatever its state, then a row in
    // progress shows its share, such as 40 giving " 40%" after the words, and a label replaces the
    // plain words of the other states.
    if (state.queued)
        return QStringLiteral("等待下一次开始");
    if (state.state == engine::DocumentState::Translating || state.state == engine::DocumentState::Saving)
        return stateWords(state.state) + QStringLiteral(" %1%").arg(state.percent);
    if (!state.label.isEmpty())
        return state.label;
    return stateWords(state.state);
}

QVariant DocumentList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row &row = m_rows.at(index.row());
    switch (Column(index.column())) {
    case NameColumn:
        if (role == Qt::DisplayRole)
            return QFileInfo(row.path).fileName();
        if (role == Qt::ToolTipRole)
            return QDir::toNativeSeparators(row.path);
        // The path exactly as stored, the form that rowOf() and the other lookups by path expect;
        // the tooltip's has native separators.
        if (role == Qt::UserRole)
            return row.path;
        break;
    case CharactersColumn:
        if (role == Qt::DisplayRole) {
            switch (row.characters) {
            case Characters::Estimating:
                return QStringLiteral("…");
            case Characters::Skipped:
                return QStringLiteral("0");
            case Characters::Unknown:
                return QStringLiteral("—");
            case Characters::Counted:
                return engine::number(row.counted);
            }
        }
        if (role == Qt::ToolTipRole && row.characters == Characters::Skipped)
            return QStringLiteral("已按当前设置保存，这次跳过");
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case StatusColumn:
        // The column may cut a long reason: the tooltip and the summary hold it whole.
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return statusText(row.state);
        break;
    case OutputColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return QDir::toNativeSeparators(row.state.output);
        break;
    case ColumnCount:
        break;
    }
    return QVariant();
}

QVariant DocumentList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (Column(section)) {
    case NameColumn:
        return QStringLiteral("文档");
    case CharactersColumn:
        return QStringLiteral("待发送字符");
    case StatusColumn:
        return QStringLiteral("状态");
    case OutputColumn:
        return QStringLiteral("译文");
    case ColumnCount:
        break;
    }
    return QVariant();
}

Qt::ItemFlags DocumentList::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QStringList DocumentList::documents() const
{
    QStringList paths;
    paths.reserve(m_rows.size());
    for (const Row &row : m_rows)
        paths.append(row.path);
    return paths;
}

DocumentList::RowState DocumentList::state(const QString &path) const
{
    const int row = rowOf(path);
    // An unlisted path gives a default state, which reads as Waiting with no copies, so callers
    // who must tell the two apart ask contains() first.
    return row >= 0 ? m_rows.at(row).state : RowState();
}

QHash<QString, SavedDocument> DocumentList::savedDocuments() const
{
    QHash<QString, SavedDocument> saved;
    for (const Row &row : m_rows) {
        const RowState &state = row.state;
        if (state.state != engine::DocumentState::Saved || state.savedUnder.isEmpty())
            continue;
        saved.insert(
            row.path, { state.savedUnder, state.output, state.copies, state.inputTime, state.inputSize });
    }
    return saved;
}

QStringList DocumentList::toRun(const QString &key) const
{
    QStringList run;
    for (const Row &row : m_rows) {
        const QString &path = row.path;
        const RowState &state = row.state;
        // Only a row saved under these settings needs its files looked at.
        if (state.state != engine::DocumentState::Saved || state.savedUnder != key) {
            run.append(path);
            continue;
        }
        // Starts as false for a row without recorded copies, since nothing then shows that its
        // output still exists. One missing or altered copy is enough to run the document again,
        // because all layouts come from the same run.
        bool unchanged = !state.copies.isEmpty();
        for (const RowState::Copy &saved : state.copies) {
            const QFileInfo copy(saved.path);
            unchanged = unchanged && copy.exists() && copy.lastModified() == saved.time
                && copy.size() == saved.size;
        }
        const QFileInfo document(path);
        // The source has to match in both time and size. The default inputSize of -1 equals no
        // real file size, so a state that never recorded its input is run again.
        unchanged
            = unchanged && document.lastModified() == state.inputTime && document.size() == state.inputSize;
        if (!unchanged)
            run.append(path);
    }
    return run;
}

void DocumentList::append(const QStringList &paths, bool queued)
{
    QStringList added;
    // The hash does not know the new paths until they are inserted below, so repeats within one
    // call are caught here: with b listed, adding a, b, a gives one new row.
    QSet<QString> seen;
    for (const QString &path : paths) {
        if (!contains(path) && !seen.contains(path)) {
            added.append(path);
            seen.insert(path);
        }
    }
    if (added.isEmpty())
        return;
    // The last row is inclusive: 3 rows and 2 new ones announce 3 to 4. An empty addition would
    // announce a last row before the first, hence the return above.
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size() + added.size() - 1);
    for (const QString &path : qAsConst(added)) {
        Row row;
        row.path = path;
        row.state.queued = queued;
        // Taken before the append, the size is the number the new row will have.
        m_index.insert(path, m_rows.size());
        m_rows.append(row);
    }
    endInsertRows();
    // Sent once the insertion is complete, so a receiver that asks for any of the new rows finds
    // it.
    for (const QString &path : qAsConst(added))
        emit stateChanged(path);
}

void DocumentList::changed(int row, int first, int last)
{
    emit dataChanged(index(row, first), index(row, last));
}

void DocumentList::update(const QString &path, const std::function<void(RowState &state)> &change)
{
    const int row = rowOf(path);
    if (row < 0)
        return;
    // The callback edits the stored state in place, before any signal. It must not add or remove
    // rows, as that could leave its reference dangling.
    change(m_rows[row].state);
    changed(row, StatusColumn, OutputColumn);
    emit stateChanged(path);
}

void DocumentList::restore(const QString &path, const SavedDocument &saved)
{
    // Goes through update(), so an unlisted path is ignored and the signals are sent as for a
    // run's change. The reason and the queued flag keep their values.
    update(path, [&saved](RowState &state) {
        state.state = engine::DocumentState::Saved;
        state.percent = 100;
        state.label = stateWords(state.state);
        state.savedUnder = saved.settings;
        state.output = saved.output;
        state.copies = saved.copies;
        state.inputTime = saved.inputTime;
        state.inputSize = saved.inputSize;
    });
}

void DocumentList::setCharacters(const QString &path, Characters shown, qint64 counted)
{
    const int row = rowOf(path);
    if (row < 0)
        return;
    m_rows[row].characters = shown;
    m_rows[row].counted = counted;
    changed(row, CharactersColumn, CharactersColumn);
}

QStringList DocumentList::removeAt(QList<int> rows)
{
    // Highest row first, so that a removal does not shift the rows still to go: 1, 3, 3 becomes 3,
    // 1. Sorting also puts duplicates side by side, which std::unique needs. The paths are
    // therefore returned from the bottom of the list up.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList removed;
    for (int row : qAsConst(rows)) {
        if (row < 0 || row >= m_rows.size())
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        removed.append(m_rows.at(row).path);
        m_rows.remove(row);
        endRemoveRows();
    }
    // Rows below a removed one have moved up, so their numbers are set anew, once for the whole
    // batch.
    indexRows();
    return removed;
}

void DocumentList::clear()
{
    beginResetModel();
    m_rows.clear();
    m_index.clear();
    endResetModel();
}

void DocumentList::indexRows()
{
    m_index.clear();
    for (int row = 0; row < m_rows.size(); ++row)
        m_index.insert(m_rows.at(row).path, row);
}

} // namespace batch
