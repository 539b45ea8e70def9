#pragma once

// What the fast job is asked to do: languages, layouts, parts, pace, where the copies go. Apart from
// the job itself, so that the steps it runs on worker threads (engine/run/pipeline.h), the review
// files and the front ends can use it without the job.

#include "engine/placement/layouts.h"
#include "ooxml/storykinds.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace engine {

struct JobOptions
{
    QString from = QStringLiteral("auto");
    QString to = QStringLiteral("zh");
    // The layouts to save, each once, from the same translations (no request is sent for a second
    // layout); at least one. With several, each file's name shows its layout (outputPath()).
    QList<Layout> layouts = { Layout::Bilingual };
    QList<ooxml::StoryKind> parts; // the kinds to translate; empty means every kind
    int maxChars = 1000; // characters per request, as the service counts them (at least 1)
    double qps = 1.0; // requests per second, for the estimate
    QString outputDir; // where the copies are saved; empty: the working directory
    bool termBase = false;
    bool dryRun = false; // plan and estimate only: no request, no output
    // Documents in flight (read or being read, not yet saved) at most: so many, and so many bytes of
    // them in memory as estimated from their files. A document larger than that goes alone.
    int windowDocuments = 256;
    qint64 windowBytes = qint64(256) * 1024 * 1024;
    bool inlineFormatting = true; // bold, italics, links ... sent and placed as spans of their own
    // Replace an existing output even when it is not what the tool wrote there (a person edited
    // it); otherwise the copy takes a numbered name beside it.
    bool overwrite = false;
    // Build the outputs from the translation memory alone: nothing is sent, and a paragraph whose
    // text the memory lacks keeps its source text (counted in DocumentReport::untranslated).
    bool memoryOnly = false;
};

} // namespace engine
