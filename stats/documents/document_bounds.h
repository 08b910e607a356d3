// What a saved document or a history line may hold: the bounds its readers
// check each value against, and how they name a bound that was broken.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "model/options.h"
#include "model/printable_text.h"
#include "model/run_columns.h"

constexpr int kOldestBaselineSchema = 2;  // the oldest document that compares

// The largest document is one of 1,000,000 runs of each kernel (--runs'
// bound), about 200 bytes a round: some 200 MB. 512 MiB holds it with room
// to spare and stops a wrong file before it eats the memory.
constexpr std::uintmax_t kMaxBaselineBytes = std::uintmax_t{512} << 20;
// The documents nest five deep; anything past this is not one of them.
constexpr int kMaxBaselineDepth = 32;
// A run's ticks and clock (kMaxRunTicks, kMinCyclesPerTick): beside the
// per-run columns they bound, in model/run_columns.h.
// The probe's cycles per operation: an ADD takes about 0.2, a multiply
// a few; a hundredth would be a hundred ADDs a cycle, a hundred no running
// core.
constexpr double kMinProbeCyclesPerOp = 0.01, kMaxProbeCyclesPerOp = 100;
// Cycles per product of any run a document holds: the kernels take about
// 6, the widest vector method some 0.5, a 128-bit division some 100.
constexpr double kMinCyclesPerProduct = 0.01, kMaxCyclesPerProduct = 100'000;

// The TSC's rate: from some 10 MHz (no x86-64 counts slower) to 100 GHz.
constexpr double kMinTicksPerSecond = 1e7, kMaxTicksPerSecond = 1e11;

// A history line's counts of runs: both kernels' and every methods row's,
// each at most kMaxRuns, with room to spare.
constexpr double kMaxHistoryRuns = 100.0 * kMaxRuns;
// An invocation's wall time: --max-seconds' day for the kernels and for
// each methods row, and then some (about 116 days).
constexpr double kMaxHistorySeconds = 1e7;
// How far the slowed runs lay above their figure, as a fraction: other
// work can at most stall a run, not make it a thousand times as long.
constexpr double kMinSlowedBy = -1, kMaxSlowedBy = 1000;
// The processors a system numbers: Linux builds for at most 8192, Windows
// 64 groups of 64.
constexpr double kMaxProcessorNumber = 1 << 20;

inline bool IsCyclesPerProduct(double cycles) {
    return cycles >= kMinCyclesPerProduct && cycles <= kMaxCyclesPerProduct;
}

// "(0.01 to 100)": a bound as an error names it.
template <typename Number>
std::string Bounds(Number low, Number high) {
    return "(" + Excerpt(nlohmann::json(low).dump()) + " to " + Excerpt(nlohmann::json(high).dump()) + ")";
}
