/*
 * Fills a SystemProfile as it is constructed: first the CPUID facts and processor count, then
 * memory size and system version from the os functions. Each CPUID leaf goes through Query, which
 * hands back the four registers by value; Bits cuts numeric fields out of them and AppendRegister
 * joins them into text. Leaf 0 and leaf 0x80000000 report how far their ranges reach, so they are
 * read before the leaves that depend on them.
 */
#include "system_profile.h"

#include <cstring>

namespace {

constexpr std::uint32_t kVendorLeaf = 0;
constexpr std::uint32_t kSignatureLeaf = 1;
constexpr std::uint32_t kCacheDescriptorLeaf = 2;
constexpr std::uint32_t kExtendedLeafBase = 0x80000000;
constexpr std::uint32_t kExtendedFeatureLeaf = 0x80000001;
constexpr std::uint32_t kFirstBrandLeaf = 0x80000002;
constexpr std::int32_t kBrandLeaves = 3;

struct Registers {
    std::uint32_t eax, ebx, ecx, edx;
};

Registers Query(std::uint32_t leaf) {
    Registers r{leaf, 0, 0, 0};
    QueryCpuid(r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

// Takes bits high down to low, both included: Bits(0x906EA, 7, 4) shifts to 0x906E and masks with
// 0xF, giving 0xE. The field must be narrower than 32 bits, or the shift that builds the mask is
// undefined.
std::uint32_t Bits(std::uint32_t value, unsigned high, unsigned low) {
    return (value >> low) & ((std::uint32_t{1} << (high - low + 1)) - 1);
}

// A register's four bytes, lowest first, up to its first zero byte:
// strncat with a count of 4.
constexpr std::size_t kRegisterBytes = 4;

// The four bytes carry no terminator, so the count is what stops strncat from reading past them.
// The text must already be terminated, since strncat looks for its end.
void AppendRegister(char* text, std::uint32_t value) {
    char bytes[kRegisterBytes];
    std::memcpy(bytes, &value, kRegisterBytes);
    std::strncat(text, bytes, kRegisterBytes);
}

}  // namespace

SystemProfile::SystemProfile() {
    HighestStandardLeaf = 0;
    ExtendedLeafCount = 0;
    IdentifyProcessor();

    MEMORYSTATUS memory{};
    os::GlobalMemoryStatus(&memory);
    TotalPhysicalMiB = static_cast<std::uint32_t>(static_cast<std::uint64_t>(memory.dwTotalPhys) >> 20);

    // Windows reads the size to tell which form of the record it was given, so it is set before
    // the call.
    VersionInfo.dwOSVersionInfoSize = sizeof VersionInfo;
    os::GetVersionExA(&VersionInfo);
}

SystemProfile::~SystemProfile() {}

void SystemProfile::IdentifyProcessor() {
    // The signature fields are left as they are: zero unless leaf 1 is read.
    HasFpu = HasSse = HasSse2 = HasSse3 = HasLongMode = HasMmx = HasHtt = Has3DNow = Has3DNowExt = 0;
    std::memset(CacheDescriptors, 0, sizeof CacheDescriptors);

    SystemInfo.dwNumberOfProcessors = 0;
    // The brand leaves are appended to this text, so it starts empty, and stays empty where the
    // processor has none.
    BrandText[0] = '\0';
    os::GetSystemInfo(&SystemInfo);
    // Only the low byte is kept: 256 processors would read as 0.
    ProcessorCount = SystemInfo.dwNumberOfProcessors & 0xFF;

    const Registers vendor = Query(kVendorLeaf);
    HighestStandardLeaf = static_cast<std::int32_t>(vendor.eax);
    VendorText[0] = '\0';
    AppendRegister(VendorText, vendor.ebx);
    AppendRegister(VendorText, vendor.edx);
    AppendRegister(VendorText, vendor.ecx);

    if (HighestStandardLeaf >= 1) {
        const Registers signature = Query(kSignatureLeaf);
        Stepping = Bits(signature.eax, 3, 0);
        Model = Bits(signature.eax, 7, 4);
        Family = Bits(signature.eax, 11, 8);
        ProcessorType = Bits(signature.eax, 13, 12);
        ExtendedModel = Bits(signature.eax, 19, 16);
        ExtendedFamily = Bits(signature.eax, 27, 20);
        BrandIndex = Bits(signature.ebx, 7, 0);
        LogicalProcessorCount = Bits(signature.ebx, 23, 16);
        InitialApicId = Bits(signature.ebx, 31, 24);
        HasSse3 = Bits(signature.ecx, 0, 0);
        HasFpu = Bits(signature.edx, 0, 0);
        HasMmx = Bits(signature.edx, 23, 23);
        HasSse = Bits(signature.edx, 25, 25);
        HasSse2 = Bits(signature.edx, 26, 26);
        HasHtt = Bits(signature.edx, 28, 28);

        if (HighestStandardLeaf >= 2) {
            const Registers descriptors = Query(kCacheDescriptorLeaf);
            CacheDescriptors[0] = descriptors.eax;
            CacheDescriptors[1] = descriptors.ebx;
            CacheDescriptors[2] = descriptors.ecx;
            CacheDescriptors[3] = descriptors.edx;
        }
    }

    const Registers extended = Query(kExtendedLeafBase);
    // The answer has bit 31 set only where extended leaves exist. 0x80000008 then gives a count of
    // 8.
    if (!(extended.eax & kExtendedLeafBase)) {
        ExtendedLeafCount = 0;
        return;
    }
    ExtendedLeafCount = static_cast<std::int32_t>(extended.eax & ~kExtendedLeafBase);

    if (ExtendedLeafCount < 1) return;
    const Registers features = Query(kExtendedFeatureLeaf);
    HasLongMode = Bits(features.edx, 29, 29);
    Has3DNowExt = Bits(features.edx, 30, 30);
    Has3DNow = Bits(features.edx, 31, 31);

    // Leaf 0x80000002 + i exists once the count reaches 2 + i, so a count of 4 or more admits all
    // three.
    for (std::int32_t i = 0; i < kBrandLeaves && ExtendedLeafCount >= 2 + i; ++i) {
        const Registers brand = Query(kFirstBrandLeaf + static_cast<std::uint32_t>(i));
        AppendRegister(BrandText, brand.eax);
        AppendRegister(BrandText, brand.ebx);
        AppendRegister(BrandText, brand.ecx);
        AppendRegister(BrandText, brand.edx);
    }
}
