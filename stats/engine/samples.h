// The runs of one timed routine as measured: each run's ticks, the clock
// around it and the core probe beside it, and the conversions to
// per-product figures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core_clock.h"
#include "kernels.h"
#include "model/thresholds.h"

constexpr double kProductsPerIteration = KERNEL_PRODUCTS_PER_ITERATION;
constexpr double kIterationsPerRun = KERNEL_ITERATIONS_PER_RUN;
constexpr double kProductsPerRun = kProductsPerIteration * kIterationsPerRun;

// Core cycles per product of a run of ticks at the run's own clock.
inline double CyclesPerProduct(std::int64_t runTicks, double cyclesPerTick, double productsPerRun = kProductsPerRun) {
    return static_cast<double>(runTicks) * cyclesPerTick / productsPerRun;
}

// One run as the engine measured it (model/raw_run.h).
using SampledRun = RawRun;

// The runs of one timed routine (a kernel, or a method's throughput or
// latency routine), and what the rules that judge them need to know of it:
// among that, the bounds they are judged by, which every rule reads from
// here and from what it made of them (JudgedRuns, the report's Settings).
// The program's own bounds unless whoever makes the samples sets others.
struct RoutineSamples {
    std::string name;                                   // "short", "long", or a method's row
    int lanes = 1;                                      // products a step works on at once
    double Thresholds::*band = &Thresholds::otherBand;  // how widely a quiet core's runs spread
    double productsPerRun = kProductsPerRun;
    std::vector<SampledRun> runs;  // in order
    Thresholds thresholds;

    // The band of its floor, by its bounds.
    double Band() const { return thresholds.*band; }

    std::vector<double> TicksPerProduct() const;
    std::vector<double> TicksPerIteration() const;
    // A run's ticks, and its probe's, converted with the run's own factor.
    double RunCycles(std::size_t run) const;
    // The ADD leg's cycles per operation, or another leg's (0 when not measured).
    double RunProbeCycles(std::size_t run, std::size_t leg = 0) const;
    // Runs whose two calibrations disagree by more than the clock's stability bound.
    int UnstableRuns() const;
};
