// The runs of test64-stats and what they yield.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core_activity.h"
#include "engine/samples.h"
#include "kernels.h"
#include "model/options.h"
#include "model/placement.h"
#include "model/report.h"
#include "model/thresholds.h"

// test64's kernels in the order each round runs them: what each is, as
// the rules that judge its runs need to know it, and the routine.
struct KernelRoutine {
    const char* name;
    std::int64_t (*run)();
    int lanes;                 // products a step works on at once
    double Thresholds::*band;  // how widely a quiet core's runs spread (Thresholds)
};
constexpr KernelRoutine kKernels[] = {{"short", RunShortKernel, 1, &Thresholds::shortBand},
                                      {"long", RunLongKernel, 2, &Thresholds::longBand}};

// The kernel of that name, or none: how a saved document's routine, or a
// history's, finds its entry.
const KernelRoutine* FindKernel(const std::string& name);

// A kernel's samples, before any run: its name, lanes and band.
RoutineSamples KernelSamples(const KernelRoutine& kernel);

struct Measurements {
    std::vector<RoutineSamples> kernels;  // one per kKernels entry, in its order, as many runs each
    double ticksPerSecond = 0;            // estimated time-stamp-counter rate
    bool hypervisor = false;
    double seconds = 0;                  // wall time of the counted runs
    std::vector<int> blockEnds;          // counted runs of each kernel after each block
    ActivityDuring activity;             // what the system saw of the core during the counted runs
    int stopSignal = 0;                  // the signal that stopped the runs before there were enough, or 0
    bool left = false;                   // stopped to go on on another processor (LeaveCore), its core busy throughout
    std::optional<Placement> placement;  // where the runs ran, when the program chose

    // The bounds the runs are judged by: the kernels' samples'.
    Thresholds Bounds() const { return kernels.empty() ? Thresholds{} : kernels.front().thresholds; }
    // Has every run judged by these bounds.
    void JudgeBy(const Thresholds& thresholds) {
        for (RoutineSamples& kernel : kernels) kernel.thresholds = thresholds;
    }
};

// What the analysis says of one routine's runs so far.
struct RoutineSoFar {
    int counted = 0;       // runs that count: clock-stable, quiet core, not too fast
    double precision = 0;  // the relative half-width of its median cycles' CI; infinite without a figure
    JudgedRuns runs;       // the tally of its runs' fates: those left out for a shared core or an unstable clock
    bool onRecord = false;  // its figure stands on the processor's record: it needs no more time
    // The core's verdict over the routines judged together: busy throughout
    // (CoreVerdictFor), where another processor may be quiet.
    bool coreBusyThroughout = false;
};

// The analysis' judgement of the routines' runs (which runs count is its
// call), after every block.
using JudgeRuns = std::function<std::vector<RoutineSoFar>(const std::vector<const RoutineSamples*>&)>;

// Where the runs stand after each block: for the progress line, and for
// the stopping rule.
struct Progress {
    int runs = 0;     // runs of each routine so far
    int counted = 0;  // the fewest runs that count among the routines
    double seconds = 0;
    double minSeconds = 0;           // the least span the runs are held for (RunBlocks' minSeconds)
    std::vector<double> precision;   // each routine's relative half-width of its median cycles' CI
    double leftOut = 0;              // the share of the runs left out so far, 0 to 1
    bool mostlyShared = false;       // more of them for a shared core than for an unstable clock
    bool stopped = false;            // a signal stopped the runs before there were enough
    // The routines whose figure stands on the processor's record, and
    // whether every routine's does.
    std::vector<std::string> onRecord;
    bool allOnRecord = false;
    bool busyThroughout = false;  // the judge found the core busy throughout
    bool left = false;            // the runs stopped to move to another processor
};

// Asked after a block whose judge found the core busy throughout: true to
// stop the runs there and go on elsewhere.
using LeaveCore = std::function<bool(const Progress&)>;

// The least wall time of the kernels' runs, unless --max-seconds is
// shorter. Busy spells on a shared host come and go within 0.4 to 3 s, and
// runs that all fall into one cannot tell the spell from the state of the
// core: short invocations gave a busy spell's figure as a quiet core's.
// 1.5 s sees the spells of those hosts come and go while a quiet default
// invocation stays under 2 s.
constexpr double kMinSeconds = 1.5;

// The least wall time of each methods row's runs, unless --max-seconds is
// shorter. A row's run takes a tenth of a millisecond: --runs' 101 runs
// would give a floor of 6 of them, whose lowest few alone set the figure
// (barrett's moved by 2.5% between invocations of a Xeon guest, and most
// of montgomery's looked like ramps). A fifth of a second gives a floor of
// some hundred runs.
constexpr double kMethodMinSeconds = 0.2;

// True when --precision's target is met or its time is up; without
// --precision, when --runs runs of each routine count, or, once that many
// have run, when the time is up (--max-seconds): runs left out for a
// shared core or an unstable clock are made up for within that time. The
// counted runs or the target stop nothing before minSeconds (or
// --max-seconds if shorter) have passed, unless every routine's figure
// stands on the processor's record: the record has seen the spells that
// the least span waits out.
bool EnoughRuns(const StatsOptions& options, const Progress& progress, double minSeconds = 0);

// A routine that runs once and returns the ticks it took.
using TimedRoutine = std::function<std::int64_t()>;

// Runs the routines in turn, rounds times, each between the calibration
// just before it and the one just after it, which is also the next one's
// before, with the core probe between the run and that calibration, and
// adds each run to the samples of its routine. calibrate and probe are
// the clock's and the core's readings (a test's own, in a test).
void RunRounds(const std::vector<TimedRoutine>& routines, int rounds, std::vector<RoutineSamples*> samples,
               const std::function<double()>& calibrate = MeasureCyclesPerTick,
               const std::function<ProbeTicks()>& probe = MeasureProbeTicks);

// Blocks of counted runs until EnoughRuns (with minSeconds), or until a
// signal asks to stop (StopSignal, at the end of a round): runBlock(n)
// adds n rounds to the samples. The samples' runs are judged after every
// block by judge; onBlock and blockEnds (if given) see the progress after
// each block. A signal that comes when there are enough runs stops
// nothing.
Progress RunBlocks(const StatsOptions& options, const std::vector<const RoutineSamples*>& samples,
                   const std::function<void(int)>& runBlock, const JudgeRuns& judge,
                   const std::function<void(const Progress&)>& onBlock = {}, std::vector<int>* blockEnds = nullptr,
                   double minSeconds = 0, const LeaveCore& leave = {});

// The warm-up runs, then blocks of counted runs, short and long
// alternating, each run between two calibrations of the clock, until
// EnoughRuns (for at least kMinSeconds) or a signal asks to stop (StopSignal, at the end of a round);
// onBlock sees the progress after each block, and leave (if given) each
// block whose judge finds the core busy throughout: the runs stop there
// when it says so (Measurements::left). Each block runs
// in the kernels' x87 mode (SetKernelFpuMode); between blocks and on
// return the caller's mode is back.
Measurements Measure(const StatsOptions& options, const JudgeRuns& judge,
                     const std::function<void(const Progress&)>& onBlock = {}, const LeaveCore& leave = {});
