#include "analysis/runs_judge.h"

#include <cmath>
#include <vector>

#include "analysis/processor_record.h"

JudgeRuns RunsJudge(std::optional<QuietProbe> quietProbe, bool everyRunCounts, const ProcessorRecord* record) {
    return [quietProbe, everyRunCounts, record](const std::vector<const RoutineSamples*>& samples) {
        const QuietProbe quiet = quietProbe ? *quietProbe : QuietProbeCycles(samples);
        // While a probe leg reads above its record, the figures run on: the
        // core may be busy, and more runs tell.
        CoreEvidence evidence = ProbeEvidence(quiet, record);
        const bool legAbove = evidence.legAboveRecord;
        std::vector<RoutineSoFar> judged;
        std::vector<MeasuredRun> everyRun;
        for (const RoutineSamples* routine : samples) {
            JudgedRuns runs = CountRuns(*routine, quiet, record ? record->Figure(routine->name) : nullptr, everyRun);
            AddEvidence(evidence, runs, everyRun);
            const std::optional<Summary> cycles = CycleSummary(runs);
            const int counted = everyRunCounts ? runs.runs : cycles ? static_cast<int>(runs.counted.size()) : 0;
            const bool onRecord = runs.onRecord && !legAbove;
            judged.push_back({counted, cycles ? cycles->RelativeHalfWidth() : INFINITY, std::move(runs), onRecord});
        }
        const bool busy = CoreVerdictFor(evidence) == CoreVerdict::BusyThroughout;
        for (RoutineSoFar& routine : judged) routine.coreBusyThroughout = busy;
        return judged;
    };
}

JudgeRuns KernelsJudge(const ProcessorRecord* record) { return RunsJudge(std::nullopt, false, record); }

JudgeRuns MethodsJudge(std::span<const RoutineSamples> kernels, const ProcessorRecord* record) {
    const JudgeRuns rows = RunsJudge(MethodsQuietProbe(QuietProbeCycles(kernels)), true, record);
    // A row's latency runs go as far as its throughput runs, whose figure
    // is the row's.
    return [rows](const std::vector<const RoutineSamples*>& samples) {
        std::vector<RoutineSoFar> judged = rows(samples);
        for (std::size_t i = 1; i < judged.size(); ++i) judged[i].onRecord = judged[0].onRecord;
        return judged;
    };
}
