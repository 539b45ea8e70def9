#pragma once

// A presentation's stories: the slides in the order the presentation lists them, with their shapes'
// text bodies (grouped shapes at any depth), their tables' cells and their pictures' alternative
// text, then the speaker notes, then the comments. Every paragraph is DrawingML (a:p), which the
// Word path's text boxes, SmartArt and charts already read and write. Internal to ooxml/.

#include "ooxml/drawingml/textmodel.h"
#include "ooxml/errors.h"
#include "ooxml/opc/relationships.h"
#include "ooxml/wordml/document.h"
#include "ooxml/wordml/paragraph.h"
#include "ooxml/wordml/part.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace ooxml {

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
    // NotPresentation.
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
        // the font scale and line-spacing reduction that fit its new text (see autofit.h); grows each
        // table row (a:tr/@h) by the lines its translation adds, and its frame with it; counts the
        // slides' bodies of fixed size (neither a:normAutofit nor a:spAutoFit) whose longer text no
        // longer fits their frame (or, of a frame the shape inherits, is merely longer), and the
        // tables that now reach past the slide's bottom.
        void beforeSave() override;
        SlideFacts slideFacts() const override { return m_facts; }

    private:
        // A comment part of either form.
        Part *parsedComments(const std::string &name, QList<SkippedPart> &reasons, bool *modern);

        // With placeholders false, shapes that are placeholders (p:nvPr/p:ph) are passed over: on a
        // layout or master, their text is a prompt shown only while editing.
        // slide: the slide's number, 0 for the parts that are no slide.
        void collectShapes(
            Part *part, StoryKind kind, QList<StoryParagraph> &out, bool placeholders = true, int slide = 0);
        void collectTable(Part *part, pugi::xml_node table, int slide);
        // The layout of a slide and its master, each once.
        void collectLayouts(const std::vector<opc::Relationship> &slideRels, QList<StoryParagraph> &out,
            QList<SkippedPart> &reasons);
        void collectComments(Part *part, bool modern, QList<StoryParagraph> &out);
        // A SmartArt's data part and the drawing that shows it, whose paragraphs become the copies
        // of the data's, as in a Word document.
        void collectSmartArt(const std::string &dataName, const std::vector<opc::Relationship> &slideRels,
            QList<StoryParagraph> &out, QList<SkippedPart> &reasons);

        // A text body that shrinks its text on overflow, as listed.
        struct FittedBody
        {
            Part *part;
            pugi::xml_node body;
            int sourceWidth;
            int fontScale;
            int lineSpacingReduction;
        };

        // A slide's text body that keeps its size, as listed.
        struct FixedBody
        {
            Part *part;
            pugi::xml_node body;
            int slide;
            int sourceWidth;
            long long width; // the frame's room for text in EMU; 0 when the shape inherits its frame
            long long height;
            pugi::xml_node placeholder; // its p:ph, when it is one
            bool fixedSet; // it says itself that it keeps its size (a:noAutofit)
        };
        // The slide's placeholders whose bodies say nothing of their autofit or frame take them from
        // the matching placeholder of the slide's layout, else of its master: fitted when that shrinks
        // its text, left out when it grows its shape, with that frame when they have none.
        void inheritFromLayout(int slide, const std::vector<opc::Relationship> &slideRels);
        // A slide's table, its rows' heights and lines as listed.
        struct TableFrame
        {
            Part *part;
            pugi::xml_node table;
            pugi::xml_node extent; // the graphic frame's a:ext
            int slide;
            long long top; // the frame's a:off/@y
            long long height; // its a:ext/@cy
            std::vector<long long> rowHeights; // a:tr/@h
            std::vector<long long> rowNeeds; // rowHeightsNeeded()
        };
        // The height in EMU each row of the table needs for its text as it stands now: its tallest
        // cell's lines at their size in the cell's width, with the cell's insets.
        std::vector<long long> rowHeightsNeeded(const dml::Names &a, pugi::xml_node table) const;

        const ZipReader &m_zip;
        Part &m_presentation;
        long long m_slideHeight = 0; // p:sldSz/@cy; 0 when unknown
        SlideFacts m_facts;
        std::vector<FixedBody> m_fixed;
        std::vector<TableFrame> m_tables;
        std::vector<FittedBody> m_fitted;
        std::vector<const Part *> m_listedOnce; // layouts, masters and SmartArt that slides share
        PartCache m_parts;
    };

} // namespace pml

} // namespace ooxml
