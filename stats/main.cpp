// test64-stats: repeated runs of both kernels, with statistics, per-run
// core-cycle estimates, comparisons, the profile and JSON output. test64
// stays the one cold run.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "analysis.h"
#include "compare_files.h"
#include "comparison.h"
#include "core_type.h"
#include "display_text.h"
#include "formats.h"
#include "measure.h"
#include "method_runs.h"
#include "options.h"
#include "stdout_check.h"
#include "system.h"
#include "system_profile.h"

namespace {

constexpr int kUsageError = 2;

// One line on a terminal, cut or padded to three less than the terminal's
// width, so that it never wraps, each rewrite covers the last, and the
// "^C" that the terminal echoes after it on Ctrl-C stays on its line.
void ShowLine(const std::string& text, int columns) {
    std::string shown = text;
    shown.resize(static_cast<std::size_t>(std::max(columns - 3, 1)), ' ');
    std::fprintf(stderr, "\r%s", shown.c_str());
    std::fflush(stderr);
}

// The runs' progress, rewritten after a block of runs at most ten times a
// second (and at once when a new series of runs begins).
void ShowProgress(const StatsOptions& options, const Progress& progress, int columns) {
    static double shownAt = -1;
    if (shownAt >= 0 && progress.seconds >= shownAt && progress.seconds - shownAt < 0.1) return;
    shownAt = progress.seconds;
    char line[256];
    if (options.precisionPercent)
        std::snprintf(
            line, sizeof line, "test64-stats: %d runs, %.1f s; median within +/-%s%% and +/-%s%% (target %s%%)",
            progress.runs, progress.seconds, PercentDigits(100 * progress.precision.at(0)).c_str(),
            PercentDigits(100 * progress.precision.at(1)).c_str(), PercentDigits(*options.precisionPercent).c_str());
    else
        std::snprintf(line, sizeof line, "test64-stats: %d of %d runs, %.1f s", progress.runs, options.runs,
                      progress.seconds);
    ShowLine(line, columns);
}

// Blanks the whole line, an echoed "^C" included.
void ClearProgress(int columns) {
    std::fprintf(stderr, "\r%*s\r", std::max(columns - 1, 1), "");
    std::fflush(stderr);
}

int StatusFor(int signal) { return 128 + (signal == SIGTERM ? SIGTERM : SIGINT); }

// One result's renderers, one a format: Markdown and CSV draw a table
// (compare's CSV, a row per routine and file, its own).
struct Renderers {
    std::function<std::string()> text;
    std::function<nlohmann::json()> json;
    std::function<Table()> markdown, csv;
};

std::string Rendered(OutputFormat format, const Renderers& renderers) {
    switch (format) {
        case OutputFormat::Json:
            return JsonText(renderers.json());
        case OutputFormat::Markdown:
            return FormatMarkdown(renderers.markdown());
        case OutputFormat::Csv:
            return FormatCsv(renderers.csv());
        case OutputFormat::Text:
            break;
    }
    return renderers.text();
}

// The result on stdout in the chosen format; the warnings after it on
// stderr, where they are seen last, except in JSON, which holds them. Not
// at all when the result was lost, where the one line is the write error.
void WriteResult(OutputFormat format, const Renderers& renderers, const std::string& warnings) {
    WriteToStdout(Rendered(format, renderers));
    if (format != OutputFormat::Json && FlushStdout()) std::fputs(warnings.c_str(), stderr);
}

void WriteReport(const StatsOptions& options, const Report& report) {
    const auto table = [&] { return RoutineTable(report); };
    WriteResult(options.format, {[&] { return FormatText(report); }, [&] { return ToJson(report); }, table, table},
                FormatWarnings(report));
}

void WriteProcessors(const StatsOptions& options, const std::vector<ProcessorRun>& processors) {
    std::string warnings;
    for (const ProcessorRun& processor : processors)
        for (const Warning& warning : processor.report.warnings)
            warnings +=
                "test64-stats: processor " + std::to_string(processor.cpu) + ": warning: " + warning.message + "\n";
    const auto table = [&] { return RoutineTable(processors); };
    WriteResult(
        options.format,
        {[&] { return FormatProcessorsText(processors); }, [&] { return ProcessorsJson(processors); }, table, table},
        warnings);
}

// test64-stats compare FILE...: no runs, the files side by side.
int RunCompare(const StatsOptions& options) {
    std::vector<ResultFile> files;
    for (std::size_t f = 0; f < options.files.size(); ++f) {
        const std::string& path = options.files[f];
        std::string error;
        std::optional<Baseline> result = LoadBaseline(path, error);
        if (!result) {
            std::fprintf(stderr, "test64-stats: compare: %s: %s\n", Printable(path).c_str(), error.c_str());
            return kUsageError;
        }
        const std::string label =
            options.labels.empty() ? std::filesystem::path(path).filename().string() : options.labels[f];
        files.push_back({label, std::move(*result)});
    }
    const FilesComparison comparison = CompareFiles(files);
    WriteResult(options.format,
                {[&] { return FormatFilesText(comparison); }, [&] { return FilesJson(comparison); },
                 [&] { return FilesTable(comparison); }, [&] { return FilesLongTable(comparison); }},
                "");
    return 0;
}

// The runs of the kernels (and of the methods, if asked) where the thread
// is, and what they say; none when a signal came before the first counted
// run. stopSignal is the signal that stopped the runs, or 0.
std::optional<Report> MeasureHere(const StatsOptions& options, const Baseline* baseline, int& stopSignal) {
    const bool onTerminal = IsTerminal(stderr);
    const int columns = onTerminal ? TerminalColumns(stderr) : 80;
    const Measurements measured =
        Measure(options, onTerminal ? [&](const Progress& p) { ShowProgress(options, p, columns); }
                                    : std::function<void(const Progress&)>());
    if (onTerminal) ClearProgress(columns);
    stopSignal = measured.stopSignal;
    if (measured.kernels.front().ticks.empty()) return std::nullopt;
    Report report = Analyze(options, measured, GlobalProfile, baseline);
    if (options.compareMethods && !measured.stopSignal) {
        const auto onRow = [&](const std::string& row) {
            if (onTerminal) ShowLine("test64-stats: methods: " + row, columns);
        };
        report.methods =
            AnalyzeMethods(report, measured.kernels, MeasureMethods(options, report.core.quietProbe, onRow));
        if (onTerminal) ClearProgress(columns);
    }
    if (!stopSignal) stopSignal = StopSignal();
    return report;
}

std::string CpuListText(const std::vector<unsigned>& cpus) {
    std::string text;
    for (unsigned cpu : cpus) text += (text.empty() ? "" : ",") + std::to_string(cpu);
    return text;
}

// --cpus: the same runs pinned to each processor in turn.
int RunSweep(const StatsOptions& options, const Baseline* baseline) {
    const std::vector<unsigned> allowed = AllowedCpus();
    const std::vector<unsigned> cpus = options.allCpus ? allowed : options.cpus;
    for (unsigned cpu : cpus) {
        if (std::find(allowed.begin(), allowed.end(), cpu) == allowed.end()) {
            std::fprintf(stderr,
                         "test64-stats: --cpus: processor %u is offline or not allowed for this process (%s: %s)\n",
                         cpu, "allowed", CpuListText(allowed).c_str());
            return kUsageError;
        }
    }
    if (cpus.empty()) {
        std::fprintf(stderr, "test64-stats: --cpus all: the system names no processor this process may run on\n");
        return 1;
    }
    std::vector<ProcessorRun> processors;
    int stopSignal = 0;
    for (unsigned cpu : cpus) {
        std::string error;
        if (!PinThread(cpu, error)) {
            std::fprintf(stderr, "test64-stats: %s\n", error.c_str());
            return 1;
        }
        StatsOptions pinned = options;
        pinned.pinCpu = cpu;
        std::optional<Report> report = MeasureHere(pinned, baseline, stopSignal);
        if (!report) break;
        ProcessorRun& processor = processors.emplace_back();
        processor.cpu = cpu;
        processor.coreType = CoreTypeName(CurrentCoreType(cpu));
        processor.siblings = report->activity.siblings;
        processor.report = std::move(*report);
        if (stopSignal) break;
    }
    if (processors.empty()) {
        std::fprintf(stderr, "test64-stats: interrupted by %s before the first counted run\n", SignalName(stopSignal));
        return StatusFor(stopSignal);
    }
    MarkOutlyingProcessors(processors);
    WriteProcessors(options, processors);
    return stopSignal ? StatusFor(stopSignal) : 0;
}

int Run(int argc, char** argv) {
    const ParsedOptions parsed = ParseStatsOptions(std::vector<std::string>(argv + 1, argv + argc));
    WriteToStdout(parsed.out);
    std::fputs(parsed.err.c_str(), stderr);
    if (parsed.exitStatus) return *parsed.exitStatus;
    const StatsOptions& options = parsed.options;
    if (options.compareFiles) return RunCompare(options);

    std::optional<Baseline> baseline;
    if (options.baselinePath) {
        std::string error;
        baseline = LoadBaseline(*options.baselinePath, error);
        if (!baseline) {
            std::fprintf(stderr, "test64-stats: baseline %s: %s\n", Printable(*options.baselinePath).c_str(),
                         error.c_str());
            return kUsageError;
        }
    }

    CatchInterruptions();
    if (options.Sweep()) return RunSweep(options, baseline ? &*baseline : nullptr);

    if (options.pinCpu) {
        std::string error;
        if (!PinThread(*options.pinCpu, error)) {
            std::fprintf(stderr, "test64-stats: %s\n", error.c_str());
            return 1;
        }
    }
    int stopSignal = 0;
    const std::optional<Report> report = MeasureHere(options, baseline ? &*baseline : nullptr, stopSignal);
    if (!report) {
        std::fprintf(stderr, "test64-stats: interrupted by %s before the first counted run\n", SignalName(stopSignal));
        return StatusFor(stopSignal);
    }
    WriteReport(options, *report);
    return stopSignal ? StatusFor(stopSignal) : 0;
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
