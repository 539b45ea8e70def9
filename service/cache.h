#pragma once

// A store of translations already paid for, in an SQLite file shared by every run (and by several
// processes at once). The fast job asks it before packing and fills it as replies arrive.

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

namespace service {

class TranslationCache
{
public:
    enum class Error {
        None,
        CannotOpen, // the folder or the file cannot be created, read or written
        NotADatabase, // the file is not an SQLite database, or a damaged one
        Foreign, // an SQLite database of another program
        TooNew, // a cache written by a later version, with a schema this one does not know
        Locked, // another process held the file beyond the busy timeout
    };

    // How long a call waits for another process's transaction before it gives up.
    static constexpr int DefaultBusyTimeout = 5000;

    ~TranslationCache();

    // $XDG_CACHE_HOME/docx-translator/translations.sqlite (through QStandardPaths).
    static QString defaultPath();

    // Opens or creates the cache file (and its folder). On failure returns null and sets *error and
    // *message (a plain sentence in Chinese); the caller goes on without a cache. A file that is not
    // this program's cache is never written, moved or deleted.
    static std::unique_ptr<TranslationCache> open(const QString &path, Error *error, QString *message);
    static std::unique_ptr<TranslationCache> open(
        const QString &path, int busyTimeoutMs, Error *error, QString *message);

    // The sentence for an error of open(); detail is what SQLite or the system said, if anything.
    static QString message(Error error, const QString &path, const QString &detail = QString());

    // The stored translations of those texts that have one, keyed by source text. The key is
    // (from, to, termBase, the exact source text). A failed read is a miss: it costs money, not text.
    QHash<QString, QString> lookup(
        const QString &from, const QString &to, bool termBase, const QStringList &texts) const;
    // Stores translations[i] for texts[i] in one transaction, at once (a job killed after this call
    // keeps them). Refuses lists of different lengths; skips the window's failure placeholders.
    bool store(const QString &from, const QString &to, bool termBase, const QStringList &texts,
        const QStringList &translations);

    // Why the last lookup() or store() failed, for diagnostics; empty after a success.
    QString lastError() const;

private:
    TranslationCache();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace service
