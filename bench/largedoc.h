#pragma once

#include <QString>
#include <cstdint>

class QRandomGenerator;

namespace bench {

struct LargeDocumentShape
{
    int paragraphs = 20000;
    int tables = 200;
    int rows = 5;
    int columns = 5;
};

// Writes a Word-like .docx: body paragraphs of mixed Chinese and English text in one to four runs,
// some of them bold, a heading now and then, and the tables spread evenly between the paragraphs.
// The content is the same on every run (fixed pseudo-random sequence). Returns false on failure.
bool writeLargeDocument(const QString &path, const LargeDocumentShape &shape = {});

// Writes one document of a generated folder: about `characters` characters of paragraphs in Chinese
// and English, a letterhead of five and, now and then, a paragraph from a set of forty that recur
// across the folder (notices, signature blocks). The same seed gives the same document.
bool writeFolderDocument(const QString &path, std::uint32_t seed, int characters);

// A segment of 20 to 200 characters, words of Latin letters with a few Chinese ones, unique by its
// number: the texts of the memory and cache benchmarks.
QString segment(QRandomGenerator &random, qint64 number);

} // namespace bench
