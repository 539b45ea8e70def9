#pragma once

// The service's limits per account tier: how many requests a second it accepts, and how many
// characters one request may carry.

#include <QString>
#include <vector>

namespace service {

struct Tier
{
    const char *name; // "standard", "advanced", "premium"
    const char *label; // in Chinese (UTF-8)
    double qps;
    int maxChars;
};

const std::vector<Tier> &tiers();

// The tier of that name, or null.
const Tier *tierByName(const QString &name);

} // namespace service
