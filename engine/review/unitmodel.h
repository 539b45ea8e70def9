#pragma once

// A document's paragraphs as review units: the text as sent, its spans and inline objects as codes
// of XLIFF content, and a translation placed in it as the document would show it. The units' ids are
// engine/placement/unitid's, the contract the layouts and the review files share.

#include "engine/review/xliff.h"
#include "engine/run/joboptions.h"
#include "engine/run/plan.h"
#include "ooxml/inline.h"
#include "ooxml/storykinds.h"
#include "ooxml/wordml/paragraph.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>
#include <memory>

namespace ooxml {
class StoryStretches;
}

namespace engine {

namespace review {

    // What a code of a unit stands for.
    struct CodeInfo
    {
        enum class Kind { Span, Object, Tab, Break };
        Kind kind = Kind::Span;
        int index = 0; // into the paragraph's spans or objects
    };

    // One paragraph sent, as a review unit.
    struct UnitModel
    {
        QString id;
        ooxml::StoryKind kind = ooxml::StoryKind::Body;
        int place = 0; // among the paragraphs of its kind, from 1
        QString fullText; // Paragraph::text()
        QString text; // as sent
        QList<ooxml::Span> spans; // empty without inline formatting
        QList<ooxml::InlineObject> objects;
        xliff::Content source;
        QHash<int, CodeInfo> codes; // by id
        QHash<int, int> spanCode; // span index -> id
        QHash<int, int> objectCode; // object index -> id
        QList<int> separatorCodes; // the ids of the tabs and line breaks, in order
    };

    // Where each unit of a document stands: its id, its story paragraph, its place among its kind's.
    struct UnitPlace
    {
        QString id;
        int story = 0;
        int place = 0;
    };

    // A tab or a line break: what stands between the pieces of a paragraph's lines.
    bool isSeparator(QChar c);

    UnitModel unitModel(
        const QString &id, const ooxml::StoryParagraph &story, int place, bool inlineFormatting);

    // A document's units read a stretch at a time (ooxml::StoryStretches), so that a long document's
    // paragraphs, plan and translations are never all held: each stretch's stories of the kinds
    // asked for, planned as a run plans them, and its units, in reading order, numbered on from the
    // stretches before. The first reading of each stretch goes in order; any order after it.
    class UnitStretches
    {
    public:
        ~UnitStretches();
        // Null with *error set when the document cannot be read.
        static std::unique_ptr<UnitStretches> open(
            const QString &path, const JobOptions &options, ooxml::Error *error);
        int count() const;
        // Reads stretch i; false with *error set when memory runs out.
        bool read(int i, ooxml::Error *error);
        // Of the stretch read last.
        const DocumentPlan &plan() const { return m_plan; }
        const QList<UnitPlace> &units() const { return m_units.at(m_current); }
        UnitModel model(const UnitPlace &unit, bool inlineFormatting) const;

    private:
        UnitStretches() = default;
        std::unique_ptr<ooxml::StoryStretches> m_stretches;
        JobOptions m_options;
        int m_current = -1;
        QList<ooxml::StoryParagraph> m_stories;
        DocumentPlan m_plan;
        QVector<QList<UnitPlace>> m_units; // by stretch, once read
        int m_numbered = 0; // the stretches whose units are numbered: the first ones
        // Of the stretches read so far: paragraphs of each kind, and units of each kind and text.
        QHash<int, int> m_places;
        QHash<QByteArray, int> m_occurrences;
    };

    // "Body paragraph 3": where a reviewer finds the unit in the document.
    QString noteOf(const UnitModel &unit);

    // The target as the document would show it: the engine's own placement of the spans and objects
    // in the paragraph's translation, the tabs and line breaks of the translation as the source's codes.
    xliff::Content targetContent(const UnitModel &unit, const QString &translation,
        const QHash<QString, QString> &translations, bool spacedTarget);

    // The same text with the same codes at the same places (ctypes aside).
    bool sameContent(const xliff::Content &a, const xliff::Content &b);

} // namespace review

} // namespace engine
