// A run's report: each kernel's figures and which runs counted, the core
// and the clock over the invocation, the methods' rows, the comparison
// with a baseline, what a signal cut short, and the warnings.
#include <algorithm>
#include <cmath>

#include "analysis/analysis.h"
#include "analysis/compare_results.h"
#include "analysis/compare_samples.h"
#include "analysis/processor_record.h"
#include "analysis/run_fates.h"
#include "analysis/statistics.h"
#include "analysis/warnings.h"
#include "analysis/wording.h"
#include "engine/core_clock.h"
#include "engine/system.h"
#include "method.h"

namespace {

void AppendClockFactors(const RoutineSamples& samples, bool stableOnly, double bound, std::vector<double>& factors) {
    for (const SampledRun& run : samples.runs)
        if (!stableOnly || run.Clock().Stable(bound)) factors.push_back(run.Clock().CyclesPerTick());
}

// What a signal cut short: the kernels' runs (and so every method row), or
// the methods' rows from the one it stopped on.
std::optional<Interruption> RunInterruption(const Report& report, int kernelsSignal, int methodsSignal) {
    const int signal = kernelsSignal ? kernelsSignal : methodsSignal;
    if (!signal) return std::nullopt;
    Interruption interruption;
    interruption.signalNumber = signal;
    interruption.signal = SignalName(signal);
    interruption.during = kernelsSignal ? InterruptedRuns::Kernels : InterruptedRuns::Methods;
    interruption.runsEach = report.runsEach;
    for (const RoutineResult& routine : report.routines) {
        const bool cutShort = routine.IsKernel() ? kernelsSignal != 0 : routine.state == RoutineState::CutShort;
        if (cutShort) interruption.cutShort.push_back(routine.RowName());
        if (routine.state == RoutineState::NotReached) interruption.notReached.push_back(routine.RowName());
    }
    return interruption;
}

}  // namespace

Settings MeasurementSettings(const Thresholds& thresholds) {
    Settings s;
    s.iterationsPerRun = KERNEL_ITERATIONS_PER_RUN;
    s.productsPerIteration = KERNEL_PRODUCTS_PER_ITERATION;
    s.imulLatencyCycles = kImulLatencyCycles;
    s.calibrationImuls = kCalibrationChainIterations * kImulsPerChainIteration;
    s.clockStabilityBound = thresholds.clockStabilityBound;
    for (const ProbeLeg& leg : kProbeLegs) s.probe += std::string(s.probe.empty() ? "" : "; then ") + leg.block;
    s.probeAddsPerRun = kProbeLegs[0].iterations * static_cast<std::uint64_t>(kProbeLegs[0].opsPerIteration);
    s.calibrationSegments = static_cast<int>(kCalibrationSegments);
    s.probeSegments = static_cast<int>(kProbeSegments);
    s.thresholds = thresholds;
    for (const KernelRoutine& kernel : kKernels) s.floorBands.emplace_back(kernel.name, thresholds.*kernel.band);
    s.floorBands.emplace_back("other", thresholds.otherBand);
    s.minSeconds = kMinSeconds;
    s.methodIterations = kMethodIterations;
    s.latencySteps = kLatencySteps;
    return s;
}

RoutineResult AnalyzeKernel(const RoutineSamples& samples, const QuietProbe& quietProbe,
                            const ProcessorRecord* record) {
    const RecordFigure* onRecord = record ? record->Figure(samples.name) : nullptr;
    RoutineResult kernel;
    kernel.name = samples.name;
    kernel.domain = "the kernel";
    kernel.productsPerIteration = KERNEL_PRODUCTS_PER_ITERATION;
    kernel.lanes = samples.lanes;
    kernel.ticks = Summarize(samples.TicksPerProduct());
    kernel.kernelOnly.ticksPerIteration = Summarize(samples.TicksPerIteration());
    kernel.judged = CountRuns(samples, quietProbe, onRecord, kernel.everyRun);
    kernel.cycles = CycleSummary(kernel.judged);
    if (record) kernel.recordNote = RecordNote(kernel, *record);
    kernel.kernelOnly.histogram = HistogramOf(kernel.judged.counted);
    return kernel;
}

CoreAnalysis AnalyzeCore(std::span<const RoutineResult> kernels, const QuietProbe& quiet,
                         const ProcessorRecord* record) {
    const Thresholds thresholds = kernels.empty() ? Thresholds{} : kernels.front().judged.thresholds;
    CoreAnalysis core;
    core.quietProbe = quiet[0];
    for (std::size_t leg = 0; leg < kProbeLegCount; ++leg)
        core.legs.push_back({kProbeLegs[leg].name, kProbeLegs[leg].block, quiet[leg], 0, 0});
    std::vector<double> probes, slowedBy;
    std::vector<std::vector<double>> legProbes(kProbeLegCount);
    CoreEvidence evidence = ProbeEvidence(quiet, record);
    for (const RoutineResult& kernel : kernels) {
        AddEvidence(evidence, kernel.judged, kernel.everyRun);
        for (const MeasuredRun& run : kernel.everyRun) {
            if (!run.clockStable) continue;
            probes.push_back(run.probeLegCycles[0]);
            for (std::size_t leg = 0; leg < kProbeLegCount; ++leg) {
                if (run.probe[leg] <= 0) continue;
                legProbes[leg].push_back(run.probeLegCycles[leg]);
                core.legs[leg].sharedRuns +=
                    quiet[leg] > 0 && OnSharedCore(legProbes[leg].back(), quiet[leg], thresholds);
            }
            // The probe's word against the kernel's, where the kernel has a
            // floor to be judged by.
            if (kernel.judged.floor) {
                core.probeFalseAlarms += run.fate == RunFate::Counted && !run.probeQuiet;
                core.probeMisses += run.fate == RunFate::SharedCore && run.probeQuiet;
            }
            if (!SaysTheCoreWasShared(kernel.judged, run)) continue;
            if (kernel.cycles) slowedBy.push_back(run.cycles / kernel.cycles->median - 1);
        }
    }
    for (std::size_t leg = 0; leg < kProbeLegCount; ++leg) {
        std::sort(legProbes[leg].begin(), legProbes[leg].end());
        if (!legProbes[leg].empty()) core.legs[leg].medianProbe = Percentile(legProbes[leg], 0.5);
    }
    core.clockStableRuns = static_cast<int>(probes.size());
    if (!slowedBy.empty()) {
        std::sort(slowedBy.begin(), slowedBy.end());
        core.slowedBy = Percentile(slowedBy, 0.5);
    }
    if (probes.empty()) return core;
    std::sort(probes.begin(), probes.end());
    core.medianProbe = Percentile(probes, 0.5);
    const double p10 = Percentile(probes, 0.1);
    core.probeSpread = p10 > 0 ? Percentile(probes, 0.9) / p10 : 0;
    core.legsAboveRecord = LegsAboveRecord(quiet, record);
    core.sharedRuns = evidence.slowedRuns;
    core.verdict = CoreVerdictFor(evidence);
    return core;
}

ClockAnalysis AnalyzeClock(std::span<const RoutineSamples> kernels) {
    ClockAnalysis clock;
    if (kernels.empty()) return clock;
    const Thresholds& thresholds = kernels.front().thresholds;
    for (const RoutineSamples& kernel : kernels) {
        clock.unstableRuns += kernel.UnstableRuns();
        clock.runs += static_cast<int>(kernel.runs.size());
    }
    const bool anyStable = clock.unstableRuns < clock.runs;
    std::vector<double> factors;
    for (const RoutineSamples& kernel : kernels)
        AppendClockFactors(kernel, anyStable, thresholds.clockStabilityBound, factors);
    if (factors.empty()) return clock;
    std::sort(factors.begin(), factors.end());
    clock.median = Percentile(factors, 0.5);
    clock.lowest = Percentile(factors, thresholds.clockRangeTail);
    clock.highest = Percentile(factors, 1 - thresholds.clockRangeTail);
    return clock;
}

Report Analyze(const StatsOptions& options, const Measurements& measured, const SystemProfile& profile,
               const MethodsMeasured* methods, const ComparedResult* baseline, const ProcessorRecord* record) {
    const Thresholds thresholds = measured.Bounds();
    Report report;
    report.settings = MeasurementSettings(thresholds);
    report.settings.minSeconds = std::min(kMinSeconds, options.maxSeconds);
    report.options = options;
    report.profile = &profile;
    report.runsEach = measured.kernels.empty() ? 0 : static_cast<int>(measured.kernels.front().runs.size());
    report.blockEnds = measured.blockEnds;
    report.seconds = measured.seconds;
    report.ticksPerSecond = measured.ticksPerSecond;
    report.hypervisor = measured.hypervisor;
    report.activity = measured.activity;
    report.placement = measured.placement;
    // Where the program chose, the runs were pinned where the figures' ran.
    if (report.placement) report.options.pinCpu = report.placement->RanOn();
    // The kernels' quiet probe, once: it judges their runs, the core and,
    // narrowed to its ADD leg, the methods' rows.
    const QuietProbe quiet = QuietProbeCycles(measured.kernels);
    report.clock = AnalyzeClock(measured.kernels);
    for (const RoutineSamples& samples : measured.kernels) {
        RoutineResult& kernel = report.routines.emplace_back(AnalyzeKernel(samples, quiet, record));
        kernel.clock = report.clock;
        if (measured.stopSignal) kernel.state = RoutineState::CutShort;
        kernel.kernelOnly.warnings = KernelWarnings(kernel, measured.blockEnds, options.precisionPercent.has_value(),
                                                    report.options.pinCpu.has_value());
        if (!options.precisionPercent) continue;
        kernel.kernelOnly.precisionPercent = 100 * (kernel.cycles ? kernel.cycles->RelativeHalfWidth() : INFINITY);
        report.precisionMet =
            report.precisionMet.value_or(true) && *kernel.kernelOnly.precisionPercent <= *options.precisionPercent;
    }
    report.core = AnalyzeCore(report.routines, quiet, record);
    if (record) report.record = *record;
    if (methods) AddMethods(report, measured.kernels, quiet, *methods, record);
    if (baseline) report.comparison = CompareWithBaseline(report, *baseline);
    report.interrupted = RunInterruption(report, measured.stopSignal, methods ? methods->stopSignal : 0);
    report.warnings = RunWarnings(report);
    return report;
}
