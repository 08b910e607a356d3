#include "engine/core_clock.h"

#include <x86intrin.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <vector>

#include "system_profile.h"

double MedianSegmentTicks(std::span<const std::uint64_t> stamps) {
    if (stamps.size() < 2) return 0;
    std::vector<double> ticks;
    const std::size_t segments = stamps.size() - 1;
    // Ten segments leave s = 1 to 8, dropping the two at the ends; two segments are both kept.
    const std::size_t first = segments >= 3 ? 1 : 0, last = segments >= 3 ? segments - 1 : segments;
    for (std::size_t s = first; s < last; ++s) ticks.push_back(static_cast<double>(stamps[s + 1] - stamps[s]));
    std::sort(ticks.begin(), ticks.end());
    const std::size_t middle = ticks.size() / 2;
    return ticks.size() % 2 ? ticks[middle] : (ticks[middle - 1] + ticks[middle]) / 2;
}

double MeasureCyclesPerTick() {
    constexpr std::uint64_t kIterations = kCalibrationChainIterations / kCalibrationSegments;
    constexpr double kSegmentCycles = kIterations * kImulsPerChainIteration * kImulLatencyCycles;
    std::array<std::uint64_t, kCalibrationSegments + 1> stamps{};
    StampDependentImulSegments(kIterations, kCalibrationSegments, stamps.data());
    // The floor of one tick avoids a division by zero. A median of 20,000 ticks gives 24,000 /
    // 20,000 = 1.2 cycles per tick.
    return kSegmentCycles / std::max(MedianSegmentTicks(stamps), 1.0);
}

ProbeTicks MeasureProbeTicks() {
    ProbeTicks ticks{};
    for (std::size_t leg = 0; leg < kProbeLegCount; ++leg) {
        std::array<std::uint64_t, kProbeSegments + 1> stamps{};
        // A leg's iterations must be a multiple of kProbeSegments, as 1024 and 768 are (128 and 96
        // a segment): a remainder would not run, yet ProbeCyclesPerOp would count it.
        kProbeLegs[leg].stamp(kProbeLegs[leg].iterations / kProbeSegments, kProbeSegments, stamps.data());
        ticks[leg] = std::llround(MedianSegmentTicks(stamps) * kProbeSegments);
    }
    return ticks;
}

double EstimateTicksPerSecond() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const std::uint64_t startTicks = __rdtsc();
    while (Clock::now() - start < std::chrono::milliseconds(50)) {
    }
    const std::uint64_t ticks = __rdtsc() - startTicks;
    // Read anew rather than taken as 50 ms, so that an overshoot of the loop counts in both ticks
    // and seconds.
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    return static_cast<double>(ticks) / elapsed.count();
}

bool RunsUnderHypervisor() {
    std::uint32_t eax = 1, ebx = 0, ecx = 0, edx = 0;
    QueryCpuid(eax, ebx, ecx, edx);
    return (ecx >> 31) & 1;
}

const ProbeLeg* FindProbeLeg(const std::string& name) {
    for (const ProbeLeg& leg : kProbeLegs)
        if (name == leg.name) return &leg;
    return nullptr;
}
