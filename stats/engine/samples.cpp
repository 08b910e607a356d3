/*
 * Keeps a routine's runs in parallel vectors and converts raw ticks to figures per product, per
 * iteration or in core cycles.
 */
#include "engine/samples.h"

namespace {

std::vector<double> Divided(const std::vector<std::int64_t>& ticks, double divisor) {
    std::vector<double> figures;
    figures.reserve(ticks.size());
    for (std::int64_t count : ticks) figures.push_back(static_cast<double>(count) / divisor);
    return figures;
}

}  // namespace

// The three vectors grow together, so one index names the same run in each.
void RoutineSamples::Add(std::int64_t runTicks, RunClock clock, const ProbeTicks& runProbeTicks) {
    ticks.push_back(runTicks);
    clocks.push_back(clock);
    probeTicks.push_back(runProbeTicks);
}

std::vector<double> RoutineSamples::TicksPerProduct() const { return Divided(ticks, productsPerRun); }

std::vector<double> RoutineSamples::TicksPerIteration() const { return Divided(ticks, kIterationsPerRun); }

// Uses the clock measured around this very run, so a change of frequency between runs does not
// skew it.
double RoutineSamples::RunCycles(std::size_t run) const {
    return CyclesPerProduct(ticks[run], clocks[run].CyclesPerTick(), productsPerRun);
}

double RoutineSamples::RunProbeCycles(std::size_t run, std::size_t leg) const {
    return ProbeCyclesPerOp(probeTicks[run][leg], clocks[run].CyclesPerTick(), leg);
}

int RoutineSamples::UnstableRuns() const {
    int unstable = 0;
    for (const RunClock& clock : clocks) unstable += !clock.Stable();
    return unstable;
}
