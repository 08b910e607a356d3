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

namespace {

bool Avx2(const CpuFeatures& cpu) { return cpu.avx2; }
bool Avx512(const CpuFeatures& cpu) { return cpu.avx512f; }
bool Ifma(const CpuFeatures& cpu) { return cpu.avx512ifma; }
bool Bmi2(const CpuFeatures& cpu) { return cpu.bmi2; }

}  // namespace

// Some 10,000 to 30,000 cycles a leg.
const UnitLeg kUnitLegs[kUnitCount] = {
    {Unit::Alu, "independent add r64, imm8; 24 an iteration", 1024, 24, StampIndependentAddSegments, Always},
    {Unit::Imul, "imul r64, r64; 12 an iteration", 1024, 12, StampImulThroughputSegments, Always},
    {Unit::Mulx, "mulx r64, r64, r64; 12 an iteration", 1024, 12, StampMulxThroughputSegments, Bmi2},
    {Unit::Div, "div r64 of a 100-bit dividend by a 50-bit divisor; 4 an iteration", 256, 4,
     StampDivThroughputSegments, Always},
    {Unit::Fmul, "x87 fmul st(i), st; 7 an iteration", 768, 7, StampFmulThroughputSegments, Always},
    {Unit::Fdiv, "x87 fdiv st(i), st in 64-bit precision; 7 an iteration", 256, 7, StampFdivThroughputSegments,
     Always},
    {Unit::Vector256, "vpaddq ymm; 4 an iteration", 2048, 4, StampVpaddqYmmThroughputSegments, Avx2},
    {Unit::Fma256, "vmulpd ymm; 4 an iteration", 2048, 4, StampVmulpdYmmThroughputSegments, Avx2},
    {Unit::Vector512, "vpaddq zmm; 8 an iteration", 1024, 8, StampVpaddqZmmThroughputSegments, Avx512},
    {Unit::Fma512, "vmulpd zmm; 8 an iteration", 1024, 8, StampVmulpdZmmThroughputSegments, Avx512},
    {Unit::Ifma512, "vpmadd52luq zmm; 16 an iteration", 512, 16, StampIfmaThroughputSegments, Ifma},
    {Unit::Instruction, "nop; 24 an iteration", 2048, 24, StampNopThroughputSegments, Always},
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
            const double cycles =
                ticks[u] * (before + after) / 2 / (static_cast<double>(leg.iterations) * leg.opsPerIteration);
            costs[u] = std::min(costs[u].value_or(INFINITY), cycles);
        }
        before = after;
    }
}
