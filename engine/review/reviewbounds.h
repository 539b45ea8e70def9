#pragma once

// What a review file or a memory file may hold before anything of it is used: text that is valid
// UTF-8, and translations of a length a translation can have. A file past these bounds is someone
// else's mistake (a wrong encoding, a pasted document); it is refused with the reason, never stored.

#include <QByteArray>

class QIODevice;
class QXmlStreamReader;

namespace engine {

// The 1-based line of the first byte sequence that is not UTF-8 (an overlong form, a surrogate, a
// code point past U+10FFFF, a cut sequence), or 0 when there is none. Text that starts with a UTF-16
// byte order mark, or whose first character is UTF-16, is not UTF-8's to judge: 0.
int invalidUtf8Line(const QByteArray &bytes);

// invalidUtf8Line() over text read in parts, so that a large file is never held whole.
class Utf8Scan
{
public:
    // The next bytes of the text; false once a sequence that is not UTF-8 was seen.
    bool add(const char *data, qsizetype size);
    // At the end of the text: the line of the first sequence that is not UTF-8, or 0.
    int finish();

private:
    bool m_started = false;
    bool m_skipped = false; // UTF-16
    bool m_bad = false;
    int m_line = 1;
    int m_more = 0; // continuation bytes the current sequence still needs
    char32_t m_code = 0;
    char32_t m_least = 0;
};

// Gives the parser the device's text: read from the device in parts, or, for a file in UTF-16
// (which the parser reads from a device in the byte order its declaration names, not its mark's),
// decoded whole first: such files are a tool's small ones.
void setXmlInput(QXmlStreamReader *xml, QIODevice *device);

// A translation may be this many times its source, plus kTargetAllowance characters.
inline constexpr int kTargetFactor = 10;
inline constexpr int kTargetAllowance = 1000;

// Whether a translation of targetChars characters is too long for a source of sourceChars.
inline bool oversizedTarget(qint64 sourceChars, qint64 targetChars)
{
    return targetChars > kTargetFactor * sourceChars + kTargetAllowance;
}

} // namespace engine
