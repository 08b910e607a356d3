// profile-dump: prints every field of GlobalProfile, one "Name=value" line
// each, so that tests can run it under emulated processors.
// profile-dump leaves: prints the raw CPUID leaves the profile may read, as
// rows for a leaf table.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "system_profile.h"

namespace {

// Writes to standard output either raw CPUID registers or the fields of the already built
// GlobalProfile; main chooses by the first argument, and anything but "leaves" gives the profile.
// Both printers only read, so the two modes share no state and need no order of calls. Tests parse
// the profile lines by name, so a changed label or number format breaks their expectations.
void PrintLeaves() {
    std::uint32_t highest = 0, extended = 0x80000000, unused = 0;
    QueryCpuid(highest, unused, unused, unused);
    QueryCpuid(extended, unused, unused, unused);
    auto print = [](std::uint32_t leaf) {
        // QueryCpuid takes the leaf number in eax and overwrites it with the answer, so the lambda
        // works on a copy and still has leaf for the row's key.
        std::uint32_t eax = leaf, ebx, ecx, edx;
        QueryCpuid(eax, ebx, ecx, edx);
        std::printf("{0x%08" PRIx32 ", {0x%08" PRIx32 ", 0x%08" PRIx32 ", 0x%08" PRIx32 ", 0x%08" PRIx32 "}},\n", leaf,
                    eax, ebx, ecx, edx);
    };
    for (std::uint32_t leaf = 0; leaf <= 2 && leaf <= highest; ++leaf) print(leaf);
    // Both bounds matter: a highest leaf of 0x80000008 still prints five rows, while an answer
    // below 0x80000000, meaning no extended leaves, prints none.
    for (std::uint32_t leaf = 0x80000000; leaf <= 0x80000004 && leaf <= extended; ++leaf) print(leaf);
}

void PrintProfile(const SystemProfile& p) {
    std::printf("VendorText=%s\n", p.VendorText);
    std::printf("Family=%" PRIu32 "\nModel=%" PRIu32 "\nStepping=%" PRIu32 "\n", p.Family, p.Model, p.Stepping);
    std::printf("ExtendedFamily=%" PRIu32 "\nExtendedModel=%" PRIu32 "\nProcessorType=%" PRIu32 "\n", p.ExtendedFamily,
                p.ExtendedModel, p.ProcessorType);
    std::printf("BrandIndex=%" PRIu32 "\nLogicalProcessorCount=%" PRIu32 "\nProcessorCount=%" PRIu32 "\n", p.BrandIndex,
                p.LogicalProcessorCount, p.ProcessorCount);
    std::printf("InitialApicId=%" PRIu32 "\n", p.InitialApicId);
    std::printf("HasFpu=%" PRIu32 "\nHasSse=%" PRIu32 "\nHasSse2=%" PRIu32 "\nHasSse3=%" PRIu32 "\n", p.HasFpu,
                p.HasSse, p.HasSse2, p.HasSse3);
    std::printf("HasLongMode=%" PRIu32 "\nHasMmx=%" PRIu32 "\nHasHtt=%" PRIu32 "\n", p.HasLongMode, p.HasMmx, p.HasHtt);
    std::printf("Has3DNow=%" PRIu32 "\nHas3DNowExt=%" PRIu32 "\n", p.Has3DNow, p.Has3DNowExt);
    // Eight hex digits per register with single spaces between them; the emulator test compares
    // this whole line as text.
    std::printf("CacheDescriptors=%08" PRIx32 " %08" PRIx32 " %08" PRIx32 " %08" PRIx32 "\n", p.CacheDescriptors[0],
                p.CacheDescriptors[1], p.CacheDescriptors[2], p.CacheDescriptors[3]);
    std::printf("BrandText=%s\n", p.BrandText);
    std::printf("TotalPhysicalMiB=%" PRIu32 "\n", p.TotalPhysicalMiB);
    // DWORD need not be unsigned long on each platform, so the casts make the arguments match %lu.
    std::printf("Version=%lu.%lu.%lu\n", static_cast<unsigned long>(p.VersionInfo.dwMajorVersion),
                static_cast<unsigned long>(p.VersionInfo.dwMinorVersion),
                static_cast<unsigned long>(p.VersionInfo.dwBuildNumber));
    std::printf("PlatformId=%lu\nCSDVersion=%s\n", static_cast<unsigned long>(p.VersionInfo.dwPlatformId),
                p.VersionInfo.szCSDVersion);
    std::printf("PageSize=%lu\n", static_cast<unsigned long>(p.SystemInfo.dwPageSize));
    // Signed on purpose: a highest leaf of 0x80000005 prints as -2147483643.
    std::printf("HighestStandardLeaf=%" PRId32 "\nExtendedLeafCount=%" PRId32 "\n", p.HighestStandardLeaf,
                p.ExtendedLeafCount);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "leaves") == 0) {
        PrintLeaves();
    } else {
        PrintProfile(GlobalProfile);
    }
    return 0;
}
