#include "output/run/json_profile.h"

#include "model/document_keys.h"
#include "output/common/display_text.h"
#include "profile_display.h"

using nlohmann::json;

json ProfileJson(const SystemProfile& p) {
    json flags = json::object();
    for (const FeatureFlag& flag : FeatureFlags()) flags[flag.name] = p.*flag.field != 0;
    return {
        {"vendor", p.VendorText},
        {document_keys::kBrand, p.BrandText},
        {"family", p.Family},
        {"model", p.Model},
        {"stepping", p.Stepping},
        {"extended_family", p.ExtendedFamily},
        {"extended_model", p.ExtendedModel},
        {"display_family", DisplayFamily(p)},
        {"display_model", DisplayModel(p)},
        {"processor_type", p.ProcessorType},
        {"brand_index", p.BrandIndex},
        {"logical_processor_count", p.LogicalProcessorCount},
        {"initial_apic_id", p.InitialApicId},
        {"features", flags},
        {"cache_descriptors",
         {Hex32(p.CacheDescriptors[0]), Hex32(p.CacheDescriptors[1]), Hex32(p.CacheDescriptors[2]),
          Hex32(p.CacheDescriptors[3])}},
        {"highest_standard_leaf", p.HighestStandardLeaf},
        {"extended_leaf_count", p.ExtendedLeafCount},
        {"processor_count", p.ProcessorCount},
        {"total_physical_mib", p.TotalPhysicalMiB},
        {"os_version",
         {{"major", p.VersionInfo.dwMajorVersion},
          {"minor", p.VersionInfo.dwMinorVersion},
          {"build", p.VersionInfo.dwBuildNumber},
          {"platform_id", p.VersionInfo.dwPlatformId},
          {"csd", p.VersionInfo.szCSDVersion}}},
    };
}
