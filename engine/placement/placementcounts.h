#pragma once

// What placement did with the formatted spans, fields and marks of the paragraphs written: counted
// per paragraph, summed per document and per run with +=.

namespace engine {

struct PlacementCounts
{
    int spans = 0; // formatted spans of the paragraphs written
    // Of those, found where their translation (or their text) stands in the paragraph's translation:
    // exactly, ignoring case and width, or ignoring whitespace and punctuation.
    int spansExact = 0;
    int spansNearest = 0; // found as the stretch most like their translation
    int spansAdded = 0; // links not found, added after the translation so that no link is lost
    int fieldsLive = 0; // fields whose result was found in the translation and stays live
    int fieldsKept = 0; // fields that keep their source result
    int marks = 0; // note and comment marks, pictures and symbols
    // Of those, in their place: after the word they followed, by the sentence rule, or (in bilingual
    // mode) kept in the source.
    int marksPlaced = 0;
    int marksAnchored = 0; // of those placed, after the word they followed
    // Of the marks not placed: those whose markup is split across containers, which stay where they
    // stand; the rest went after the translation, where no rule found their place. Every mark is
    // written, so placed + kept + after the translation = marks.
    int marksKept = 0;
    int marksAfterTranslation() const { return marks - marksPlaced - marksKept; }
    // A workbook's strings whose written text was longer than a cell holds (32,767 characters): cut there.
    int cellsCut = 0;

    // Spans on their own words, and those left in the paragraph's base formatting.
    int spansPlaced() const { return spansExact + spansNearest; }
    int spansBase() const { return spans - spansPlaced() - spansAdded; }

    PlacementCounts &operator+=(const PlacementCounts &other)
    {
        spans += other.spans;
        spansExact += other.spansExact;
        spansNearest += other.spansNearest;
        spansAdded += other.spansAdded;
        fieldsLive += other.fieldsLive;
        fieldsKept += other.fieldsKept;
        marks += other.marks;
        marksPlaced += other.marksPlaced;
        marksAnchored += other.marksAnchored;
        marksKept += other.marksKept;
        cellsCut += other.cellsCut;
        return *this;
    }
};

} // namespace engine
