#pragma once

namespace cli {

struct Context;

// --import-review: corrected review files and edited side-by-side documents into the memory, one
// transaction per file, with a report per file (and the --report file).
int runImport(const Context &context);

} // namespace cli
