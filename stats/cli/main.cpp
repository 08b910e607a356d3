// test64-stats: repeated runs of both kernels, with statistics, per-run
// core-cycle estimates, comparisons, the profile and JSON output. test64
// stays the one cold run.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/compare_results.h"
#include "analysis/run_fates.h"
#include "cli/history_command.h"
#include "cli/parse_options.h"
#include "cli/progress.h"
#include "cli/show_command.h"
#include "cli/stdout_check.h"
#include "cli/write_result.h"
#include "documents/history_file.h"
#include "documents/saved_document.h"
#include "engine/core_activity.h"
#include "engine/core_clock.h"
#include "engine/core_type.h"
#include "engine/measure.h"
#include "engine/method_runs.h"
#include "engine/state_files.h"
#include "engine/system.h"
#include "output/display_text.h"
#include "output/formats.h"
#include "system_profile.h"
#include "version.h"

namespace {

// The bounds this program judges runs by, its own and saved ones alike:
// the measured defaults, passed to every rule and written into each report.
const Thresholds kThresholds{};

// What an invocation that a signal stopped exits with, as a shell reports
// a process that the signal ended: 130 for SIGINT (and Windows' Ctrl-C and
// Ctrl-Break), 143 for SIGTERM. The report's interruption names the
// signal, so that the status and the mark always agree.
int StatusFor(int signal) { return 128 + (signal == SIGTERM ? SIGTERM : SIGINT); }
int StatusFor(const std::optional<Interruption>& interrupted) {
    return interrupted ? StatusFor(interrupted->signalNumber) : 0;
}

// A saved document, or why not, in one line on stderr.
std::optional<ComparedResult> Load(const std::string& what, const std::string& path) {
    std::string error;
    std::optional<ComparedResult> result = LoadSavedResult(path, kThresholds, error);
    if (!result) std::fprintf(stderr, "test64-stats: %s%s: %s\n", what.c_str(), Printable(path).c_str(), error.c_str());
    return result;
}

// test64-stats compare FILE...: no runs, the files side by side.
int RunCompare(const CompareOptions& options) {
    if (const int status = CheckOutputs(options.outputs, "")) return status;
    std::vector<ComparedResult> files;
    for (std::size_t f = 0; f < options.files.size(); ++f) {
        std::optional<ComparedResult> result = Load("compare: ", options.files[f]);
        if (!result) return kUsageError;
        if (!options.labels.empty()) result->Name(options.labels[f]);
        if (options.labelBy && !result->metadata.Label(*options.labelBy).empty())
            result->Name(result->metadata.Label(*options.labelBy));
        files.push_back(std::move(*result));
    }
    if (options.labelBy && std::none_of(files.begin(), files.end(), [&](const ComparedResult& file) {
            return !file.metadata.Label(*options.labelBy).empty();
        })) {
        std::fprintf(stderr, "test64-stats: compare: --label-by %s: no file has that label (see --help)\n",
                     Printable(*options.labelBy).c_str());
        return kUsageError;
    }
    ResultsComparison comparison = CompareResults(files, kThresholds);
    comparison.gate = Gate(options.failOn, comparison);
    const int status = WriteResult(options.format, comparison, options.outputs);
    return status ? status : ConditionStatus(comparison);
}

// The runs of the kernels (and of the methods, if asked) where the thread
// is, and what they say, judged by the processor's record where there is
// one; none when a signal came before the first counted run.
std::optional<Report> MeasureHere(const StatsOptions& options, const ComparedResult* baseline,
                                  const ProcessorRecord* record) {
    const bool onTerminal = IsTerminal(stderr) && !options.quiet;
    const Measurements measured = Measure(
        options, KernelsJudge(kThresholds, record),
        onTerminal ? [&](const Progress& p) { ShowProgress(options, p); } : std::function<void(const Progress&)>());
    if (onTerminal) ClearProgress();
    if (measured.kernels.front().runs.empty()) return std::nullopt;
    std::optional<MethodsMeasured> methods;
    if (options.compareMethods) {
        const auto onRow = [&](const std::string& row) {
            if (onTerminal) ShowLine("test64-stats: methods: " + row);
        };
        methods = MeasureMethods(options, MethodsJudge(measured.kernels, kThresholds, record), onRow);
        if (onTerminal) ClearProgress();
    }
    return Analyze(options, measured, GlobalProfile, kThresholds, methods ? &*methods : nullptr, baseline, record);
}

// One processor's runs, judged by its record and kept in its history.
std::optional<Report> MeasureAndKeep(const StatsOptions& options, const ComparedResult* baseline,
                                     const RunMetadata& metadata) {
    const History history = OpenHistory(options, options.pinCpu.value_or(CurrentCpu()), kThresholds);
    std::optional<Report> report = MeasureHere(options, baseline, history.folder.empty() ? nullptr : &history.record);
    if (report) report->metadata = metadata;
    if (report) KeepInHistory(history, *report, kThresholds);
    return report;
}

// --cpus: the same runs pinned to each processor in turn, until a signal
// cuts one short or comes between two.
int RunSweep(const StatsOptions& options, const ComparedResult* baseline, const RunMetadata& metadata) {
    const std::vector<unsigned> cpus = options.allCpus ? AllowedCpus() : options.cpus;
    if (!AllAllowed("--cpus", cpus)) return kUsageError;
    if (cpus.empty()) {
        std::fprintf(stderr, "test64-stats: --cpus all: the system names no processor this process may run on\n");
        return 1;
    }
    std::vector<ProcessorRun> measured;
    std::size_t next = 0;
    for (; next < cpus.size() && !StopSignal(); ++next) {
        std::string error;
        if (!PinThread(cpus[next], error)) {
            std::fprintf(stderr, "test64-stats: %s\n", error.c_str());
            return 1;
        }
        StatsOptions pinned = options;
        pinned.pinCpu = cpus[next];
        std::optional<Report> report = MeasureAndKeep(pinned, baseline, metadata);
        if (!report) break;
        const bool cutShort = report->interrupted.has_value();
        measured.push_back(ProcessorResult(cpus[next], CoreTypeName(CurrentCoreType(cpus[next])), std::move(*report)));
        if (cutShort) {
            ++next;
            break;
        }
    }
    Sweep sweep = AnalyzeSweep(std::move(measured), std::span(cpus).subspan(next), StopSignal(), kThresholds);
    if (sweep.processors.empty()) {
        std::fprintf(stderr, "test64-stats: interrupted by %s before the first counted run\n",
                     sweep.interrupted->signal.c_str());
        return StatusFor(sweep.interrupted);
    }
    // An interrupted sweep is judged by no condition: its status is the signal's.
    if (!sweep.interrupted) sweep.gate = Gate(options.failOn, sweep);
    const int status = WriteResult(options.format, sweep, options.outputs);
    if (sweep.interrupted) return StatusFor(sweep.interrupted);
    return status ? status : ConditionStatus(sweep);
}

int Run(int argc, char** argv) {
    ReportClosedPipes();
    const ParsedOptions parsed = ParseStatsOptions(std::vector<std::string>(argv + 1, argv + argc));
    WriteToStdout(parsed.out);
    std::fputs(parsed.err.c_str(), stderr);
    if (parsed.exitStatus) return *parsed.exitStatus;
    const StatsOptions& options = parsed.options;
    if (parsed.compare) return RunCompare(*parsed.compare);
    if (parsed.history) return RunHistory(*parsed.history, kThresholds);
    if (parsed.show) return RunShow(*parsed.show, kThresholds);
    // The history this run would keep is no place for a result; why none
    // is kept, if so, is the run's to say.
    std::string unused;
    if (const int status = CheckOutputs(options.outputs, HistoryFolder(options.historyFolder, options.noHistory, unused)))
        return status;

    std::optional<ComparedResult> baseline;
    if (options.baselinePath) {
        baseline = Load("baseline ", *options.baselinePath);
        if (!baseline) return kUsageError;
        baseline->Name(*options.baselinePath);
    }

    CatchInterruptions();
    // When, where and by what: the time the runs began.
    const RunMetadata metadata{UtcNow(), HostName(), TEST64_VERSION, std::vector<std::string>(argv + 1, argv + argc),
                               options.labels};
    if (options.Sweep()) return RunSweep(options, baseline ? &*baseline : nullptr, metadata);

    if (options.pinCpu) {
        if (!AllAllowed("--pin", {*options.pinCpu})) return kUsageError;
        std::string error;
        if (!PinThread(*options.pinCpu, error)) {
            std::fprintf(stderr, "test64-stats: %s\n", error.c_str());
            return 1;
        }
    }
    std::optional<Report> report = MeasureAndKeep(options, baseline ? &*baseline : nullptr, metadata);
    if (!report) {
        std::fprintf(stderr, "test64-stats: interrupted by %s before the first counted run\n",
                     SignalName(StopSignal()));
        return StatusFor(StopSignal());
    }
    if (!report->interrupted) report->gate = Gate(options.failOn, *report);
    const int status = WriteResult(options.format, *report, options.outputs);
    if (report->interrupted) return StatusFor(report->interrupted);
    return status ? status : ConditionStatus(*report);
}

}  // namespace

int main(int argc, char** argv) {
    int status;
    try {
        status = Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "test64-stats: out of memory\n");
        status = 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "test64-stats: %s\n", error.what());
        status = 1;
    }
    return FinishStdout("test64-stats", status);
}
