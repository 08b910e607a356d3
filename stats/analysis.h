// What the runs say, built once into the report: the estimators of each
// kernel's figures, the clock and the core over the invocation, the
// comparison with a baseline, and the warnings a user should read first.
// Pure functions of the options and the measurements.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "baseline.h"
#include "core_check.h"
#include "measure.h"
#include "method_runs.h"
#include "options.h"
#include "report.h"
#include "statistics.h"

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

// The clock's range leaves out this share of runs at each end: a chain
// can be interrupted evenly before and after a run, and one such run in
// thousands should not count as a wandering clock.
constexpr double kClockRangeTail = 0.05;

// The warnings from what the system saw of the core during runs runs.
std::vector<Warning> ActivityWarnings(const ActivityDuring& activity, int runs);

KernelAnalysis AnalyzeKernel(const KernelSamples& samples, double quietProbe);

CoreAnalysis AnalyzeCore(std::span<const KernelSamples> kernels);

ClockAnalysis AnalyzeClock(std::span<const KernelSamples> kernels);

// The change of a method's clock from the scalar routines' (the kernels and
// the one-lane methods), as a fraction: wide vector work may run the core
// at a lower clock (Intel's AVX2 and AVX-512 licences). Both calibrations
// around a method's run are within such a clock's hold time (milliseconds,
// against a chain's tenth of one), as both its routines run its own
// instructions, so the row's cycles are at the clock its code ran at
// either way; this says which. None when the method's median lies within
// the scalar routines' 5th to 95th percentiles (so that a host clock that
// wanders during the invocation is not taken for a licence), or within
// kClockStabilityBound of their median.
std::optional<double> ClockChange(const ClockAnalysis& method, const ClockAnalysis& scalar);

// Why the two invocations' cores make their cycles incomparable: most runs
// of either on a shared core, or quiet probe figures that differ by more
// than kSharedCoreBound. Empty when they compare.
std::string WhyNotComparable(const CoreAnalysis& now, const Baseline& baseline);

// With --precision, whether the figure moved during the invocation: a
// block whose median cycles' own interval excludes the final median (at a
// confidence of 95% shared among the blocks), and lies further from it
// than the final interval is wide. None when no block does. blockEnds are
// the counted runs after each block.
struct Drift {
    double lowest = 0, highest = 0;  // the block medians' range
    double departure = 0;            // the largest, as a fraction of the final median
};
std::optional<Drift> DriftOf(const KernelSamples& samples, const CountedRuns& runs, const std::vector<int>& blockEnds,
                             const Summary& final);

// The kernels' rows (short and long, from their own runs) and the
// methods', each compared with div on the same operand set (the kernels
// with div on the 50-bit set). The methods' runs are judged against the
// kernels' quiet probe figure; kernelSamples are the kernels' runs, for
// the scalar clock.
std::vector<MethodRow> AnalyzeMethods(const Report& kernels, std::span<const KernelSamples> kernelSamples,
                                      const std::vector<MethodRun>& runs);

// Marks, in each processor's differs, the kernels whose median cycles lie
// outside their own 95% interval's reach of the processors' median of
// medians, and more than kNoiseThreshold from it: the processors that run
// the kernels differently from the rest (a core of another kind, a shared
// one). Needs three processors with figures: two have no majority.
void MarkOutlyingProcessors(std::vector<ProcessorRun>& processors);

// The report of the kernels' runs; baseline may be null: no comparison.
// The methods' rows come later, from AnalyzeMethods.
Report Analyze(const StatsOptions& options, const Measurements& measured, const SystemProfile& profile,
               const Baseline* baseline = nullptr);
