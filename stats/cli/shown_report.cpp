#include "cli/shown_report.h"

#include <cmath>
#include <span>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/processor_record.h"
#include "cli/parse_options.h"
#include "model/printable_text.h"
#include "model/text_format.h"
#include "output/common/display_text.h"

namespace {

// What a document's comparison says, in a note: the run is shown without
// it unless the user names a baseline, since the file its command line
// named may be gone, replaced or anything at all by now.
Warning SavedComparisonNote(const SavedComparison& compared) {
    std::vector<std::string> verdicts;
    for (const SavedComparison::Routine& routine : compared.routines)
        verdicts.push_back(routine.name + " " + VerdictName(routine.verdict));
    return {Warning::Kind::Baseline,
            "compared with " + Printable(Excerpt(compared.baseline, 60)) + " when it ran (" + Joined(verdicts, ", ") +
                "); give --baseline FILE to compare it again",
            Warning::Level::Note};
}

// The routines whose baseline median the run was compared with differs
// from the one the baseline given now has.
std::vector<std::string> ChangedMedians(const SavedComparison& compared, const ResultsComparison& now) {
    std::vector<std::string> changed;
    for (const SavedComparison::Routine& routine : compared.routines) {
        const RoutineAcrossResults* across = now.Routine(routine.name);
        const std::optional<Comparison>& against = across ? across->cells.back().against : std::nullopt;
        const double was = routine.baselineMedian, is = against ? against->baselineMedian : 0;
        if (!against || std::fabs(is - was) > 1e-9 * std::fabs(was))
            changed.push_back(Format("%s's median was %.4f then, ", routine.name.c_str(), was) +
                              (against ? Format("%.4f now", is) : std::string("none now")));
    }
    return changed;
}

}  // namespace

std::optional<Report> ShownReport(const SavedRun& run, const NamedBaseline& baseline, std::string& error,
                                  std::optional<unsigned> pinned) {
    const ParsedOptions parsed = ParseStatsOptions(run.metadata.commandLine);
    if (parsed.exitStatus || !parsed.As<StatsOptions>()) {
        error = "its command line is no run of this program's";
        return std::nullopt;
    }
    StatsOptions options = *parsed.As<StatsOptions>();
    if (pinned) options.pinCpu = pinned;
    options.baselinePath = baseline.result ? std::optional(baseline.path) : std::nullopt;
    // The record judges by the bands the runs are judged by, as a live run's does.
    std::optional<ProcessorRecord> record = run.record;
    if (record)
        for (RecordFigure& figure : record->figures) TakeTodaysBand(figure, run.measured.Bounds());
    Report report = Analyze(options, run.measured, *run.profile, run.methods ? &*run.methods : nullptr, baseline.result,
                            record ? &*record : nullptr);
    report.metadata = run.metadata;
    // The history's words came after the analysis's, as they did live.
    report.warnings.insert(report.warnings.end(), run.kept.begin(), run.kept.end());
    if (run.compared && !baseline.result) report.warnings.push_back(SavedComparisonNote(*run.compared));
    if (run.compared && baseline.result && report.comparison)
        if (const std::vector<std::string> changed = ChangedMedians(*run.compared, *report.comparison); !changed.empty())
            report.warnings.push_back(
                {Warning::Kind::Baseline, "the baseline " + Printable(baseline.path) +
                                              " is not the one the run was compared with: " + Joined(changed, "; ")});
    return report;
}

std::optional<Sweep> ShownSweep(const SavedDocument& sweep, const NamedBaseline& baseline, std::string& error) {
    std::vector<ProcessorRun> processors;
    for (const SavedProcessor& processor : sweep.processors) {
        std::optional<Report> report = ShownReport(processor.run, baseline, error, processor.cpu);
        if (!report) return std::nullopt;
        processors.push_back(ProcessorResult(processor.cpu, processor.coreType, std::move(*report)));
    }
    Sweep shown = AnalyzeSweep(std::move(processors), std::span(sweep.notReached), sweep.signal);
    shown.readAtStart = sweep.readAtStart;
    return shown;
}
