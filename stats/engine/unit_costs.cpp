#include "engine/unit_costs.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core_clock.h"

extern "C" {
void StampMulxThroughputSegments(std::uint64_t, std::uint64_t, std::uint64_t*);
void StampDivThroughputSegments(std::uint64_t, std::uint64_t, std::uint64_t*);
void StampFdivThroughputSegments(std::uint64_t, std::uint64_t, std::uint64_t*);
void StampVmulpdYmmThroughputSegments(std::uint64_t, std::uint64_t, std::uint64_t*);
void StampVpaddqYmmThroughputSegments(std::uint64_t, std::uint64_t, std::uint64_t*);
void StampVmulpdZmmThroughputSegments(std::uint64_t, std::uint64_t, std::uint64_t*);
void StampVpaddqZmmThroughputSegments(std::uint64_t, std::uint64_t, std::uint64_t*);
void StampIfmaThroughputSegments(std::uint64_t, std::uint64_t, std::uint64_t*);
void StampNopThroughputSegments(std::uint64_t, std::uint64_t, std::uint64_t*);
}

// Some 10,000 to 30,000 cycles a leg; unit_blocks.S says what each block
// runs (core_clock.S for the probe's ADD, IMUL and FMUL). A routine's name
// and its address, from one spelling.
#define STAMP(routine) #routine, routine
const UnitLeg kUnitLegs[kUnitCount] = {
    {Unit::Alu, 1024, 24, STAMP(StampIndependentAddSegments), Always},
    {Unit::Imul, 1024, 12, STAMP(StampImulThroughputSegments), Always},
    {Unit::Mulx, 1024, 12, STAMP(StampMulxThroughputSegments), HasBmi2},
    {Unit::Div, 256, 4, STAMP(StampDivThroughputSegments), Always},
    {Unit::Fmul, 768, 7, STAMP(StampFmulThroughputSegments), Always},
    {Unit::Fdiv, 256, 7, STAMP(StampFdivThroughputSegments), Always},
    {Unit::Vector256, 2048, 4, STAMP(StampVpaddqYmmThroughputSegments), HasAvx2},
    {Unit::Fma256, 2048, 4, STAMP(StampVmulpdYmmThroughputSegments), HasAvx2},
    {Unit::Vector512, 1024, 8, STAMP(StampVpaddqZmmThroughputSegments), HasAvx512},
    {Unit::Fma512, 1024, 8, STAMP(StampVmulpdZmmThroughputSegments), HasAvx512},
    {Unit::Ifma512, 512, 16, STAMP(StampIfmaThroughputSegments), HasAvx512Ifma},
    {Unit::Instruction, 2048, 24, STAMP(StampNopThroughputSegments), Always},
};

void MeasureUnitCosts(const CpuFeatures& cpu, int rounds, UnitCosts& costs) {
    double before = MeasureCyclesPerTick();
    for (int round = 0; round < rounds; ++round) {
        std::array<double, kUnitCount> ticks{};
        for (std::size_t u = 0; u < kUnitCount; ++u) {
            const UnitLeg& leg = kUnitLegs[u];
            if (!leg.available(cpu)) continue;
            std::array<std::uint64_t, kProbeSegments + 1> stamps{};
            leg.stamp(leg.iterations / kProbeSegments, kProbeSegments, stamps.data());
            ticks[u] = MedianSegmentTicks(stamps) * kProbeSegments;
        }
        const double after = MeasureCyclesPerTick();
        for (std::size_t u = 0; u < kUnitCount; ++u) {
            if (ticks[u] <= 0) continue;
            const UnitLeg& leg = kUnitLegs[u];
            const double iterations = static_cast<double>(leg.iterations / kProbeSegments * kProbeSegments);
            const double cycles = ticks[u] * (before + after) / 2 / (iterations * leg.opsPerIteration);
            costs[u] = std::min(costs[u].value_or(INFINITY), cycles);
        }
        before = after;
    }
}
