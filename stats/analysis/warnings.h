// The warnings a user should read first, each one line that says what
// happened and what to do, and the tests behind them.
#pragma once

#include <optional>
#include <vector>

#include "engine/measure.h"
#include "model/report.h"

// Warn when the clock factor's range over the runs exceeds this share of
// its median, when more than this share of runs was clock-unstable, and
// when a figure's scaled MAD exceeds this share of its median.
constexpr double kClockWanderBound = 0.02;
constexpr double kUnstableShareBound = 0.10;
constexpr double kRelativeMadBound = 0.05;

// Warn when the system saw the core's SMT siblings busy, or time stolen, or
// tasks waiting for a processor, beyond these shares of the time; or the
// thread preempted in more than this share of its runs.
constexpr double kSiblingBusyBound = 0.10;
constexpr double kStealBound = 0.02;
constexpr double kPressureBound = 0.10;
constexpr double kPreemptedShareBound = 0.10;
constexpr int kPreemptedLeast = 3;  // fewer say nothing in a short invocation

// The warnings from what the system saw of the core during runs runs.
std::vector<Warning> ActivityWarnings(const ActivityDuring& activity, int runs);

// With --precision, whether the figure moved during the invocation: a
// block whose median cycles' own interval excludes the final median (at a
// confidence of 95% shared among the blocks), and lies further from it
// than the final interval is wide. None when no block does. blockEnds are
// the counted runs after each block.
struct Drift {
    double lowest = 0, highest = 0;  // the block medians' range
    double departure = 0;            // the largest, as a fraction of the final median
};
std::optional<Drift> DriftOf(const RoutineSamples& samples, const JudgedRuns& runs, const std::vector<int>& blockEnds,
                             const Summary& final);

// The warnings of a report of the kernels' runs: the clock, the core, each
// kernel's sample and spread, drift, the system's view and the hypervisor.
std::vector<Warning> RunWarnings(const Report& report, const Measurements& measured);
