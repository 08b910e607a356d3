// The processor and machine profile, field by field, for --profile.
#include "output/run/text_profile.h"

#include "output/common/display_text.h"
#include "profile_display.h"

std::string ProfileText(const SystemProfile& p) {
    std::string present, absent;
    for (const FeatureFlag& flag : FeatureFlags()) (p.*flag.field ? present : absent) += std::string(" ") + flag.name;
    const OSVERSIONINFOA& v = p.VersionInfo;
    return std::string("Vendor:            ") + p.VendorText + "\n" + "Brand:             " + p.BrandText + "\n" +
           "Family:            " + std::to_string(p.Family) + " (extended " + std::to_string(p.ExtendedFamily) +
           "), displayed as " + std::to_string(DisplayFamily(p)) + "\n" +
           "Model:             " + std::to_string(p.Model) + " (extended " + std::to_string(p.ExtendedModel) +
           "), displayed as " + std::to_string(DisplayModel(p)) + "\n" +
           "Stepping:          " + std::to_string(p.Stepping) + "\n" +
           "Processor type:    " + std::to_string(p.ProcessorType) + "\n" +
           "Brand index:       " + std::to_string(p.BrandIndex) + "\n" +
           "Logical IDs:       " + std::to_string(p.LogicalProcessorCount) + "\n" +
           "Initial APIC id:   " + std::to_string(p.InitialApicId) + "\n" + "Features:         " + present +
           (absent.empty() ? "" : " (absent:" + absent + ")") + "\n" +
           "Cache descriptors: " + Hex32(p.CacheDescriptors[0]) + " " + Hex32(p.CacheDescriptors[1]) + " " +
           Hex32(p.CacheDescriptors[2]) + " " + Hex32(p.CacheDescriptors[3]) + "\n" +
           "CPUID leaves:      standard up to " + std::to_string(p.HighestStandardLeaf) + ", extended " +
           std::to_string(p.ExtendedLeafCount) + "\n" + "Processors:        " + std::to_string(p.ProcessorCount) +
           "\n" + "Memory:            " + std::to_string(p.TotalPhysicalMiB) + " MiB\n" +
           "OS version:        " + std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion) + "." +
           std::to_string(v.dwBuildNumber) + (v.szCSDVersion[0] ? std::string(" ") + v.szCSDVersion : "") + "\n";
}
