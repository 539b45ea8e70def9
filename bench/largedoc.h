#pragma once

#include <QString>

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

} // namespace bench
