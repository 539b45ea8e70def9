#pragma once

// A document's stories read to be listed, never changed or saved, a stretch at a time: a Word main
// part's body is cut between its top-level blocks into stretches of about a MiB of markup, each
// parsed on its own when it is asked for, so that a long document's tree is never held whole (the
// review files of a document of 100,000 paragraphs). A main part that a plain scan cannot cut so
// (not UTF-8, no body found) is one stretch, parsed whole, as is a document opened otherwise.

#include "ooxml/errors.h"
#include "ooxml/wordml/paragraph.h"

#include <QList>
#include <QString>
#include <cstddef>
#include <memory>

namespace ooxml {

class Document;

class StoryStretches
{
public:
    ~StoryStretches();
    StoryStretches(const StoryStretches &) = delete;
    StoryStretches &operator=(const StoryStretches &) = delete;

    // The markup a body stretch holds at least (its tree takes some five times as much).
    static constexpr std::size_t kStretchBytes = 1u << 20;

    // Opens the Word document at path with the checks and errors of Document::open(), parsing every
    // stretch once on the way, so that a stretch asked for later can only fail for want of memory.
    static std::unique_ptr<StoryStretches> open(
        const QString &path, Error *error, std::size_t stretchBytes = kStretchBytes);
    // A document opened whole (a presentation): its stories in one stretch.
    static std::unique_ptr<StoryStretches> whole(std::unique_ptr<Document> document);

    int count() const;
    // The stories of stretch i (from 0), in the order Document::storyParagraphs() lists them across
    // the stretches: the body's, then the main part's alternative texts, then the other parts'.
    // Valid until the next call. Empty with *error set when memory runs out.
    QList<StoryParagraph> stretch(int i, Error *error);
    // Why parts were left out, as storyParagraphs() says; complete once the last stretch was listed.
    QList<SkippedPart> skipped() const;

private:
    StoryStretches();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ooxml
