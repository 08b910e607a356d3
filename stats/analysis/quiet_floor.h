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

// The floor holds at least this share of the clock-stable runs, and at
// least kFloorLeastRuns of them. Measured on two hosts (an AMD Zen 5 and
// an Intel Xeon guest, each with a neighbour on the core): a quiet core
// put 4% to 87% of an invocation's short runs within 0.2% of its figure,
// a busy one as little as 0.1%. Lowest windows holding 5% gave no figure
// more than 0.2% off in 32 invocations; 0.5% gave three.
constexpr double kFloorShare = 0.05;
constexpr std::size_t kFloorLeastRuns = 6;

// How widely a quiet core's runs of a routine spread, as a fraction of its
// figure: the band the floor is, and so the bound on how far the runs a
// figure stands on may disagree. A kernel's is its table entry's
// (kKernels); methods' rows and the probe's legs spread up to about as
// much as the long kernel, and get kQuietBand.
double QuietBand(const std::string& routine);
constexpr double kQuietBand = 0.01;

// A quiet core leaves few runs below its lowest dense band: those that
// read their clock wrong, scattered. Below the lowest window holding
// kFloorShare, the quiet invocations of the Zen 5 and Xeon guests left 0%
// to 0.22% of their clock-stable runs; floors on a slowed ramp left 7% to
// 9% (the rest of the ramps fail kQuietOnset).
constexpr double kQuietShareBelow = 0.01;

// A quiet band starts at once: the chain cannot run faster, and a quiet
// core runs it at that pace again and again. So the narrowest span that
// holds kFloorShare of the runs, within the lowest window, is a small part
// of the band: 0.01 to 0.31 of it on those guests' quiet floors, 0.54 to
// 1.0 on slowed ramps (the lowest 5% of runs spread as wide as the band
// allows). A wider start stands only where the runs thin out above the
// window, as over a small quiet band on a plateau of slowed runs.
constexpr double kQuietOnset = 0.4;

// The lowest window of a band's width that holds enough of the sorted runs
// (kFloorShare of them, kFloorLeastRuns at least): it begins at runs[first]
// and its enough-th run lies within the band. None when no window does.
struct LowestWindow {
    std::size_t first = 0, enough = 0;
};
std::optional<LowestWindow> FindLowestWindow(const std::vector<double>& sorted, double band);

// Where the floor lies in cycles (any order), for a band of that width:
// the lowest window, centred once on the median of what it holds, so that
// a stray fast run does not cut the band short (on its lower half's median
// when that holds enough, so that a state just above does not pull it up).
// None when no window holds enough.
std::optional<FloorBounds> FindFloor(std::vector<double> cycles, double band);

// Why FindFloor finds no floor among this many runs.
std::string NoFloorReason(std::size_t runs);

// Why the lowest window of the sorted runs is no quiet band but a point on
// a slowed ramp, or "" when it is one: more than kQuietShareBelow of the
// runs lie below it, or its runs do not crowd at its start (kQuietOnset)
// while more runs lie just above it than in it.
std::string RampFault(const std::vector<double>& sorted, double band);

// Why a floor does not stand as the quiet core's figure, or "" when it
// does: most of the runs whose every probe leg read at its own floor
// (probeQuietCycles, of the believable runs) ran below it, which makes it
// a slowed state above a quieter one that was too rare to stand on.
std::string FloorFault(const FloorBounds& floor, const std::vector<double>& probeQuietCycles);
