// A routine's runs as the rule judged them: each run as measured with
// what the analysis made of it (its cycles, its probe's word and its
// fate), and the tally of a routine's runs with the floor they stood on
// and the bounds they were judged by.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/raw_run.h"
#include "model/thresholds.h"

enum class RunFate {
    Counted,        // within the quiet floor
    ClockUnstable,  // the calibrations before and after it disagree
    SharedCore,     // slowed: above the floor, or with no floor to stand on, by other work on the core
    TooFast,        // below the floor, or Tukey's lower outer fence: faster than its clock allows
};

// "counted", "clock unstable", "above the floor", "too fast".
const char* RunFateName(RunFate fate);
// "counted", "clock_unstable", "above_floor", "too_fast": a run's fate in the JSON.
const char* RunFateKey(RunFate fate);

// The lowest cluster of a routine's clock-stable runs dense enough to
// stand on, in cycles per product: the runs of a quiet core.
struct FloorBounds {
    double low = 0, high = 0;
};

// What the rule made of one routine's runs (each run's own fate is in its
// MeasuredRun): how many of each fate, the cycles of those that count, the
// floor, and why there is no figure.
struct JudgedRuns {
    int runs = 0;
    std::vector<double> counted;  // the counted runs' cycles per product, in order
    int clockUnstable = 0, sharedCore = 0, tooFast = 0;
    std::optional<FloorBounds> floor;  // none when no cluster is dense enough
    std::string noFigure;              // why the runs give no figure; empty when they do
    // Enough runs for a floor, and none that stands: other work slowed them
    // all, with no quiet spell among them.
    bool slowedThroughout = false;
    // The figure stands on the processor's record, which its floor confirms.
    bool onRecord = false;
    Thresholds thresholds;  // the bounds the runs were judged by, for what is made of them next

    int ClockStable() const { return runs - clockUnstable; }
    // How many runs met this fate.
    int Count(RunFate fate) const {
        return fate == RunFate::Counted         ? static_cast<int>(counted.size())
               : fate == RunFate::ClockUnstable ? clockUnstable
               : fate == RunFate::SharedCore    ? sharedCore
                                                : tooFast;
    }
};

// One run of a routine as measured, and what the analysis made of it.
struct MeasuredRun : RawRun {
    double cycles = 0;  // per product at the run's own clock
    double cyclesPerTick = 0;
    bool clockStable = true;
    // Each probe leg's cycles per operation, in the order of
    // CoreAnalysis::legs (0 where a leg was not measured); how far the
    // slowest leg read over its quiet figure; and whether every leg read
    // within the shared bound of its floor.
    std::vector<double> probeLegCycles;
    double probeExcess = 0;
    bool probeQuiet = true;
    RunFate fate = RunFate::Counted;  // the rule's word on it (CountRuns)
};

// A run known only by what the rule reads of it, as a saved document or a
// test gives it: its cycles per product, and the clock's and the probe's word.
inline MeasuredRun ObservedRun(double cycles, bool clockStable = true, bool probeQuiet = true) {
    MeasuredRun run;
    run.cycles = cycles;
    run.clockStable = clockStable;
    run.probeQuiet = probeQuiet;
    return run;
}

// One field of every run, in order: the runs' cycles, or their clock factors.
template <typename Field>
std::vector<Field> Column(const std::vector<MeasuredRun>& runs, Field MeasuredRun::*field) {
    std::vector<Field> column;
    column.reserve(runs.size());
    for (const MeasuredRun& run : runs) column.push_back(run.*field);
    return column;
}
