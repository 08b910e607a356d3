#include "engine/core_type.h"

#include <cpuid.h>

#include <algorithm>
#include <cstring>

#include "engine/core_activity.h"

namespace {

constexpr std::uint32_t kIntelHybridLeaf = 0x1A;
constexpr std::uint32_t kAmdTopologyLeaf = 0x80000026;
constexpr std::uint8_t kIntelAtom = 0x20, kIntelCore = 0x40;
constexpr std::uint32_t kAmdCoreLevel = 1;

bool Bit(std::uint32_t word, int n) { return ((word >> n) & 1) != 0; }

CoreType IntelCoreType(const CoreTypeLeaves& leaves) {
    // A processor too old for leaf 7 counts as not hybrid, rather than unknown.
    if (leaves.highestLeaf < 7 || !Bit(leaves.leaf7Edx, 15)) return CoreType::NotHybrid;
    if (leaves.highestLeaf < kIntelHybridLeaf) return CoreType::Unknown;
    // The top byte alone decides: 0x40000001 gives 0x40, a performance core.
    switch (leaves.leaf1AEax >> 24) {
        case kIntelCore:
            return CoreType::Performance;
        case kIntelAtom:
            return CoreType::Efficiency;
        default:
            return CoreType::Unknown;
    }
}

CoreType AmdCoreType(const CoreTypeLeaves& leaves) {
    if (leaves.highestExtended < kAmdTopologyLeaf) return CoreType::Unknown;
    for (const std::array<std::uint32_t, 3>& level : leaves.amdTopology) {
        const auto [eax, ebx, ecx] = level;
        // The core level is found by its type, not its position; sub-leaves left at zero have type
        // 0 and are passed over.
        if (((ecx >> 8) & 0xFF) != kAmdCoreLevel) continue;
        // The flag comes before the type, since a type of 0 would otherwise read as performance on
        // a processor with one kind of core.
        if (!Bit(eax, 30)) return CoreType::NotHybrid;
        switch (ebx >> 28) {
            case 0:
                return CoreType::Performance;
            case 1:
                return CoreType::Efficiency;
            default:
                return CoreType::Unknown;
        }
    }
    return CoreType::Unknown;
}

}  // namespace

std::string CoreKindOfRecord(CoreType type) {
    return type == CoreType::Performance || type == CoreType::Efficiency ? CoreTypeName(type) : "";
}

const char* CoreTypeName(CoreType type) {
    switch (type) {
        case CoreType::NotHybrid:
            return "not hybrid";
        case CoreType::Performance:
            return "performance";
        case CoreType::Efficiency:
            return "efficiency";
        case CoreType::Unknown:
            break;
    }
    return "unknown";
}

CoreType DecodeCoreType(const CoreTypeLeaves& leaves) {
    if (leaves.vendor == "GenuineIntel") return IntelCoreType(leaves);
    if (leaves.vendor == "AuthenticAMD") return AmdCoreType(leaves);
    return CoreType::Unknown;
}

std::optional<CoreType> CoreTypeFromRecords(const std::vector<unsigned char>& records, unsigned cpu) {
    const std::vector<CoreRecord> cores = CoreRecordsFrom(records);
    std::optional<unsigned> cpuClass;
    // Starting at opposite extremes lets the first core set both bounds.
    unsigned lowest = ~0u, highest = 0;
    for (const CoreRecord& core : cores) {
        lowest = std::min(lowest, core.efficiencyClass);
        highest = std::max(highest, core.efficiencyClass);
        if (std::find(core.processors.begin(), core.processors.end(), cpu) != core.processors.end())
            cpuClass = core.efficiencyClass;
    }
    // This has to come first: empty records leave lowest above highest, and cpuClass without a
    // value to read below.
    if (!cpuClass) return std::nullopt;
    if (lowest == highest) return CoreType::NotHybrid;
    // Only the top class is performance: among classes 0, 1 and 2, a core of class 1 counts as
    // efficiency.
    return *cpuClass == highest ? CoreType::Performance : CoreType::Efficiency;
}

CoreTypeLeaves ReadCoreTypeLeaves() {
    CoreTypeLeaves leaves;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(0, eax, ebx, ecx, edx);
    leaves.highestLeaf = eax;
    std::string vendor(12, '\0');
    // CPUID spreads the name over EBX, EDX, ECX in that order: "Genu", "ineI", "ntel".
    std::memcpy(vendor.data(), &ebx, 4);
    std::memcpy(vendor.data() + 4, &edx, 4);
    std::memcpy(vendor.data() + 8, &ecx, 4);
    leaves.vendor = vendor.c_str();  // up to a NUL, as the processor may pad it
    // Leaves past the highest are not asked for, as the processor may answer them with another
    // leaf's data; their fields stay 0.
    if (leaves.highestLeaf >= 7) {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        leaves.leaf7Edx = edx;
    }
    if (leaves.highestLeaf >= kIntelHybridLeaf) {
        __cpuid_count(kIntelHybridLeaf, 0, eax, ebx, ecx, edx);
        leaves.leaf1AEax = eax;
    }
    __cpuid(0x80000000, eax, ebx, ecx, edx);
    leaves.highestExtended = eax;
    if (leaves.highestExtended >= kAmdTopologyLeaf) {
        for (unsigned level = 0; level < leaves.amdTopology.size(); ++level) {
            __cpuid_count(kAmdTopologyLeaf, level, eax, ebx, ecx, edx);
            leaves.amdTopology[level] = {eax, ebx, ecx};
        }
    }
    return leaves;
}
