// The keys of the --json document that a saved document's reader reads
// back (compare, --baseline): one spelling, which the writer
// (output/format_json.cpp) and the reader (documents/) both use, so that
// the two cannot drift apart.
#pragma once

#include <array>

namespace document_keys {

inline constexpr const char* kSchema = "schema_version";
inline constexpr const char* kCpus = "cpus";  // a --cpus document's processors
inline constexpr const char* kCore = "core";
inline constexpr const char* kQuietProbe = "quiet_probe_cycles_per_op";  // in core
inline constexpr const char* kProfile = "profile";
inline constexpr const char* kBrand = "brand";  // in profile
inline constexpr const char* kKernels = "kernels";
inline constexpr const char* kMethods = "methods";
inline constexpr const char* kName = "name";          // a methods row's
inline constexpr const char* kOperands = "operands";  // a methods row's
inline constexpr const char* kRunCycles = "run_cycles";  // a methods row's counted runs

// A kernel's per-run fields that a comparison counts its runs from: the
// raw count, the clock factor, whether the clock held, and (schema 3 on)
// the probe's word on the run, in this order.
inline constexpr const char* kRunTicks = "run_ticks";
inline constexpr const char* kRunCyclesPerTick = "run_cycles_per_tick";
inline constexpr const char* kRunClockStable = "run_clock_stable";
inline constexpr const char* kRunCoreQuiet = "run_core_quiet";
inline constexpr std::array<const char*, 4> kKernelRunFields = {kRunTicks, kRunCyclesPerTick, kRunClockStable,
                                                                kRunCoreQuiet};

}  // namespace document_keys
