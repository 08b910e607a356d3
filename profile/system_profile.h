// What the program knows about the processor (from CPUID) and the machine
// (from the operating system), gathered once before main in GlobalProfile.
// Fields hold raw facts: bit fields shifted down, texts as the registers
// spell them, nothing combined, trimmed or decoded further.
#pragma once

#include <cstdint>

#include "os_records.h"

struct SystemProfile {
    SystemProfile();
    ~SystemProfile();

    // Fills SystemInfo, ProcessorCount and every field that CPUID gives.
    void IdentifyProcessor();

    char VendorText[100] = {};                // leaf 0: EBX, EDX, ECX
    std::uint32_t Family = 0;                 // leaf 1 EAX bits 11:8
    std::uint32_t Model = 0;                  //   bits 7:4
    std::uint32_t Stepping = 0;               //   bits 3:0
    std::uint32_t ExtendedFamily = 0;         //   bits 27:20
    std::uint32_t ExtendedModel = 0;          //   bits 19:16
    std::uint32_t ProcessorType = 0;          //   bits 13:12
    std::uint32_t BrandIndex = 0;             // leaf 1 EBX bits 7:0
    std::uint32_t LogicalProcessorCount = 0;  // bits 23:16
    std::uint32_t ProcessorCount = 0;         // low 8 bits of dwNumberOfProcessors
    std::uint32_t InitialApicId = 0;          // leaf 1 EBX bits 31:24
    std::uint32_t HasFpu = 0;                 // leaf 1 EDX bit 0
    std::uint32_t HasSse = 0;                 // leaf 1 EDX bit 25
    std::uint32_t HasSse2 = 0;                // leaf 1 EDX bit 26
    std::uint32_t HasSse3 = 0;                // leaf 1 ECX bit 0
    std::uint32_t HasLongMode = 0;            // leaf 0x80000001 EDX bit 29
    std::uint32_t HasMmx = 0;                 // leaf 1 EDX bit 23
    std::uint32_t HasHtt = 0;                 // leaf 1 EDX bit 28
    std::uint32_t Has3DNow = 0;               // leaf 0x80000001 EDX bit 31
    std::uint32_t Has3DNowExt = 0;            // leaf 0x80000001 EDX bit 30
    std::uint32_t CacheDescriptors[4] = {};   // leaf 2 EAX, EBX, ECX, EDX as returned
    char BrandText[100] = {};                 // leaves 0x80000002..4, at most 48 characters
    std::uint32_t TotalPhysicalMiB = 0;       // low 32 bits of (total bytes >> 20)
    OSVERSIONINFOA VersionInfo = {};
    SYSTEM_INFO SystemInfo = {};
    std::int32_t HighestStandardLeaf = 0;  // leaf 0 EAX
    std::int32_t ExtendedLeafCount = 0;    // leaf 0x80000000 EAX less bit 31, if set
};

// Executes CPUID once for the leaf in eax; ECX is not loaded (no leaf the
// profile asks for takes a sub-leaf). The only place CPUID runs.
void QueryCpuid(std::uint32_t& eax, std::uint32_t& ebx, std::uint32_t& ecx, std::uint32_t& edx);

// Built during start-up, before main; only read afterwards.
extern SystemProfile GlobalProfile;
