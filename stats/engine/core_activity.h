// What the operating system says about the thread's core during the runs:
// how busy its SMT siblings were, how much time the hypervisor gave to
// other guests (steal), how often the thread was preempted, and how long
// runnable tasks waited for a processor. Each where the system gives it,
// and none of it needs special rights.
//
// The reading is split so that tests can feed it: the files under a root
// folder on Linux (a fake /proc and /sys), and the raw answers of the
// Windows calls, decoded here on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/cpu_list.h"
#include "model/activity.h"

// Cumulative busy and total time of some processors, in one unit of the
// system's choosing (clock ticks on Linux, cycles on Windows).
struct CpuTimes {
    std::uint64_t busy = 0, total = 0;
};

// One reading of the counters.
struct CoreActivity {
    unsigned cpu = 0;
    std::vector<unsigned> siblings;                     // the other logical processors of cpu's core
    std::optional<CpuTimes> siblingTimes;               // summed over the siblings
    std::optional<CpuTimes> steal;                      // cpu's stolen time (as busy) and its total
    std::optional<std::uint64_t> pressureMicroseconds;  // some task waited for a processor
    std::optional<std::int64_t> involuntarySwitches;    // of this thread
};

ActivityDuring Between(const CoreActivity& before, const CoreActivity& after, double seconds);

// The processor the calling thread is on now.
unsigned CurrentCpu();

// A reading of the live system for cpu.
CoreActivity ReadCoreActivity(unsigned cpu);

// Linux: a reading from the files under root ("" for the live system):
// sys/devices/system/cpu/cpuN/topology/thread_siblings_list, proc/stat and
// proc/pressure/cpu. What a file lacks stays unset.
CoreActivity ReadProcActivity(const std::string& root, unsigned cpu);

// Windows: a core of the records that
// GetLogicalProcessorInformationEx(RelationProcessorCore) returns.
struct CoreRecord {
    unsigned efficiencyClass = 0;  // higher: faster, and less frugal
    std::vector<unsigned> processors;
};
std::vector<CoreRecord> CoreRecordsFrom(const std::vector<unsigned char>& records);

// Windows: the logical processors of cpu's core, from the records that
// GetLogicalProcessorInformationEx(RelationProcessorCore) returns, cpu
// included; processors of group g count from 64 g.
std::vector<unsigned> CoreProcessorsFromRecords(const std::vector<unsigned char>& records, unsigned cpu);

// Windows: the siblings' times from QueryIdleProcessorCycleTime's idle
// cycles per processor and the time-stamp counter, read together.
CpuTimes SiblingTimesFromIdleCycles(const std::vector<std::uint64_t>& idleCycles, const std::vector<unsigned>& siblings,
                                    std::uint64_t timestamp);
