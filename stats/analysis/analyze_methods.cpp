// The methods' rows beside the kernels'.
#include <algorithm>
#include <array>
#include <cmath>

#include "analysis/analysis.h"
#include "analysis/compare_samples.h"
#include "analysis/processor_record.h"
#include "analysis/run_fates.h"
#include "analysis/statistics.h"
#include "engine/core_clock.h"

std::optional<double> ClockChange(const ClockAnalysis& method, const ClockAnalysis& scalar, double bound) {
    if (method.median <= 0 || scalar.median <= 0) return std::nullopt;
    const double change = method.median / scalar.median - 1;
    const bool withinRange = method.median >= scalar.lowest && method.median <= scalar.highest;
    if (withinRange || std::abs(change) <= bound) return std::nullopt;
    return change;
}

void AddMethods(Report& report, std::span<const RoutineSamples> kernelSamples, const QuietProbe& kernelsQuiet,
                const MethodsMeasured& methods, const ProcessorRecord* record) {
    const std::vector<MethodRun>& runs = methods.rows;
    report.unitCosts = methods.unitCosts;
    std::vector<RoutineSamples> scalarRuns(kernelSamples.begin(), kernelSamples.end());
    for (const MethodRun& run : runs) {
        if (run.lanes > 1) continue;
        scalarRuns.push_back(run.throughput);
        scalarRuns.push_back(run.latency);
    }
    const ClockAnalysis scalarClock = AnalyzeClock(scalarRuns);
    const QuietProbe quiet = MethodsQuietProbe(kernelsQuiet);
    std::optional<double> reference50, referenceLargest;
    for (const MethodRun& run : runs) {
        RoutineResult& row = report.routines.emplace_back();
        row.name = run.method->name;
        row.domain = run.method->domain;
        row.operands = run.operands;
        row.lanes = run.lanes;
        row.methodOnly.reference = run.method->reference;
        row.productsPerIteration = run.method->productsPerIteration;
        row.methodOnly.modulus = run.modulus;
        row.methodOnly.supported = run.supported;
        row.state = !run.reached   ? RoutineState::NotReached
                    : run.cutShort ? RoutineState::CutShort
                                   : RoutineState::Complete;
        if (!run.supported) {
            row.methodOnly.needs = run.method->needs;
            continue;
        }
        const RecordFigure* onRecord = record ? record->Figure(row.RowName()) : nullptr;
        const Thresholds& thresholds = run.throughput.thresholds;
        row.everyRun = EveryRun(run.throughput, quiet);
        row.judged = CountRowRuns(run.throughput.Band(), row.everyRun, thresholds, onRecord, report.core.verdict);
        row.cycles = CycleSummary(row.judged);
        if (record) row.recordNote = RecordNote(row, *record);
        row.methodOnly.latency = CycleSummary(CountRuns(run.latency, quiet, nullptr, row.methodOnly.latencyRuns));
        row.clock = AnalyzeClock(std::array{run.throughput, run.latency});
        row.methodOnly.clockChange = ClockChange(row.clock, scalarClock, thresholds.clockStabilityBound);
        if (!run.throughput.runs.empty()) row.ticks = Summarize(run.throughput.TicksPerProduct());
        if (run.variant) {
            row.methodOnly.variant = run.variant->name;
            std::optional<UnitBound>& bound = row.methodOnly.bound;
            bound = BoundOf(run.variant->mix, run.method->productsPerIteration, methods.unitCosts);
            if (bound && row.cycles) row.methodOnly.ofBound = row.cycles->median / bound->cycles;
        }
        if (row.methodOnly.reference && row.cycles)
            (run.operands == OperandSet::Random50Bit ? reference50 : referenceLargest) = row.cycles->median;
    }
    for (RoutineResult& row : report.routines) {
        const std::optional<double>& reference =
            row.operands == OperandSet::LargestModulus ? referenceLargest : reference50;
        if (reference && row.cycles && row.cycles->median > 0) row.relativeToDiv = *reference / row.cycles->median;
    }
}
