#include "engine/core_clock.h"

#include <x86intrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "system_profile.h"

namespace {

constexpr std::uint64_t kSegmentIterations = kCalibrationChainIterations / kCalibrationSegments;
static_assert(kSegmentIterations * kCalibrationSegments == kCalibrationChainIterations);

// The fenced readings' own ticks: a chain of one iteration is the readings
// and one iteration, one of two iterations the readings and two, so twice
// the first less the second is the readings alone. The fastest of many
// tries, measured once: it is a few dozen ticks, and moves with the clock
// by no more than a few hundredths of a percent of a segment.
double ReadingTicks() {
    static const double ticks = [] {
        std::uint64_t one = UINT64_MAX, two = UINT64_MAX;
        for (int attempt = 0; attempt < 200; ++attempt) {
            one = std::min(one, TicksOfDependentImuls(1));
            two = std::min(two, TicksOfDependentImuls(2));
        }
        return std::max(0.0, 2.0 * static_cast<double>(one) - static_cast<double>(two));
    }();
    return ticks;
}

}  // namespace

double CyclesPerTickOfSegments(const std::vector<std::uint64_t>& segmentTicks, double readingTicks,
                               double cyclesPerSegment) {
    if (segmentTicks.empty()) return 0;
    const double fastest = static_cast<double>(*std::min_element(segmentTicks.begin(), segmentTicks.end()));
    return cyclesPerSegment / std::max(fastest - readingTicks, 1.0);
}

double MeasureCyclesPerTick() {
    constexpr double kSegmentCycles = kSegmentIterations * kImulsPerChainIteration * kImulLatencyCycles;
    const double readingTicks = ReadingTicks();
    std::vector<std::uint64_t> segments(kCalibrationSegments);
    for (std::uint64_t& ticks : segments) ticks = TicksOfDependentImuls(kSegmentIterations);
    return CyclesPerTickOfSegments(segments, readingTicks, kSegmentCycles);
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
