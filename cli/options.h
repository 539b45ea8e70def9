#pragma once

// The command line's options, read into plain values by a pure function, so that every usage error
// is decided before anything is read or sent.

#include "engine/placement/layouts.h"
#include "engine/report/report.h"
#include "engine/review/review.h"
#include "engine/run/fastrun.h"
#include "ooxml/wordml/document.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace cli {

struct Options
{
    bool help = false;
    bool version = false;
    bool classic = false; // the window's job, one file (run.job.to, the first of run.job.layouts)
    // The fast job's own options, read straight into the engine's values: languages, layouts (--mode,
    // in the order given), --inline-formatting, --parts, --output-dir, the pace (from the tier unless
    // --qps or --max-chars), --term-base, --dry-run, --overwrite, --memory-only, and the cache
    // (--cache, --no-cache).
    engine::FastRunOptions run;
    QString tier = QStringLiteral("standard"); // a name of the service's table of tiers
    bool paceSet = false; // --qps or --max-chars given
    double price = engine::kPricePerMillion; // CNY per million characters
    QString reportPath; // --report: where the run's report goes as JSON; empty: none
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
