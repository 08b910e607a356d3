#include "cli/shown_report.h"

#include <span>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/processor_record.h"
#include "cli/parse_options.h"
#include "documents/saved_document.h"
#include "model/printable_text.h"

std::optional<Report> ShownReport(const SavedRun& run, const Thresholds& thresholds, std::string& error,
                                  std::optional<unsigned> pinned) {
    const ParsedOptions parsed = ParseStatsOptions(run.metadata.commandLine);
    if (parsed.exitStatus || parsed.compare || parsed.history || parsed.show) {
        error = "its command line is no run of this program's";
        return std::nullopt;
    }
    StatsOptions options = parsed.options;
    if (pinned) options.pinCpu = pinned;
    std::optional<ComparedResult> baseline;
    std::vector<Warning> warnings;
    if (options.baselinePath) {
        std::string why;
        baseline = LoadSavedResult(*options.baselinePath, thresholds, why);
        if (baseline)
            baseline->Name(*options.baselinePath);
        else
            warnings.push_back({"baseline", "the baseline " + Printable(*options.baselinePath) + " cannot be read (" +
                                                why + "): the comparison with it is left out"});
    }
    // The record judges by today's bands, as a live run's does.
    std::optional<ProcessorRecord> record = run.record;
    if (record)
        for (RecordFigure& figure : record->figures) TakeTodaysBand(figure, thresholds);
    Report report = Analyze(options, run.measured, *run.profile, thresholds, run.methods ? &*run.methods : nullptr,
                            baseline ? &*baseline : nullptr, record ? &*record : nullptr);
    report.metadata = run.metadata;
    // The history's words came after the analysis's, as they did live.
    report.warnings.insert(report.warnings.end(), run.kept.begin(), run.kept.end());
    report.warnings.insert(report.warnings.end(), warnings.begin(), warnings.end());
    return report;
}

std::optional<Sweep> ShownSweep(const SavedDocument& sweep, const Thresholds& thresholds, std::string& error) {
    std::vector<ProcessorRun> processors;
    for (const SavedProcessor& processor : sweep.processors) {
        std::optional<Report> report = ShownReport(processor.run, thresholds, error, processor.cpu);
        if (!report) return std::nullopt;
        processors.push_back(ProcessorResult(processor.cpu, processor.coreType, std::move(*report)));
    }
    return AnalyzeSweep(std::move(processors), std::span(sweep.notReached), sweep.signal, thresholds);
}
