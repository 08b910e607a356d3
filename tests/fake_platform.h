// Stands in for CPUID and the operating system in the profile's table
// tests: QueryCpuid answers from a table of leaves (an unlisted leaf reads
// as all zero) and records every leaf it is asked for, and the os::
// operations report fixed machine facts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct CpuidRegisters {
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

using LeafTable = std::map<std::uint32_t, CpuidRegisters>;

struct FakePlatform {
    LeafTable leaves;
    std::vector<std::uint32_t> queried;  // every leaf asked for, in order
    std::uint32_t processors = 4;
    std::uint64_t totalPhysicalBytes = std::uint64_t{8} << 30;
    std::uint32_t versionMajor = 10, versionMinor = 0, versionBuild = 19045;
    std::uint32_t versionSizeSeen = 0;  // dwOSVersionInfoSize at the call
};

// The state the fakes answer from; reset it before building a profile.
FakePlatform& Fake();

// Four characters as a register holds them, first character lowest.
constexpr std::uint32_t Chars(const char (&text)[5]) {
    return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
           std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}
