// What each unit the methods use costs on this processor: core cycles per
// instruction of a block of independent ones, timed as the probe's legs
// are, the limit a method's mix is held against.
#pragma once

#include <cstdint>

#include "method.h"

struct UnitLeg {
    Unit unit;
    std::uint64_t iterations;
    double opsPerIteration;  // of the unit's kind
    const char* routine;     // the stamping routine's name, which the instruction check decodes
    void (*stamp)(std::uint64_t iterations, std::uint64_t segments, std::uint64_t* stamps);
    bool (*available)(const CpuFeatures&);
};

// One leg for each unit, in Unit's order.
extern const UnitLeg kUnitLegs[kUnitCount];

// Rounds of the legs, each between two calibrations of the clock: a unit's
// cost is the lowest round's, as other work only ever slows a block. The
// methods take 5 rounds (about a millisecond) before each of their rows,
// so that a spell of a busy sibling, which slows a unit it shares for
// seconds at a time, leaves other rounds to read it.
constexpr int kUnitRoundsPerRow = 5;

// Every unit the processor has, measured on the processor the thread is
// on, each the lowest of rounds and of what costs already holds.
void MeasureUnitCosts(const CpuFeatures& cpu, int rounds, UnitCosts& costs);
