// test64-stats: repeated runs of both kernels, with statistics, per-run
// core-cycle estimates, comparisons, the profile and JSON output. test64
// stays the one cold run.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "analysis.h"
#include "comparison.h"
#include "measure.h"
#include "method_runs.h"
#include "options.h"
#include "report.h"
#include "stdout_check.h"
#include "system_profile.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

constexpr int kUsageError = 2;

// One line on a terminal, rewritten after a block of runs at most ten
// times a second.
void ShowProgress(const StatsOptions& options, const Progress& progress) {
    static double shownAt = -1;
    if (shownAt >= 0 && progress.seconds - shownAt < 0.1) return;
    shownAt = progress.seconds;
    char line[160];
    if (options.precisionPercent)
        std::snprintf(line, sizeof line, "\rtest64-stats: %d runs, %.1f s; median cycles within +/-%.2f%% and +/-%.2f%% (target %.2f%%)  ",
                      progress.runs, progress.seconds, 100 * progress.shortPrecision, 100 * progress.longPrecision,
                      *options.precisionPercent);
    else
        std::snprintf(line, sizeof line, "\rtest64-stats: %d of %d runs, %.1f s  ", progress.runs, options.runs,
                      progress.seconds);
    std::fputs(line, stderr);
    std::fflush(stderr);
}

void ClearProgress() {
    std::fprintf(stderr, "\r%*s\r", 100, "");
    std::fflush(stderr);
}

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
            std::fprintf(stderr, "test64-stats: baseline %s: %s\n", options.baselinePath->c_str(), error.c_str());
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

    const bool onTerminal = isatty(fileno(stderr)) != 0;
    const Measurements measured =
        Measure(options, onTerminal ? [&options](const Progress& p) { ShowProgress(options, p); }
                                    : std::function<void(const Progress&)>());
    if (onTerminal) ClearProgress();

    const Analysis analysis = Analyze(options, measured, baseline ? &*baseline : nullptr);
    std::vector<MethodRow> methods;
    if (options.compareMethods) methods = AnalyzeMethods(analysis, MeasureMethods(options));
    if (options.json) {
        nlohmann::json document = ToJson(options, measured, analysis, GlobalProfile);
        if (options.compareMethods) document["methods"] = MethodsJson(methods);
        WriteToStdout(JsonText(document));
    } else {
        WriteToStdout(FormatText(options, measured, analysis, GlobalProfile) +
                      (options.compareMethods ? FormatMethods(methods) : ""));
        // After the report, where they are seen last; and not at all when the
        // report was lost, where the one line is the write error.
        if (FlushStdout()) std::fputs(FormatWarnings(analysis).c_str(), stderr);
    }
    return 0;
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
