// Synthetic runs for test64-stats' analysis: runs of a known cost under a
// known clock, with the core probe's figure chosen by the test.
#pragma once

#include <cmath>
#include <cstdint>

#include <string>
#include <vector>

#include "core_clock.h"
#include "measure.h"
#include "report.h"

// The probe figure of a quiet core in these series: cycles per ADD.
constexpr double kQuietProbe = 0.2;

// A run of true cost `cycles` per product under a clock of `before` and
// `after` cycles per tick, the ticks following the clock the run mostly
// saw; its probe read `probe` cycles per ADD at that clock.
inline void AddRun(KernelSamples& samples, double cycles, double before, double after, double probe = kQuietProbe) {
    const double factor = (before + after) / 2;
    const double probeOps = kProbeIterations * kProbeAddsPerIteration;
    samples.Add(static_cast<std::int64_t>(std::llround(cycles * samples.productsPerRun / factor)), {before, after},
                static_cast<std::int64_t>(std::llround(probe * probeOps / factor)));
}

// Measurements of test64's kernels, each with its name and no run yet.
inline Measurements KernelMeasurements() {
    Measurements m;
    for (const KernelRoutine& kernel : kKernels) m.kernels.emplace_back().name = kernel.name;
    return m;
}

// The kinds of the report's warnings, in order.
inline std::vector<std::string> WarningKinds(const Report& report) {
    std::vector<std::string> kinds;
    for (const Warning& warning : report.warnings) kinds.push_back(warning.kind);
    return kinds;
}
