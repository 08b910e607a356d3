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
#include "analysis/runs_judge.h"
#include "cli/history_command.h"
#include "cli/parse_options.h"
#include "cli/placement.h"
#include "cli/progress.h"
#include "cli/saved_result.h"
#include "cli/show_command.h"
#include "cli/stdout_check.h"
#include "cli/write_result.h"
#include "documents/history/history_file.h"
#include "engine/core_activity.h"
#include "engine/core_clock.h"
#include "engine/core_type.h"
#include "engine/measure.h"
#include "engine/method_runs.h"
#include "engine/state_files.h"
#include "engine/system.h"
#include "output/common/display_text.h"
#include "output/formats.h"
#include "system_profile.h"
#include "version.h"

namespace {

// The bounds this program judges runs by, its own and saved ones alike:
// the measured defaults (model/thresholds.h), which its samples carry from
// when they are made, given to what is judged from no sample of this run's
// (a saved document, the history, the processors' readings, a comparison).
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
    ResultsComparison comparison = CompareResults(files);
    comparison.gate = Gate(options.failOn, comparison);
    const int status = WriteResult(options.format, comparison, options.outputs);
    return status ? status : ConditionStatus(comparison);
}

// The runs of the kernels (and of the methods, if asked) where the thread
// is, or, with a placement, where it chose and wherever they move, and what
// they say, judged by the processor's record where there is one; none when
// a signal came before the first counted run.
std::optional<Report> MeasureHere(const StatsOptions& options, const ComparedResult* baseline,
                                  const ProcessorRecord* record, const std::optional<Placement>& placement,
                                  const std::vector<unsigned>& allowed) {
    const bool onTerminal = IsTerminal(stderr) && !options.quiet;
    const auto onBlock =
        onTerminal ? [&](const Progress& p) { ShowProgress(options, p); } : std::function<void(const Progress&)>();
    const auto onMove = [&](const ProcessorMove& move) {
        if (onTerminal)
            ShowLine("test64-stats: processor " + std::to_string(move.from) + " busy throughout; moving to " +
                     std::to_string(move.to));
    };
    const JudgeRuns judge = KernelsJudge(record);
    const auto measure = [&](const StatsOptions& here, const LeaveCore& leave) {
        return Measure(here, judge, onBlock, leave);
    };
    const Measurements measured =
        placement ? MeasureMoving(options, *placement, allowed, record, kThresholds, measure, onMove)
                  : Measure(options, judge, onBlock);
    if (onTerminal) ClearProgress();
    if (measured.kernels.front().runs.empty()) return std::nullopt;
    std::optional<MethodsMeasured> methods;
    if (options.compareMethods) {
        const auto onRow = [&](const std::string& row) {
            if (onTerminal) ShowLine("test64-stats: methods: " + row);
        };
        methods = MeasureMethods(options, MethodsJudge(measured.kernels, record), onRow);
        if (onTerminal) ClearProgress();
    }
    return Analyze(options, measured, GlobalProfile, methods ? &*methods : nullptr, baseline, record);
}

// One processor's runs, judged by its record and kept in its history; with
// --pin auto, on the processor chosen by the record's probe legs. None,
// with error set where it was no signal, when there are no runs.
std::optional<Report> MeasureAndKeep(const StatsOptions& options, const ComparedResult* baseline,
                                     const RunMetadata& metadata, std::string& error) {
    const History history = OpenHistory(options, options.pinCpu.value_or(CurrentCpu()), kThresholds);
    const ProcessorRecord* record = history.folder.empty() ? nullptr : &history.record;
    // The processors it may run on, before a pin narrows them to one.
    const std::vector<unsigned> allowed = options.pinAuto ? AllowedCpus() : std::vector<unsigned>{};
    std::optional<Placement> placement;
    if (options.pinAuto && !(placement = ChooseProcessor(allowed, record, kThresholds, error))) return std::nullopt;
    std::optional<Report> report = MeasureHere(options, baseline, record, placement, allowed);
    if (report) report->metadata = metadata;
    if (report) KeepInHistory(history, *report);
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
    // What each processor reads now: the machine's state at a glance.
    std::string error;
    std::optional<std::vector<CandidateReading>> readAtStart = ReadEach(cpus, kThresholds, error);
    if (!readAtStart) {
        std::fprintf(stderr, "test64-stats: %s\n", error.c_str());
        return 1;
    }
    std::vector<ProcessorRun> measured;
    std::size_t next = 0;
    for (; next < cpus.size() && !StopSignal(); ++next) {
        if (!PinThread(cpus[next], error)) {
            std::fprintf(stderr, "test64-stats: %s\n", error.c_str());
            return 1;
        }
        StatsOptions pinned = options;
        pinned.pinCpu = cpus[next];
        std::optional<Report> report = MeasureAndKeep(pinned, baseline, metadata, error);
        if (!report) break;
        const bool cutShort = report->interrupted.has_value();
        measured.push_back(ProcessorResult(cpus[next], CoreTypeName(CurrentCoreType(cpus[next])), std::move(*report)));
        if (cutShort) {
            ++next;
            break;
        }
    }
    Sweep sweep = AnalyzeSweep(std::move(measured), std::span(cpus).subspan(next), StopSignal());
    sweep.readAtStart = std::move(*readAtStart);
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
    if (const auto* compare = parsed.As<CompareOptions>()) return RunCompare(*compare);
    if (const auto* history = parsed.As<HistoryOptions>()) return RunHistory(*history, kThresholds);
    if (const auto* show = parsed.As<ShowOptions>()) return RunShow(*show, kThresholds);
    const StatsOptions& options = *parsed.As<StatsOptions>();
    // The history this run would keep is no place for a result; why none
    // is kept, if so, is the run's to say.
    if (const int status = CheckOutputs(options.outputs, HistoryFolder(options.historyFolder, options.noHistory).folder))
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
        std::string pinError;
        if (!PinThread(*options.pinCpu, pinError)) {
            std::fprintf(stderr, "test64-stats: %s\n", pinError.c_str());
            return 1;
        }
    }
    std::string error;
    std::optional<Report> report = MeasureAndKeep(options, baseline ? &*baseline : nullptr, metadata, error);
    if (!report && !error.empty()) {
        std::fprintf(stderr, "test64-stats: %s\n", error.c_str());
        return 1;
    }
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
