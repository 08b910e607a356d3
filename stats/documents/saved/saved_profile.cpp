#include <cstring>

#include "documents/saved/saved_json.h"
#include "model/document_keys.h"
#include "profile_display.h"

namespace saved_json {

namespace {

using nlohmann::json;

void CopyText(const std::string& text, char (&field)[100]) {
    std::memset(field, 0, sizeof field);
    std::strncpy(field, text.c_str(), sizeof field - 1);
}

}  // namespace

std::shared_ptr<SystemProfile> ProfileOf(const json& p) {
    auto profile = std::make_shared<SystemProfile>();
    CopyText(Get<std::string>(p, "vendor"), profile->VendorText);
    CopyText(Get<std::string>(p, document_keys::kBrand), profile->BrandText);
    profile->Family = Get<std::uint32_t>(p, "family");
    profile->Model = Get<std::uint32_t>(p, "model");
    profile->Stepping = Get<std::uint32_t>(p, "stepping");
    profile->ExtendedFamily = Get<std::uint32_t>(p, "extended_family");
    profile->ExtendedModel = Get<std::uint32_t>(p, "extended_model");
    profile->ProcessorType = Get<std::uint32_t>(p, "processor_type");
    profile->BrandIndex = Get<std::uint32_t>(p, "brand_index");
    profile->LogicalProcessorCount = Get<std::uint32_t>(p, "logical_processor_count");
    profile->InitialApicId = Get<std::uint32_t>(p, "initial_apic_id");
    const json& features = At(p, "features");
    for (const FeatureFlag& flag : FeatureFlags()) (*profile).*flag.field = Get<bool>(features, flag.name) ? 1 : 0;
    const std::vector<std::string> caches = Get<std::vector<std::string>>(p, "cache_descriptors");
    for (std::size_t i = 0; i < 4 && i < caches.size(); ++i)
        profile->CacheDescriptors[i] = static_cast<std::uint32_t>(std::strtoul(caches[i].c_str(), nullptr, 16));
    profile->HighestStandardLeaf = Get<std::int32_t>(p, "highest_standard_leaf");
    profile->ExtendedLeafCount = Get<std::int32_t>(p, "extended_leaf_count");
    profile->ProcessorCount = Get<std::uint32_t>(p, "processor_count");
    profile->TotalPhysicalMiB = Get<std::uint32_t>(p, "total_physical_mib");
    const json& os = At(p, "os_version");
    profile->VersionInfo = {};
    profile->VersionInfo.dwMajorVersion = Get<std::uint32_t>(os, "major");
    profile->VersionInfo.dwMinorVersion = Get<std::uint32_t>(os, "minor");
    profile->VersionInfo.dwBuildNumber = Get<std::uint32_t>(os, "build");
    profile->VersionInfo.dwPlatformId = Get<std::uint32_t>(os, "platform_id");
    std::strncpy(profile->VersionInfo.szCSDVersion, Get<std::string>(os, "csd").c_str(),
                 sizeof profile->VersionInfo.szCSDVersion - 1);
    return profile;
}

}  // namespace saved_json
