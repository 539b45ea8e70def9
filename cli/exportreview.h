#pragma once

namespace cli {

struct Context;

// --export-xliff: a review file per document (and with --xliff-form omegat, the memory's translations
// beside it), from the memory, sending nothing.
int runExport(const Context &context);

} // namespace cli
