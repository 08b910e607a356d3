// The kind of core a logical processor belongs to, on processors that mix
// kinds (Intel's hybrid parts since 2021, AMD's with compact cores): from
// CPUID on that processor, or, on Windows, from the efficiency class the
// system gives each core. Decoding is pure, so tests feed it leaf tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class CoreType {
    NotHybrid,    // the processor says all its cores are of one kind
    Performance,  // Intel Core, AMD performance, or Windows' highest efficiency class
    Efficiency,   // Intel Atom, AMD efficiency, or a lower efficiency class
    Unknown,      // hybrid, or not saying, but this core's kind is not given
};

// "not hybrid", "performance", "efficiency", "unknown".
const char* CoreTypeName(CoreType type);

// The kind of core as a processor's history tells its records apart:
// "performance" or "efficiency" on a hybrid processor, "" on any other (so
// that its key stays what it was) and where the kind is not known.
std::string CoreKindOfRecord(CoreType type);

// The CPUID answers that name a core's kind, read on that processor.
struct CoreTypeLeaves {
    std::string vendor;                 // "GenuineIntel", "AuthenticAMD", ...
    std::uint32_t highestLeaf = 0;      // leaf 0 EAX
    std::uint32_t leaf7Edx = 0;         // bit 15: hybrid (Intel)
    std::uint32_t leaf1AEax = 0;        // bits 31-24: 0x20 Atom, 0x40 Core (Intel)
    std::uint32_t highestExtended = 0;  // leaf 0x80000000 EAX
    // Leaf 0x80000026 (AMD's extended topology), sub-leaves 0 to 3: EAX,
    // EBX, ECX each. The core level (ECX bits 15-8 = 1) has the
    // heterogeneous flag in EAX bit 30 and the core type in EBX bits 31-28.
    std::array<std::array<std::uint32_t, 3>, 4> amdTopology{};
};

CoreType DecodeCoreType(const CoreTypeLeaves& leaves);

// Windows: from GetLogicalProcessorInformationEx(RelationProcessorCore)'s
// records, the kind of cpu's core by its EfficiencyClass: the highest class
// is the performance cores'; all alike is "not hybrid"; none when the
// records do not name cpu.
std::optional<CoreType> CoreTypeFromRecords(const std::vector<unsigned char>& records, unsigned cpu);

// CPUID on the calling thread's processor.
CoreTypeLeaves ReadCoreTypeLeaves();

// The kind of the core that cpu, the calling thread's processor, belongs
// to: the system's word where it has one (Windows), else CPUID's.
CoreType CurrentCoreType(unsigned cpu);
