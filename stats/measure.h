// The runs of test64-stats and what they yield.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

constexpr double kProductsPerIteration = 7;
constexpr double kIterationsPerRun = 10000;

struct KernelSamples {
    std::vector<std::int64_t> ticks;  // raw count of each counted run, in order

    std::vector<double> TicksPerProduct() const;
    std::vector<double> TicksPerIteration() const;
};

struct Measurements {
    KernelSamples shortKernel;
    KernelSamples longKernel;
    double cyclesPerTick = 0;   // estimated core cycles per tick
    double ticksPerSecond = 0;  // estimated time-stamp-counter rate
    bool hypervisor = false;
};

// Pins the calling thread to cpu; false, with error set, when the system
// refuses.
bool PinThread(unsigned cpu, std::string& error);

// SetKernelFpuMode once, the warm-up runs, then the counted runs of both
// kernels alternating, then the clock estimates.
Measurements Measure(const StatsOptions& options);
