// What the runs say: the estimators of each kernel's figures, the clock
// over the invocation, and the warnings a user should read first. Pure
// functions of the options and the measurements.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "comparison.h"
#include "core_check.h"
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

// Warn when the system saw the core's SMT siblings busy, or time stolen, or
// tasks waiting for a processor, beyond these shares of the time; or the
// thread preempted in more than this share of its runs.
constexpr double kSiblingBusyBound = 0.10;
constexpr double kStealBound = 0.02;
constexpr double kPressureBound = 0.10;
constexpr double kPreemptedShareBound = 0.10;
constexpr int kPreemptedLeast = 3;  // fewer say nothing in a short invocation

struct KernelAnalysis {
    Summary ticksPerProduct;
    Summary ticksPerIteration;
    // Over the counted runs; none when no run counts or most were on a
    // shared core.
    std::optional<Summary> cyclesPerProduct;
    CountedRuns runs;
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

enum class CoreVerdict { Quiet, Shared };

const char* CoreVerdictName(CoreVerdict verdict);

// The core probe over the invocation: whether another thread shared the
// core, judged run by run.
struct CoreAnalysis {
    double quietProbe = 0;        // cycles per ADD, kQuietProbePercentile of the clock-stable runs
    double medianProbe = 0;
    double probeSpread = 0;       // p90 over p10 of the clock-stable runs' probes
    // The shared runs' median probe over the quiet figure, less 1: how much
    // of the core the other work took. The median, since a probe that an
    // interrupt stretched can read several times the quiet figure.
    double sharedExcess = 0;
    int sharedRuns = 0;           // of both kernels, among...
    int clockStableRuns = 0;      // ...these
    CoreVerdict verdict = CoreVerdict::Quiet;

    bool MostlyShared() const { return 2 * sharedRuns > clockStableRuns; }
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
    // None for a kernel without counted runs in this invocation.
    std::optional<Comparison> shortKernel, longKernel;
    std::string notComparable;  // why no verdict can be given; empty when one can
    std::string note;           // what the baseline lacks, when it lacks something
};

struct Analysis {
    KernelAnalysis shortKernel, longKernel;
    ClockAnalysis clock;
    CoreAnalysis core;
    std::optional<PrecisionReached> precision;  // with --precision only
    std::optional<BaselineComparison> comparison;  // with --baseline only
    std::vector<Warning> warnings;
};

KernelAnalysis AnalyzeKernel(const KernelSamples& samples, double quietProbe);

// The warnings from what the system saw of the core during runs runs.
std::vector<Warning> ActivityWarnings(const ActivityDuring& activity, int runs);

CoreAnalysis AnalyzeCore(const KernelSamples& shortKernel, const KernelSamples& longKernel);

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
// with div on the 50-bit set). The methods' runs are judged against the
// kernels' quiet probe figure.
std::vector<MethodRow> AnalyzeMethods(const Analysis& kernels, const std::vector<MethodRun>& runs);

// baseline may be null: no comparison.
Analysis Analyze(const StatsOptions& options, const Measurements& measured, const Baseline* baseline = nullptr);
