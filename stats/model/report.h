// The one value that an invocation of test64-stats yields: its context
// (what was asked, the processor, the clock, the core), one result per
// routine (the kernels, then any methods), the warnings and, when the runs
// were cut short, what is missing. A --cpus sweep is one report a
// processor. The analysis builds it; every formatter reads only it. Its
// serialised form is the --json document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/activity.h"
#include "model/comparison.h"
#include "model/history.h"
#include "model/interruption.h"
#include "model/judged_runs.h"
#include "model/metadata.h"
#include "model/options.h"
#include "model/placement.h"
#include "model/summary.h"
#include "model/thresholds.h"
#include "model/warning.h"
#include "system_profile.h"
#include "units.h"

// The --json document's schema: a key's meaning changed in each.
constexpr int kSchemaVersion = 8;

// How the figures were taken: the engine's and the analysis' constants, for
// a reader of the output.
struct Settings {
    int iterationsPerRun = 0, productsPerIteration = 0;  // of a kernel run
    double imulLatencyCycles = 0;
    std::uint64_t calibrationImuls = 0;
    double clockStabilityBound = 0;  // a run's two calibrations within this fraction
    std::string probe;               // what the core probe runs
    std::uint64_t probeAddsPerRun = 0;
    int calibrationSegments = 0, probeSegments = 0;
    // The bounds every rule judged the runs by, and how wide a quiet band
    // is for each kernel and for everything else.
    Thresholds thresholds;
    std::vector<std::pair<std::string, double>> floorBands;  // each kernel's band, then "other"
    double minSeconds = 0;  // the wall time an invocation spends at least before it stops
    int methodIterations = 0, latencySteps = 0;
};

// The operand sets every method runs on, and the kernels' own.
enum class OperandSet {
    Random50Bit,     // a fixed-seed set below a 50-bit modulus, valid for all
    LargestModulus,  // a fixed-seed set below the method's largest modulus
    KernelOperands,  // the kernels' fixed 700, 500 and 100; no method's
};

const char* OperandSetName(OperandSet set);

// A methods row's name: "barrett (random, 50-bit m)".
std::string MethodRowName(const std::string& method, OperandSet set);

// A processor's brand as people read it: without the blanks that CPUID
// pads it with (the report file keeps them).
std::string BrandName(std::string_view brand);

struct ClockAnalysis {
    // Cycles per tick over the clock-stable runs (all runs when none was
    // stable): the median, and the 5th and 95th percentiles.
    double median = 0, lowest = 0, highest = 0;
    int unstableRuns = 0;
    int runs = 0;
};

// Shared: other work slowed some runs, and each figure stands on its quiet
// ones. Busy throughout: a kernel's runs had no quiet spell to stand on.
enum class CoreVerdict { Quiet, Shared, BusyThroughout };

const char* CoreVerdictName(CoreVerdict verdict);

// One leg of the core probe over the invocation.
struct ProbeLegAnalysis {
    std::string name, block;  // "fmul", what an iteration runs
    double quietProbe = 0;    // cycles per operation at the leg's floor over the clock-stable runs
    double medianProbe = 0;
    int sharedRuns = 0;  // clock-stable runs in which this leg read over the shared bound
};

// The core over the invocation: whether other work slowed the kernels,
// judged by the kernels' own runs against their floor, and what the probe
// beside them read.
struct CoreAnalysis {
    double quietProbe = 0;  // cycles per ADD at the probe's floor over the clock-stable runs
    double medianProbe = 0;
    double probeSpread = 0;  // p90 over p10 of the clock-stable runs' probes
    // The slowed runs' median over their kernel's figure, less 1: how much
    // of the core the other work took.
    double slowedBy = 0;
    std::vector<ProbeLegAnalysis> legs;  // the ADDs first
    int sharedRuns = 0;                  // of all kernels, slowed above their floor, among...
    int clockStableRuns = 0;             // ...these
    // Where the probe and the kernels disagreed, of the clock-stable runs:
    // the probe read a shared core beside a run at the kernel's floor, or
    // a quiet one beside a slowed run.
    int probeFalseAlarms = 0, probeMisses = 0;
    // The probe legs whose floor lay further above their record than its
    // bound, as "add +12.3%": other work on their units throughout.
    std::vector<std::string> legsAboveRecord;
    CoreVerdict verdict = CoreVerdict::Quiet;
};

// How far a routine's runs got.
enum class RoutineState {
    Complete,
    CutShort,    // a signal stopped its runs before they were all done
    NotReached,  // a signal came before it ran
};

// What only a kernel's result holds.
struct KernelOnly {
    Histogram histogram;                       // of the counted runs' cycles
    std::optional<Summary> ticksPerIteration;  // every run
    std::optional<double> precisionPercent;    // with --precision: the interval's reach; infinite without counted runs
    std::vector<Warning> warnings;             // its own, made beside its figure; the report's list has them
};

// What only a methods row holds.
struct MethodOnly {
    std::uint64_t modulus = 0;  // of the operand set
    bool supported = true;
    std::string needs;                  // what an unsupported method lacks
    std::optional<Summary> latency;     // cycles per dependent product
    std::optional<double> clockChange;  // from the scalar routines' clock, when it differs
    bool reference = false;             // the row the others' speed is given against
    std::vector<MeasuredRun> latencyRuns;  // the dependent products' runs, in order
    std::string variant;                   // the loop that ran ("avx512", "mulx"); empty in an old document
    // The fastest its units allow (its mix against the measured costs),
    // and its median throughput over that: 1.05 is 5% slower.
    std::optional<UnitBound> bound;
    std::optional<double> ofBound;
};

// One routine's result: a kernel on its fixed operands, or a method on one
// operand set.
struct RoutineResult {
    std::string name, domain;  // "short", "the kernel"; "barrett", "any m < 2^64"
    OperandSet operands = OperandSet::KernelOperands;
    int lanes = 1;
    int productsPerIteration = 0;  // independent products of a throughput iteration
    RoutineState state = RoutineState::Complete;

    std::optional<Summary> cycles;      // per product, over the counted (throughput) runs
    JudgedRuns judged;                  // which runs counted, and why the others not
    std::optional<Summary> ticks;       // ticks per product, every run
    std::vector<MeasuredRun> everyRun;  // in order, counted or not (a method's: its throughput runs)
    ClockAnalysis clock;                // over the routine's runs (the kernels: over both)
    // The reference row's median cycles over this row's, on the same
    // operand set (a kernel's on the 50-bit one): above 1 is faster.
    std::optional<double> relativeToDiv;
    std::string recordNote;  // with a history: "as on record ...", "no record yet (1 earlier invocation)"

    KernelOnly kernelOnly;  // a kernel's; empty for a methods row
    MethodOnly methodOnly;  // a methods row's; a kernel's says only that it runs

    bool IsKernel() const { return operands == OperandSet::KernelOperands; }
    // "barrett (random, 50-bit m)"; a kernel's name alone.
    std::string RowName() const { return IsKernel() ? name : MethodRowName(name, operands); }
};

struct Report {
    Settings settings;
    StatsOptions options;                    // what was asked
    RunMetadata metadata;                    // when, where, by what, and the user's labels
    const SystemProfile* profile = nullptr;  // outlives the report
    int runsEach = 0;                        // runs of each kernel
    std::vector<int> blockEnds;              // runs of each kernel after each block
    double seconds = 0;                      // wall time of the counted runs
    double ticksPerSecond = 0;               // estimated time-stamp-counter rate
    bool hypervisor = false;
    ActivityDuring activity;             // what the system saw of the core
    std::optional<Placement> placement;  // where the runs ran, when the program chose (--pin auto)
    std::optional<Interruption> interrupted;

    ClockAnalysis clock;
    CoreAnalysis core;
    std::vector<RoutineResult> routines;          // the kernels, then with --methods the methods' rows
    UnitCosts unitCosts{};                        // with --methods: what each unit costs here
    std::optional<bool> precisionMet;             // with --precision only
    std::optional<ResultsComparison> comparison;  // with --baseline only: [the baseline, this run]
    std::optional<ProcessorRecord> record;        // the record it was judged against, with a history
    std::vector<Warning> warnings;
    std::optional<GateOutcome> gate;              // with --fail-on: what its conditions found

    // The kernels' results, which come first.
    std::vector<const RoutineResult*> Kernels() const;
};

// One processor of a --cpus sweep: which processor, its kind of core, its
// SMT siblings, and the report of the runs pinned to it.
struct ProcessorRun {
    unsigned cpu = 0;
    std::string coreType;            // "performance", "efficiency", "not hybrid" or "unknown"
    std::vector<unsigned> siblings;  // the other logical processors of its core
    Report report;
    // The kernels whose median lies outside its interval's reach of the
    // other processors'.
    std::vector<std::string> differs;
};

struct Sweep {
    std::vector<ProcessorRun> processors;  // those measured, in order
    std::vector<CandidateReading>
        readAtStart;  // each processor's reading before the first runs, judged against one another
    std::optional<Interruption> interrupted;  // processors lists the ones cut short and not reached
    std::optional<GateOutcome> gate;          // with --fail-on: what its conditions found
};
