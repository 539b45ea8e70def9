#pragma once

// What the batch window remembers between runs and between starts, read and written here alone: the
// run's settings, where its parts stood, and the documents saved under settings (so that the next
// window skips them too). The secret key is not among them: it lives in the credential store.

#include "engine/placement/layouts.h"
#include "engine/run/fastrun.h"
#include "ooxml/wordml/document.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace batch {

// A document saved under settings, as kept across starts.
struct SavedDocument
{
    QString settings; // Settings::key() of the run that saved it
    QString output; // the first copy saved, as the list shows it
    // Every layout's copy saved, with its time and size then.
    struct Copy
    {
        QString path;
        QDateTime time;
        qint64 size = -1;
    };
    QList<Copy> copies;
    QDateTime inputTime; // the document when its copies were saved
    qint64 inputSize = -1;
};

struct Settings
{
    QString appid; // as kept; empty when none was
    QString from = QStringLiteral("auto");
    QString to = QStringLiteral("zh");
    QList<engine::Layout> layouts { engine::Layout::Bilingual };
    QString tier = QStringLiteral("standard");
    QList<ooxml::StoryKind> parts = allParts(); // in the table's order
    bool termBase = false;
    bool inlineFormatting = true;
    QString outputDir; // as typed
    // Where the window's parts stood; empty when none was kept.
    QByteArray geometry;
    QByteArray columns;
    QByteArray splitter;

    // The settings as kept, with the defaults for what was not.
    static Settings load();
    static QList<ooxml::StoryKind> allParts();
    // Keeps every setting, the APPID only when withAppid.
    void save(bool withAppid) const;
    // Keeps the APPID alone: the service accepted it.
    static void keepAppid(const QString &appid);

    // The options of a run under these settings.
    engine::FastRunOptions runOptions() const;
    // What run options mean for a copy: two runs under the same key write the same copies.
    static QString key(const engine::FastRunOptions &options);

    // The documents saved under settings, by path.
    static QHash<QString, SavedDocument> savedDocuments();
    // The saved documents of the list replace what was kept for the list's documents; others stay
    // while their copy is there.
    static void keepSavedDocuments(const QHash<QString, SavedDocument> &saved, const QStringList &listed);
    // Removing a row forgets its copy: added again, the document is translated again.
    static void forgetSavedDocuments(const QStringList &paths);
};

// The folder copies go to when none was chosen.
QString defaultOutputFolder();

} // namespace batch
