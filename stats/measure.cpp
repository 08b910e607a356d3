/*
 * Times the two kernels and keeps each counted run's raw ticks. The division into figures per
 * product or per iteration waits until a caller asks, so the stored counts stay exact. PinThread
 * binds only the thread that calls it, so it must come before Measure, on the same thread, to
 * govern the runs.
 */
#include "measure.h"

#include "core_clock.h"
#include "kernels.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sched.h>

#include <cerrno>
#include <cstring>
#endif

namespace {

std::vector<double> Divided(const std::vector<std::int64_t>& ticks, double divisor) {
    std::vector<double> figures;
    figures.reserve(ticks.size());
    for (std::int64_t count : ticks) figures.push_back(static_cast<double>(count) / divisor);
    return figures;
}

}  // namespace

std::vector<double> KernelSamples::TicksPerProduct() const {
    // 7 products by 10000 iterations is 70000 a run, so 140000 ticks give 2 per product.
    return Divided(ticks, kProductsPerIteration * kIterationsPerRun);
}

std::vector<double> KernelSamples::TicksPerIteration() const { return Divided(ticks, kIterationsPerRun); }

bool PinThread(unsigned cpu, std::string& error) {
#ifdef _WIN32
    // The bound is tested first, so the shift stays below 64; processor 3 gives mask 8.
    if (cpu >= 64 || SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << cpu) == 0) {
        error = "cannot pin to processor " + std::to_string(cpu) + ": error " + std::to_string(GetLastError());
        return false;
    }
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    if (cpu >= CPU_SETSIZE) {
        error = "cannot pin to processor " + std::to_string(cpu) + ": no such processor";
        return false;
    }
    CPU_SET(cpu, &set);
    // Pid 0 means the calling thread.
    if (sched_setaffinity(0, sizeof set, &set) != 0) {
        error = "cannot pin to processor " + std::to_string(cpu) + ": " + std::strerror(errno);
        return false;
    }
#endif
    return true;
}

Measurements Measure(const StatsOptions& options) {
    Measurements measured;
    SetKernelFpuMode();
    for (int run = 0; run < options.warmup; ++run) {
        RunShortKernel();
        RunLongKernel();
    }
    // Reserved up front, so that push_back does not reallocate between timed runs; a negative
    // count would become a huge size in the cast.
    measured.shortKernel.ticks.reserve(static_cast<std::size_t>(options.runs));
    measured.longKernel.ticks.reserve(static_cast<std::size_t>(options.runs));
    for (int run = 0; run < options.runs; ++run) {
        measured.shortKernel.ticks.push_back(RunShortKernel());
        measured.longKernel.ticks.push_back(RunLongKernel());
    }
    measured.cyclesPerTick = EstimateCyclesPerTick();
    measured.ticksPerSecond = EstimateTicksPerSecond();
    measured.hypervisor = RunsUnderHypervisor();
    return measured;
}
