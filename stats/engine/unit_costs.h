// What each unit the methods use costs on this processor: core cycles per
// instruction of a block of independent ones, timed as the probe's legs
// are, the limit a method's mix is held against.
#pragma once

#include <cstdint>

#include "method.h"

struct UnitLeg {
    Unit unit;
    const char* block;  // what an iteration runs
    std::uint64_t iterations;
    double opsPerIteration;  // of the unit's kind
    void (*stamp)(std::uint64_t iterations, std::uint64_t segments, std::uint64_t* stamps);
    bool (*available)(const CpuFeatures&);
    // A share's block runs as many of this unit's instructions beside its
    // own: their cost is taken off the block's, and the rest is the share.
    Unit beside = Unit::Count;
};

// One leg for each unit, in Unit's order.
extern const UnitLeg kUnitLegs[kUnitCount];

// Rounds of the legs, each between two calibrations of the clock: a unit's
// cost is the lowest round's, as other work only ever slows a block, and a
// share's block settles into one of a few schedules, the fastest of which
// is the limit. 21 rounds take some 5 ms.
constexpr int kUnitRounds = 21;

// Every unit the processor has, measured on the processor the thread is on.
UnitCosts MeasureUnitCosts(const CpuFeatures& cpu);
