/*
 * Answers questions about single characters and about positions between them, keeping no state.
 * Small character classes (blank, closer, end mark, word character) come first, and the tests for
 * sentence ends, word boundaries, spans and fields are built on them, so widening a class shifts
 * the answers above it. A position names the gap before the unit at that index, counted in UTF-16
 * units except in the code point overload of sentenceEndsBefore().
 */
#include "engine/text/rules.h"

#include "service/languages.h"

namespace engine {

bool isTrimmedSpace(char16_t c)
{
    return (c >= 0x0009 && c <= 0x000D) || (c >= 0x001C && c <= 0x0020) || c == 0x0085 || c == 0x00A0
        || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F
        || c == 0x205F || c == 0x3000;
}

QString trimmedText(const QString &s)
{
    int begin = 0;
    int end = s.size();
    while (begin < end && isTrimmedSpace(s.at(begin).unicode()))
        ++begin;
    while (end > begin && isTrimmedSpace(s.at(end - 1).unicode()))
        --end;
    return s.mid(begin, end - begin);
}

bool isSentenceCloser(uint c)
{
    return c == '"' || c == '\'' || c == ')' || c == ']' || c == 0x201D || c == 0x2019 || c == 0x300D
        || c == 0x300F || c == 0xFF09 || c == 0x3011 || c == 0x00BB;
}

namespace {

    // Ends of a sentence that need no blank after them to be one.
    bool isFullEnd(uint c)
    {
        return c == 0x3002 || c == 0xFF01 || c == 0xFF1F || c == 0xFF1B || c == 0x2026 || c == 0xFF0E
            || c == 0xFF61;
    }

    bool isAsciiEnd(uint c)
    {
        return c == '.' || c == '!' || c == '?' || c == ';';
    }

    // Two overloads let endsBefore() read UTF-16 units or code points with one body.
    uint at(const QString &text, int i)
    {
        return text.at(i).unicode();
    }

    uint at(const QVector<uint> &chars, int i)
    {
        return chars.at(i);
    }

    // Steps back from pos over closers to the mark behind them. In "go.) Next" with pos 4, a blank
    // stands at pos, j passes the bracket at 3 and stops at the full stop at 2: true. With pos 3
    // the bracket itself stands at pos: false.
    template <typename Text> bool endsBefore(const Text &text, int pos, int begin)
    {
        const int size = text.size();
        if (pos <= begin || pos > size)
            return false;
        if (pos < size && isSentenceCloser(at(text, pos)))
            return false;
        int j = pos - 1;
        while (j >= begin && isSentenceCloser(at(text, j)))
            --j;
        if (j < begin)
            return false;
        if (isFullEnd(at(text, j)))
            return true;
        const uint next = pos < size ? at(text, pos) : 0;
        // The range test comes before the cast: 0x10020 cut to 16 bits would be 0x0020 and pass
        // for a blank.
        return isAsciiEnd(at(text, j)) && (pos == size || (next <= 0xFFFF && isTrimmedSpace(char16_t(next))));
    }

    bool isWordChar(QChar c)
    {
        return c.isLetterOrNumber() || c.isMark();
    }

} // namespace

bool sentenceEndsBefore(const QString &text, int pos, int begin)
{
    return endsBefore(text, pos, begin);
}

bool sentenceEndsBefore(const QVector<uint> &chars, int pos, int begin)
{
    return endsBefore(chars, pos, begin);
}

bool hasLetters(const QString &text)
{
    // A letter beyond the BMP is two surrogates in UTF-16, neither of them a letter by itself, so
    // code points are read.
    const QVector<uint> chars = text.toUcs4();
    for (uint c : chars) {
        if (QChar::isLetter(c))
            return true;
    }
    return false;
}

bool isCjk(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0xF900 && u <= 0xFAFF)
        || (u >= 0xFF65 && u <= 0xFFDC) || QChar::isSurrogate(u);
}

bool atWordBoundary(const QString &text, int pos)
{
    if (pos <= 0 || pos >= text.size())
        return true;
    const QChar before = text.at(pos - 1);
    const QChar after = text.at(pos);
    return !isWordChar(before) || !isWordChar(after) || isCjk(before) || isCjk(after);
}

bool isSentSpan(const QString &text, const ooxml::Span &span)
{
    return atWordBoundary(text, span.begin) && atWordBoundary(text, span.begin + span.length)
        && hasLetters(span.text);
}

bool isMatchedField(const QString &text, const ooxml::InlineObject &object)
{
    if (object.kind != ooxml::InlineObject::Kind::Field || object.fixed)
        return false;
    // Clamped so that begin <= end and both lie inside the text, which the at() and mid() calls
    // below rely on.
    int begin = qBound(0, object.begin, text.size());
    int end = qBound(begin, object.begin + object.length, text.size());
    while (begin < end && isTrimmedSpace(text.at(begin).unicode()))
        ++begin;
    while (end > begin && isTrimmedSpace(text.at(end - 1).unicode()))
        --end;
    if (begin == end)
        return false;
    if (hasLetters(text.mid(begin, end - begin)))
        return atWordBoundary(text, begin) && atWordBoundary(text, end);
    // A Han character is a word character here, unlike in atWordBoundary(): the 3 in "第3页" is
    // rejected, the one in "p. 3," passes.
    return (begin == 0 || !isWordChar(text.at(begin - 1)))
        && (end == text.size() || !isWordChar(text.at(end)));
}

bool spacedLanguage(const QString &to)
{
    return service::isSpacedLanguage(to);
}

} // namespace engine
