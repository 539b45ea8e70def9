#pragma once

// The text rules every step of the engine reads, in one place: which characters are whitespace,
// letters and sentence ends, where words begin and end, which scripts are written without blanks.
// Planning cuts lines by them, placement finds sentences and words by them, matching and review
// split by them, so a rule changed here changes for all of them at once. Pure functions.

#include "ooxml/inline.h"

#include <QString>
#include <QVector>

namespace engine {

// Whitespace that the window's body pass trims at both ends of a text.
bool isTrimmedSpace(char16_t c);

// The text without the whitespace isTrimmedSpace() finds at either end.
QString trimmedText(const QString &text);

// Quotes and brackets that may close a sentence after its end mark.
bool isSentenceCloser(uint c);

// Whether a sentence ends just before pos: the last character before pos that is not a closing
// quote or bracket (isSentenceCloser(), none of them before begin) is a full-width end (。！？；…
// ．｡), which needs nothing after it, or an ASCII end (. ! ? ;) with whitespace or the end of the
// text at pos. A closing quote or bracket at pos belongs to the sentence, so none ends before it.
// "3.2" and "e.g." hold no sentence end; "go." ends one before a blank.
bool sentenceEndsBefore(const QString &text, int pos, int begin = 0);
// The same over code points (text.toUcs4()), as the planner cuts lines.
bool sentenceEndsBefore(const QVector<uint> &chars, int pos, int begin = 0);

// True when the text holds at least one letter (of any script).
bool hasLetters(const QString &text);

// Han, kana, Hangul and their compatibility forms (and any character beyond the BMP): written
// without blanks between words, each standing as a word of its own.
bool isCjk(QChar c);

// Whether a word begins or ends at pos of text: at either end, next to a character that is not a
// letter, digit or mark, or next to a Chinese, Japanese or Korean character (isCjk()).
bool atWordBoundary(const QString &text, int pos);

// Whether a span of the paragraph's text is sent: it starts and ends at word boundaries
// (formatting inside a word has no counterpart in a translation) and holds letters.
bool isSentSpan(const QString &text, const ooxml::Span &span);

// Whether a field's result can be found again in the translation of its paragraph (text), so that it
// is sent inside that text. A result without letters (a page number, a date) is looked for as it
// stands, so it must stand as a token of its own: set apart from letters and digits by whitespace,
// punctuation or the ends of the text. A result with letters is looked for through its own
// translation, so it must begin and end at word boundaries (atWordBoundary()). A fixed field, an
// empty result and a result glued to the words around it cannot be found again.
bool isMatchedField(const QString &text, const ooxml::InlineObject &object);

// Whether the language writes blanks between words: false for Chinese, Japanese, Thai, ... (the
// languages table says), so that pieces of a cut line are joined with a blank or without one.
bool spacedLanguage(const QString &to);

} // namespace engine
