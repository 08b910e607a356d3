#include "analysis/run_fates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "analysis/processor_record.h"
#include "engine/core_clock.h"

std::optional<Summary> CycleSummary(const JudgedRuns& runs) {
    if (runs.counted.empty() || !runs.noFigure.empty()) return std::nullopt;
    return FigureSummary(runs.counted, runs.thresholds.figureSpread);
}

QuietProbe QuietProbeCycles(std::span<const RoutineSamples> samples) {
    std::vector<const RoutineSamples*> routines;
    for (const RoutineSamples& routine : samples) routines.push_back(&routine);
    return QuietProbeCycles(routines);
}

QuietProbe QuietProbeCycles(const std::vector<const RoutineSamples*>& samples) {
    QuietProbe quiet{};
    if (samples.empty()) return quiet;
    const Thresholds& thresholds = samples.front()->thresholds;
    for (std::size_t leg = 0; leg < kProbeLegCount; ++leg) {
        std::vector<double> probes;
        for (const RoutineSamples* routine : samples)
            for (std::size_t run = 0; run < routine->runs.size(); ++run)
                if (routine->runs[run].Clock().Stable(thresholds.clockStabilityBound) &&
                    routine->runs[run].probe[leg] > 0)
                    probes.push_back(routine->RunProbeCycles(run, leg));
        if (probes.empty()) continue;
        std::sort(probes.begin(), probes.end());
        // The leg's floor, as a routine's: two calibrations stretched alike
        // make the probe between them read too few cycles, as rarely and
        // as scattered as the runs that read too fast, and no floor.
        if (const std::optional<FloorBounds> floor = FindFloor(probes, thresholds.otherBand, thresholds)) {
            const auto low = std::lower_bound(probes.begin(), probes.end(), floor->low);
            const auto high = std::upper_bound(probes.begin(), probes.end(), floor->high);
            quiet[leg] = Percentile(std::vector<double>(low, high), 0.5);
        } else {
            // Where no floor stands out, the believable low end.
            const std::vector<bool> tooFast = FasterThanTheClockAllows(probes, thresholds);
            std::vector<double> believable;
            for (std::size_t i = 0; i < probes.size(); ++i)
                if (!tooFast[i]) believable.push_back(probes[i]);
            quiet[leg] = Percentile(believable, thresholds.probeFallbackPercentile);
        }
    }
    return quiet;
}

QuietProbe MethodsQuietProbe(const QuietProbe& kernels) {
    // The other legs stay 0, so ProbeExcess passes over them.
    QuietProbe add{};
    add[0] = kernels[0];
    return add;
}

double ProbeExcess(const RoutineSamples& samples, std::size_t run, const QuietProbe& quietProbe) {
    double excess = 0;
    for (std::size_t leg = 0; leg < kProbeLegCount; ++leg)
        if (quietProbe[leg] > 0 && samples.runs[run].probe[leg] > 0)
            excess = std::max(excess, samples.RunProbeCycles(run, leg) / quietProbe[leg] - 1);
    return excess;
}

bool OnSharedCore(double probeCycles, double quietProbe, const Thresholds& thresholds) {
    // Strictly above, so a probe exactly at the bound is still quiet, as in ProbeQuiet. Here a
    // quiet figure of 0 is not taken as unjudged: any positive probe would read as shared.
    return probeCycles > quietProbe * (1 + thresholds.sharedCoreBound);
}

std::vector<bool> FasterThanTheClockAllows(const std::vector<double>& cycles, const Thresholds& thresholds) {
    std::vector<bool> tooFast(cycles.size(), false);
    if (cycles.empty()) return tooFast;
    std::vector<double> sorted = cycles;
    std::sort(sorted.begin(), sorted.end());
    const double q1 = Percentile(sorted, 0.25), q3 = Percentile(sorted, 0.75);
    const double limit = std::min(q1 - 3 * (q3 - q1), (1 - thresholds.clockStabilityBound) * Percentile(sorted, 0.5));
    for (std::size_t i = 0; i < cycles.size(); ++i) tooFast[i] = cycles[i] < limit;
    return tooFast;
}

namespace {

// Each clock-stable run's fate against the floor (none: the fence says
// which are too fast), and the counted runs' cycles.
void JudgeAgainst(const std::optional<FloorBounds>& floor, const std::vector<std::size_t>& stable,
                  const std::vector<double>& cycles, const Thresholds& thresholds, std::vector<MeasuredRun>& runs,
                  JudgedRuns& judged) {
    judged.floor = floor;
    judged.counted.clear();
    const std::vector<bool> fenced =
        floor ? std::vector<bool>(cycles.size()) : FasterThanTheClockAllows(cycles, thresholds);
    for (std::size_t i = 0; i < stable.size(); ++i) {
        const bool below = floor ? cycles[i] < floor->low : fenced[i];
        const bool within = !below && floor && cycles[i] <= floor->high;
        runs[stable[i]].fate = below ? RunFate::TooFast : within ? RunFate::Counted : RunFate::SharedCore;
        if (within) judged.counted.push_back(cycles[i]);
    }
}

double MedianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return Percentile(values, 0.5);
}

// The runs at the record, where the runs form no floor of their own: as
// many as recordLeastRuns, and more than twice as many as lie below it; none
// otherwise.
std::optional<FloorBounds> RunsAtRecord(const std::vector<double>& cycles, const RecordFigure& record, double band,
                                        const Thresholds& thresholds) {
    const double low = record.spreadLow / (1 + band / 2), high = record.spreadHigh * (1 + band / 2);
    std::size_t at = 0, below = 0;
    double lowest = INFINITY, highest = 0;
    for (const double c : cycles) {
        below += c < low;
        if (c < low || c > high) continue;
        ++at;
        lowest = std::min(lowest, c);
        highest = std::max(highest, c);
    }
    if (at < thresholds.recordLeastRuns || at <= 2 * below) return std::nullopt;
    return FloorBounds{lowest, highest};
}

}  // namespace

void WithholdAll(JudgedRuns& judged, std::vector<MeasuredRun>& runs, const std::string& why) {
    judged.noFigure = why;
    judged.onRecord = false;
    for (MeasuredRun& run : runs)
        if (run.fate == RunFate::Counted) {
            run.fate = RunFate::SharedCore;
            ++judged.sharedCore;
        }
    judged.counted.clear();
}

JudgedRuns CountRuns(double band, std::vector<MeasuredRun>& runs, const Thresholds& thresholds,
                     const RecordFigure* record, bool shapeMatters) {
    JudgedRuns judged;
    judged.thresholds = thresholds;
    judged.runs = static_cast<int>(runs.size());
    std::vector<std::size_t> stable;
    std::vector<double> cycles, probeQuiet;
    for (std::size_t run = 0; run < runs.size(); ++run) {
        runs[run].fate = runs[run].clockStable ? RunFate::SharedCore : RunFate::ClockUnstable;
        if (runs[run].clockStable) {
            stable.push_back(run);
            cycles.push_back(runs[run].cycles);
            if (runs[run].probeQuiet) probeQuiet.push_back(runs[run].cycles);
        } else {
            ++judged.clockUnstable;
        }
    }
    if (runs.empty()) judged.noFigure = "no run";
    if (stable.empty()) {
        if (judged.noFigure.empty()) judged.noFigure = "no clock-stable run";
        return judged;
    }
    // Runs that read their clock wrong are too rare and too scattered to
    // form a floor; below one, every run is too fast. Without a floor the
    // fence says which are.
    JudgeAgainst(FindFloor(cycles, band, thresholds), stable, cycles, thresholds, runs, judged);
    std::vector<double> sorted = cycles;
    std::sort(sorted.begin(), sorted.end());
    const std::string ramp = shapeMatters ? RampFault(sorted, band, thresholds) : "";
    judged.noFigure = !judged.floor   ? NoFloorReason(cycles.size(), thresholds)
                      : !ramp.empty() ? ramp
                                      : FloorFault(*judged.floor, probeQuiet, thresholds);
    const bool noBandOfItsOwn = !judged.floor || !ramp.empty();
    if (record) {
        // Runs that reach the record but form no quiet band of their own (a
        // core busy but for moments) stand where the record says the quiet
        // core's runs lie, if they confirm it; a floor of enough runs that
        // matches the record within its spread between invocations stands
        // on it, ramp or not. Any other floor stands within the record's
        // band.
        const JudgedRuns own = judged;
        std::vector<RunFate> ownFates;
        for (const MeasuredRun& run : runs) ownFates.push_back(run.fate);
        const std::optional<FloorBounds> atRecord =
            noBandOfItsOwn && cycles.size() >= thresholds.floorLeastRuns
                ? RunsAtRecord(cycles, *record, band, thresholds)
                : std::nullopt;
        if (atRecord) JudgeAgainst(atRecord, stable, cycles, thresholds, runs, judged);
        const std::optional<LowestWindow> window = FindLowestWindow(sorted, band, thresholds);
        const std::size_t least = atRecord ? thresholds.recordLeastRuns : window ? window->enough : SIZE_MAX;
        const bool standing = atRecord || judged.noFigure.empty() || judged.noFigure == ramp;
        if (judged.floor && standing && judged.counted.size() >= least &&
            ConfirmsRecord(*record, MedianOf(judged.counted))) {
            judged.noFigure.clear();
            judged.onRecord = true;
        } else if (atRecord) {
            judged = own;
            for (std::size_t run = 0; run < runs.size(); ++run) runs[run].fate = ownFates[run];
        } else if (judged.noFigure.empty() && !judged.counted.empty()) {
            judged.noFigure = AboveRecord(MedianOf(judged.counted), *record);
        }
    }
    judged.slowedThroughout = !judged.noFigure.empty() && cycles.size() >= thresholds.floorLeastRuns;
    // A floor that does not stand is no quiet core: none of its runs count.
    if (!judged.noFigure.empty()) {
        for (MeasuredRun& run : runs)
            if (run.fate == RunFate::Counted) run.fate = RunFate::SharedCore;
        judged.counted.clear();
    }
    for (const MeasuredRun& run : runs) {
        judged.sharedCore += run.fate == RunFate::SharedCore;
        judged.tooFast += run.fate == RunFate::TooFast;
    }
    return judged;
}

std::vector<MeasuredRun> EveryRun(const RoutineSamples& samples, const QuietProbe& quietProbe) {
    const Thresholds& thresholds = samples.thresholds;
    std::vector<MeasuredRun> runs;
    runs.reserve(samples.runs.size());
    for (std::size_t run = 0; run < samples.runs.size(); ++run) {
        const SampledRun& sampled = samples.runs[run];
        MeasuredRun& each = runs.emplace_back();
        static_cast<RawRun&>(each) = sampled;  // what was measured, as it was
        each.cycles = samples.RunCycles(run);
        each.cyclesPerTick = sampled.Clock().CyclesPerTick();
        each.clockStable = sampled.Clock().Stable(thresholds.clockStabilityBound);
        for (std::size_t leg = 0; leg < kProbeLegCount; ++leg)
            each.probeLegCycles.push_back(sampled.probe[leg] > 0 ? samples.RunProbeCycles(run, leg) : 0);
        each.probeExcess = ProbeExcess(samples, run, quietProbe);
        each.probeQuiet = each.probeExcess <= thresholds.sharedCoreBound;
    }
    return runs;
}

JudgedRuns CountRuns(const RoutineSamples& samples, const QuietProbe& quietProbe, const RecordFigure* record,
                     std::vector<MeasuredRun>& everyRun, bool shapeMatters) {
    everyRun = EveryRun(samples, quietProbe);
    return CountRuns(samples.Band(), everyRun, samples.thresholds, record, shapeMatters);
}

JudgedRuns CountRowRuns(double band, std::vector<MeasuredRun>& runs, const Thresholds& thresholds,
                        const RecordFigure* record, CoreVerdict verdict) {
    JudgedRuns judged = CountRuns(band, runs, thresholds, record, verdict != CoreVerdict::Quiet);
    if (verdict == CoreVerdict::BusyThroughout && !record && judged.noFigure.empty())
        WithholdAll(judged, runs, kBusyWithoutRecord);
    return judged;
}

bool SaysTheCoreWasShared(const JudgedRuns& judged, const MeasuredRun& run) {
    if (run.fate != RunFate::SharedCore) return false;
    if (judged.floor) return run.cycles > judged.floor->low * (1 + judged.thresholds.slowedMargin);
    return static_cast<std::size_t>(judged.ClockStable()) >= judged.thresholds.floorLeastRuns;
}

CoreEvidence ProbeEvidence(const QuietProbe& quiet, const ProcessorRecord* record) {
    CoreEvidence evidence;
    evidence.legAboveRecord = !LegsAboveRecord(quiet, record).empty();
    return evidence;
}

void AddEvidence(CoreEvidence& evidence, const JudgedRuns& judged, const std::vector<MeasuredRun>& runs) {
    evidence.thresholds = judged.thresholds;
    for (const MeasuredRun& run : runs) {
        evidence.clockStableRuns += run.clockStable;
        evidence.slowedRuns += SaysTheCoreWasShared(judged, run);
    }
    evidence.slowedThroughout = evidence.slowedThroughout || judged.slowedThroughout;
}

CoreVerdict CoreVerdictFor(const CoreEvidence& evidence) {
    const bool shared = evidence.slowedRuns > evidence.thresholds.sharedShareBound * evidence.clockStableRuns;
    if (evidence.slowedThroughout || (evidence.legAboveRecord && shared)) return CoreVerdict::BusyThroughout;
    return shared ? CoreVerdict::Shared : CoreVerdict::Quiet;
}
