#include "analysis/runs_judge.h"

#include <cmath>
#include <vector>

#include "analysis/processor_record.h"

JudgeRuns RunsJudge(std::optional<QuietProbe> quietProbe, const Thresholds& thresholds, bool everyRunCounts,
                    const ProcessorRecord* record) {
    return [quietProbe, thresholds, everyRunCounts, record](const std::vector<const RoutineSamples*>& samples) {
        const QuietProbe quiet = quietProbe ? *quietProbe : QuietProbeCycles(samples, thresholds);
        // While a probe leg reads above its record, the figures run on: the
        // core may be busy, and more runs tell.
        const bool legAbove = !LegsAboveRecord(quiet, record).empty();
        std::vector<RoutineSoFar> judged;
        std::vector<MeasuredRun> everyRun;
        CoreEvidence evidence;
        evidence.legAboveRecord = legAbove;
        for (const RoutineSamples* routine : samples) {
            JudgedRuns runs =
                CountRuns(*routine, quiet, thresholds, record ? record->Figure(routine->name) : nullptr, everyRun);
            AddEvidence(evidence, runs, everyRun, thresholds);
            const std::optional<Summary> cycles = CycleSummary(runs, thresholds);
            const int counted = everyRunCounts ? runs.runs : cycles ? static_cast<int>(runs.counted.size()) : 0;
            const bool onRecord = runs.onRecord && !legAbove;
            judged.push_back({counted, cycles ? cycles->RelativeHalfWidth() : INFINITY, std::move(runs), onRecord});
        }
        const bool busy = CoreVerdictFor(evidence, thresholds) == CoreVerdict::BusyThroughout;
        for (RoutineSoFar& routine : judged) routine.coreBusyThroughout = busy;
        return judged;
    };
}

JudgeRuns KernelsJudge(const Thresholds& thresholds, const ProcessorRecord* record) {
    return RunsJudge(std::nullopt, thresholds, false, record);
}

JudgeRuns MethodsJudge(std::span<const RoutineSamples> kernels, const Thresholds& thresholds,
                       const ProcessorRecord* record) {
    const JudgeRuns rows =
        RunsJudge(MethodsQuietProbe(QuietProbeCycles(kernels, thresholds)), thresholds, true, record);
    // A row's latency runs go as far as its throughput runs, whose figure
    // is the row's.
    return [rows](const std::vector<const RoutineSamples*>& samples) {
        std::vector<RoutineSoFar> judged = rows(samples);
        for (std::size_t i = 1; i < judged.size(); ++i) judged[i].onRecord = judged[0].onRecord;
        return judged;
    };
}
