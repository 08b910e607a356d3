// The core's activity on Windows: the core's processors and their idle
// cycles. Windows gives no steal time, no pressure and no count of a
// thread's involuntary switches; those stay unset.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <x86intrin.h>

#include <cstddef>

#include "engine/core_activity.h"
#include "engine/core_type.h"

// The offsets that CoreProcessorsFromRecords reads.
static_assert(offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Processor) == 8);
static_assert(offsetof(PROCESSOR_RELATIONSHIP, GroupCount) == 22);
static_assert(offsetof(PROCESSOR_RELATIONSHIP, GroupMask) == 24);
static_assert(sizeof(GROUP_AFFINITY) == 16 && offsetof(GROUP_AFFINITY, Group) == 8);
// The efficiency class, byte 9 of a record, which these headers still call Reserved[0].
static_assert(offsetof(PROCESSOR_RELATIONSHIP, Reserved) == 1);

unsigned CurrentCpu() { return GetCurrentProcessorNumber(); }

namespace {

// GetLogicalProcessorInformationEx(RelationProcessorCore)'s records; none
// when the system does not give them.
std::vector<unsigned char> CoreRecords() {
    DWORD length = 0;
    GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &length);
    std::vector<unsigned char> records(length);
    if (length == 0 ||
        !GetLogicalProcessorInformationEx(
            RelationProcessorCore, reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(records.data()), &length))
        return {};
    records.resize(length);
    return records;
}

}  // namespace

// The efficiency classes where they tell the kinds apart, else CPUID.
CoreType CurrentCoreType(unsigned cpu) {
    const std::optional<CoreType> system = CoreTypeFromRecords(CoreRecords(), cpu);
    if (system == CoreType::Performance || system == CoreType::Efficiency) return *system;
    return DecodeCoreType(ReadCoreTypeLeaves());
}

CoreActivity ReadCoreActivity(unsigned cpu) {
    CoreActivity activity;
    activity.cpu = cpu;
    const std::vector<unsigned char> records = CoreRecords();
    if (records.empty()) return activity;
    for (unsigned processor : CoreProcessorsFromRecords(records, cpu))
        if (processor != cpu) activity.siblings.push_back(processor);
    if (activity.siblings.empty()) return activity;

    ULONG bytes = 0;
    QueryIdleProcessorCycleTime(&bytes, nullptr);
    std::vector<std::uint64_t> idle(bytes / sizeof(std::uint64_t));
    if (idle.empty() || !QueryIdleProcessorCycleTime(&bytes, reinterpret_cast<PULONG64>(idle.data()))) return activity;
    activity.siblingTimes = SiblingTimesFromIdleCycles(idle, activity.siblings, __rdtsc());
    return activity;
}
