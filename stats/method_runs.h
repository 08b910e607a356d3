// The methods of a*b mod m, measured by the engine that measures the
// kernels: every run between two calibrations of the clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "measure.h"
#include "method.h"
#include "options.h"

// The operand sets every method runs on, and the kernels' own.
enum class OperandSet {
    Random50Bit,     // a fixed-seed set below a 50-bit modulus, valid for all
    LargestModulus,  // a fixed-seed set below the method's largest modulus
    KernelOperands,  // the kernels' fixed 700, 500 and 100; no method's
};

const char* OperandSetName(OperandSet set);

struct MethodRun {
    const Method* method = nullptr;
    OperandSet operands = OperandSet::Random50Bit;
    std::uint64_t modulus = 0;
    bool supported = false;
    KernelSamples throughput;  // per product: a run of kMethodIterations of independent products
    KernelSamples latency;     // per product: kLatencySteps dependent products
};

// The methods that --methods names (all when it names none), in the
// table's order; the kernels' names ("short", "long") are not methods.
std::vector<const Method*> SelectedMethods(const StatsOptions& options);

// The modulus of an operand set for a method.
std::uint64_t ModulusFor(const Method& method, OperandSet set);

// Warm-up and counted runs of each selected method on each operand set,
// throughput and latency alternating, as many as the kernels' (--runs or,
// with --precision, until each row's own medians are that precise, judged
// against the kernels' quiet probe figure); the unsupported ones are
// listed, not run. A signal that asks to stop (StopSignal) ends it early:
// the last method may then have fewer runs, or none.
// onRow, if given, hears of each row as it begins ("shoup (random, 50-bit
// m), 3 of 16").
std::vector<MethodRun> MeasureMethods(const StatsOptions& options, double quietProbe,
                                      const std::function<void(const std::string&)>& onRow = {});
