// The profile as people read it: the combined family and model, and the
// feature flags by name. For test64-stats' views; test64 needs none of it.
#pragma once

#include <cstdint>
#include <span>

#include "system_profile.h"

// The family and model as the usual combination shows them: the extended
// family is added for family 15, the extended model prefixed for 6 and 15.
std::uint32_t DisplayFamily(const SystemProfile& profile);
std::uint32_t DisplayModel(const SystemProfile& profile);

struct FeatureFlag {
    const char* name;
    std::uint32_t SystemProfile::*field;
};

// The profile's nine flags, in the order the views list them.
std::span<const FeatureFlag> FeatureFlags();
