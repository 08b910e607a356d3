#include "engine/core_clock.h"

#include <x86intrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "system_profile.h"

double MeasureCyclesPerTick() {
    constexpr double kCycles = kCalibrationChainIterations * kImulsPerChainIteration * kImulLatencyCycles;
    const std::uint64_t ticks = TicksOfDependentImuls(kCalibrationChainIterations);
    return kCycles / static_cast<double>(std::max<std::uint64_t>(ticks, 1));
}

bool RunClock::Stable() const { return std::fabs(after - before) <= kClockStabilityBound * CyclesPerTick(); }

double EstimateTicksPerSecond() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const std::uint64_t startTicks = __rdtsc();
    while (Clock::now() - start < std::chrono::milliseconds(50)) {
    }
    const std::uint64_t ticks = __rdtsc() - startTicks;
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    return static_cast<double>(ticks) / elapsed.count();
}

bool RunsUnderHypervisor() {
    std::uint32_t eax = 1, ebx = 0, ecx = 0, edx = 0;
    QueryCpuid(eax, ebx, ecx, edx);
    return (ecx >> 31) & 1;
}
