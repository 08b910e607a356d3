// A run as the engine measured it: its raw count of ticks, the two
// calibrations of the core clock around it, and the core probe's legs'
// ticks just after it. The engine fills it, a run's document keeps it
// (model/run_columns.h) and gives it back, and the analysis judges it,
// live or saved alike: a field added here and to the columns is measured,
// written, read back and judged.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

// The probe's legs, in engine/core_clock.h's order: add, imul, fmul, pmuludq.
constexpr std::size_t kProbeLegCount = 4;

// Each leg's ticks beside one run; 0 for a leg not measured.
using ProbeTicks = std::array<std::int64_t, kProbeLegCount>;

// The clock around one run: the calibrations just before and just after it.
struct RunClock {
    double before = 0, after = 0;  // cycles per tick

    double CyclesPerTick() const { return (before + after) / 2; }
    // False when the two calibrations differ by more than the bound (a
    // fraction of their mean): the run straddled a change of the clock (or
    // an interruption), and its cycles are not known.
    bool Stable(double bound) const { return std::fabs(after - before) <= bound * CyclesPerTick(); }
};

struct RawRun {
    std::int64_t ticks = 0;
    double clockBefore = 0, clockAfter = 0;  // cycles per tick
    ProbeTicks probe{};

    RunClock Clock() const { return {clockBefore, clockAfter}; }
};
