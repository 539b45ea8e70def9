#pragma once

// The steps of the fast job that run on worker threads, one document each: reading and planning it,
// and writing its translations back and saving it. Each works on its own document only.

#include "engine/outputs/outputclaim.h"
#include "engine/run/documentreport.h"
#include "engine/run/joboptions.h"
#include "engine/run/plan.h"
#include "ooxml/wordml/document.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <memory>

namespace service {
class TranslationMemory;
}

namespace engine {

// A document read and planned, held from reading until it is saved or dropped.
struct OpenedDocument
{
    std::unique_ptr<ooxml::Document> document; // null when it could not be opened
    QList<ooxml::StoryParagraph> stories; // of the kinds asked for, in the order of plan's inputs
    DocumentPlan plan;
    // input, coverage, paragraphs, characters, segments and skipped; OpenFailed and why.
    DocumentReport report;
    QHash<QString, QString> cached; // the pieces the translation cache holds
};

// The document at path, opened as the document layer reads its format (by its name: a
// presentation, else a Word document); null with *error set when it cannot be.
std::unique_ptr<ooxml::Document> openDocument(const QString &path, ooxml::Error *error);

// The stories of the kinds options.parts asks for (all when it is empty), in their order.
QList<ooxml::StoryParagraph> storiesAsked(
    const QList<ooxml::StoryParagraph> &stories, const JobOptions &options);
// The stories as the planner takes them: each paragraph's text as sent, with its spans' and fields'
// texts and the anchors a layout places marks by.
QList<PlanInput> planInputs(const QList<ooxml::StoryParagraph> &stories, const JobOptions &options);

// Reads the document at path, plans the stories of options.parts, and asks the cache (may be null)
// for its pieces. Never null; report.result is OpenFailed when the file cannot be read.
std::unique_ptr<OpenedDocument> readDocument(
    const QString &path, const JobOptions &options, const service::TranslationMemory *cache);

// Writes the translations into every paragraph whose pieces all have one and saves a copy in each of
// options.layouts as outputPath(), never over one of outputs.inputs, nor over
// a file the tool did not write as it stands (then under a numbered name, in report.kept); records
// what it wrote in outputs.memory. Each paragraph's translation is placed once; each layout after the
// first is written into the document parsed anew from the bytes read. Sets report.outputs;
// report.result is Saved (and report.output the first file saved) when a layout was saved, else
// SaveFailed (and report.documentError, report.overwritesInput and report.outputs say why).
void saveDocument(OpenedDocument &document, const QHash<QString, QString> &pieceTranslations,
    const JobOptions &options, const OutputPolicy &outputs);

// What a document of this file is expected to take in memory while it is in flight: the package
// is held whole, and its inflated parts are parsed into trees several times their zipped size.
qint64 memoryEstimate(const QString &path);

} // namespace engine
