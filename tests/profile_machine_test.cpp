// GlobalProfile as built on the machine running the tests, against what the
// compiler's <cpuid.h> and the operating system report independently.
#include <cpuid.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#include <sys/utsname.h>

#include <fstream>
#include <sstream>
#endif

#include "system_profile.h"

namespace {

// Asks the processor and the operating system for the same facts a second time and compares them
// with the GlobalProfile that start-up built. Cpuid fetches one leaf through the compiler's macro,
// and Text and Bit turn its registers into strings and 0/1 flags. Processor counts, memory and
// version come from Windows calls in one branch and from sched, /proc, /sys and uname in the
// other. InitialApicIds moves the calling thread between processors and must put its affinity back
// before it returns.
struct Leaf {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Runs on whichever processor the thread occupies at that moment, which is what InitialApicIds
// relies on. It does not check that the leaf exists; callers compare with __get_cpuid_max before
// going beyond the first leaf of a range.
Leaf Cpuid(unsigned leaf) {
    Leaf r;
    __cpuid(leaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

// Reads the registers as bytes in memory order, lowest byte first, and cuts at the first zero
// byte. Twelve vendor bytes hold no zero; find then returns npos and substr keeps them all.
std::string Text(const unsigned* registers, int count) {
    std::string text(reinterpret_cast<const char*>(registers), 4 * count);
    return text.substr(0, text.find('\0'));
}

unsigned Bit(unsigned value, int bit) { return (value >> bit) & 1; }

// The initial APIC id differs from processor to processor, and the profile
// was built on whichever one start-up ran on: collect every processor's.
std::set<unsigned> InitialApicIds() {
    std::set<unsigned> ids;
#ifdef _WIN32
    // The process's mask, not processor 0: under taskset the process may not
    // be allowed there.
    DWORD_PTR all = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &all, &system)) return ids;
    const HANDLE thread = GetCurrentThread();
    for (unsigned cpu = 0; cpu < 64; ++cpu) {
        if ((all >> cpu & 1) && SetThreadAffinityMask(thread, DWORD_PTR{1} << cpu)) ids.insert(Cpuid(1).ebx >> 24);
    }
    SetThreadAffinityMask(thread, all);
#else
    cpu_set_t all;
    sched_getaffinity(0, sizeof all, &all);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &all)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0) ids.insert(Cpuid(1).ebx >> 24);
    }
    sched_setaffinity(0, sizeof all, &all);
#endif
    return ids;
}

TEST(ProfileOnThisMachine, CpuidFieldsMatchCpuidH) {
    const SystemProfile& p = GlobalProfile;
    const Leaf vendor = Cpuid(0);
    // The vendor text runs EBX, EDX, ECX: "Genu", "ineI", "ntel".
    const unsigned vendorRegisters[] = {vendor.ebx, vendor.edx, vendor.ecx};
    EXPECT_EQ(p.VendorText, Text(vendorRegisters, 3));
    EXPECT_EQ(p.HighestStandardLeaf, static_cast<std::int32_t>(vendor.eax));

    // An assertion, not an expectation, because the reads of leaves 1 and 2 below mean nothing if
    // the processor lacks them.
    ASSERT_GE(__get_cpuid_max(0, nullptr), 2u) << "every x86-64 processor has leaves 1 and 2";
    const Leaf signature = Cpuid(1);
    // The profile keeps the raw bit fields without combining them. A signature of 0x000a0671 gives
    // stepping 1, model 7, family 6, type 0, extended model 10 and extended family 0.
    EXPECT_EQ(p.Stepping, signature.eax & 0xF);
    EXPECT_EQ(p.Model, (signature.eax >> 4) & 0xF);
    EXPECT_EQ(p.Family, (signature.eax >> 8) & 0xF);
    EXPECT_EQ(p.ProcessorType, (signature.eax >> 12) & 0x3);
    EXPECT_EQ(p.ExtendedModel, (signature.eax >> 16) & 0xF);
    EXPECT_EQ(p.ExtendedFamily, (signature.eax >> 20) & 0xFF);
    EXPECT_EQ(p.BrandIndex, signature.ebx & 0xFF);
    EXPECT_EQ(p.LogicalProcessorCount, (signature.ebx >> 16) & 0xFF);
    EXPECT_TRUE(InitialApicIds().count(p.InitialApicId)) << p.InitialApicId;
    EXPECT_EQ(p.HasSse3, Bit(signature.ecx, 0));
    EXPECT_EQ(p.HasFpu, Bit(signature.edx, 0));
    // The bit_ names are masks, not bit numbers, so the result is reduced to 0 or 1 before it is
    // compared with the profile's flag.
    EXPECT_EQ(p.HasMmx, (signature.edx & bit_MMX) ? 1u : 0u);
    EXPECT_EQ(p.HasSse, (signature.edx & bit_SSE) ? 1u : 0u);
    EXPECT_EQ(p.HasSse2, (signature.edx & bit_SSE2) ? 1u : 0u);
    EXPECT_EQ(p.HasHtt, Bit(signature.edx, 28));

    const Leaf descriptors = Cpuid(2);
    EXPECT_EQ(p.CacheDescriptors[0], descriptors.eax);
    EXPECT_EQ(p.CacheDescriptors[1], descriptors.ebx);
    EXPECT_EQ(p.CacheDescriptors[2], descriptors.ecx);
    EXPECT_EQ(p.CacheDescriptors[3], descriptors.edx);

    const unsigned highestExtended = __get_cpuid_max(0x80000000, nullptr);
    ASSERT_GE(highestExtended, 0x80000001u) << "every x86-64 processor reports long mode there";
    // Dropping the top bit turns the highest leaf number into a count: 0x80000008 becomes 8.
    EXPECT_EQ(p.ExtendedLeafCount, static_cast<std::int32_t>(highestExtended & 0x7FFFFFFF));
    const Leaf features = Cpuid(0x80000001);
    EXPECT_EQ(p.HasLongMode, (features.edx & bit_LM) ? 1u : 0u);
    EXPECT_EQ(p.Has3DNowExt, (features.edx & bit_3DNOWP) ? 1u : 0u);
    EXPECT_EQ(p.Has3DNow, (features.edx & bit_3DNOW) ? 1u : 0u);

    // Zero-filled so that brand leaves the processor lacks end the text: a highest leaf of
    // 0x80000002 leaves at most 16 characters.
    unsigned brand[12] = {};
    for (unsigned i = 0; i < 3 && 0x80000002 + i <= highestExtended; ++i) {
        const Leaf part = Cpuid(0x80000002 + i);
        const unsigned registers[] = {part.eax, part.ebx, part.ecx, part.edx};
        std::memcpy(brand + 4 * i, registers, sizeof registers);
    }
    EXPECT_EQ(p.BrandText, Text(brand, 12));
}

// The machine's processors as the system counts them, whatever this
// process's affinity mask allows: a CI runner or a container may pin the
// tests to one, and the profile describes the machine.
unsigned MachineProcessors() {
#ifdef _WIN32
    // Counts across all processor groups, as a single affinity mask covers no more than 64
    // processors.
    return GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
#else
    // "0-1,4-7": ranges and single processors.
    std::ifstream online("/sys/devices/system/cpu/online");
    unsigned count = 0, first = 0, last = 0;
    char separator = ',';
    // For "0-1,4-7" the first pass reads 0, sees the dash, reads 1 and counts 2; the comma leads
    // to a second pass that adds 4, and the end of the input stops the loop at 6. A file that
    // can't be opened gives 0, which the test's ASSERT_GE rejects.
    while (separator == ',' && online >> first) {
        last = first;
        if (online.peek() == '-') online >> separator >> last;
        count += last - first + 1;
        if (!(online >> separator)) break;
    }
    return count;
#endif
}

// The processors this process may run on.
unsigned AllowedProcessors() {
#ifdef _WIN32
    DWORD_PTR process = 0, system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
    return static_cast<unsigned>(__builtin_popcountll(process));
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return static_cast<unsigned>(CPU_COUNT(&set));
#endif
}

TEST(ProfileOnThisMachine, ProcessorsAreTheMachinesWhateverTheAffinityMask) {
    const unsigned machine = MachineProcessors();
    ASSERT_GE(machine, 1u);
    EXPECT_EQ(GlobalProfile.SystemInfo.dwNumberOfProcessors, machine);
    // The one-byte count wraps where SystemInfo's does not: 256 processors are stored as 0.
    EXPECT_EQ(GlobalProfile.ProcessorCount, machine & 0xFF);
    EXPECT_GE(machine, AllowedProcessors());
}

#ifdef _WIN32

TEST(ProfileOnThisMachine, MemoryAndVersionComeFromWindows) {
    MEMORYSTATUSEX memory{};
    // GlobalMemoryStatusEx fails unless the structure's size is filled in beforehand.
    memory.dwLength = sizeof memory;
    ASSERT_TRUE(GlobalMemoryStatusEx(&memory));
    EXPECT_EQ(GlobalProfile.TotalPhysicalMiB, static_cast<std::uint32_t>(memory.ullTotalPhys >> 20));
    EXPECT_EQ(GlobalProfile.VersionInfo.dwOSVersionInfoSize, 148u);
    EXPECT_GE(GlobalProfile.VersionInfo.dwMajorVersion, 5u);
}

#else

// MemTotal in /proc/meminfo is the kernel's total of usable RAM, the same
// figure sysinfo() reports.
TEST(ProfileOnThisMachine, MemoryIsMemTotal) {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    std::uint64_t kib = 0;
    while (std::getline(meminfo, line)) {
        // rfind at position 0 tests for a prefix, and 9 is the length of "MemTotal:". Extraction
        // skips the padding and stops before the unit.
        if (line.rfind("MemTotal:", 0) == 0) std::istringstream(line.substr(9)) >> kib;
    }
    ASSERT_GT(kib, 0u);
    // The figure is in KiB, so a shift by 10 gives whole MiB, rounded down: 16384000 KiB is 16000
    // MiB.
    EXPECT_EQ(GlobalProfile.TotalPhysicalMiB, static_cast<std::uint32_t>(kib >> 10));
}

TEST(ProfileOnThisMachine, VersionIsTheKernelRelease) {
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    std::uint32_t major = 0, minor = 0, build = 0;
    ParseKernelRelease(names.release, major, minor, build);
    // A release that could not be parsed yields zeros, and zeros on both sides would match; this
    // keeps the comparisons below meaningful. The parser itself is checked by the KernelRelease
    // test.
    EXPECT_GT(major, 0u) << names.release;
    EXPECT_EQ(GlobalProfile.VersionInfo.dwMajorVersion, major);
    EXPECT_EQ(GlobalProfile.VersionInfo.dwMinorVersion, minor);
    EXPECT_EQ(GlobalProfile.VersionInfo.dwBuildNumber, build);
    EXPECT_STREQ(GlobalProfile.VersionInfo.szCSDVersion, names.version);
    EXPECT_EQ(GlobalProfile.VersionInfo.dwOSVersionInfoSize, 148u);
}

TEST(KernelRelease, ParsesMajorMinorAndBuild) {
    struct Case {
        const char* release;
        std::uint32_t major, minor, build;
    };
    const Case cases[] = {
        {"6.18.44", 6, 18, 44},
        {"6.1.0-18-amd64", 6, 1, 0},
        {"5.15.153.1-microsoft-standard-WSL2", 5, 15, 153},
        {"4.19", 4, 19, 0},
        {"6", 6, 0, 0},
        {"", 0, 0, 0},
        {"linux", 0, 0, 0},
        {"99999999999.2.3", 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from 7 shows that parts absent from the text are set to 0, not left alone:
        // "4.19" must give build 0. A major number too big for 32 bits zeroes all three, even with
        // readable parts after it.
        std::uint32_t major = 7, minor = 7, build = 7;
        ParseKernelRelease(c.release, major, minor, build);
        EXPECT_EQ((std::vector{major, minor, build}), (std::vector{c.major, c.minor, c.build})) << c.release;
    }
}

#endif

}  // namespace
