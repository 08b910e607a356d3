// The one value that an invocation of test64-stats yields: its context,
// one result per routine (the kernels, then any methods), the comparison
// with a baseline and the warnings. The analysis builds it once; the
// formatters (formats.h) only read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "comparison.h"
#include "core_activity.h"
#include "core_check.h"
#include "method_runs.h"
#include "options.h"
#include "statistics.h"
#include "system_profile.h"

// One kernel's result: its estimators, which runs counted, and every run
// as measured.
struct KernelAnalysis {
    std::string name;
    Summary ticksPerProduct;
    Summary ticksPerIteration;
    // Over the counted runs; none when no run counts or most were on a
    // shared core.
    std::optional<Summary> cyclesPerProduct;
    CountedRuns runs;
    // Per run, in order: the raw count, its clock factor, whether the
    // clock held, and the core probe's cycles per ADD.
    std::vector<std::int64_t> runTicks;
    std::vector<double> runCyclesPerTick;
    std::vector<bool> runClockStable;
    std::vector<double> runProbeCycles;
};

struct ClockAnalysis {
    // Cycles per tick over the clock-stable runs of all kernels (all runs
    // when none was stable): the median, and the 5th and 95th percentiles.
    double median = 0, lowest = 0, highest = 0;
    int unstableRuns = 0;  // of all kernels
    int runs = 0;          // of all kernels
};

enum class CoreVerdict { Quiet, Shared };

const char* CoreVerdictName(CoreVerdict verdict);

// The core probe over the invocation: whether another thread shared the
// core, judged run by run.
struct CoreAnalysis {
    double quietProbe = 0;  // cycles per ADD, kQuietProbePercentile of the clock-stable runs
    double medianProbe = 0;
    double probeSpread = 0;  // p90 over p10 of the clock-stable runs' probes
    // The shared runs' median probe over the quiet figure, less 1: how much
    // of the core the other work took. The median, since a probe that an
    // interrupt stretched can read several times the quiet figure.
    double sharedExcess = 0;
    int sharedRuns = 0;       // of all kernels, among...
    int clockStableRuns = 0;  // ...these
    CoreVerdict verdict = CoreVerdict::Quiet;

    bool MostlyShared() const { return 2 * sharedRuns > clockStableRuns; }
};

struct PrecisionReached {
    double targetPercent = 0;
    std::vector<double> percent;  // each kernel's; infinite without counted runs
    bool met = false;
};

struct Warning {
    std::string kind;     // a fixed word, for programs reading the JSON
    std::string message;  // one line: what happened and what to do
};

struct BaselineComparison {
    std::string path;
    // One per kernel, in the report's order; none for a kernel without
    // counted runs in this invocation or without runs in the baseline.
    std::vector<std::optional<Comparison>> kernels;
    std::string notComparable;  // why no verdict can be given; empty when one can
    std::string note;           // what the baseline lacks, when it lacks something
};

// One row of the methods table: a method on one operand set, or a kernel
// on its fixed operands.
struct MethodRow {
    std::string name, domain;
    OperandSet operands = OperandSet::KernelOperands;
    int lanes = 1;
    int productsPerIteration = 0;  // independent products of a throughput iteration
    std::uint64_t modulus = 0;     // 0 for the kernels' fixed operands
    bool supported = true;
    std::string needs;                    // what an unsupported method lacks
    std::optional<Summary> throughput;    // cycles per product, counted runs
    CountedRuns throughputRuns;           // which throughput runs counted, and why the others not
    std::optional<Summary> latency;       // cycles per dependent product
    std::optional<Summary> ticks;         // ticks per product, throughput runs
    std::optional<double> relativeToDiv;  // div's median cycles over this row's: above 1 is faster
    ClockAnalysis clock;                  // over the row's throughput and latency runs
    std::optional<double> clockChange;    // from the scalar routines' clock, when it differs (ClockChange)
};

struct Report {
    // The context.
    StatsOptions options;
    const SystemProfile* profile = nullptr;  // outlives the report
    int runs = 0;                            // counted runs of each kernel
    double seconds = 0;                      // wall time of the counted runs
    double ticksPerSecond = 0;               // estimated time-stamp-counter rate
    bool hypervisor = false;
    ActivityDuring activity;  // what the system saw of the core
    int stopSignal = 0;       // the signal that stopped the runs early, or 0

    // The results.
    ClockAnalysis clock;
    CoreAnalysis core;
    std::vector<KernelAnalysis> kernels;           // short, then long
    std::optional<PrecisionReached> precision;     // with --precision only
    std::optional<BaselineComparison> comparison;  // with --baseline only
    std::vector<MethodRow> methods;                // with --methods only
    std::vector<Warning> warnings;
};

// One processor of a --cpus sweep: which processor, its kind of core, its
// SMT siblings, and the report of the runs pinned to it.
struct ProcessorRun {
    unsigned cpu = 0;
    std::string coreType;            // CoreTypeName: "performance", "efficiency", "not hybrid" or "unknown"
    std::vector<unsigned> siblings;  // the other logical processors of its core
    Report report;
    // The kernels (in kKernels' order) whose median lies outside its
    // interval's reach of the other processors' (OutlyingProcessors).
    std::vector<std::string> differs;
};
