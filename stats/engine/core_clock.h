// The core clock against the time-stamp counter, without performance
// counters: a chain of dependent IMULs takes a known number of core
// cycles, so timing it in ticks gives the cycles per tick at that moment.
#pragma once

#include <cstdint>

extern "C" std::uint64_t TicksOfDependentImuls(std::uint64_t iterations);
extern "C" std::uint64_t TicksOfIndependentAdds(std::uint64_t iterations);

// IMUL r64, r64 has a latency of 3 cycles on every x86-64 core of the last
// twenty years, Intel's and AMD's; the chain runs 8 of them an iteration.
constexpr double kImulLatencyCycles = 3;
constexpr std::uint64_t kImulsPerChainIteration = 8;

// 80,000 IMULs, 240,000 cycles: with one chain before and one after, the
// calibration costs about what a kernel run (some 420,000 cycles) does,
// while RDTSC's own cost (tens of ticks) stays below 0.05% of it.
constexpr std::uint64_t kCalibrationChainIterations = 10'000;

// A run's two calibrations may differ by this fraction of their mean and
// still count as one clock. Repeated chains agree to about 0.05%; a change
// of the core clock is a step of 100 MHz or more, 2.5% or more at 4 GHz and
// below, and an interrupt of a microsecond inside a chain moves it by more
// than 1% too. 1% sits well clear of both.
constexpr double kClockStabilityBound = 0.01;

// The core probe beside every run: 24 independent ADDs an iteration, a
// block that the ALUs' throughput bounds. A hyperthread sibling busy with
// other work takes a share of those ALUs and of dispatch, and slows it by
// tens of percent, while the calibration chain, bound by latency, does not
// move. 4096 iterations take about 20,000 cycles, some 5% of a kernel run;
// fewer let one stray cycle spread the quiet figures by 1% and more.
constexpr std::uint64_t kProbeIterations = 4096;
constexpr double kProbeAddsPerIteration = 24;
constexpr char kProbeDescription[] = "independent add r64, imm8; 24 an iteration on 12 registers";

// Core cycles per ADD of a probe that took probeTicks at cyclesPerTick.
inline double ProbeCyclesPerOp(std::int64_t probeTicks, double cyclesPerTick) {
    return static_cast<double>(probeTicks) * cyclesPerTick / (kProbeIterations * kProbeAddsPerIteration);
}

// Core cycles per tick, from one calibration chain.
double MeasureCyclesPerTick();

// The clock around one kernel run: the calibrations just before and just
// after it.
struct RunClock {
    double before = 0, after = 0;  // cycles per tick

    double CyclesPerTick() const { return (before + after) / 2; }
    // False when the two calibrations disagree: the run straddled a change
    // of the clock (or an interruption), and its cycles are not known.
    bool Stable() const;
};

// Time-stamp-counter ticks per second, against the system's steady clock.
double EstimateTicksPerSecond();

// CPUID.1:ECX bit 31: set by hypervisors for their guests.
bool RunsUnderHypervisor();
