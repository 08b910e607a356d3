#include "engine/samples.h"

namespace {

std::vector<double> Divided(const std::vector<SampledRun>& runs, double divisor) {
    std::vector<double> figures;
    figures.reserve(runs.size());
    for (const SampledRun& run : runs) figures.push_back(static_cast<double>(run.ticks) / divisor);
    return figures;
}

}  // namespace

std::vector<double> RoutineSamples::TicksPerProduct() const { return Divided(runs, productsPerRun); }

std::vector<double> RoutineSamples::TicksPerIteration() const { return Divided(runs, kIterationsPerRun); }

double RoutineSamples::RunCycles(std::size_t run) const {
    return CyclesPerProduct(runs[run].ticks, runs[run].Clock().CyclesPerTick(), productsPerRun);
}

double RoutineSamples::RunProbeCycles(std::size_t run, std::size_t leg) const {
    return ProbeCyclesPerOp(runs[run].probe[leg], runs[run].Clock().CyclesPerTick(), leg);
}

int RoutineSamples::UnstableRuns() const {
    int unstable = 0;
    for (const SampledRun& run : runs) unstable += !run.Clock().Stable(thresholds.clockStabilityBound);
    return unstable;
}
