#pragma once

// Finding the stories of a package: which parts hold them, and which paragraphs of each part are
// listed, per the table of story kinds. Internal to ooxml/.

#include "ooxml/errors.h"
#include "ooxml/opc/relationships.h"
#include "ooxml/wordml/paragraph.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace ooxml {

class Part;
class ZipReader;

// A chart part's paragraphs (titles, axis titles and rich labels, then the cached series names and
// category labels), and a core-properties part's (title, subject, keywords, description): as a
// document lists them, and a presentation too.
void collectChartParagraphs(Part *part, QList<StoryParagraph> &out);
void collectPropertyParagraphs(Part *part, QList<StoryParagraph> &out);

// The root of a SmartArt drawing part (in ns::kDiagramDrawing), which Word and PowerPoint show and
// draw anew from the data part when it is missing.
inline constexpr const char *kDiagramDrawingRoot = "drawing";

// What a SmartArt data part holds: its points' paragraphs, listed from `first` on, by point; which
// data point each presentation point shows; the id of the relationship that names its drawing part
// (a relationship of the part that relates to the data part: a document's main part, a slide).
struct SmartArtData
{
    int first = 0;
    QHash<QString, QList<int>> byPoint;
    QHash<QString, QString> presents;
    std::string drawingId;
};
// Lists the data part's paragraphs in out (SmartArt) and returns what the drawing needs.
SmartArtData collectSmartArtData(Part *data, QList<StoryParagraph> &out);
// Adds the drawing part's paragraphs to out as the copies of the data's they show (by position in a
// shape that shows its point's paragraphs, else by equal text); any other is listed itself.
void collectSmartArtDrawing(Part *drawing, const SmartArtData &data, QList<StoryParagraph> &out);

class Stories
{
public:
    // zip and main must outlive the object.
    Stories(const ZipReader &zip, Part &main);
    ~Stories();

    // See Document::storyParagraphs().
    QList<StoryParagraph> list(QList<SkippedPart> *skipped);

    // The same list in parts, for a main part read a stretch of its body at a time (StoryStretches):
    // the body paragraphs of a part (*tooDeep set when some were nested too deep); its alternative
    // texts, in the body and, when before or after, in the root's children before or after it; and
    // the other parts' stories, given the header and footer references of the whole body.
    QList<StoryParagraph> listBody(Part *part, bool *tooDeep);
    QList<StoryParagraph> listAltText(Part *part, bool before, bool after);
    QList<StoryParagraph> listOthers(
        const std::vector<std::string> &referenced, bool mainTooDeep, QList<SkippedPart> *skipped);
    // Adds the relationship ids of the part's header and footer references to ids, in document order.
    static void references(const Part &part, std::vector<std::string> *ids);
    // The parts beside the main part whose text was set.
    std::vector<const Part *> dirtyParts() const;

private:
    // A part that a relationship names as a story, or a SmartArt drawing.
    struct StoryPart
    {
        StoryKind kind;
        std::string name;
        long long index; // -1 when the package lacks it
        const char *rootNamespace;
        const char *root;
        bool drawing; // a SmartArt drawing part, whose paragraphs are the copies of its data part's
        std::unique_ptr<Part> part; // once parsed
        Error error; // why it cannot be read, once tried
    };

    void findParts(const std::vector<std::string> &referenced);
    Part *parsed(StoryPart &story);
    // The part for that entry name, added once.
    StoryPart &partNamed(
        StoryKind kind, const std::string &name, const char *rootNamespace, const char *root);

    void collect(Part *part, pugi::xml_node container, StoryKind kind, int depth, QList<StoryParagraph> &out);
    void collectTextBoxes(Part *part, pugi::xml_node under, int depth, QList<StoryParagraph> &out);
    void collectAlternatives(Part *part, pugi::xml_node alternate, int depth, QList<StoryParagraph> &out);
    void collectWordprocessing(Part *part, const StoryKindInfo &row, QList<StoryParagraph> &out);
    void collectSmartArt(Part *data, QList<StoryParagraph> &out, QList<SkippedPart> &reasons);
    void collectAltText(Part *part, QList<StoryParagraph> &out);
    void collectAltText(Part *part, const std::vector<pugi::xml_node> &under, QList<StoryParagraph> &out);

    const ZipReader &m_zip;
    Part &m_main;
    std::vector<opc::Relationship> m_mainRelationships;
    // Pointers stay valid as the list grows.
    std::vector<std::unique_ptr<StoryPart>> m_parts;
    bool m_found = false;
    QList<SkippedPart> m_relationshipErrors;
    bool m_tooDeep = false;
};

} // namespace ooxml
