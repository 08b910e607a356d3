// The core as a reference probe sees it, apart from any invocation of
// test64-stats: the median cycles per independent ADD (the probe's ADD
// leg) over some rounds, each between two dependent-IMUL clock chains. On
// a quiet core it reads the same figure every time; a busy SMT sibling
// raises it. A study to run by hand, pinned beside an invocation (before
// and after it), to tell afterwards which invocations ran on a busy core.
//   reference-probe [ROUNDS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/core_clock.h"

int main(int argc, char** argv) {
    const long rounds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 60;
    if (rounds < 1) {
        std::fprintf(stderr, "reference-probe: ROUNDS must be a positive count\n");
        return 2;
    }
    std::vector<double> perAdd;
    double before = MeasureCyclesPerTick();
    for (long round = 0; round < rounds; ++round) {
        const ProbeTicks ticks = MeasureProbeTicks();
        const double after = MeasureCyclesPerTick();
        perAdd.push_back(ProbeCyclesPerOp(ticks[0], (before + after) / 2));
        before = after;
    }
    std::sort(perAdd.begin(), perAdd.end());
    if (std::printf("%.4f\n", perAdd[perAdd.size() / 2]) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "reference-probe: write error\n");
        return 1;
    }
    return 0;
}
