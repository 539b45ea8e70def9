#pragma once

// A document's paragraphs as review units: the text as sent, its spans and inline objects as codes
// of XLIFF content, and a translation placed in it as the document would show it. The units' ids are
// engine/placement/unitid's, the contract the layouts and the review files share.

#include "engine/review/xliff.h"
#include "ooxml/inline.h"
#include "ooxml/storykinds.h"
#include "ooxml/wordml/paragraph.h"

#include <QHash>
#include <QList>
#include <QString>

namespace engine {

struct OpenedDocument;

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
        docx::StoryKind kind = docx::StoryKind::Body;
        int place = 0; // among the paragraphs of its kind, from 1
        QString fullText; // Paragraph::text()
        QString text; // as sent
        QList<docx::Span> spans; // empty without inline formatting
        QList<docx::InlineObject> objects;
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
        const QString &id, const docx::StoryParagraph &story, int place, bool inlineFormatting);

    // The units of a document read and planned, in reading order. Their models are built one at a
    // time, so that a long document's units are not all held at once.
    QList<UnitPlace> unitPlaces(const OpenedDocument &document);

    UnitModel unitModel(const OpenedDocument &document, const UnitPlace &unit, bool inlineFormatting);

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
