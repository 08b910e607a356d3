#include "analysis/quiet_floor.h"

#include <algorithm>
#include <cmath>

#include "analysis/statistics.h"
#include "analysis/wording.h"
#include "engine/measure.h"
#include "engine/method_runs.h"
#include "method.h"

namespace {

using Runs = std::pair<std::vector<double>::const_iterator, std::vector<double>::const_iterator>;

// The runs of sorted within [low, high].
Runs Within(const std::vector<double>& sorted, double low, double high) {
    // Both ends are inclusive. The result is a pair of iterators into sorted, valid only while
    // that vector lives unchanged.
    return {std::lower_bound(sorted.begin(), sorted.end(), low), std::upper_bound(sorted.begin(), sorted.end(), high)};
}

}  // namespace

double QuietBand(const std::string& routine, const Thresholds& thresholds) {
    const KernelRoutine* kernel = FindKernel(routine);
    return thresholds.*(kernel ? kernel->band : &Thresholds::otherBand);
}

double RunsBand(const std::string& routine, const Thresholds& thresholds) {
    if (FindKernel(routine)) return QuietBand(routine, thresholds);
    // A methods row is named "div (random, 50-bit m)".
    const Method* method = FindMethod(routine.substr(0, routine.find(" (")));
    return thresholds.*(method ? RowBand(*method) : &Thresholds::otherBand);
}

std::optional<LowestWindow> FindLowestWindow(const std::vector<double>& sorted, double band,
                                             const Thresholds& thresholds) {
    const std::size_t n = sorted.size();
    // The share rules in long sets and the least count in short ones: with a share of 0.1 and a
    // least of 10, 205 runs need 21, and 50 runs need 10.
    const std::size_t enough =
        std::max(thresholds.floorLeastRuns, static_cast<std::size_t>(std::ceil(thresholds.floorShare * n)));
    // The size is tested first, so with a least count above zero front() is not reached on an
    // empty set. The band is a ratio, so it needs a positive start.
    if (n < enough || sorted.front() <= 0) return std::nullopt;
    // Slides up until enough neighbouring runs fit in the band. For 5.0, 6.0, 6.05, 6.1 with
    // enough = 3 and a band of 0.02, the third run from 5.0 is 6.05, beyond 5.1; from 6.0 it is
    // 6.1, within 6.12, so first is 1.
    std::size_t first = 0;
    while (first + enough <= n && sorted[first + enough - 1] > sorted[first] * (1 + band)) ++first;
    if (first + enough > n) return std::nullopt;
    return LowestWindow{first, enough};
}

// Takes its own copy because it sorts it; callers may pass the runs in any order.
std::optional<FloorBounds> FindFloor(std::vector<double> cycles, double band, const Thresholds& thresholds) {
    std::sort(cycles.begin(), cycles.end());
    const std::optional<LowestWindow> lowest = FindLowestWindow(cycles, band, thresholds);
    if (!lowest) return std::nullopt;
    const std::size_t first = lowest->first, enough = lowest->enough;
    const auto holdsEnough = [&](Runs runs) { return static_cast<std::size_t>(runs.second - runs.first) >= enough; };
    const auto median = [](Runs runs) { return Percentile(std::vector<double>(runs.first, runs.second), 0.5); };
    // Centred on the runs of the window's lower half where they are enough
    // to stand on: a state just above the floor, within the window's
    // reach, does not pull the band up to it.
    const Runs window = Within(cycles, cycles[first], cycles[first] * (1 + band));
    const Runs lowerHalf = Within(cycles, cycles[first], cycles[first] * (1 + band / 2));
    const double centre = median(holdsEnough(lowerHalf) ? lowerHalf : window);
    // Half a band to each side, by ratio: a centre of 6.12 with a band of 0.04 spans 6.00 to 6.24.
    // This may reach below the window's first run.
    const Runs centred = Within(cycles, centre / (1 + band / 2), centre * (1 + band / 2));
    // Recentring can lose runs, so the window is the fallback. It holds at least enough runs by
    // the way it was found, which keeps the step back from the end below valid.
    const Runs floor = holdsEnough(centred) ? centred : window;
    return FloorBounds{*floor.first, *(floor.second - 1)};
}

// Judges by the number of runs alone, so it is meant for when FindFloor has returned none.
std::string NoFloorReason(std::size_t runs, const Thresholds& thresholds) {
    if (runs < thresholds.floorLeastRuns)
        return Format("only %zu clock-stable runs, %zu needed", runs, thresholds.floorLeastRuns);
    return Format("slowed throughout: no %.0f%% of the %zu runs within a quiet core's band",
                  Percent(thresholds.floorShare), runs);
}

// Unlike FindFloor it needs its input sorted already. Without a window it returns "", leaving that
// case to NoFloorReason.
std::string RampFault(const std::vector<double>& sorted, double band, const Thresholds& thresholds) {
    const std::optional<LowestWindow> lowest = FindLowestWindow(sorted, band, thresholds);
    if (!lowest) return "";
    // As the runs are sorted, first is also the number of runs below the window. With 200 runs, 30
    // of them below and a quietShareBelow of 0.05, 30 exceeds 10 and the fault is given with
    // 15.0%.
    const std::size_t n = sorted.size(), first = lowest->first, enough = lowest->enough;
    const double start = sorted[first];
    // Fewer runs below than a floor needs say nothing of a quieter state.
    if (first >= thresholds.floorLeastRuns &&
        static_cast<double>(first) > thresholds.quietShareBelow * static_cast<double>(n))
        return Format(
            "slowed throughout: %zu of the %zu runs (%.1f%%) ran below the lowest band, at %.3f, where a "
            "quiet core leaves at most %.0f%%",
            first, n, Percent(static_cast<double>(first) / static_cast<double>(n)), start,
            Percent(thresholds.quietShareBelow));
    const Runs window = Within(sorted, start, start * (1 + band));
    // Becomes the tightest spread of enough neighbouring runs inside the window. The window's own
    // first stretch fits the band, so the band is a sound upper limit to start from.
    double narrowest = band;
    for (auto run = window.first; run + (enough - 1) < window.second; ++run)
        narrowest = std::min(narrowest, *(run + (enough - 1)) / *run - 1);
    // The next band up. It begins at the next double after the window's inclusive end, so no run
    // is counted on both sides.
    const Runs above = Within(sorted, std::nextafter(start * (1 + band), INFINITY), start * (1 + 2 * band));
    const auto count = [](Runs runs) { return runs.second - runs.first; };
    // Both signs are needed for a ramp. With a band of 0.04 and an onset of 0.5, a tightest spread
    // of 0.015 clears the floor at once; one of 0.03 is a fault only if more runs lie in the next
    // band than in the window.
    if (narrowest <= thresholds.quietOnset * band || count(above) <= count(window)) return "";
    return Format(
        "slowed throughout: the runs rise from %.3f with no quiet band (its lowest %.0f%% spread over "
        "%.2f%%, and more lie just above)",
        start, Percent(thresholds.floorShare), Percent(narrowest));
}

// Too few quiet runs give no objection. Otherwise it takes a strict majority: of 20 quiet runs, 10
// below the floor pass and 11 do not.
std::string FloorFault(const FloorBounds& floor, const std::vector<double>& probeQuietCycles,
                       const Thresholds& thresholds) {
    if (probeQuietCycles.size() < thresholds.floorLeastRuns) return "";
    const std::size_t below = static_cast<std::size_t>(
        std::count_if(probeQuietCycles.begin(), probeQuietCycles.end(), [&](double c) { return c < floor.low; }));
    if (2 * below <= probeQuietCycles.size()) return "";
    return Format("the floor is a slowed state: %zu of the %zu runs that the probe saw quiet ran below %.3f", below,
                  probeQuietCycles.size(), floor.low);
}
