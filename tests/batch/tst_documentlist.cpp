// The batch window's list: each row shows its own document's state through removals, each document
// is listed once, and the documents saved under the settings as they stand are the ones Start skips.

#include "batch/documentlist.h"
#include "batch/words.h"
#include "engine/report/report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using batch::DocumentList;
using RowState = DocumentList::RowState;

// Fills a fresh DocumentList in each test, changes its rows and compares what the list answers,
// both through its own queries and through the model indexes a view would read. Rows enter by
// append and are then changed by update, setCharacters or restore, each addressed by document path
// and not by row number. The functions ending in _data supply the cases that Qt Test feeds one by
// one to the test of the same name. The paths are mere strings until the last test, which writes
// real files because its saved records carry file times and sizes.
class TestDocumentList : public QObject
{
    Q_OBJECT

private slots:
    void removingRowsKeepsEachRowsState_data();
    void removingRowsKeepsEachRowsState();
    void eachDocumentIsListedOnce();
    void columnsShowTheRowsState_data();
    void columnsShowTheRowsState();
    void charactersShowTheEstimate_data();
    void charactersShowTheEstimate();
    void startSkipsWhatWasSavedUnderTheKey_data();
    void startSkipsWhatWasSavedUnderTheKey();

private:
    // An index out of range is invalid and yields an empty string here, so a surprising empty
    // result can mean a missing row as well as an empty cell.
    static QString text(const DocumentList &list, int row, int column, int role = Qt::DisplayRole)
    {
        return list.index(row, column).data(role).toString();
    }
};

void TestDocumentList::removingRowsKeepsEachRowsState_data()
{
    QTest::addColumn<QList<int>>("removed");
    QTest::newRow("first") << QList<int> { 0 };
    QTest::newRow("middle") << QList<int> { 2 };
    QTest::newRow("last") << QList<int> { 4 };
    // The numbers are rows as they stood before the call. Removed one after another, 3 and 0 would
    // leave 1, 2 and 4, and row 2 would then be 4.docx instead of 2.docx.
    QTest::newRow("several, in any order") << QList<int> { 3, 0, 2 };
    // Nothing is left here, so the loop over the remaining rows does not run and the empty list
    // and the checks on the removed paths carry the case.
    QTest::newRow("all") << QList<int> { 0, 1, 2, 3, 4 };
}

void TestDocumentList::removingRowsKeepsEachRowsState()
{
    QFETCH(QList<int>, removed);
    DocumentList list;
    QStringList paths;
    for (int i = 0; i < 5; ++i)
        paths.append(QStringLiteral("/docs/%1.docx").arg(i));
    list.append(paths, false);
    // Each row its own end, so that a row showing another's state shows in its words.
    for (int i = 0; i < paths.size(); ++i) {
        // Failed is an ended state, whose status column shows the label; a row being translated
        // would show its percentage and hide a mix-up.
        list.update(paths.at(i), [i](RowState &state) {
            state.state = engine::DocumentState::Failed;
            state.label = QStringLiteral("end %1").arg(i);
        });
    }

    QStringList expectedGone;
    for (int row : removed)
        expectedGone.append(paths.at(row));
    QStringList gone = list.removeAt(removed);
    // Both lists are sorted because the order in which removeAt returns the paths is not part of
    // what is checked.
    gone.sort();
    expectedGone.sort();
    QCOMPARE(gone, expectedGone);

    QStringList left = paths;
    for (const QString &path : qAsConst(expectedGone))
        left.removeOne(path);
    QCOMPARE(list.documents(), left);
    QCOMPARE(list.rowCount(), left.size());
    for (int row = 0; row < left.size(); ++row) {
        const QString &path = left.at(row);
        // The position in the full list is the document's first row number. With row 0 removed,
        // 1.docx moves up to row 0 and must still say "end 1".
        const QString end = QStringLiteral("end %1").arg(paths.indexOf(path));
        QCOMPARE(list.rowOf(path), row);
        // The name column displays the bare file name, so the full path is read through the user
        // role.
        QCOMPARE(text(list, row, DocumentList::NameColumn, Qt::UserRole), path);
        QCOMPARE(text(list, row, DocumentList::StatusColumn), end);
        QCOMPARE(list.state(path).label, end);
        // A change after the removal reaches the row of its document.
        list.update(path, [](RowState &state) { state.label += QStringLiteral(" again"); });
        QCOMPARE(text(list, row, DocumentList::StatusColumn), end + QStringLiteral(" again"));
    }
    for (const QString &path : qAsConst(expectedGone)) {
        QVERIFY(!list.contains(path));
        QCOMPARE(list.rowOf(path), -1);
    }
}

void TestDocumentList::eachDocumentIsListedOnce()
{
    DocumentList list;
    QSignalSpy inserted(&list, &DocumentList::rowsInserted);
    QSignalSpy changed(&list, &DocumentList::stateChanged);
    // The second /a.docx repeats one from the same call and must be dropped as well, not just
    // those listed by earlier calls.
    list.append({ QStringLiteral("/a.docx"), QStringLiteral("/b.docx"), QStringLiteral("/a.docx") }, false);
    // Of these two, /c.docx is new and becomes queued; /b.docx keeps its place and its unqueued
    // state.
    list.append({ QStringLiteral("/b.docx"), QStringLiteral("/c.docx") }, true);
    // A repeat does not touch the existing row: /c.docx stays queued although this call passes
    // false.
    list.append({ QStringLiteral("/c.docx") }, false);
    QCOMPARE(list.documents(),
        QStringList({ QStringLiteral("/a.docx"), QStringLiteral("/b.docx"), QStringLiteral("/c.docx") }));
    QCOMPARE(inserted.size(), 2); // nothing new, no insertion
    QCOMPARE(changed.size(), 3);
    // Added during a run: waits for the next; the others do not.
    QVERIFY(!list.state(QStringLiteral("/b.docx")).queued);
    QVERIFY(list.state(QStringLiteral("/c.docx")).queued);
    list.clear();
    QCOMPARE(list.rowCount(), 0);
    QVERIFY(!list.contains(QStringLiteral("/a.docx")));
}

void TestDocumentList::columnsShowTheRowsState_data()
{
    // The state travels as an int and is cast back in the test, which spares the enum a metatype
    // declaration.
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("queued");
    QTest::addColumn<QString>("status");
    using State = engine::DocumentState;
    QTest::newRow("waiting") << int(State::Waiting) << 0 << QString() << false
                             << batch::stateWords(State::Waiting);
    QTest::newRow("translating: its share") << int(State::Translating) << 42 << QString() << false
                                            << batch::stateWords(State::Translating) + QStringLiteral(" 42%");
    // The label is set but must not appear: while saving, the state's words and the share win over
    // it.
    QTest::newRow("saving: its share") << int(State::Saving) << 99 << QStringLiteral("unused") << false
                                       << batch::stateWords(State::Saving) + QStringLiteral(" 99%");
    // Once ended, the label replaces the state's words, and the leftover 10 percent is not shown.
    QTest::newRow("ended: its words") << int(State::Failed) << 10 << QStringLiteral("无法打开：x") << false
                                      << QStringLiteral("无法打开：x");
    QTest::newRow("ended without words")
        << int(State::Stopped) << 0 << QString() << false << batch::stateWords(State::Stopped);
    // The queued flag outranks everything else in the row: state, percentage and label are all
    // set, yet none of them shows.
    QTest::newRow("queued: waits for the next run")
        << int(State::Saved) << 100 << QStringLiteral("已保存") << true << QStringLiteral("等待下一次开始");
}

void TestDocumentList::columnsShowTheRowsState()
{
    QFETCH(int, state);
    QFETCH(int, percent);
    QFETCH(QString, label);
    QFETCH(bool, queued);
    QFETCH(QString, status);
    DocumentList list;
    const QString path = QStringLiteral("/docs/notice.docx");
    list.append({ path }, false);
    // Attached after append, so that it counts nothing but the update below.
    QSignalSpy changed(&list, &DocumentList::dataChanged);
    list.update(path, [&](RowState &row) {
        row.state = engine::DocumentState(state);
        row.percent = percent;
        row.label = label;
        row.queued = queued;
        row.output = QStringLiteral("/out/translated-notice.docx");
    });
    // Five fields change in one update, and views are told once.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(text(list, 0, DocumentList::StatusColumn), status);
    // The column may cut a long reason: the tooltip holds it whole.
    QCOMPARE(text(list, 0, DocumentList::StatusColumn, Qt::ToolTipRole), status);
    QCOMPARE(text(list, 0, DocumentList::NameColumn), QStringLiteral("notice.docx"));
    QCOMPARE(text(list, 0, DocumentList::NameColumn, Qt::ToolTipRole), QDir::toNativeSeparators(path));
    const QString output = QDir::toNativeSeparators(QStringLiteral("/out/translated-notice.docx"));
    QCOMPARE(text(list, 0, DocumentList::OutputColumn), output);
    QCOMPARE(text(list, 0, DocumentList::OutputColumn, Qt::ToolTipRole), output);
}

void TestDocumentList::charactersShowTheEstimate_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tooltip");
    using Characters = DocumentList::Characters;
    QTest::newRow("estimating") << int(Characters::Estimating) << QStringLiteral("…") << false;
    // The one case with a tooltip.
    QTest::newRow("skipped as saved") << int(Characters::Skipped) << QStringLiteral("0") << true;
    QTest::newRow("unknown") << int(Characters::Unknown) << QStringLiteral("—") << false;
    QTest::newRow("counted") << int(Characters::Counted) << engine::number(1234567) << false;
}

void TestDocumentList::charactersShowTheEstimate()
{
    QFETCH(int, shown);
    // This local hides the static helper of the same name, hence the class name in front of the
    // calls below.
    QFETCH(QString, text);
    QFETCH(bool, tooltip);
    DocumentList list;
    list.append({ QStringLiteral("/a.docx"), QStringLiteral("/b.docx") }, false);
    QCOMPARE(TestDocumentList::text(list, 1, DocumentList::CharactersColumn), QStringLiteral("…"));
    QSignalSpy changed(&list, &DocumentList::stateChanged);
    // The count is passed for each kind, so the kinds other than Counted must ignore it and show
    // their own sign.
    list.setCharacters(QStringLiteral("/b.docx"), DocumentList::Characters(shown), 1234567);
    QCOMPARE(changed.size(), 0); // the estimate is not a change of state
    QCOMPARE(TestDocumentList::text(list, 1, DocumentList::CharactersColumn), text);
    // The neighbour still shows the sign that a new row starts with.
    QCOMPARE(TestDocumentList::text(list, 0, DocumentList::CharactersColumn), QStringLiteral("…"));
    // Compares presence alone, so the tooltip's wording can change freely.
    QCOMPARE(
        !TestDocumentList::text(list, 1, DocumentList::CharactersColumn, Qt::ToolTipRole).isEmpty(), tooltip);
    QCOMPARE(list.index(1, DocumentList::CharactersColumn).data(Qt::TextAlignmentRole).toInt(),
        int(Qt::AlignRight | Qt::AlignVCenter));
}

// The key column is what the document was saved under; the test then asks toRun for "key" in each
// case, so "other" is a mismatch.
void TestDocumentList::startSkipsWhatWasSavedUnderTheKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("change"); // "", "copy", "copy gone", "document"
    QTest::addColumn<bool>("run");
    QTest::newRow("saved under the key") << QStringLiteral("key") << QString() << false;
    QTest::newRow("saved under other settings") << QStringLiteral("other") << QString() << true;
    QTest::newRow("its copy edited since") << QStringLiteral("key") << QStringLiteral("copy") << true;
    QTest::newRow("its copy gone") << QStringLiteral("key") << QStringLiteral("copy gone") << true;
    QTest::newRow("the document changed since")
        << QStringLiteral("key") << QStringLiteral("document") << true;
}

void TestDocumentList::startSkipsWhatWasSavedUnderTheKey()
{
    QFETCH(QString, key);
    QFETCH(QString, change);
    QFETCH(bool, run);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString document = dir.filePath(QStringLiteral("a.docx"));
    const QString copy = dir.filePath(QStringLiteral("translated-a.docx"));
    const QString waiting = dir.filePath(QStringLiteral("b.docx"));
    for (const QString &path : { document, copy, waiting }) {
        // The file closes at the end of each pass, so the times and sizes read after the loop are
        // those of finished files.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("bytes") == 5);
    }
    const QFileInfo copyInfo(copy), documentInfo(document);
    // In order: the key, the copy's path, the written files each with time and size, then the time
    // and size of the document itself.
    batch::SavedDocument saved { key, copy, { { copy, copyInfo.lastModified(), copyInfo.size() } },
        documentInfo.lastModified(), documentInfo.size() };

    DocumentList list;
    list.append({ document, waiting }, false);
    // Restored while the files still match the record, so that the change below is the one thing
    // that can invalidate it.
    list.restore(document, saved);
    QCOMPARE(list.state(document).state, engine::DocumentState::Saved);
    QCOMPARE(list.savedDocuments().keys(), QStringList { document });
    if (change == QLatin1String("copy") || change == QLatin1String("document")) {
        QFile file(change == QLatin1String("copy") ? copy : document);
        QVERIFY(file.open(QIODevice::Append));
        // The file grows from 5 to 10 bytes, so its size differs even where the file system's
        // clock is too coarse to show a new time. It closes at the end of this block, before toRun
        // looks.
        QVERIFY(file.write(" more") == 5);
    } else if (change == QLatin1String("copy gone")) {
        QVERIFY(QFile::remove(copy));
    }
    // The second document has no saved record and runs in each case; when both run, they keep the
    // list's order.
    const QStringList expected = run ? QStringList { document, waiting } : QStringList { waiting };
    QCOMPARE(list.toRun(QStringLiteral("key")), expected);
}

QTEST_MAIN(TestDocumentList)
#include "tst_documentlist.moc"
