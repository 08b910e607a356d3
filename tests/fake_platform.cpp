/*
 * Answers QueryCpuid and the os:: calls from one shared FakePlatform, so a test sets up Fake()
 * first, runs the code that queries it, then reads back what was asked.
 */
#include "fake_platform.h"

#include "system_profile.h"

FakePlatform& Fake() {
    static FakePlatform fake;
    return fake;
}

void QueryCpuid(std::uint32_t& eax, std::uint32_t& ebx, std::uint32_t& ecx, std::uint32_t& edx) {
    const std::uint32_t leaf = eax;
    // The leaf is logged before the lookup, so unlisted leaves are recorded too.
    Fake().queried.push_back(leaf);
    const auto found = Fake().leaves.find(leaf);
    const CpuidRegisters registers = found == Fake().leaves.end() ? CpuidRegisters{} : found->second;
    eax = registers.eax;
    ebx = registers.ebx;
    ecx = registers.ecx;
    edx = registers.edx;
}

namespace os {

void GetSystemInfo(SYSTEM_INFO* info) { info->dwNumberOfProcessors = Fake().processors; }

void GlobalMemoryStatus(MEMORYSTATUS* status) { status->dwTotalPhys = Fake().totalPhysicalBytes; }

void GetVersionExA(OSVERSIONINFOA* version) {
    // The size is the one field read from the caller's struct.
    Fake().versionSizeSeen = version->dwOSVersionInfoSize;
    version->dwMajorVersion = Fake().versionMajor;
    version->dwMinorVersion = Fake().versionMinor;
    version->dwBuildNumber = Fake().versionBuild;
}

}  // namespace os
