/*
 * Keeps the fixed table of account tiers and looks entries up by exact, case-sensitive name.
 */
#include "service/tiers.h"

namespace service {

namespace {

    // clang-format off
    const std::vector<Tier> kTiers = {
        { "standard", "标准版", 1,   1000 },
        { "advanced", "高级版", 10,  6000 },
        { "premium",  "尊享版", 100, 6000 },
    };
    // clang-format on

} // namespace

const std::vector<Tier> &tiers()
{
    return kTiers;
}

// The pointer leads into kTiers itself, so the caller must not delete it.
const Tier *tierByName(const QString &name)
{
    for (const Tier &tier : kTiers) {
        if (name == QLatin1String(tier.name))
            return &tier;
    }
    return nullptr;
}

} // namespace service
