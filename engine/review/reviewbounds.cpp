/*
 * Checks text for valid UTF-8 as it streams past, and gives the XML parser its input. The scanner
 * keeps a half-read sequence and the line number in its members, so add() must get the parts in
 * order, a character may be cut between two of them, and finish() comes last. Both the scanner and
 * setXmlInput() tell UTF-16 by the first two bytes: the one leaves it unjudged, the other decodes
 * it.
 */
#include "engine/review/reviewbounds.h"

#include <QIODevice>
#include <QTextCodec>
#include <QXmlStreamReader>

namespace engine {

bool Utf8Scan::add(const char *data, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    if (!m_started && size >= 2) {
        m_started = true;
        // A byte order mark of UTF-16, or a first character of UTF-16: not UTF-8's to judge.
        m_skipped
            = (p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF) || p[0] == 0 || p[1] == 0;
    }
    m_started = m_started || size > 0;
    if (m_skipped || m_bad)
        return !m_bad;
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char c = p[i];
        if (m_more > 0) {
            if ((c & 0xC0) != 0x80) {
                m_bad = true;
                return false;
            }
            m_code = m_code << 6 | (c & 0x3F);
            // Judged once the last byte is in: C0 80 decodes to 0, below the 0x80 a two-byte form
            // must reach, so it is overlong; ED A0 80 gives 0xD800, a surrogate.
            if (--m_more == 0
                && (m_code < m_least || m_code > 0x10FFFF || (m_code >= 0xD800 && m_code <= 0xDFFF))) {
                m_bad = true;
                return false;
            }
            continue;
        }
        if (c < 0x80) {
            if (c == '\n')
                ++m_line;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            m_more = 1;
            m_code = c & 0x1F;
            m_least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            m_more = 2;
            m_code = c & 0x0F;
            m_least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            m_more = 3;
            m_code = c & 0x07;
            m_least = 0x10000;
        } else {
            m_bad = true;
            return false;
        }
    }
    return true;
}

int Utf8Scan::finish()
{
    if (!m_skipped && m_more > 0)
        m_bad = true; // the text ends inside a sequence
    // The line count stands still at the bad byte, since add() reads nothing after it.
    return m_bad ? m_line : 0;
}

void setXmlInput(QXmlStreamReader *xml, QIODevice *device)
{
    const QByteArray head = device->peek(2);
    const bool wide = head.size() == 2
        && (head == QByteArray("\xFF\xFE", 2) || head == QByteArray("\xFE\xFF", 2) || head.at(0) == 0
            || head.at(1) == 0);
    if (!wide) {
        xml->setDevice(device);
        return;
    }
    const QByteArray bytes = device->readAll();
    // Without a mark the zero byte decides: 00 3C is "<" in big-endian order.
    const QTextCodec *codec = QTextCodec::codecForUtfText(
        bytes, QTextCodec::codecForName(head.at(0) == 0 ? "UTF-16BE" : "UTF-16LE"));
    xml->addData(codec->toUnicode(bytes));
}

int invalidUtf8Line(const QByteArray &bytes)
{
    Utf8Scan scan;
    scan.add(bytes.constData(), bytes.size());
    return scan.finish();
}

} // namespace engine
