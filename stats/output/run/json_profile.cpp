#include "output/run/json_profile.h"

#include "model/document_keys.h"
#include "model/profile_fields.h"
#include "output/common/display_text.h"
#include "profile_display.h"

using nlohmann::json;

json ProfileJson(const SystemProfile& p) {
    json flags = json::object();
    for (const FeatureFlag& flag : FeatureFlags()) flags[flag.name] = p.*flag.field != 0;
    json profile = {
        {kVendor, p.VendorText},
        {document_keys::kBrand, p.BrandText},
        {"display_family", DisplayFamily(p)},
        {"display_model", DisplayModel(p)},
        {kFeatures, flags},
        {kCacheDescriptors,
         {Hex32(p.CacheDescriptors[0]), Hex32(p.CacheDescriptors[1]), Hex32(p.CacheDescriptors[2]),
          Hex32(p.CacheDescriptors[3])}},
    };
    for (const ProfileField& number : kProfileFields)
        std::visit([&](auto field) { profile[number.key] = p.*field; }, number.field);
    json& os = profile[kOsVersion] = {{kOsVersionText, p.VersionInfo.szCSDVersion}};
    for (const OsVersionField& number : kOsVersionFields) os[number.key] = p.VersionInfo.*number.field;
    return profile;
}
