#pragma once

// The translation memory in and out as TMX 1.4b, the file every translation tool exchanges its
// memory in: one tu per entry, a tuv per language, the entry's dates and its origin as
// <prop type="x-origin">machine|human</prop>. Language tags are the service's codes mapped to
// BCP 47 ("zh" ↔ "zh-CN", "cht" ↔ "zh-TW"). An entry asked of "auto" is written in the language the
// service detected in its source, with <prop type="x-from">auto</prop> naming the memory's key it
// comes back under, or as "und" (undetermined) when the service named none.

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace service {
class TranslationMemory;
}

namespace engine {

enum class TmxError {
    None,
    CannotRead, // the file cannot be opened or read
    CannotWrite, // the file cannot be written (nothing is left half-written)
    Malformed, // not well-formed XML (detail: what the parser said, at offset; empty: no root element)
    Doctype, // a DTD with declarations of its own
    NotTmx, // XML, but not a TMX document (detail: its root element; empty: a <tmx> without <body>)
    MemoryFailed, // the translation memory refused to read or store
    NotUtf8, // a byte sequence that is not UTF-8 (detail: its line)
    SameText, // half of its pairs or more have one text on both sides: not a translation memory
    SourceLanguage, // a tu's source is not in the source language asked for (detail: which; asked)
};

struct TmxExport
{
    TmxError error = TmxError::None;
    QString detail; // what the system or the memory said
    int units = 0; // tu written
    int pairs = 0; // language pairs written
    int notWritable = 0; // entries holding characters XML cannot carry, left out
};

struct TmxImport
{
    TmxError error = TmxError::None;
    QString detail; // what the system, the parser or the memory said; see TmxError
    qint64 offset = 0; // Malformed: the character where the parser stopped
    QString asked; // SourceLanguage: the source language asked for, as a tag
    int samePairs = 0; // SameText: the pairs with one text on both sides, of pairsRead
    int pairsRead = 0; // SameText
    int units = 0; // tu read
    int added = 0; // entries new to the memory
    int replaced = 0; // entries that changed
    int unchanged = 0; // entries the memory held already
    int keptHuman = 0; // machine entries not stored over a person's
    int conflicts = 0; // a person's translations not stored over another person's (unless preferred)
    int oversized = 0; // translations longer than their source allows (see reviewbounds.h), refused
    int refused = 0; // tu without a source and a non-empty translation
    int skipped = 0; // translations of a language pair the service does not offer
    QStringList skippedPairs; // those pairs, "xx-YY → zz" as the file names them
};

// Writes the entries of the memory's pairs whose source is from and target is to (an empty string:
// any) to path, replacing it only once complete.
TmxExport exportTmx(const QString &path, const service::TranslationMemory &memory,
    const QString &from = QString(), const QString &to = QString());

// Writes pairs of a text of from and its translation into to (the memory's codes) to path, one tu
// each, replacing it only once complete: a memory of suggestions for another tool.
TmxExport writeTmxPairs(const QString &path, const QString &from, const QString &to,
    const QVector<QPair<QString, QString>> &pairs);

// Reads path and stores its entries in one transaction: human unless the tu says machine. A file
// that cannot be read as a whole changes nothing. A person's translation in the memory is replaced
// only when preferImport; otherwise a differing one is counted a conflict and kept. With from (a
// service code), every tu's source must be in that language, else the file is refused; "auto" takes
// any source and stores it as a detected one.
TmxImport importTmx(const QString &path, service::TranslationMemory &memory, bool preferImport = false,
    const QString &from = QString());

} // namespace engine
