#pragma once

// The command line's words for what the engine reports as values: why a document was not saved, why
// text was left, what the service answered. One table per concept, all in English.

#include "engine/job.h"
#include "engine/report.h"
#include "service/translator.h"

#include <QString>

namespace cli {

// "cannot open", "stopped by the account" ...; empty for None.
QString reasonWords(engine::Reason reason);
// "page numbers", "fields", "no letters"; empty for No and Blank.
QString leaveWords(engine::Leave leave);
// What went wrong with a request, e.g. "the service refused the request (error 54004)".
QString errorWords(const service::TranslateError &error);
// How a document ended: "saved", "planned", "cannot open: the file is protected by a password" ...
QString resultWords(const engine::DocumentReport &report);

} // namespace cli
