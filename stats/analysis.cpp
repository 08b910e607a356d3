/*
 * Turns the measured runs into a report: summaries for each kernel, a verdict on the core and the
 * clock, a comparison with a baseline, and warnings in words. Analyze drives the work and starts
 * with AnalyzeCore, because the quiet probe found there decides which runs count in the kernel
 * analyses that follow. AnalyzeMethods runs later on the finished report, taking its quiet probe
 * and kernel figures from it, and MarkOutlyingProcessors compares the reports of several
 * processors. Optional values stand for figures that could not be had, and the code tests them
 * before use.
 */
#include "analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

// snprintf cuts the text at 319 characters, so an overlong message loses its end rather than
// overrunning the buffer. The values pass through C varargs, so strings have to come as c_str().
std::string Format(const char* format, auto... values) {
    char text[320];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

double Percent(double fraction) { return 100 * fraction; }

// With stableOnly unset, unstable clocks contribute too; AnalyzeClock asks for that when it has no
// stable run to go by.
void AppendClockFactors(const KernelSamples& samples, bool stableOnly, std::vector<double>& factors) {
    for (const RunClock& clock : samples.clocks)
        if (!stableOnly || clock.Stable()) factors.push_back(clock.CyclesPerTick());
}

// The first test also guards the division. A median of 4.0 with a MAD of 0.2 is a variation of
// 5.0%, and only a ratio strictly above kRelativeMadBound warns.
void WarnOfVariation(const char* kernel, const char* unit, const Summary& s, std::vector<Warning>& warnings) {
    if (s.median <= 0 || s.mad / s.median <= kRelativeMadBound) return;
    warnings.push_back(
        {"high_variation", Format("%s kernel: %s vary by %.1f%% of the median (scaled MAD); add runs (--runs or "
                                  "--precision) or pin the thread (--pin) on an idle machine",
                                  kernel, unit, 100 * s.mad / s.median)});
}

}  // namespace

// Each figure is optional, and one that is absent gives no warning. The figures are fractions from
// 0 to 1, which Percent scales for the text.
std::vector<Warning> ActivityWarnings(const ActivityDuring& a, int runs) {
    std::vector<Warning> warnings;
    if (a.siblingBusy && *a.siblingBusy > kSiblingBusyBound) {
        std::string siblings;
        for (unsigned sibling : a.siblings) siblings += (siblings.empty() ? "" : ", ") + std::to_string(sibling);
        warnings.push_back({"sibling_busy", Format("processor %u's SMT sibling (processor %s) was busy %.0f%% of the "
                                                   "time during the runs and shares the core's units with them; pin "
                                                   "the thread (--pin) to a core whose sibling is idle, or stop the "
                                                   "other work",
                                                   a.cpu, siblings.c_str(), Percent(*a.siblingBusy))});
    }
    if (a.steal && *a.steal > kStealBound)
        warnings.push_back({"steal", Format("the hypervisor gave %.1f%% of processor %u's time during the runs to "
                                            "other guests (steal time): the host is oversubscribed; run again later, "
                                            "or on a dedicated host",
                                            Percent(*a.steal), a.cpu)});
    if (a.pressure && *a.pressure > kPressureBound)
        warnings.push_back({"cpu_pressure", Format("tasks waited for a processor %.0f%% of the time during the runs "
                                                   "(/proc/pressure/cpu): the machine has more work than processors; "
                                                   "stop other work or run again later",
                                                   Percent(*a.pressure))});
    // Two bounds must both be passed: a least number of switches, so that a few in a short
    // measurement stay silent, and a share of the runs, so that a long one is not blamed for a
    // count that is small beside its length.
    if (a.involuntarySwitches && runs > 0 && *a.involuntarySwitches >= kPreemptedLeast &&
        *a.involuntarySwitches > kPreemptedShareBound * runs)
        warnings.push_back({"preempted", Format("the thread was preempted %lld times in %d runs (involuntary context "
                                                "switches): other work ran on its processor; pin the thread (--pin) to "
                                                "an idle processor, or stop the other work",
                                                static_cast<long long>(*a.involuntarySwitches), runs)});
    return warnings;
}

const char* CoreVerdictName(CoreVerdict verdict) { return verdict == CoreVerdict::Quiet ? "quiet" : "shared"; }

// quietProbe must come from AnalyzeCore over all the kernels, since CountRuns uses it to settle
// which runs enter the cycle figures. Where too few count, cyclesPerProduct may be empty, and
// callers test it.
KernelAnalysis AnalyzeKernel(const KernelSamples& samples, double quietProbe) {
    KernelAnalysis analysis;
    analysis.name = samples.name;
    analysis.ticksPerProduct = Summarize(samples.TicksPerProduct());
    analysis.ticksPerIteration = Summarize(samples.TicksPerIteration());
    analysis.runs = CountRuns(samples, quietProbe);
    analysis.cyclesPerProduct = analysis.runs.Summarized();
    analysis.runTicks = samples.ticks;
    // These vectors run parallel to runTicks, one entry a run, including the runs left out of the
    // cycle figures. The clocks need at least as many entries as the ticks.
    for (std::size_t run = 0; run < samples.ticks.size(); ++run) {
        analysis.runCyclesPerTick.push_back(samples.clocks[run].CyclesPerTick());
        analysis.runClockStable.push_back(samples.clocks[run].Stable());
        analysis.runProbeCycles.push_back(samples.RunProbeCycles(run));
    }
    return analysis;
}

// Judges from the probe cycles of the clock-stable runs, taken over all kernels together, how
// often other work shared the core. A probe of 120 against a quiet 100 on a run found shared adds
// an excess of 0.20, and sharedExcess is the median of these.
CoreAnalysis AnalyzeCore(std::span<const KernelSamples> kernels) {
    CoreAnalysis core;
    core.quietProbe = QuietProbeCycles(kernels);
    std::vector<double> probes, excess;
    for (const KernelSamples& samples : kernels) {
        for (std::size_t run = 0; run < samples.ticks.size(); ++run) {
            // Probe cycles rest on the run's clock, so a run whose clock moved says nothing
            // reliable about sharing.
            if (!samples.clocks[run].Stable()) continue;
            const double probe = samples.RunProbeCycles(run);
            probes.push_back(probe);
            if (OnSharedCore(probe, core.quietProbe)) excess.push_back(probe / core.quietProbe - 1);
        }
    }
    core.clockStableRuns = static_cast<int>(probes.size());
    core.sharedRuns = static_cast<int>(excess.size());
    if (!excess.empty()) {
        std::sort(excess.begin(), excess.end());
        core.sharedExcess = Percentile(excess, 0.5);
    }
    // Without a clock-stable run there is nothing to take percentiles of; the verdict, median and
    // spread keep their initial values.
    if (probes.empty()) return core;
    std::sort(probes.begin(), probes.end());
    core.medianProbe = Percentile(probes, 0.5);
    const double p10 = Percentile(probes, 0.1);
    // The spread is the 90th percentile over the 10th, so a few extreme probes do not set it; 0
    // means it could not be formed.
    core.probeSpread = p10 > 0 ? Percentile(probes, 0.9) / p10 : 0;
    if (core.sharedRuns > kSharedShareBound * core.clockStableRuns) core.verdict = CoreVerdict::Shared;
    return core;
}

// Returns the reason as text, or an empty string when nothing speaks against comparing. Sharing
// seen within either set of runs is tested first; the probes are compared last, which catches a
// core that was shared throughout one set and so looked even from within.
std::string WhyNotComparable(const CoreAnalysis& now, const Baseline& baseline) {
    if (now.MostlyShared())
        return Format("the core was shared in the current run: %d of %d runs, probe %+.0f%%", now.sharedRuns,
                      now.clockStableRuns, Percent(now.sharedExcess));
    if (baseline.core && baseline.core->MostlyShared())
        return Format("the core was shared in the baseline's run: %d of %d runs", baseline.core->sharedRuns,
                      baseline.core->clockStableRuns);
    // A missing probe on either side is no evidence of sharing, so the comparison is allowed.
    if (!baseline.core || baseline.core->quietProbe <= 0 || now.quietProbe <= 0) return "";
    const double ratio = now.quietProbe / baseline.core->quietProbe;
    if (ratio > 1 + kSharedCoreBound)
        return Format("the core was shared in the current run: probe %+.0f%% over the baseline's", Percent(ratio - 1));
    // The bound is mirrored by its reciprocal, so swapping the two runs gives the same decision.
    // Were kSharedCoreBound 0.25, ratios from 0.8 to 1.25 would pass; a ratio of 0.5 reads as the
    // baseline's probe being 100% over this one.
    if (ratio < 1 / (1 + kSharedCoreBound))
        return Format("the core was shared in the baseline's run: probe %+.0f%% over this run's",
                      Percent(1 / ratio - 1));
    return "";
}

// Looks for blocks of runs whose median departs from the final one by more than chance explains.
// blockEnds holds cumulative run counts, so ends of 10 and 30 mean runs 0 to 9 and 10 to 29. The
// result is empty when no block departs.
std::optional<Drift> DriftOf(const KernelSamples& samples, const CountedRuns& runs, const std::vector<int>& blockEnds,
                             const Summary& final) {
    const double width = final.medianCi.high - final.medianCi.low;
    std::optional<Drift> drift;
    std::vector<double> medians;
    std::size_t start = 0;
    for (int end : blockEnds) {
        std::vector<double> block;
        for (std::size_t run = start; run < static_cast<std::size_t>(end) && run < runs.fates.size(); ++run)
            if (runs.fates[run] == RunFate::Counted) block.push_back(samples.RunCycles(run));
        // The start moves on before a small block is skipped; otherwise its runs would be counted
        // into the next block.
        start = static_cast<std::size_t>(end);
        // Below 6 runs a median's interval cannot reach 95%.
        if (block.size() < 6) continue;
        std::sort(block.begin(), block.end());
        const double median = Percentile(block, 0.5);
        medians.push_back(median);
        // One interval a block: at 95% each, one block in twenty would miss
        // the median by chance alone, so the confidence is shared out
        // among the blocks (Bonferroni).
        const Interval ci = MedianConfidenceInterval(block, 1 - (1 - kMedianConfidence) / blockEnds.size());
        // Excluding the final median is not enough: the block must also lie further from it than
        // the whole width of the final interval, so that a tight block a hair away raises no
        // alarm.
        const bool excludes = ci.low > final.median || ci.high < final.median;
        const double departure = std::fabs(median - final.median);
        if (excludes && departure > width && final.median > 0) {
            if (!drift) drift.emplace();
            drift->departure = std::max(drift->departure, departure / final.median);
        }
    }
    // The range covers every block large enough to have a median, not just those that departed.
    if (drift) {
        drift->lowest = *std::min_element(medians.begin(), medians.end());
        drift->highest = *std::max_element(medians.begin(), medians.end());
    }
    return drift;
}

// Summarises cycles per tick over the kernels' runs, from the stable clocks if there are some,
// otherwise from all of them, so that a range can still be shown when every run was unstable.
ClockAnalysis AnalyzeClock(std::span<const KernelSamples> kernels) {
    ClockAnalysis clock;
    for (const KernelSamples& kernel : kernels) {
        clock.unstableRuns += kernel.UnstableRuns();
        clock.runs += static_cast<int>(kernel.clocks.size());
    }
    const bool anyStable = clock.unstableRuns < clock.runs;
    std::vector<double> factors;
    for (const KernelSamples& kernel : kernels) AppendClockFactors(kernel, anyStable, factors);
    if (factors.empty()) return clock;
    std::sort(factors.begin(), factors.end());
    clock.median = Percentile(factors, 0.5);
    // The ends are percentiles at kClockRangeTail from either side rather than the extremes, so
    // isolated odd runs do not stretch the range.
    clock.lowest = Percentile(factors, kClockRangeTail);
    clock.highest = Percentile(factors, 1 - kClockRangeTail);
    return clock;
}

// Gives the relative change of clock, -0.1 for a median of 0.9 against 1.0, and only when it is
// notable twice over: outside the range the scalar runs covered themselves and larger than
// kClockStabilityBound.
std::optional<double> ClockChange(const ClockAnalysis& method, const ClockAnalysis& scalar) {
    if (method.median <= 0 || scalar.median <= 0) return std::nullopt;
    const double change = method.median / scalar.median - 1;
    const bool withinRange = method.median >= scalar.lowest && method.median <= scalar.highest;
    if (withinRange || std::abs(change) <= kClockStabilityBound) return std::nullopt;
    return change;
}

// The order matters: the core comes before the kernels, which need its quiet probe, and the
// warnings come last, as they draw on everything before them. The report keeps a pointer to the
// profile, so the profile must outlive it. A null baseline leaves the comparison empty.
Report Analyze(const StatsOptions& options, const Measurements& measured, const SystemProfile& profile,
               const Baseline* baseline) {
    Report report;
    report.options = options;
    report.profile = &profile;
    // The count is taken from the first kernel and stands for each of them.
    report.runs = measured.kernels.empty() ? 0 : static_cast<int>(measured.kernels.front().ticks.size());
    report.seconds = measured.seconds;
    report.ticksPerSecond = measured.ticksPerSecond;
    report.hypervisor = measured.hypervisor;
    report.activity = measured.activity;
    report.stopSignal = measured.stopSignal;
    report.core = AnalyzeCore(measured.kernels);
    const CoreAnalysis& core = report.core;
    for (const KernelSamples& kernel : measured.kernels)
        report.kernels.push_back(AnalyzeKernel(kernel, core.quietProbe));
    report.clock = AnalyzeClock(measured.kernels);
    const ClockAnalysis& clock = report.clock;

    if (options.precisionPercent) {
        PrecisionReached& precision = report.precision.emplace();
        precision.targetPercent = *options.precisionPercent;
        // Starts true and is cleared by the first kernel that misses the target, so it holds only
        // if each kernel reached it.
        precision.met = true;
        for (const KernelSamples& kernel : measured.kernels) {
            precision.percent.push_back(100 * CyclePrecision(kernel, core.quietProbe));
            precision.met = precision.met && precision.percent.back() <= precision.targetPercent;
        }
    }

    if (baseline) {
        BaselineComparison& comparison = report.comparison.emplace();
        comparison.path = baseline->path;
        comparison.notComparable = WhyNotComparable(core, *baseline);
        if (!baseline->core)
            comparison.note =
                "the baseline has no core probe (schema_version 2): whether its core was shared is "
                "not known";
        for (const KernelAnalysis& now : report.kernels) {
            const std::vector<double>* before = baseline->CyclesOf(now.name);
            // The entry is added before the checks that may skip the kernel, so the comparisons
            // keep the same indexes as report.kernels, with an empty one where there is nothing to
            // compare.
            std::optional<Comparison>& c = comparison.kernels.emplace_back();
            if (!before || now.runs.cycles.empty()) continue;
            c = Compare(*before, now.runs.cycles);
            // The figures are kept and only the verdict is replaced, so they can still be shown
            // beside the reason.
            if (!comparison.notComparable.empty()) c->verdict = Verdict::NotComparable;
        }
    }

    std::vector<Warning>& warnings = report.warnings;
    // A range of 1.00 to 1.05 around a median of 1.02 is a wander of 4.9%. The test for a positive
    // median keeps out a clock that was never summarised.
    if (clock.median > 0 && (clock.highest - clock.lowest) / clock.median > kClockWanderBound)
        warnings.push_back(
            {"clock_wander", Format("the core clock wandered from %.3f to %.3f cycles per tick (%.1f%%) during the "
                                    "runs; compare cycles per product rather than ticks",
                                    clock.lowest, clock.highest, 100 * (clock.highest - clock.lowest) / clock.median)});
    if (clock.runs > 0 && clock.unstableRuns > kUnstableShareBound * clock.runs)
        warnings.push_back(
            {"clock_unstable", Format("%d of %d runs (%.0f%%) were clock-unstable and are left out of the cycle "
                                      "figures; pin the thread (--pin) on an idle machine, or add runs",
                                      clock.unstableRuns, clock.runs, 100.0 * clock.unstableRuns / clock.runs)});
    // The stronger case comes first, since its message says that no cycle figures are given, while
    // the milder one says the shared runs were left out.
    if (core.MostlyShared())
        warnings.push_back(
            {"shared_core", Format("the core was shared with other work in %d of %d clock-stable runs (probe "
                                   "%+.0f%%): too few quiet runs to stand for the kernels, so no cycle figures are "
                                   "given; run again later, or pin the thread (--pin) to another core",
                                   core.sharedRuns, core.clockStableRuns, Percent(core.sharedExcess))});
    else if (core.verdict == CoreVerdict::Shared)
        warnings.push_back(
            {"shared_core", Format("the core was shared with other work in %d of %d clock-stable runs (probe "
                                   "%+.0f%%); they are left out of the cycle figures; run again later, pin the "
                                   "thread (--pin) to another core, or compare only runs marked quiet",
                                   core.sharedRuns, core.clockStableRuns, Percent(core.sharedExcess))});
    for (std::size_t k = 0; k < report.kernels.size(); ++k) {
        const KernelAnalysis* kernel = &report.kernels[k];
        const char* name = kernel->name.c_str();
        // When no cycle figures exist, the tick figures are what the reader sees, so the sample
        // size and the confidence are taken from them instead.
        const std::size_t counted =
            kernel->cyclesPerProduct ? kernel->cyclesPerProduct->count : kernel->ticksPerProduct.count;
        if (counted < kFewestForMedianInterval)
            warnings.push_back({"small_sample", Format("%s kernel: %zu counted runs; the median's 95%% interval needs "
                                                       "%zu, so the one shown is the min to the max, at %.0f%%; add "
                                                       "runs (--runs or --precision)",
                                                       name, counted, kFewestForMedianInterval,
                                                       100 * (kernel->cyclesPerProduct
                                                                  ? kernel->cyclesPerProduct->medianCi.confidence
                                                                  : kernel->ticksPerProduct.medianCi.confidence))});
        if (kernel->cyclesPerProduct) WarnOfVariation(name, "cycles per product", *kernel->cyclesPerProduct, warnings);
        WarnOfVariation(name, "ticks per product", kernel->ticksPerProduct, warnings);
        if (!options.precisionPercent || !kernel->cyclesPerProduct) continue;
        // measured.kernels and report.kernels share their order, so index k reaches the same
        // kernel's raw samples and analysis.
        const std::optional<Drift> drift =
            DriftOf(measured.kernels[k], kernel->runs, measured.blockEnds, *kernel->cyclesPerProduct);
        if (drift)
            warnings.push_back({"drift", Format("%s kernel: the median cycles drifted during the runs, from %.3f to "
                                                "%.3f between blocks (up to %.2f%% from the final median); the "
                                                "figure depends on when it was taken: run again on an idle machine",
                                                name, drift->lowest, drift->highest, Percent(drift->departure))});
    }
    // clock.runs adds up the runs of all kernels, whereas report.runs is the number for one.
    for (Warning& warning : ActivityWarnings(measured.activity, clock.runs)) warnings.push_back(std::move(warning));
    if (measured.hypervisor)
        warnings.push_back({"hypervisor",
                            "running under a hypervisor (CPUID.1:ECX bit 31): other guests move the clock and "
                            "the ticks; compare cycles rather than ticks, and pin the thread (--pin)"});
    return report;
}

// Builds one table, the kernels' rows first and then one row for each method run, in cycles judged
// against the same quiet probe. A method the processor does not support keeps its row with what it
// needs, but no figures.
std::vector<MethodRow> AnalyzeMethods(const Report& kernels, std::span<const KernelSamples> kernelSamples,
                                      const std::vector<MethodRun>& runs) {
    // The reference clock is taken from the kernels and the single-lane methods. Methods with more
    // lanes stay out, because wide vector code can lower the core clock and would blur the very
    // change that ClockChange looks for.
    std::vector<KernelSamples> scalarRuns(kernelSamples.begin(), kernelSamples.end());
    for (const MethodRun& run : runs) {
        if (run.method->lanes > 1) continue;
        scalarRuns.push_back(run.throughput);
        scalarRuns.push_back(run.latency);
    }
    const ClockAnalysis scalarClock = AnalyzeClock(scalarRuns);

    std::vector<MethodRow> rows;
    // Rows pair report kernels with kKernels by index, so both must be in the same order; the
    // second bound keeps the index inside the table.
    for (std::size_t k = 0; k < kernels.kernels.size() && k < std::size(kKernels); ++k) {
        MethodRow& row = rows.emplace_back();
        row.name = kernels.kernels[k].name;
        row.domain = "the kernel";
        row.operands = OperandSet::KernelOperands;
        row.lanes = kKernels[k].lanes;
        row.productsPerIteration = KERNEL_PRODUCTS_PER_ITERATION;
        row.throughput = kernels.kernels[k].cyclesPerProduct;
        row.throughputRuns = kernels.kernels[k].runs;
        row.ticks = kernels.kernels[k].ticksPerProduct;
        row.clock = kernels.clock;
    }
    std::optional<double> div50, divLargest;
    for (const MethodRun& run : runs) {
        MethodRow& row = rows.emplace_back();
        row.name = run.method->name;
        row.domain = run.method->domain;
        row.operands = run.operands;
        row.lanes = run.method->lanes;
        row.productsPerIteration = run.method->productsPerIteration;
        row.modulus = run.modulus;
        row.supported = run.supported;
        if (!run.supported) {
            row.needs = run.method->needs;
            continue;
        }
        row.throughputRuns = CountRuns(run.throughput, kernels.core.quietProbe);
        row.throughput = row.throughputRuns.Summarized();
        row.latency = CountRuns(run.latency, kernels.core.quietProbe).Summarized();
        row.clock = AnalyzeClock(std::array{run.throughput, run.latency});
        row.clockChange = ClockChange(row.clock, scalarClock);
        if (!run.throughput.ticks.empty()) row.ticks = Summarize(run.throughput.TicksPerProduct());
        // The medians of "div" are remembered for each operand set, as products of different
        // operand sizes are not compared with one another.
        if (row.name == "div" && row.throughput)
            (run.operands == OperandSet::Random50Bit ? div50 : divLargest) = row.throughput->median;
    }
    // This is a second pass because the "div" rows may come after rows that need them. With div at
    // 12 cycles and a row at 3 the figure is 4, so above 1 means faster than div. Kernel rows are
    // set against the 50-bit operands.
    for (MethodRow& row : rows) {
        const std::optional<double>& div = row.operands == OperandSet::LargestModulus ? divLargest : div50;
        if (div && row.throughput && row.throughput->median > 0) row.relativeToDiv = *div / row.throughput->median;
    }
    return rows;
}

// For each kernel, takes the median of the processors' medians as the reference and adds the
// kernel's name to differs on those that stand apart from it. Processors without cycle figures are
// passed over.
void MarkOutlyingProcessors(std::vector<ProcessorRun>& processors) {
    for (const KernelRoutine& kernel : kKernels) {
        std::vector<double> medians;
        const auto figure = [&](const ProcessorRun& processor) -> const std::optional<Summary>* {
            for (const KernelAnalysis& analysis : processor.report.kernels)
                if (analysis.name == kernel.name && analysis.cyclesPerProduct) return &analysis.cyclesPerProduct;
            return nullptr;
        };
        for (const ProcessorRun& processor : processors)
            if (const auto* cycles = figure(processor)) medians.push_back((*cycles)->median);
        if (medians.size() < 3) continue;  // two have no majority to differ from
        std::sort(medians.begin(), medians.end());
        const double reference = Percentile(medians, 0.5);
        for (ProcessorRun& processor : processors) {
            const auto* cycles = figure(processor);
            if (!cycles) continue;
            const Summary& s = **cycles;
            // Both tests must hold: the reference lies outside the processor's own interval, and
            // the gap exceeds kNoiseThreshold. Medians of 4.0, 4.0 and 4.4 give a reference of
            // 4.0, so the third is 10% off.
            const bool outside = reference < s.medianCi.low || reference > s.medianCi.high;
            if (outside && std::abs(s.median / reference - 1) > kNoiseThreshold)
                processor.differs.push_back(kernel.name);
        }
    }
}
