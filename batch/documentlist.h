#pragma once

// The batch window's list of documents: one row a document, with where it stands (its state, its
// copies) and what its estimate says. The rows are held here alone; the window's table shows them.

#include "batch/settings.h"
#include "engine/report/report.h"
#include "engine/run/job.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace batch {

class DocumentList : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, CharactersColumn, StatusColumn, OutputColumn, ColumnCount };

    // Where a row's document stands: a value the list keeps, never read back from what it shows.
    struct RowState
    {
        engine::DocumentState state = engine::DocumentState::Waiting;
        int percent = 0; // 0 to 100, of its characters answered
        engine::Reason reason = engine::Reason::None; // when it ended without a copy
        QString label; // the full words of its end, for the tooltip
        QString savedUnder; // the settings its copy was saved under, when saved
        QString output; // the first copy saved, as the list shows it
        // Every layout's copy saved, with its time and size then: when one is gone or changed since
        // (the user's now), the document is translated again (and the copy kept or replaced as the
        // user answers).
        using Copy = SavedDocument::Copy;
        QList<Copy> copies;
        QDateTime inputTime; // the document when its copies were saved: a document changed since is
        qint64 inputSize = -1; // translated again
        bool queued = false; // added during a run: waits for the next
    };

    // What the characters column shows of a row's estimate.
    enum class Characters {
        Estimating, // "…": the estimate is on its way
        Skipped, // "0": saved under the settings as they stand, Start skips it
        Unknown, // "—": no kind of text chosen, or the document cannot be read
        Counted, // the characters to send
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The documents, in order.
    QStringList documents() const;
    bool contains(const QString &path) const { return m_index.contains(path); }
    // The row of a document, -1 when it is not listed.
    int rowOf(const QString &path) const { return m_index.value(path, -1); }
    QString path(int row) const { return m_rows.at(row).path; }
    RowState state(const QString &path) const;
    // The states of the documents saved under settings, by path.
    QHash<QString, SavedDocument> savedDocuments() const;

    // The documents Start sends under the settings key given: all but those saved under it whose
    // document and copies are as they were then.
    QStringList toRun(const QString &key) const;

    // Appends the documents not listed yet, each waiting (queued: for the next run).
    void append(const QStringList &paths, bool queued);
    // Changes a listed document's state; the list shows it.
    void update(const QString &path, const std::function<void(RowState &state)> &change);
    // A listed document saved before, as it was kept.
    void restore(const QString &path, const SavedDocument &saved);
    // What a row's characters column shows; counted is read for Characters::Counted.
    void setCharacters(const QString &path, Characters shown, qint64 counted = 0);
    // Removes the rows given by number; returns their documents.
    QStringList removeAt(QList<int> rows);
    void clear();

signals:
    // A row's state or share answered changed (or the row came).
    void stateChanged(const QString &path);

private:
    struct Row
    {
        QString path;
        RowState state;
        Characters characters = Characters::Estimating;
        qint64 counted = 0;
    };
    static QString statusText(const RowState &state);
    void changed(int row, int first, int last);
    void indexRows();

    QVector<Row> m_rows;
    QHash<QString, int> m_index; // the row of each document's path
};

} // namespace batch
