#pragma once

#include <QString>

namespace cli {

// What --help prints: the usage, every option, the tiers, the price, the credentials and the exit
// statuses, with the tables of languages, tiers and story kinds as they stand.
QString helpText();

} // namespace cli
