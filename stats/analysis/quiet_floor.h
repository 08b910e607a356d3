// The quiet core's figure of a routine, read from its own runs. Other work
// on the core only ever adds cycles to a run, and a quiet core runs a
// fixed chain of instructions within a narrow band every time: the quiet
// runs are the lowest band of the clock-stable ones that holds enough of
// them to stand on. Runs above it were slowed, whatever the probe beside
// them read; runs below it read their clock wrong.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/report.h"
#include "model/thresholds.h"

// The band of a routine known only by its name, as a history's line or a
// saved record names it: how far above its record a quiet invocation's
// figure may lie. A kernel's is its table entry's (kKernels), every other
// routine's the thresholds' otherBand.
double QuietBand(const std::string& routine, const Thresholds& thresholds);

// How widely a quiet core's runs of a routine known by its name spread
// within one invocation, the band its floor is found in: a kernel's
// QuietBand, a methods row's its method's (RowBand, engine/method_runs.h),
// as the engine gives its runs (RoutineSamples::band).
double RunsBand(const std::string& routine, const Thresholds& thresholds);

// The lowest window of a band's width that holds enough of the sorted runs
// (floorShare of them, floorLeastRuns at least): it begins at runs[first]
// and its enough-th run lies within the band. None when no window does.
struct LowestWindow {
    std::size_t first = 0, enough = 0;
};
std::optional<LowestWindow> FindLowestWindow(const std::vector<double>& sorted, double band,
                                             const Thresholds& thresholds);

// Where the floor lies in cycles (any order), for a band of that width:
// the lowest window, centred once on the median of what it holds, so that
// a stray fast run does not cut the band short (on its lower half's median
// when that holds enough, so that a state just above does not pull it up).
// None when no window holds enough.
std::optional<FloorBounds> FindFloor(std::vector<double> cycles, double band, const Thresholds& thresholds);

// Why FindFloor finds no floor among this many runs.
std::string NoFloorReason(std::size_t runs, const Thresholds& thresholds);

// Why the lowest window of the sorted runs is no quiet band but a point on
// a slowed ramp, or "" when it is one: more than quietShareBelow of the
// runs lie below it, or its runs do not crowd at its start (quietOnset)
// while more runs lie just above it than in it.
std::string RampFault(const std::vector<double>& sorted, double band, const Thresholds& thresholds);

// Why a floor does not stand as the quiet core's figure, or "" when it
// does: most of the runs whose every probe leg read at its own floor
// (probeQuietCycles, of the believable runs) ran below it, which makes it
// a slowed state above a quieter one that was too rare to stand on.
std::string FloorFault(const FloorBounds& floor, const std::vector<double>& probeQuietCycles,
                       const Thresholds& thresholds);
