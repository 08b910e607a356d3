// The per-run columns of a routine's runs in a run's --json document, in
// one table that the writer (output/run/json_runs.cpp) and the reader of saved
// runs (documents/saved/saved_run.cpp) both walk: each column's key, the field
// of the run it holds, whether it is measured or derived, the bounds a
// reader holds a measured value to, and the first schema that has it. A
// new per-run column is one row here. What is only another form of a
// measured value (a run's factor is its two calibrations' mean, a probe
// leg's cycles its ticks at that factor) is not written again.
#pragma once

#include <cstdint>
#include <variant>

#include "model/report.h"

// A run takes some 10^5 to 10^6 ticks; 10^12 would be hours.
constexpr std::int64_t kMaxRunTicks = 1'000'000'000'000;
// Core cycles per tick: a 6 GHz core on a 1 GHz counter is 6, a 0.8 GHz
// core on a 5 GHz counter 0.16; a hundredth would be no running core.
constexpr double kMinCyclesPerTick = 0.01, kMaxCyclesPerTick = 100;

// The schema from which a routine's runs are two groups of columns: what
// was measured (kMeasuredRuns), which a reader analyses again, apart from
// what this program derived from it (kDerivedRuns), written for the
// document's own readers and never read back. Schema 7 wrote the measured
// columns beside the routine's other fields, each key after
// kSchema7Prefix ("run_ticks").
constexpr int kRunGroupsSchema = 8;
inline constexpr const char* kMeasuredRuns = "runs";
inline constexpr const char* kDerivedRuns = "judged_runs";
inline constexpr const char* kSchema7Prefix = "run_";

struct RunColumn {
    // ProbeTicks holds one value a probe leg, written under the leg's name;
    // a measured column is a field of RawRun (model/raw_run.h).
    using Field = std::variant<std::int64_t MeasuredRun::*, double MeasuredRun::*, bool MeasuredRun::*,
                               RunFate MeasuredRun::*, ProbeTicks MeasuredRun::*>;
    const char* key;
    Field field;
    bool measured;             // read back; else derived
    double low = 0, high = 0;  // a measured value's bounds
    int since = kRunGroupsSchema;
};

inline constexpr RunColumn kRunColumns[] = {
    {"ticks", &MeasuredRun::ticks, true, 1, static_cast<double>(kMaxRunTicks), 7},
    {"clock_before", &MeasuredRun::clockBefore, true, kMinCyclesPerTick, kMaxCyclesPerTick, 7},
    {"clock_after", &MeasuredRun::clockAfter, true, kMinCyclesPerTick, kMaxCyclesPerTick, 7},
    {"probe_ticks", &MeasuredRun::probe, true, 0, static_cast<double>(kMaxRunTicks), 7},
    {"cycles", &MeasuredRun::cycles, false},
    {"clock_stable", &MeasuredRun::clockStable, false},
    {"probe_excess", &MeasuredRun::probeExcess, false},
    {"probe_quiet", &MeasuredRun::probeQuiet, false},
    {"fate", &MeasuredRun::fate, false},
};
