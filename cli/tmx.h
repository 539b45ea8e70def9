#pragma once

namespace cli {

struct Context;

// --import-tmx: a TMX file's units into the memory, before the documents.
int importTmx(const Context &context);

// --export-tmx: the memory out to a TMX file, after the documents.
int exportTmx(const Context &context);

} // namespace cli
