#pragma once

// The fast job's queue of texts waiting to be sent, from every document in flight, and the requests
// packed from it; and a bounded memory of the answers a run has had. Pure: no document, network or
// clock.

#include <QHash>
#include <QString>
#include <QStringList>
#include <list>
#include <map>
#include <set>
#include <utility>

namespace engine {

// Distinct texts waiting to be sent, each one line of at most the request limit (as the plan cuts
// them). Requests are taken full: the oldest text first, so that documents finish roughly in the
// order they came, then the largest texts that still fit (best fit decreasing), oldest first among
// equals.
class PieceQueue
{
public:
    // Adds a text that is not queued yet; a text already queued is ignored.
    void add(const QString &text);
    // Drops a queued text (no document needs it any more); a text not queued is ignored.
    void remove(const QString &text);
    bool contains(const QString &text) const { return m_seqOf.contains(text); }
    bool isEmpty() const { return m_bySeq.empty(); }
    int size() const { return static_cast<int>(m_bySeq.size()); }
    // The characters of every queued text, each counted with the line feed that joins it to the next:
    // what the queue would cost as requests, within one character per request.
    qint64 characters() const { return m_characters; }
    // Removes and returns the texts of one request whose query holds at most maxChars characters as
    // the service counts them. A text longer than that goes alone. Empty when the queue is.
    QStringList take(int maxChars);
    void clear();

private:
    struct Entry
    {
        QString text;
        int length = 0;
    };
    // Longer first is found from the top of the set; among equal lengths, the older text (smaller
    // sequence number) sorts higher.
    using SizeKey = std::pair<int, quint64>;
    static SizeKey sizeKey(int length, quint64 seq) { return { length, ~seq }; }
    void erase(quint64 seq);

    quint64 m_next = 1;
    std::map<quint64, Entry> m_bySeq; // in order of arrival
    std::set<SizeKey> m_bySize;
    QHash<QString, quint64> m_seqOf;
    qint64 m_characters = 0;
};

// The answers a run has had, so that a text found again in a later document is not sent again.
// Bounded: beyond maxBytes (of text, as held in memory) the answers used least recently are
// forgotten, and the translation cache, when there is one, answers them instead.
class RecentAnswers
{
public:
    explicit RecentAnswers(qint64 maxBytes = 8 * 1024 * 1024)
        : m_maxBytes(maxBytes)
    {
    }
    // Whether text is remembered, and then its translation. A hit is remembered longer.
    bool find(const QString &text, QString *translation);
    void insert(const QString &text, const QString &translation);
    qint64 bytes() const { return m_bytes; }
    int size() const { return m_index.size(); }

private:
    using Item = std::pair<QString, QString>;
    static qint64 cost(const Item &item);

    qint64 m_maxBytes;
    qint64 m_bytes = 0;
    std::list<Item> m_items; // most recently used first
    QHash<QString, std::list<Item>::iterator> m_index;
};

} // namespace engine
