// How closely the calibration's median segment reads the clock of its
// whole chain on this machine, now: a timing that depends on the host's
// load, so a study to run by hand (pinned, quiet or beside busy loops),
// not a test.
//   calibration-segments [CHAINS]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/core_clock.h"

int main(int argc, char** argv) {
    const long chains = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
    if (chains < 1) {
        std::fprintf(stderr, "calibration-segments: CHAINS must be a positive count\n");
        return 2;
    }
    std::vector<double> off;  // |median segment / whole chain's mean segment - 1|
    for (long chain = 0; chain < chains; ++chain) {
        std::uint64_t stamps[kCalibrationSegments + 1];
        StampDependentImulSegments(kCalibrationChainIterations / kCalibrationSegments, kCalibrationSegments, stamps);
        const double whole = static_cast<double>(stamps[kCalibrationSegments] - stamps[0]) / kCalibrationSegments;
        off.push_back(std::fabs(MedianSegmentTicks(stamps) / whole - 1));
    }
    std::sort(off.begin(), off.end());
    const auto within = [&](double bound) {
        return 100.0 * static_cast<double>(std::upper_bound(off.begin(), off.end(), bound) - off.begin()) /
               static_cast<double>(off.size());
    };
    const auto at = [&](double share) { return 100 * off[static_cast<std::size_t>(share * double(off.size() - 1))]; };
    if (std::printf("%ld chains: within 0.5%%: %.1f%%, within 1%%: %.1f%%; off by median %.3f%%, p90 %.3f%%, "
                    "p99 %.3f%%, max %.3f%%\n",
                    chains, within(0.005), within(0.01), at(0.5), at(0.9), at(0.99), 100 * off.back()) < 0 ||
        std::fflush(stdout) != 0) {
        std::fprintf(stderr, "calibration-segments: write error\n");
        return 1;
    }
    return 0;
}
