// The profile's numbers in a run's document: each key and the field of
// the profile it holds, in one table that the writer
// (output/run/json_profile.cpp) and show's reader
// (documents/saved/saved_profile.cpp) both walk. The texts, the feature
// flags (FeatureFlags) and the cache descriptors are keys of their own.
#pragma once

#include <cstdint>
#include <variant>

#include "system_profile.h"

// The profile's other keys: the vendor's text (the brand's is
// document_keys::kBrand), the feature flags by name, the cache descriptors.
inline constexpr const char* kVendor = "vendor";
inline constexpr const char* kFeatures = "features";
inline constexpr const char* kCacheDescriptors = "cache_descriptors";

struct ProfileField {
    const char* key;
    std::variant<std::uint32_t SystemProfile::*, std::int32_t SystemProfile::*> field;
};

inline constexpr ProfileField kProfileFields[] = {
    {"family", &SystemProfile::Family},
    {"model", &SystemProfile::Model},
    {"stepping", &SystemProfile::Stepping},
    {"extended_family", &SystemProfile::ExtendedFamily},
    {"extended_model", &SystemProfile::ExtendedModel},
    {"processor_type", &SystemProfile::ProcessorType},
    {"brand_index", &SystemProfile::BrandIndex},
    {"logical_processor_count", &SystemProfile::LogicalProcessorCount},
    {"initial_apic_id", &SystemProfile::InitialApicId},
    {"highest_standard_leaf", &SystemProfile::HighestStandardLeaf},
    {"extended_leaf_count", &SystemProfile::ExtendedLeafCount},
    {"processor_count", &SystemProfile::ProcessorCount},
    {"total_physical_mib", &SystemProfile::TotalPhysicalMiB},
};

// The system's version, under kOsVersion: its numbers, and its service
// pack's text under kOsVersionText.
inline constexpr const char* kOsVersion = "os_version";
inline constexpr const char* kOsVersionText = "csd";
struct OsVersionField {
    const char* key;
    decltype(OSVERSIONINFOA::dwMajorVersion) OSVERSIONINFOA::*field;
};
inline constexpr OsVersionField kOsVersionFields[] = {
    {"major", &OSVERSIONINFOA::dwMajorVersion},
    {"minor", &OSVERSIONINFOA::dwMinorVersion},
    {"build", &OSVERSIONINFOA::dwBuildNumber},
    {"platform_id", &OSVERSIONINFOA::dwPlatformId},
};
