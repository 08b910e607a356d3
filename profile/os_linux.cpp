// The profile's platform operations on Linux, filled from the kernel.
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <cstring>

#include "os_records.h"

// Each part is stored as it parses, and the walk goes on only past a dot. "6.1.0-18-amd64" stores
// 6, 1 and 0 and stops at the hyphen; "6.18" stores 6 and 18 and leaves build at the 0 set
// beforehand.
void ParseKernelRelease(const char* release, std::uint32_t& major, std::uint32_t& minor, std::uint32_t& build) {
    std::uint32_t* parts[] = {&major, &minor, &build};
    const char* at = release;
    const char* end = release + std::strlen(release);
    for (std::uint32_t* part : parts) *part = 0;
    for (std::uint32_t* part : parts) {
        auto [next, error] = std::from_chars(at, end, *part);
        if (error != std::errc() || next == end || *next != '.') return;
        at = next + 1;
    }
}

namespace os {

void GetSystemInfo(SYSTEM_INFO* info) {
    const long pageSize = sysconf(_SC_PAGESIZE);
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    info->wProcessorArchitecture = kProcessorArchitectureX64;
    // sysconf returns -1 on failure, which the cast would turn into a huge count, so it becomes 0.
    info->dwPageSize = pageSize > 0 ? static_cast<std::uint32_t>(pageSize) : 0;
    info->dwNumberOfProcessors = processors > 0 ? static_cast<std::uint32_t>(processors) : 0;
    info->dwAllocationGranularity = info->dwPageSize;
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
    struct sysinfo facts {};
    status->dwLength = sizeof *status;
    // totalram counts units of mem_unit bytes; widening it first keeps the product in 64 bits.
    status->dwTotalPhys = sysinfo(&facts) == 0 ? std::uint64_t{facts.totalram} * facts.mem_unit : 0;
}

void GetVersionExA(OSVERSIONINFOA* version) {
    struct utsname names {};
    if (uname(&names) != 0) return;
    ParseKernelRelease(names.release, version->dwMajorVersion, version->dwMinorVersion, version->dwBuildNumber);
    version->dwPlatformId = kLinuxPlatformId;
    // strncpy writes no terminator when the text fills the count, hence the one stored next.
    std::strncpy(version->szCSDVersion, names.version, sizeof version->szCSDVersion - 1);
    version->szCSDVersion[sizeof version->szCSDVersion - 1] = '\0';
}

}  // namespace os
