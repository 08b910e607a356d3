#include "analysis/compare_results.h"

#include <algorithm>
#include <cstdio>

#include "analysis/compare_samples.h"
#include "analysis/run_fates.h"
#include "analysis/statistics.h"
#include "analysis/wording.h"
#include "model/printable_text.h"

namespace {

// Searches linearly to keep the order of first appearance, which becomes the order of the rows.
void AddName(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

ComparedCell CellOf(const RoutineCycles* routine, const Thresholds& thresholds) {
    ComparedCell cell;
    if (!routine) {
        cell.missing = "not measured";
        cell.measured = false;
    } else if (routine->cycles.empty()) {
        cell.missing = routine->missing;
    } else {
        cell.cycles = FigureSummary(routine->cycles, thresholds.figureSpread);
    }
    return cell;
}

}  // namespace

ResultsComparison CompareResults(const std::vector<ComparedResult>& results) {
    const Thresholds& thresholds = results.front().thresholds;
    ResultsComparison comparison;
    comparison.thresholds = thresholds;
    std::vector<std::string> names;
    for (const ComparedResult& result : results)
        for (const RoutineCycles& routine : result.routines) AddName(names, routine.name);

    bool sameProcessor = true;
    for (const ComparedResult& result : results) {
        comparison.results.push_back(
            {result.label, BrandName(result.processor), result.core.has_value(), result.busyThroughout, result.metadata});
        sameProcessor = sameProcessor && comparison.results.back().processor == comparison.results.front().processor;
        if (!result.core)
            comparison.notes.push_back(
                {ComparisonNote::Kind::NoCoreProbe,
                 ShortLabel(result.label) +
                     " has no core probe (schema_version 2): whether its core was shared is not known"});
    }
    if (!sameProcessor)
        comparison.notes.push_back(
            {ComparisonNote::Kind::DifferentProcessors,
             (results.size() == 2 ? ShortLabel(results[0].label) + " and " + ShortLabel(results[1].label)
                                  : std::string("the files")) +
                 " are of different processors: they compare by core cycles per product, not by time"});

    for (const std::string& name : names) {
        RoutineAcrossResults& routine = comparison.routines.emplace_back();
        routine.name = name;
        const ComparedCell first = CellOf(results.front().Routine(name), thresholds);
        for (std::size_t r = 0; r < results.size(); ++r) {
            ComparedCell& cell = routine.cells.emplace_back(CellOf(results[r].Routine(name), thresholds));
            if (r == 0 || !first.cycles || !cell.cycles) continue;
            cell.against = Compare(results.front().Routine(name)->cycles, results[r].Routine(name)->cycles, thresholds);
        }
    }
    return comparison;
}

ComparedResult AsCompared(const Report& report) {
    ComparedResult result;
    result.label = "this run";
    result.processor = BrandName(report.profile->BrandText);
    result.metadata = report.metadata;
    result.thresholds = report.settings.thresholds;
    const CoreAnalysis& core = report.core;
    result.core = CoreState{core.quietProbe};
    result.busyThroughout = core.verdict == CoreVerdict::BusyThroughout;
    for (const RoutineResult& routine : report.routines) {
        if (!routine.methodOnly.supported || routine.state == RoutineState::NotReached) continue;
        const std::vector<double> none;
        result.routines.push_back(
            {routine.RowName(), routine.cycles ? routine.judged.counted : none, routine.judged.noFigure});
    }
    return result;
}

ResultsComparison CompareWithBaseline(const Report& report, const ComparedResult& baseline) {
    ComparedResult thisRun = AsCompared(report);
    // A baseline run without --methods: its rows are left out once, in a
    // note, rather than said missing in every row.
    std::vector<std::string> rows;
    for (const RoutineResult& routine : report.routines)
        if (!routine.IsKernel()) rows.push_back(routine.RowName());
    const bool baselineHasRows =
        std::any_of(rows.begin(), rows.end(), [&](const std::string& row) { return baseline.Routine(row) != nullptr; });
    if (!rows.empty() && !baselineHasRows)
        std::erase_if(thisRun.routines, [&](const RoutineCycles& routine) {
            return std::find(rows.begin(), rows.end(), routine.name) != rows.end();
        });
    ResultsComparison comparison = CompareResults({baseline, thisRun});
    if (!rows.empty() && !baselineHasRows)
        comparison.notes.push_back({ComparisonNote::Kind::BaselineWithoutMethods,
                                    ShortLabel(baseline.label) + " has none of the methods' rows: this run's " +
                                        std::to_string(rows.size()) + (rows.size() == 1 ? " row is" : " rows are") +
                                        " not compared"});
    return comparison;
}
