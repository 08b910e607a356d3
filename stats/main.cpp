// test64-stats: repeated runs of both kernels, with statistics, core-cycle
// estimates, the profile and JSON output. test64 stays the one cold run.
#include <cstdio>
#include <string>
#include <vector>

#include "measure.h"
#include "options.h"
#include "report.h"
#include "system_profile.h"

int main(int argc, char** argv) {
    const ParsedOptions parsed = ParseStatsOptions(std::vector<std::string>(argv + 1, argv + argc));
    std::fputs(parsed.out.c_str(), stdout);
    std::fputs(parsed.err.c_str(), stderr);
    if (parsed.exitStatus) return *parsed.exitStatus;
    const StatsOptions& options = parsed.options;

    if (options.pinCpu) {
        std::string error;
        if (!PinThread(*options.pinCpu, error)) {
            std::fprintf(stderr, "test64-stats: %s\n", error.c_str());
            return 1;
        }
    }

    const Measurements measured = Measure(options);
    const std::string output = options.json ? ToJson(options, measured, GlobalProfile).dump(2) + "\n"
                                            : FormatText(options, measured, GlobalProfile);
    std::fputs(output.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
