// A --cpus sweep: each processor's report with what the system says of
// it, what a signal cut short, and the processors that run the kernels
// differently from the rest.
#include <algorithm>
#include <cmath>

#include "analysis/analysis.h"
#include "analysis/compare_samples.h"
#include "analysis/statistics.h"
#include "engine/system.h"

// Packs one processor's report into the form the sweep holds. Both the core type and the report
// are taken by value and moved in, so a caller that passes them with std::move pays for no copy of
// the runs.
ProcessorRun ProcessorResult(unsigned cpu, std::string coreType, Report report) {
    ProcessorRun processor;
    processor.cpu = cpu;
    processor.coreType = std::move(coreType);
    // Copied out before the next line moves the report away; read after it, the siblings would
    // come from a moved-from object.
    processor.siblings = report.activity.siblings;
    processor.report = std::move(report);
    return processor;
}

void MarkOutlyingProcessors(std::vector<ProcessorRun>& processors) {
    for (const KernelRoutine& kernel : kKernels) {
        std::vector<double> medians;
        const auto figure = [&](const ProcessorRun& processor) -> const std::optional<Summary>* {
            for (const RoutineResult* analysis : processor.report.Kernels())
                if (analysis->name == kernel.name && analysis->cycles) return &analysis->cycles;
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
            const bool outside = reference < s.interval.low || reference > s.interval.high;
            if (outside && std::abs(s.median / reference - 1) > processor.report.settings.thresholds.noiseThreshold)
                processor.differs.push_back(kernel.name);
        }
    }
}

std::optional<Interruption> SweepInterruption(const std::vector<ProcessorRun>& measured,
                                              std::span<const unsigned> notReached, int signal) {
    Interruption interruption;
    for (const ProcessorRun& processor : measured) {
        if (!processor.report.interrupted) continue;
        interruption = *processor.report.interrupted;
        interruption.cutShort = {std::to_string(processor.cpu)};
    }
    for (unsigned cpu : notReached) interruption.notReached.push_back(std::to_string(cpu));
    if (interruption.cutShort.empty() && interruption.notReached.empty()) return std::nullopt;
    if (interruption.signal.empty()) {
        interruption.signalNumber = signal;
        interruption.signal = SignalName(signal);
    }
    interruption.during = InterruptedRuns::Processors;
    return interruption;
}

Sweep AnalyzeSweep(std::vector<ProcessorRun> measured, std::span<const unsigned> notReached, int signal) {
    Sweep sweep;
    sweep.interrupted = SweepInterruption(measured, notReached, signal);
    sweep.processors = std::move(measured);
    MarkOutlyingProcessors(sweep.processors);
    return sweep;
}
