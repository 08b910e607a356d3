#include "analysis/warnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/statistics.h"
#include "analysis/wording.h"
#include "engine/core_clock.h"

namespace {

// What a user can still do about other work on the processor: pin the
// thread, where it is not pinned yet, or run elsewhere.
std::string ElsewhereAdvice(bool pinned, const char* where) {
    return pinned ? std::string("run on ") + where : std::string("pin the thread (--pin) to ") + where;
}

// "run again later, pin the thread (--pin) to another core", or for a
// pinned run "run again later or on another core".
const char* RunAgainAdvice(bool pinned) {
    return pinned ? "run again later or on another core" : "run again later, pin the thread (--pin) to another core";
}

void WarnOfVariation(const char* kernel, const char* unit, const Summary& s, double bound, bool pinned,
                     std::vector<Warning>& warnings) {
    if (s.median <= 0 || s.mad / s.median <= bound) return;
    warnings.push_back(
        {Warning::Kind::HighVariation,
         Format("%s kernel: %s vary by %.1f%% of the median (scaled MAD); add runs (--runs or "
                "--precision), or %s",
                kernel, unit, Percent(s.mad / s.median), ElsewhereAdvice(pinned, "an idle core").c_str())});
}

}  // namespace

std::vector<Warning> ActivityWarnings(const ActivityDuring& a, int runs, const Thresholds& thresholds, bool pinned) {
    std::vector<Warning> warnings;
    if (a.siblingBusy && *a.siblingBusy > thresholds.siblingBusyBound) {
        std::string siblings;
        for (unsigned sibling : a.siblings) siblings += (siblings.empty() ? "" : ", ") + std::to_string(sibling);
        warnings.push_back(
            {Warning::Kind::SiblingBusy, Format("processor %u's SMT sibling (processor %s) was busy %.0f%% of the "
                                                "time during the runs and shares the core's units with them; %s, "
                                                "or stop the other work",
                                                a.cpu, siblings.c_str(), Percent(*a.siblingBusy),
                                                ElsewhereAdvice(pinned, "a core whose sibling is idle").c_str())});
    }
    if (a.steal && *a.steal > thresholds.stealBound)
        warnings.push_back(
            {Warning::Kind::Steal, Format("the hypervisor gave %.1f%% of processor %u's time during the runs to "
                                          "other guests (steal time): the host is oversubscribed; run again later, "
                                          "or on a dedicated host",
                                          Percent(*a.steal), a.cpu)});
    if (a.pressure && *a.pressure > thresholds.pressureBound)
        warnings.push_back(
            {Warning::Kind::CpuPressure, Format("tasks waited for a processor %.0f%% of the time during the runs "
                                                "(/proc/pressure/cpu): the machine has more work than processors; "
                                                "stop other work or run again later",
                                                Percent(*a.pressure))});
    if (a.involuntarySwitches && runs > 0 && *a.involuntarySwitches >= thresholds.preemptedLeast &&
        *a.involuntarySwitches > thresholds.preemptedShareBound * runs)
        warnings.push_back(
            {Warning::Kind::Preempted, Format("the thread was preempted %lld times in %d runs (involuntary context "
                                              "switches): other work ran on its processor; %s, or stop the other "
                                              "work",
                                              static_cast<long long>(*a.involuntarySwitches), runs,
                                              ElsewhereAdvice(pinned, "an idle processor").c_str())});
    return warnings;
}

void PlacementNotes(const Placement& placement, std::vector<Warning>& warnings) {
    if (placement.basis == PlacementBasis::OnlyOne)
        warnings.push_back(
            {Warning::Kind::OneProcessor,
             Format("this process may run on processor %u alone: there was no processor to choose", placement.chosen),
             Warning::Level::Note});
    const bool anyQuiet = std::any_of(placement.candidates.begin(), placement.candidates.end(),
                                      [](const CandidateReading& reading) { return reading.quiet; });
    if (!placement.candidates.empty() && !anyQuiet)
        warnings.push_back({Warning::Kind::NoQuietProcessor,
                            Format("no processor read quiet before the runs: they began on processor %u, which read "
                                   "least above",
                                   placement.chosen),
                            Warning::Level::Note});
}

std::optional<Drift> DriftOf(const std::vector<MeasuredRun>& runs, const std::vector<int>& blockEnds,
                             const Summary& final) {
    const double width = final.medianCi.high - final.medianCi.low;
    std::optional<Drift> drift;
    std::vector<double> medians;
    std::size_t start = 0;
    for (int end : blockEnds) {
        std::vector<double> block;
        for (std::size_t run = start; run < static_cast<std::size_t>(end) && run < runs.size(); ++run)
            if (runs[run].fate == RunFate::Counted) block.push_back(runs[run].cycles);
        start = static_cast<std::size_t>(end);
        // Below this a median's interval cannot reach 95%.
        if (block.size() < kFewestForMedianInterval) continue;
        std::sort(block.begin(), block.end());
        const double median = Percentile(block, 0.5);
        medians.push_back(median);
        // One interval a block: at 95% each, one block in twenty would miss
        // the median by chance alone, so the confidence is shared out
        // among the blocks (Bonferroni).
        const Interval ci = MedianConfidenceInterval(block, 1 - (1 - kMedianConfidence) / blockEnds.size());
        const bool excludes = ci.low > final.median || ci.high < final.median;
        const double departure = std::fabs(median - final.median);
        if (excludes && departure > width && final.median > 0) {
            if (!drift) drift.emplace();
            drift->departure = std::max(drift->departure, departure / final.median);
        }
    }
    if (drift) {
        drift->lowest = *std::min_element(medians.begin(), medians.end());
        drift->highest = *std::max_element(medians.begin(), medians.end());
    }
    return drift;
}

std::vector<Warning> KernelWarnings(const RoutineResult& kernel, const std::vector<int>& blockEnds, bool precision,
                                    bool pinned) {
    const Thresholds& thresholds = kernel.judged.thresholds;
    std::vector<Warning> warnings;
    const char* name = kernel.name.c_str();
    if (!kernel.cycles)
        warnings.push_back(
            {Warning::Kind::NoFigure, Format("%s kernel: no cycle figure: %s; add runs (--runs, --max-seconds) "
                                             "or run again on an idle core",
                                             name, kernel.judged.noFigure.c_str())});
    const Summary& sample = kernel.cycles ? *kernel.cycles : *kernel.ticks;
    if (sample.count < kFewestForMedianInterval)
        warnings.push_back(
            {Warning::Kind::SmallSample,
             Format("%s kernel: %zu runs; a median's 95%% interval needs %zu, so the range shown is only the "
                    "min to the max, which covers the median with %.0f%% confidence; add runs (--runs)",
                    name, sample.count, kFewestForMedianInterval, Percent(sample.medianCi.confidence))});
    if (kernel.cycles)
        WarnOfVariation(name, "cycles per product", *kernel.cycles, thresholds.relativeMadBound, pinned, warnings);
    WarnOfVariation(name, "ticks per product", *kernel.ticks, thresholds.relativeMadBound, pinned, warnings);
    if (!precision || !kernel.cycles) return warnings;
    const std::optional<Drift> drift = DriftOf(kernel.everyRun, blockEnds, *kernel.cycles);
    if (drift)
        warnings.push_back(
            {Warning::Kind::Drift, Format("%s kernel: the median cycles drifted during the runs, from %.3f to "
                                          "%.3f between blocks (up to %.2f%% from the final median); the "
                                          "figure depends on when it was taken: run again on an idle machine",
                                          name, drift->lowest, drift->highest, Percent(drift->departure))});
    return warnings;
}

namespace {

// The clock's: a wander of the factor across the invocation (a note: the
// cycles stand), and runs the clock's change left without a figure.
void ClockWarnings(const ClockAnalysis& clock, Warning::Level standing, bool pinned, const Thresholds& thresholds,
                   std::vector<Warning>& warnings) {
    if (clock.median > 0 && (clock.highest - clock.lowest) / clock.median > thresholds.clockWanderBound)
        warnings.push_back(
            {Warning::Kind::ClockWander,
             Format("the clock wandered from %.3f to %.3f cycles per tick (%.1f%%): compare cycles, not ticks",
                    clock.lowest, clock.highest, Percent((clock.highest - clock.lowest) / clock.median)),
             Warning::Level::Note});
    if (clock.runs > 0 && clock.unstableRuns > thresholds.unstableShareBound * clock.runs)
        warnings.push_back(
            {Warning::Kind::ClockUnstable,
             Format("%d of %d runs (%.0f%%) were clock-unstable and are left out of the cycle figures; %s, or add runs",
                    clock.unstableRuns, clock.runs, 100.0 * clock.unstableRuns / clock.runs,
                    ElsewhereAdvice(pinned, "an idle core").c_str()),
             standing});
}

// The core's verdict in words: busy throughout, with or without every
// figure; a probe leg above its record alone; shared.
void CoreWarnings(const CoreAnalysis& core, double seconds, bool everyFigure, Warning::Level standing, bool pinned,
                  std::vector<Warning>& warnings) {
    // How long the core was shared, as the share of the runs' wall time.
    const double sharedSeconds = core.clockStableRuns > 0 ? seconds * core.sharedRuns / core.clockStableRuns : 0;
    std::string legsAbove;
    for (const std::string& leg : core.legsAboveRecord) legsAbove += (legsAbove.empty() ? "" : ", ") + leg;
    if (core.verdict == CoreVerdict::BusyThroughout && !everyFigure)
        warnings.push_back(
            {Warning::Kind::BusyThroughout,
             Format("other work on the core slowed every run of a kernel: no quiet spell to stand on, and its figure "
                    "is withheld (%d of %d clock-stable runs slowed, by %+.1f%%); %s, or stop the other work",
                    core.sharedRuns, core.clockStableRuns, Percent(core.slowedBy), RunAgainAdvice(pinned))});
    // Busy throughout by the probe, beside kernels that other work slowed,
    // while each kernel's quiet floor still stood.
    if (core.verdict == CoreVerdict::BusyThroughout && everyFigure)
        warnings.push_back({Warning::Kind::BusyThroughout,
                            Format("other work shared the core for the whole invocation: the probe read above its "
                                   "record (%s) and %d of %d clock-stable runs were slowed, by %+.1f%%: left out, the "
                                   "figures stand on the quiet floor's runs",
                                   legsAbove.c_str(), core.sharedRuns, core.clockStableRuns, Percent(core.slowedBy)),
                            Warning::Level::Note});
    // A leg above its record beside kernels that ran as a quiet core's: the
    // leg's own noise, or other work on its unit alone.
    if (core.verdict != CoreVerdict::BusyThroughout && !core.legsAboveRecord.empty())
        warnings.push_back({Warning::Kind::ProbeAboveRecord,
                            Format("the probe read above its record (%s), yet the kernels' runs show no core busy "
                                   "throughout: the verdict stands on the kernels",
                                   legsAbove.c_str()),
                            Warning::Level::Note});
    if (core.verdict == CoreVerdict::Shared)
        warnings.push_back(
            {Warning::Kind::SharedCore,
             everyFigure
                 ? Format("other work slowed %d of %d clock-stable runs by %+.1f%% (about %s): left out, "
                          "the figures stand on the quiet floor's runs",
                          core.sharedRuns, core.clockStableRuns, Percent(core.slowedBy),
                          SecondsOf(sharedSeconds, seconds).c_str())
                 : Format("other work on the core slowed the kernels in %d of %d clock-stable runs (about %s, by "
                          "%+.1f%%); the runs left no quiet floor to stand on for every kernel; %s, or stop "
                          "the other work",
                          core.sharedRuns, core.clockStableRuns, SecondsOf(sharedSeconds, seconds).c_str(),
                          Percent(core.slowedBy), RunAgainAdvice(pinned)),
             standing});
}

}  // namespace

std::vector<Warning> RunWarnings(const Report& report) {
    const Thresholds& thresholds = report.settings.thresholds;
    std::vector<Warning> warnings;
    const bool pinned = report.options.pinCpu.has_value();
    const std::vector<const RoutineResult*> kernels = report.Kernels();
    // Where every figure stood, what the core or the clock did is a note:
    // the figures are right all the same.
    const bool everyFigure =
        std::all_of(kernels.begin(), kernels.end(), [](const RoutineResult* kernel) { return kernel->cycles; });
    const Warning::Level standing = everyFigure ? Warning::Level::Note : Warning::Level::Warning;
    ClockWarnings(report.clock, standing, pinned, thresholds, warnings);
    CoreWarnings(report.core, report.seconds, everyFigure, standing, pinned, warnings);
    for (const RoutineResult* kernel : kernels)
        warnings.insert(warnings.end(), kernel->kernelOnly.warnings.begin(), kernel->kernelOnly.warnings.end());
    for (Warning& warning : ActivityWarnings(report.activity, report.clock.runs, thresholds, pinned)) {
        warning.level = standing;
        warnings.push_back(std::move(warning));
    }
    if (report.hypervisor)
        warnings.push_back({Warning::Kind::Hypervisor,
                            std::string("under a hypervisor: other guests move the clock and the ticks; compare "
                                        "cycles, not ticks") +
                                (pinned ? "" : ", and pin the thread (--pin)"),
                            Warning::Level::Note});
    if (report.placement) PlacementNotes(*report.placement, warnings);
    return warnings;
}
