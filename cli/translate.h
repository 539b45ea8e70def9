#pragma once

namespace cli {

struct DocumentRun;

// The documents translated and saved, the summary printed, and the exit status from how the run
// ended: stopped by the account or the memory, interrupted, or a document not saved.
int translateDocuments(DocumentRun &documentRun);

} // namespace cli
