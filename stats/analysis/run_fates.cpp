#include "analysis/run_fates.h"

#include <algorithm>
#include <cmath>

#include "engine/core_clock.h"

std::optional<Summary> CycleSummary(const CountedRuns& runs, int quietRunsEnough) {
    if (runs.cycles.empty() || runs.TooFewQuietRuns(quietRunsEnough)) return std::nullopt;
    return Summarize(runs.cycles);
}

JudgeRuns RunsJudge(std::optional<QuietProbe> quietProbe, int quietRunsEnough, bool everyRunCounts) {
    return [quietProbe, quietRunsEnough, everyRunCounts](const std::vector<const KernelSamples*>& samples) {
        const QuietProbe quiet = quietProbe ? *quietProbe : QuietProbeCycles(samples);
        std::vector<RunsJudged> judged;
        for (const KernelSamples* routine : samples) {
            const CountedRuns runs = CountRuns(*routine, quiet);
            const std::optional<Summary> cycles = CycleSummary(runs, quietRunsEnough);
            // While the core looks shared (more than kSharedShareBound of
            // the runs) none counts toward stopping: the runs go on to the
            // time budget, so that the quiet spells, which come and go
            // within seconds, set each leg's quiet figure rather than the
            // low tail of a busy spell that one short invocation fell into.
            // The quiet runs give the figure at the end if they stand.
            const bool looksShared = runs.sharedCore > kSharedShareBound * runs.ClockStable();
            const int counted = everyRunCounts           ? static_cast<int>(runs.fates.size())
                                : cycles && !looksShared ? static_cast<int>(runs.cycles.size())
                                                         : 0;
            judged.push_back(
                {counted, runs.sharedCore, runs.clockUnstable, cycles ? cycles->RelativeHalfWidth() : INFINITY});
        }
        return judged;
    };
}

double CyclePrecision(const KernelSamples& samples, const QuietProbe& quietProbe, int quietRunsEnough) {
    const std::optional<Summary> cycles = CycleSummary(CountRuns(samples, quietProbe), quietRunsEnough);
    return cycles ? cycles->RelativeHalfWidth() : INFINITY;
}

QuietProbe QuietProbeCycles(std::span<const KernelSamples> samples) {
    std::vector<const KernelSamples*> routines;
    for (const KernelSamples& routine : samples) routines.push_back(&routine);
    return QuietProbeCycles(routines);
}

QuietProbe QuietProbeCycles(const std::vector<const KernelSamples*>& samples) {
    QuietProbe quiet{};
    for (std::size_t leg = 0; leg < kProbeLegCount; ++leg) {
        std::vector<double> probes;
        for (const KernelSamples* routine : samples)
            for (std::size_t run = 0; run < routine->ticks.size(); ++run)
                if (routine->clocks[run].Stable() && routine->probeTicks[run][leg] > 0)
                    probes.push_back(routine->RunProbeCycles(run, leg));
        // Two calibrations can be stretched alike and still agree: the
        // probe between them then reads too few cycles, as the run does,
        // and would drag the quiet figure down with it.
        const std::vector<bool> tooFast = FasterThanTheClockAllows(probes);
        std::vector<double> believable;
        for (std::size_t i = 0; i < probes.size(); ++i)
            if (!tooFast[i]) believable.push_back(probes[i]);
        if (believable.empty()) continue;
        std::sort(believable.begin(), believable.end());
        quiet[leg] = Percentile(believable, kQuietProbePercentile);
    }
    return quiet;
}

QuietProbe AddLegOnly(const QuietProbe& quietProbe) {
    QuietProbe add{};
    add[0] = quietProbe[0];
    return add;
}

double ProbeExcess(const KernelSamples& samples, std::size_t run, const QuietProbe& quietProbe) {
    double excess = 0;
    for (std::size_t leg = 0; leg < kProbeLegCount; ++leg)
        if (quietProbe[leg] > 0 && samples.probeTicks[run][leg] > 0)
            excess = std::max(excess, samples.RunProbeCycles(run, leg) / quietProbe[leg] - 1);
    return excess;
}

bool OnSharedCore(double probeCycles, double quietProbe) { return probeCycles > quietProbe * (1 + kSharedCoreBound); }

std::vector<bool> FasterThanTheClockAllows(const std::vector<double>& cycles) {
    std::vector<bool> tooFast(cycles.size(), false);
    if (cycles.empty()) return tooFast;
    std::vector<double> sorted = cycles;
    std::sort(sorted.begin(), sorted.end());
    const double q1 = Percentile(sorted, 0.25), q3 = Percentile(sorted, 0.75);
    const double limit = std::min(q1 - 3 * (q3 - q1), (1 - kClockStabilityBound) * Percentile(sorted, 0.5));
    for (std::size_t i = 0; i < cycles.size(); ++i) tooFast[i] = cycles[i] < limit;
    return tooFast;
}

CountedRuns CountRuns(const std::vector<RunObservation>& runs) {
    CountedRuns counted;
    counted.fates.resize(runs.size(), RunFate::Counted);
    std::vector<std::size_t> candidates;
    std::vector<double> cycles;
    for (std::size_t run = 0; run < runs.size(); ++run) {
        if (!runs[run].clockStable) {
            counted.fates[run] = RunFate::ClockUnstable;
            ++counted.clockUnstable;
        } else if (runs[run].sharedCore) {
            counted.fates[run] = RunFate::SharedCore;
            ++counted.sharedCore;
        } else {
            candidates.push_back(run);
            cycles.push_back(runs[run].cycles);
        }
    }
    const std::vector<bool> tooFast = FasterThanTheClockAllows(cycles);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (tooFast[i]) {
            counted.fates[candidates[i]] = RunFate::TooFast;
            ++counted.tooFast;
        } else {
            counted.cycles.push_back(cycles[i]);
        }
    }
    return counted;
}

CountedRuns CountRuns(const KernelSamples& samples, const QuietProbe& quietProbe) {
    std::vector<RunObservation> runs;
    runs.reserve(samples.ticks.size());
    for (std::size_t run = 0; run < samples.ticks.size(); ++run)
        runs.push_back({samples.RunCycles(run), samples.clocks[run].Stable(),
                        samples.clocks[run].Stable() && ProbeExcess(samples, run, quietProbe) > kSharedCoreBound});
    return CountRuns(runs);
}
