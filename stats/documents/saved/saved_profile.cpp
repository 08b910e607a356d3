#include <cstring>
#include <type_traits>
#include <variant>

#include "documents/saved/saved_json.h"
#include "model/document_keys.h"
#include "model/profile_fields.h"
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
    CopyText(Get<std::string>(p, kVendor), profile->VendorText);
    CopyText(Get<std::string>(p, document_keys::kBrand), profile->BrandText);
    for (const ProfileField& number : kProfileFields)
        std::visit(
            [&](auto field) {
                using Number = std::remove_reference_t<decltype((*profile).*field)>;
                (*profile).*field = Get<Number>(p, number.key);
            },
            number.field);
    const json& features = At(p, kFeatures);
    for (const FeatureFlag& flag : FeatureFlags()) (*profile).*flag.field = Get<bool>(features, flag.name) ? 1 : 0;
    const std::vector<std::string> caches = Get<std::vector<std::string>>(p, kCacheDescriptors);
    for (std::size_t i = 0; i < 4 && i < caches.size(); ++i)
        profile->CacheDescriptors[i] = static_cast<std::uint32_t>(std::strtoul(caches[i].c_str(), nullptr, 16));
    const json& os = At(p, kOsVersion);
    profile->VersionInfo = {};
    for (const OsVersionField& number : kOsVersionFields)
        profile->VersionInfo.*number.field = Get<std::uint32_t>(os, number.key);
    std::strncpy(profile->VersionInfo.szCSDVersion, Get<std::string>(os, kOsVersionText).c_str(),
                 sizeof profile->VersionInfo.szCSDVersion - 1);
    return profile;
}

}  // namespace saved_json
