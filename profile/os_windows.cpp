// The profile's platform operations on Windows: the system's own. Their
// results are not examined, as the profile takes whatever they fill in.
#include "os_records.h"

namespace os {

void GetSystemInfo(SYSTEM_INFO* info) { ::GetSystemInfo(info); }

void GlobalMemoryStatus(MEMORYSTATUS* status) { ::GlobalMemoryStatus(status); }

void GetVersionExA(OSVERSIONINFOA* version) { ::GetVersionExA(version); }

}  // namespace os
