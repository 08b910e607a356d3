// The core clock against the time-stamp counter, without performance
// counters: a chain of dependent IMULs takes a known number of core
// cycles, so timing it in ticks gives the cycles per tick at that moment.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "model/raw_run.h"

// A chain of segments * iterations * 8 dependent IMULs, or of independent
// ADDs (24 an iteration), with segments + 1 time-stamp readings: before,
// between the segments, and after.
extern "C" void StampDependentImulSegments(std::uint64_t iterations, std::uint64_t segments, std::uint64_t* stamps);
extern "C" void StampIndependentAddSegments(std::uint64_t iterations, std::uint64_t segments, std::uint64_t* stamps);

// IMUL r64, r64 has a latency of 3 cycles on every x86-64 core of the last
// twenty years, Intel's and AMD's; the chain runs 8 of them an iteration.
constexpr double kImulLatencyCycles = 3;
constexpr std::uint64_t kImulsPerChainIteration = 8;

// 80,000 IMULs, 240,000 cycles: with one chain before and one after, the
// calibration costs about what a kernel run (some 420,000 cycles) does,
// while RDTSC's own cost (tens of ticks) stays below 0.05% of it.
constexpr std::uint64_t kCalibrationChainIterations = 10'000;

// The chain in 10 segments of 24,000 cycles, read as the median of the 8
// between two unfenced readings (MedianSegmentTicks). An interruption only
// adds ticks to the segments it falls in, so the median does not move
// unless it took most of the chain; a change of the clock moves every
// segment after it, and the two calibrations around a run then disagree.
// The segments' median agrees with the whole chain's figure to 0.04% on a
// quiet core, the whole chain's fences being the difference.
constexpr std::uint64_t kCalibrationSegments = 10;

// The core probe beside every run: four blocks, its legs, each bound by
// the throughput of one unit that the kernels use: independent ADDs (the
// ALUs and dispatch), IMULs (the integer multiplier), x87 FMULs and SSE2
// PMULUDQs. A hyperthread sibling, or another guest's vCPU on the same
// core, busy on a unit takes a share of it and slows that leg by tens of
// percent, while the calibration chain, bound by latency, does not move.
// A run counts as quiet only when every leg does: the other work is not
// always on the ALUs. The legs take some 21,000 cycles together, 5% of a
// kernel run. Each runs in 8 segments and is read as the median of the 6
// between two unfenced readings, times 8: an interruption inside a leg does
// not make its run look shared, while work spread over the run slows every
// segment.
struct ProbeLeg {
    const char* name;   // "add", "imul", "fmul", "pmuludq"
    const char* block;  // what an iteration runs
    std::uint64_t iterations;
    double opsPerIteration;
    void (*stamp)(std::uint64_t iterations, std::uint64_t segments, std::uint64_t* stamps);
};

extern "C" void StampImulThroughputSegments(std::uint64_t iterations, std::uint64_t segments, std::uint64_t* stamps);
extern "C" void StampFmulThroughputSegments(std::uint64_t iterations, std::uint64_t segments, std::uint64_t* stamps);
extern "C" void StampPmuludqThroughputSegments(std::uint64_t iterations, std::uint64_t segments, std::uint64_t* stamps);

inline constexpr ProbeLeg kProbeLegs[kProbeLegCount] = {
    {"add", "independent add r64, imm8; 24 an iteration on 12 registers", 1024, 24, StampIndependentAddSegments},
    {"imul", "imul r64, r64; 12 an iteration on 12 registers", 1024, 12, StampImulThroughputSegments},
    {"fmul", "x87 fmul st(i), st; 7 an iteration on st(1) to st(7)", 768, 7, StampFmulThroughputSegments},
    {"pmuludq", "pmuludq xmm, xmm; 12 an iteration on xmm4 to xmm15", 1024, 12, StampPmuludqThroughputSegments},
};

// The probe leg of that name, or none: how a history's figure finds its leg.
const ProbeLeg* FindProbeLeg(const std::string& name);
constexpr std::uint64_t kProbeSegments = 8;

// Core cycles per operation of a leg that took probeTicks at cyclesPerTick.
inline double ProbeCyclesPerOp(std::int64_t probeTicks, double cyclesPerTick, std::size_t leg = 0) {
    return static_cast<double>(probeTicks) * cyclesPerTick /
           (static_cast<double>(kProbeLegs[leg].iterations) * kProbeLegs[leg].opsPerIteration);
}

// The median ticks of the segments between the first and the last
// reading (all segments when there are fewer than three): what an
// interruption in a few of them does not move.
double MedianSegmentTicks(std::span<const std::uint64_t> stamps);

// Core cycles per tick, from one calibration chain.
double MeasureCyclesPerTick();

// The core probe's legs' ticks, each as if the whole leg ran at its
// median segment's pace.
ProbeTicks MeasureProbeTicks();

// Time-stamp-counter ticks per second, against the system's steady clock.
double EstimateTicksPerSecond();

// CPUID.1:ECX bit 31: set by hypervisors for their guests.
bool RunsUnderHypervisor();
