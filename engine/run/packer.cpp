/*
 * Queues distinct texts waiting to be sent, packs them into requests of bounded size, and
 * remembers recent answers up to a byte limit. A queued text stands in three indexes, by arrival,
 * size and text, which add() and erase() change together with the character total. take() starts
 * from the oldest text and fills the room left from the size index. The answers form a list
 * ordered by use, with a hash of iterators into it.
 */
#include "engine/run/packer.h"

#include "service/translator.h"

#include <climits>

namespace engine {

void PieceQueue::add(const QString &text)
{
    if (m_seqOf.contains(text))
        return;
    const quint64 seq = m_next++;
    const int length = service::codePoints(text);
    m_bySeq.emplace(seq, Entry { text, length });
    m_bySize.insert(sizeKey(length, seq));
    m_seqOf.insert(text, seq);
    m_characters += length + 1;
}

void PieceQueue::erase(quint64 seq)
{
    const auto found = m_bySeq.find(seq);
    if (found == m_bySeq.end())
        return;
    // The key is rebuilt from the stored length, so it must match the one add() inserted. The
    // entry goes last because found is read until then.
    m_bySize.erase(sizeKey(found->second.length, seq));
    m_seqOf.remove(found->second.text);
    m_characters -= found->second.length + 1;
    m_bySeq.erase(found);
}

void PieceQueue::remove(const QString &text)
{
    const auto found = m_seqOf.constFind(text);
    if (found != m_seqOf.constEnd())
        erase(found.value());
}

QStringList PieceQueue::take(int maxChars)
{
    QStringList texts;
    if (m_bySeq.empty())
        return texts;
    // With maxChars 10 and queued lengths 4, 3 and 5, the 4 leaves room 6; a line feed and the 5
    // fill it, and the 3 waits.
    const auto oldest = m_bySeq.begin();
    texts.append(oldest->second.text);
    qint64 room = qint64(maxChars) - oldest->second.length;
    erase(oldest->first);
    // Each further text costs its length and the line feed before it.
    while (room > 1 && !m_bySize.empty()) {
        const int fits = static_cast<int>(qMin<qint64>(room - 1, INT_MAX - 1));
        // The first key above (fits, oldest possible) is past every text of length fits or less.
        auto above = m_bySize.upper_bound(sizeKey(fits, 0));
        if (above == m_bySize.begin())
            break;
        --above;
        const quint64 seq = ~above->second;
        const Entry &entry = m_bySeq.at(seq);
        texts.append(entry.text);
        // entry refers into m_bySeq, so it is read before erase() destroys it.
        room -= entry.length + 1;
        erase(seq);
    }
    return texts;
}

void PieceQueue::clear()
{
    m_bySeq.clear();
    m_bySize.clear();
    m_seqOf.clear();
    m_characters = 0;
}

qint64 RecentAnswers::cost(const Item &item)
{
    // The two strings' characters and what the list node, the index and the strings' headers take.
    return 2 * (item.first.size() + item.second.size()) + 96;
}

bool RecentAnswers::find(const QString &text, QString *translation)
{
    const auto found = m_index.constFind(text);
    if (found == m_index.constEnd())
        return false;
    // splice() moves the node without invalidating iterators, so m_index needs no update.
    m_items.splice(m_items.begin(), m_items, found.value());
    *translation = m_items.front().second;
    return true;
}

void RecentAnswers::insert(const QString &text, const QString &translation)
{
    const auto found = m_index.constFind(text);
    if (found != m_index.constEnd()) {
        m_bytes -= cost(*found.value());
        m_items.erase(found.value());
        m_index.remove(text);
    }
    m_items.emplace_front(text, translation);
    m_index.insert(text, m_items.begin());
    m_bytes += cost(m_items.front());
    // The newest answer stays even when it alone exceeds the limit.
    while (m_bytes > m_maxBytes && m_items.size() > 1) {
        m_bytes -= cost(m_items.back());
        m_index.remove(m_items.back().first);
        m_items.pop_back();
    }
}

} // namespace engine
