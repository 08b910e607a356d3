/*
 * Combines the raw CPUID family and model fields for display and lists the feature flags by name.
 */
#include "profile_display.h"

std::uint32_t DisplayFamily(const SystemProfile& p) { return p.Family == 0xF ? p.Family + p.ExtendedFamily : p.Family; }

// Family 6 with extended model 9 and model 14 gives (9 << 4) + 14 = 158.
std::uint32_t DisplayModel(const SystemProfile& p) {
    return (p.Family == 0x6 || p.Family == 0xF) ? (p.ExtendedModel << 4) + p.Model : p.Model;
}

std::span<const FeatureFlag> FeatureFlags() {
    // Static storage keeps the returned span valid after the call.
    static constexpr FeatureFlag kFlags[] = {
        {"FPU", &SystemProfile::HasFpu},           {"MMX", &SystemProfile::HasMmx},
        {"SSE", &SystemProfile::HasSse},           {"SSE2", &SystemProfile::HasSse2},
        {"SSE3", &SystemProfile::HasSse3},         {"HTT", &SystemProfile::HasHtt},
        {"LM", &SystemProfile::HasLongMode},       {"3DNow!", &SystemProfile::Has3DNow},
        {"3DNowExt", &SystemProfile::Has3DNowExt},
    };
    return kFlags;
}
