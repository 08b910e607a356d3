// The processors this test process may run on, for the tests that pin:
// any affinity mask a runner gives them, not processor 0 or 1 (POSIX only).
#pragma once

#include <sched.h>

#include <vector>

inline std::vector<unsigned> AllowedCpus() {
    cpu_set_t allowed;
    std::vector<unsigned> cpus;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(static_cast<unsigned>(cpu));
    return cpus;
}
