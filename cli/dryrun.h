#pragma once

namespace cli {

struct DocumentRun;

// --dry-run: the documents read and planned, the plan printed per document and in total with the
// time at the pace and the price; nothing sent, nothing written but the --report file.
int planDocuments(DocumentRun &documentRun);

} // namespace cli
