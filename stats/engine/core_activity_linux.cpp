// The core's activity on Linux: /proc and /sys, and getrusage.
#include <sched.h>
#include <sys/resource.h>

#include "engine/core_activity.h"
#include "engine/core_type.h"

unsigned CurrentCpu() {
    const int cpu = sched_getcpu();
    return cpu < 0 ? 0 : static_cast<unsigned>(cpu);
}

CoreActivity ReadCoreActivity(unsigned cpu) {
    CoreActivity activity = ReadProcActivity("", cpu);
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) == 0) activity.involuntarySwitches = usage.ru_nivcsw;
    return activity;
}

// Linux names no kind of core that CPUID does not: CPUID it is.
CoreType CurrentCoreType(unsigned) { return DecodeCoreType(ReadCoreTypeLeaves()); }
