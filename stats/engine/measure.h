// The runs of test64-stats and what they yield.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core_activity.h"
#include "engine/samples.h"
#include "kernels.h"
#include "model/options.h"

// test64's kernels in the order each round runs them.
struct KernelRoutine {
    const char* name;
    std::int64_t (*run)();
    int lanes;  // products a step works on at once
};
constexpr KernelRoutine kKernels[] = {{"short", RunShortKernel, 1}, {"long", RunLongKernel, 2}};

struct Measurements {
    std::vector<KernelSamples> kernels;  // one per kKernels entry, in its order, as many runs each
    double ticksPerSecond = 0;           // estimated time-stamp-counter rate
    bool hypervisor = false;
    double seconds = 0;          // wall time of the counted runs
    std::vector<int> blockEnds;  // counted runs of each kernel after each block
    ActivityDuring activity;     // what the system saw of the core during the counted runs
    int stopSignal = 0;          // the signal that stopped the runs before there were enough, or 0
};

// Where the runs stand after each block: for the progress line, and for
// --precision's stopping rule.
struct Progress {
    int runs = 0;  // counted runs of each kernel so far
    double seconds = 0;
    std::vector<double> precision;  // each kernel's relative half-width of
                                    // its median cycles' CI
    bool stopped = false;           // a signal stopped the runs before there were enough
};

// Each routine's precision so far, for --precision's stopping rule: the
// relative half-width of its median cycles' interval, judged by the
// analysis (which runs count is its call).
using PrecisionOf = std::function<std::vector<double>(const std::vector<const KernelSamples*>&)>;

// True when --precision's target is met or its time is up, or (without
// --precision) when --runs runs are done.
bool EnoughRuns(const StatsOptions& options, const Progress& progress);

// A routine that runs once and returns the ticks it took.
using TimedRoutine = std::function<std::int64_t()>;

// Runs the routines in turn, rounds times, each between the calibration
// just before it and the one just after it, which is also the next one's
// before, with the core probe between the run and that calibration, and
// adds each run to the samples of its routine.
void RunRounds(const std::vector<TimedRoutine>& routines, int rounds, std::vector<KernelSamples*> samples);

// Blocks of counted runs until EnoughRuns, or until a signal asks to stop
// (StopSignal, at the end of a round): runBlock(n) adds n rounds to the
// samples. With --precision, the samples' precision is judged after every
// block by precisionOf; onBlock and blockEnds (if given) see the progress
// after each block. A signal that comes when there are enough runs stops
// nothing.
Progress RunBlocks(const StatsOptions& options, const std::vector<const KernelSamples*>& samples,
                   const std::function<void(int)>& runBlock, const PrecisionOf& precisionOf,
                   const std::function<void(const Progress&)>& onBlock = {}, std::vector<int>* blockEnds = nullptr);

// The warm-up runs, then blocks of counted runs, short and long
// alternating, each run between two calibrations of the clock, until
// EnoughRuns or a signal asks to stop (StopSignal, at the end of a round);
// onBlock sees the progress after each block. Each block runs
// in the kernels' x87 mode (SetKernelFpuMode); between blocks and on
// return the caller's mode is back.
Measurements Measure(const StatsOptions& options, const PrecisionOf& precisionOf,
                     const std::function<void(const Progress&)>& onBlock = {});
