#pragma once

// A store of translations already paid for, in an SQLite file shared by every run (and by several
// processes at once), and the Translator decorator that fills it as replies arrive.

#include "service/translator.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

namespace service {

class TranslationCache
{
public:
    enum class Error { None, CannotOpen, NotADatabase, Locked };

    ~TranslationCache();

    // $XDG_CACHE_HOME/docx-translator/translations.sqlite (through QStandardPaths).
    static QString defaultPath();

    // Opens or creates the cache file. On failure returns null and sets *error and *message (a plain
    // sentence in Chinese); the caller goes on without a cache.
    static std::unique_ptr<TranslationCache> open(const QString &path, Error *error, QString *message);

    // The stored translations of those texts that have one, keyed by source text. The key is
    // (from, to, termBase, the exact source text).
    QHash<QString, QString> lookup(
        const QString &from, const QString &to, bool termBase, const QStringList &texts) const;
    // Stores translations[i] for texts[i], at once (a job killed after this call keeps them).
    bool store(const QString &from, const QString &to, bool termBase, const QStringList &texts,
        const QStringList &translations);

private:
    TranslationCache();
    struct Private;
    std::unique_ptr<Private> d;
};

// Answers from the cache what it holds, sends the rest through inner, and stores each successful
// reply as it arrives. Failed replies are never stored.
class CachedTranslator : public Translator
{
public:
    CachedTranslator(Translator *inner, TranslationCache *cache);
    void translate(const TranslateRequest &request, Done done) override;
    void cancelAll() override;

private:
    Translator *m_inner;
    TranslationCache *m_cache;
};

} // namespace service
