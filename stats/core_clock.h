// Estimates of the core clock against the time-stamp counter, without
// performance counters: both are rates, so they are estimates only.
#pragma once

#include <cstdint>

extern "C" std::uint64_t TicksOfDependentImuls(std::uint64_t iterations);

// Core cycles per time-stamp-counter tick, from the fastest of several runs
// of a dependent IMUL chain (3 cycles per IMUL).
double EstimateCyclesPerTick();

// Time-stamp-counter ticks per second, against the system's steady clock.
double EstimateTicksPerSecond();

// CPUID.1:ECX bit 31: set by hypervisors for their guests.
bool RunsUnderHypervisor();
