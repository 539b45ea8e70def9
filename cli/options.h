#pragma once

// The command line's options, read into plain values by a pure function, so that every usage error
// is decided before anything is read or sent.

#include "engine/placement/layouts.h"
#include "engine/report/report.h"
#include "engine/review/review.h"
#include "ooxml/wordml/document.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace cli {

struct Options
{
    bool help = false;
    bool version = false;
    bool classic = false; // the window's job, one file
    bool dryRun = false;
    bool noCache = false;
    bool termBase = false;
    QString from = QStringLiteral("auto");
    QString to = QStringLiteral("zh");
    QList<engine::Layout> layouts = { engine::Layout::Bilingual }; // --mode, in the order given
    bool inlineFormatting = true; // --inline-formatting on|off
    QList<docx::StoryKind> parts; // empty: every kind
    QString outputDir; // empty: the working directory
    QString tier = QStringLiteral("standard"); // a name of the service's table of tiers
    double qps = 1.0; // from the tier unless --qps
    int maxChars = 1000; // from the tier unless --max-chars
    bool paceSet = false; // --qps or --max-chars given
    double price = engine::kPricePerMillion; // CNY per million characters
    QString cachePath; // empty: the default path (unless noCache)
    QString reportPath; // --report: where the run's report goes as JSON; empty: none
    bool overwrite = false; // replace outputs a person edited, in place of a numbered name
    bool memoryOnly = false; // build the outputs from the memory alone, sending nothing
    QString importTmx; // a TMX file to store in the memory before anything else
    QString exportTmx; // a TMX file to write the memory to once the run is over
    bool fromSet = false; // --from given: the export takes that source language only
    bool toSet = false; // --to given: the export takes that target language only
    // Review: write an XLIFF file per document into this folder from the cache, sending nothing.
    QString exportXliff;
    // --xliff-form omegat: every target is its source, the translations in NAME.tmx beside it.
    engine::XliffForm xliffForm = engine::XliffForm::Review;
    // Review: the paths are corrected XLIFF files and side-by-side documents to import into the cache.
    bool importReview = false;
    bool preferImport = false; // --prefer-import: a review file's target over a person's in the memory
    QStringList paths;
};

// Reads the arguments (program name first). Returns false with *error set to one line for the user
// when they cannot be used as they stand.
bool parseOptions(const QStringList &arguments, Options *options, QString *error);

} // namespace cli
