/*
 * Times known work and a known span of time against the time-stamp counter to get two rates, and
 * reads one CPUID bit; no function depends on another having run.
 */
#include "core_clock.h"

#include <x86intrin.h>

#include <algorithm>
#include <chrono>

#include "system_profile.h"

namespace {

// Must match the loop body of TicksOfDependentImuls, or the rate is off by the same factor.
constexpr std::uint64_t kImulsPerIteration = 8;
constexpr std::uint64_t kImulLatency = 3;
constexpr std::uint64_t kCalibrationIterations = 1'000'000;
constexpr int kCalibrationRuns = 7;

}  // namespace

double EstimateCyclesPerTick() {
    // Interruptions only add ticks, so the minimum is the least disturbed run. Each run takes
    // 24,000,000 cycles; 20,000,000 ticks would give 1.2.
    std::uint64_t fastest = ~std::uint64_t{0};
    for (int run = 0; run < kCalibrationRuns; ++run)
        fastest = std::min(fastest, TicksOfDependentImuls(kCalibrationIterations));
    const double cycles = static_cast<double>(kCalibrationIterations * kImulsPerIteration * kImulLatency);
    return cycles / static_cast<double>(std::max<std::uint64_t>(fastest, 1));
}

double EstimateTicksPerSecond() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const std::uint64_t startTicks = __rdtsc();
    while (Clock::now() - start < std::chrono::milliseconds(50)) {
    }
    const std::uint64_t ticks = __rdtsc() - startTicks;
    // Read again because the loop overshoots 50 ms.
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    return static_cast<double>(ticks) / elapsed.count();
}

bool RunsUnderHypervisor() {
    std::uint32_t eax = 1, ebx = 0, ecx = 0, edx = 0;
    QueryCpuid(eax, ebx, ecx, edx);
    return (ecx >> 31) & 1;
}
