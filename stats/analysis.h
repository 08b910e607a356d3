// What the runs say: the estimators of each kernel's figures, the clock
// over the invocation, and the warnings a user should read first. Pure
// functions of the options and the measurements.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "comparison.h"
#include "measure.h"
#include "method_runs.h"
#include "options.h"
#include "statistics.h"

// Warn when the clock factor's range over the runs exceeds this share of
// its median, when more than this share of runs was clock-unstable, and
// when a figure's scaled MAD exceeds this share of its median.
constexpr double kClockWanderBound = 0.02;
constexpr double kUnstableShareBound = 0.10;
constexpr double kRelativeMadBound = 0.05;

struct KernelAnalysis {
    Summary ticksPerProduct;
    Summary ticksPerIteration;
    std::optional<Summary> cyclesPerProduct;  // none when no run was clock-stable
    int unstableRuns = 0;
};

// The clock's range leaves out this share of runs at each end: a chain
// can be interrupted evenly before and after a run, and one such run in
// thousands should not count as a wandering clock.
constexpr double kClockRangeTail = 0.05;

struct ClockAnalysis {
    // Cycles per tick over the clock-stable runs of both kernels (all runs
    // when none was stable): the median, and the 5th and 95th percentiles.
    double median = 0, lowest = 0, highest = 0;
    int unstableRuns = 0;  // of both kernels
    int runs = 0;          // of both kernels
};

struct PrecisionReached {
    double targetPercent = 0;
    double shortPercent = 0, longPercent = 0;  // infinite without stable runs
    bool met = false;
};

struct Warning {
    std::string kind;     // a fixed word, for programs reading the JSON
    std::string message;  // one line: what happened and what to do
};

struct BaselineComparison {
    std::string path;
    // None for a kernel none of whose runs in this invocation was clock-stable.
    std::optional<Comparison> shortKernel, longKernel;
};

struct Analysis {
    KernelAnalysis shortKernel, longKernel;
    ClockAnalysis clock;
    std::optional<PrecisionReached> precision;  // with --precision only
    std::optional<BaselineComparison> comparison;  // with --baseline only
    std::vector<Warning> warnings;
};

KernelAnalysis AnalyzeKernel(const KernelSamples& samples);

ClockAnalysis AnalyzeClock(const KernelSamples& shortKernel, const KernelSamples& longKernel);

// One row of the methods table: a method on one operand set, or a kernel
// on its fixed operands.
struct MethodRow {
    std::string name, domain, operands;
    int lanes = 1;
    std::uint64_t modulus = 0;  // 0 for the kernels' fixed operands
    bool supported = true;
    std::string needs;          // what an unsupported method lacks
    std::optional<Summary> throughput;  // cycles per product, clock-stable runs
    std::optional<Summary> latency;     // cycles per dependent product
    std::optional<Summary> ticks;       // ticks per product, throughput runs
    std::optional<double> relativeToDiv;  // div's median cycles over this row's: above 1 is faster
};

// The kernels' rows (short and long, from their own runs) and the
// methods', each compared with div on the same operand set (the kernels
// with div on the 50-bit set).
std::vector<MethodRow> AnalyzeMethods(const Analysis& kernels, const std::vector<MethodRun>& runs);

// baseline may be null: no comparison.
Analysis Analyze(const StatsOptions& options, const Measurements& measured, const Baseline* baseline = nullptr);
