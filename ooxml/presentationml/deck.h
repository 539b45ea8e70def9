#pragma once

// A presentation's stories: the slides in the order the presentation lists them, with their shapes'
// text bodies (grouped shapes at any depth), their tables' cells and their pictures' alternative
// text, then the speaker notes, then the comments. Every paragraph is DrawingML (a:p), which the
// Word path's text boxes, SmartArt and charts already read and write. Internal to ooxml/.

#include "ooxml/errors.h"
#include "ooxml/opc/relationships.h"
#include "ooxml/wordml/document.h"
#include "ooxml/wordml/paragraph.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace docx {

class Part;
class ZipReader;

namespace pml {

    // The file names of presentations that the fast job reads: "*.pptx", "*.ppsx", "*.potx".
    QStringList presentationPatterns();
    // Whether path names one of them, by its suffix (any case).
    bool isPresentationPath(const QString &path);

    // Opens a presentation as Document::open() opens a Word document: the same checks of the file,
    // the same byte-for-byte saving, a Deck's stories.
    std::unique_ptr<Document> openPresentation(const QString &path, Error *error);

    // The main part of a presentation (p:presentation) at index of zip; null with *error set when
    // it cannot be read. A Strict OOXML presentation is refused as StrictOoxml, any other root as
    // NotWordDocument (the caller's word for "not a document this tool reads").
    std::unique_ptr<Part> readPresentation(const ZipReader &zip, long long index, Error *error);

    class Deck : public PackageStories
    {
    public:
        // zip and presentation must outlive the object.
        Deck(const ZipReader &zip, Part &presentation);
        ~Deck() override;

        // Every paragraph of the deck, each once (see the file's comment). A part that a
        // relationship names but that cannot be read (missing, not well-formed, not of its kind) is
        // left out and named in *skipped with the cause. Parsed parts are kept, so the handles of a
        // second call equal those of the first.
        QList<StoryParagraph> list(QList<SkippedPart> *skipped) override;
        // The parts whose text was set.
        std::vector<const Part *> dirtyParts() const override;
        // Gives each body that shrinks its text on overflow (a:normAutofit) and whose text was set
        // the font scale and line-spacing reduction that fit its new text (see autofit.h).
        void beforeSave() override;

    private:
        struct DeckPart
        {
            std::string name;
            long long index; // -1 when the package lacks it
            const char *rootNamespace; // the kind it was read as
            const char *root;
            std::unique_ptr<Part> part; // once parsed
            Error error; // why it cannot be read, once tried
        };

        // The part of that entry name parsed with its root, once; null when it cannot be, its cause
        // then added to reasons once.
        Part *parsed(const std::string &name, const char *rootNamespace, const char *root,
            QList<SkippedPart> &reasons);
        // A comment part of either form.
        Part *parsedComments(const std::string &name, QList<SkippedPart> &reasons, bool *modern);

        // With placeholders false, shapes that are placeholders (p:nvPr/p:ph) are passed over: on a
        // layout or master, their text is a prompt shown only while editing.
        void collectShapes(Part *part, StoryKind kind, QList<StoryParagraph> &out, bool placeholders = true);
        // The layout of a slide and its master, each once.
        void collectLayouts(const std::vector<opc::Relationship> &slideRels, QList<StoryParagraph> &out,
            QList<SkippedPart> &reasons);
        void collectComments(Part *part, bool modern, QList<StoryParagraph> &out);
        // The layout and master of a slide, whose placeholders its own stand on.
        std::vector<Part *> placeholderParts(
            const std::vector<opc::Relationship> &slideRels, QList<SkippedPart> &reasons);
        // The autofit element (of any kind) of the placeholder that ph stands on, in
        // m_placeholderParts: matched by index, else by type; null when none says.
        pugi::xml_node inheritedAutofit(pugi::xml_node ph) const;

        // A text body that shrinks its text on overflow, as listed.
        struct FittedBody
        {
            Part *part;
            pugi::xml_node body;
            int sourceWidth;
            int fontScale;
            int lineSpacingReduction;
        };

        const ZipReader &m_zip;
        Part &m_presentation;
        std::vector<FittedBody> m_fitted;
        std::vector<const Part *> m_layoutsListed;
        std::vector<Part *> m_placeholderParts; // while a slide's shapes are listed
        std::vector<std::unique_ptr<DeckPart>> m_parts;
    };

} // namespace pml

} // namespace docx
