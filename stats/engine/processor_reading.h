// A brief reading of a processor by the core probe's legs, before any run:
// where to run. A busy hyperthread sibling, or another guest's vCPU on the
// same core, slows the legs by tens of percent; a reading takes about a
// millisecond, so that every allowed processor can be read before a run.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "engine/core_clock.h"

// Each probe leg's cycles per operation, in kProbeLegs' order.
using LegCycles = std::array<double, kProbeLegCount>;

// Rounds of a reading: each leg's median over them. An interruption or a
// step of the clock moves one round, not the median.
constexpr int kReadingRounds = 5;

// What cpu's core reads now, and its kind (CoreKindOfRecord): the thread
// is pinned to cpu and left there. None, with error set, when the system
// refuses the pin.
struct ProcessorReading {
    unsigned cpu = 0;
    std::string coreKind;
    LegCycles legs{};
};
std::optional<ProcessorReading> ReadProcessor(unsigned cpu, std::string& error);
