// test64-stats: repeated runs of both kernels, with statistics, per-run
// core-cycle estimates, comparisons, the profile and JSON output. test64
// stays the one cold run.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "analysis.h"
#include "comparison.h"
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

// One line on a terminal, rewritten after a block of runs at most ten
// times a second. It is cut or padded to three less than the terminal's
// width, so that it never wraps, each rewrite covers the last, and the
// "^C" that the terminal echoes after it on Ctrl-C stays on its line.
void ShowProgress(const StatsOptions& options, const Progress& progress, int columns) {
    static double shownAt = -1;
    if (shownAt >= 0 && progress.seconds - shownAt < 0.1) return;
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
    std::string shown = line;
    shown.resize(static_cast<std::size_t>(std::max(columns - 3, 1)), ' ');
    std::fprintf(stderr, "\r%s", shown.c_str());
    std::fflush(stderr);
}

// Blanks the whole line, an echoed "^C" included.
void ClearProgress(int columns) {
    std::fprintf(stderr, "\r%*s\r", std::max(columns - 1, 1), "");
    std::fflush(stderr);
}

int StatusFor(int signal) { return 128 + (signal == SIGTERM ? SIGTERM : SIGINT); }

int Run(int argc, char** argv) {
    const ParsedOptions parsed = ParseStatsOptions(std::vector<std::string>(argv + 1, argv + argc));
    WriteToStdout(parsed.out);
    std::fputs(parsed.err.c_str(), stderr);
    if (parsed.exitStatus) return *parsed.exitStatus;
    const StatsOptions& options = parsed.options;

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

    if (options.pinCpu) {
        std::string error;
        if (!PinThread(*options.pinCpu, error)) {
            std::fprintf(stderr, "test64-stats: %s\n", error.c_str());
            return 1;
        }
    }

    const bool onTerminal = IsTerminal(stderr);
    const int columns = onTerminal ? TerminalColumns(stderr) : 80;
    CatchInterruptions();
    const Measurements measured =
        Measure(options, onTerminal ? [&](const Progress& p) { ShowProgress(options, p, columns); }
                                    : std::function<void(const Progress&)>());
    if (onTerminal) ClearProgress(columns);
    if (measured.kernels.front().ticks.empty()) {
        std::fprintf(stderr, "test64-stats: interrupted by %s before the first counted run\n",
                     SignalName(measured.stopSignal));
        return StatusFor(measured.stopSignal);
    }

    Report report = Analyze(options, measured, GlobalProfile, baseline ? &*baseline : nullptr);
    if (options.compareMethods && !measured.stopSignal)
        report.methods = AnalyzeMethods(report, measured.kernels, MeasureMethods(options, report.core.quietProbe));
    if (options.json) {
        WriteToStdout(JsonText(ToJson(report)));
    } else {
        WriteToStdout(FormatText(report));
        // After the report, where they are seen last; and not at all when the
        // report was lost, where the one line is the write error.
        if (FlushStdout()) std::fputs(FormatWarnings(report).c_str(), stderr);
    }
    const int stopSignal = measured.stopSignal ? measured.stopSignal : StopSignal();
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
