// Which runs count for the cycle figures. A run is left out when its clock
// is not known (the two calibrations disagree), when the core probe beside
// it says that another thread shared the core, or when it is faster than
// its clock readings allow. Pure functions of the samples.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "samples.h"
#include "statistics.h"

// The quiet probe figure is this low percentile of the clock-stable runs'
// probes: the core as it runs when nothing shares it, read from the
// invocation itself, since the figure differs by microarchitecture.
constexpr double kQuietProbePercentile = 0.10;

// A run whose probe is more than this fraction above the quiet figure ran
// on a shared core. Quiet probes spread by 0.5% from their 10th to their
// 90th percentile; a busy sibling slows them by 25% and more.
constexpr double kSharedCoreBound = 0.02;

// The invocation's verdict is "shared" when more than this share of its
// clock-stable runs were; below it, a few runs whose probe an interrupt
// stretched are left out without calling the core shared.
constexpr double kSharedShareBound = 0.10;

enum class RunFate {
    Counted,
    ClockUnstable,  // the calibrations before and after it disagree
    SharedCore,     // its probe was slowed by other work on the core
    TooFast,        // below Tukey's lower outer fence: faster than its clock allows
};

// The runs of one routine, each with its fate, and the cycles of those
// that count.
struct CountedRuns {
    std::vector<RunFate> fates;  // one per run, in order
    std::vector<double> cycles;  // the counted runs' cycles per product, in order
    int clockUnstable = 0, sharedCore = 0, tooFast = 0;

    int ClockStable() const { return static_cast<int>(fates.size()) - clockUnstable; }
    // Most clock-stable runs were on a shared core: the few others are too
    // few to stand for the routine.
    bool MostlyShared() const { return 2 * sharedCore > ClockStable(); }
    // The estimators over the counted runs; none when no run counts or most
    // were on a shared core.
    std::optional<Summary> Summarized() const;
};

// The quiet probe figure over the clock-stable runs of all the samples;
// 0 when none is.
double QuietProbeCycles(std::span<const KernelSamples> samples);

// True when a probe of probeCycles, against the quiet figure, ran on a
// shared core.
bool OnSharedCore(double probeCycles, double quietProbe);

// Which of the figures lie below Tukey's lower outer fence (Q1 - 3 IQR) and
// more than the clock's stability bound below the median: the clock rose
// during such a run and fell back before its second calibration. The
// second condition keeps a run within the kernel's own jitter when the
// spread is so tight that the fence lies inside it.
std::vector<bool> FasterThanTheClockAllows(const std::vector<double>& cycles);

// Each run's fate, and the counted runs' cycles.
CountedRuns CountRuns(const KernelSamples& samples, double quietProbe);
