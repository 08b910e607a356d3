// The operating system's records that the profile stores, under their
// Windows names. On Windows they are the platform's own; elsewhere they are
// records of our own with the fields a reader of the profile expects.
#pragma once

#include <cstdint>

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#else

struct OSVERSIONINFOA {
    std::uint32_t dwOSVersionInfoSize;  // set by the caller to the record's size
    std::uint32_t dwMajorVersion;       // kernel release "6.1.0-18-amd64": 6
    std::uint32_t dwMinorVersion;       // 1
    std::uint32_t dwBuildNumber;        // 0, the third number of the release
    std::uint32_t dwPlatformId;         // kLinuxPlatformId
    char szCSDVersion[128];             // the kernel's build text (uname -v)
};

struct SYSTEM_INFO {
    std::uint16_t wProcessorArchitecture;   // kProcessorArchitectureX64
    std::uint32_t dwPageSize;               // bytes per page
    std::uint32_t dwNumberOfProcessors;     // online logical processors
    std::uint32_t dwAllocationGranularity;  // as dwPageSize: mmap works in pages
};

struct MEMORYSTATUS {
    std::uint32_t dwLength;     // the record's size
    std::uint64_t dwTotalPhys;  // total physical memory in bytes (MemTotal)
};

// Windows' own numbers for an x86-64 processor, so a reader of the record
// need not know which system filled it; no Windows platform id fits Linux,
// so it gets a value of its own beyond theirs.
constexpr std::uint16_t kProcessorArchitectureX64 = 9;
constexpr std::uint32_t kLinuxPlatformId = 0x4C;  // 'L'

// "6.18.44-foo" gives 6, 18 and 44; a missing or unreadable number is 0.
void ParseKernelRelease(const char* release, std::uint32_t& major, std::uint32_t& minor, std::uint32_t& build);

#endif

static_assert(sizeof(OSVERSIONINFOA) == 148, "the version record is 148 bytes on every system");

// The three platform operations the profile uses. On Windows they call
// the system's functions of the same name; on Linux they fill the records
// above from the kernel.
namespace os {
void GetSystemInfo(SYSTEM_INFO* info);
void GlobalMemoryStatus(MEMORYSTATUS* status);
void GetVersionExA(OSVERSIONINFOA* version);
}  // namespace os
