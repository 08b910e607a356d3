// The warnings a user should read first, each one line that says what
// happened and what to do, and the tests behind them.
#pragma once

#include <optional>
#include <vector>

#include "engine/measure.h"
#include "model/report.h"
#include "model/thresholds.h"

// The warnings from what the system saw of the core during runs runs,
// beyond the thresholds' bounds.
std::vector<Warning> ActivityWarnings(const ActivityDuring& activity, int runs, const Thresholds& thresholds,
                                      bool pinned = false);

// The notes on where the program chose to run: a single processor allowed
// (nothing to choose), or none that read quiet before the runs.
void PlacementNotes(const Placement& placement, std::vector<Warning>& warnings);

// With --precision, whether the figure moved during the invocation: a
// block whose median cycles' own interval excludes the final median (at a
// confidence of 95% shared among the blocks), and lies further from it
// than the final interval is wide. None when no block does. blockEnds are
// the counted runs after each block.
struct Drift {
    double lowest = 0, highest = 0;  // the block medians' range
    double departure = 0;            // the largest, as a fraction of the final median
};
std::optional<Drift> DriftOf(const std::vector<MeasuredRun>& runs, const std::vector<int>& blockEnds,
                             const Summary& final);

// A kernel's own warnings, made beside its figure, by the bounds its runs
// were judged by: no figure, too few runs for an interval, a wide spread,
// and (with --precision) a median that drifted between the blocks
// (blockEnds).
std::vector<Warning> KernelWarnings(const RoutineResult& kernel, const std::vector<int>& blockEnds, bool precision,
                                    bool pinned);

// The warnings of a report of the kernels' runs, in the order a user
// reads them: the clock, the core, each kernel's own (KernelWarnings), the
// system's view and the hypervisor, by the bounds the report was analysed
// by.
std::vector<Warning> RunWarnings(const Report& report);
