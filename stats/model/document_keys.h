// The keys of the --json document that a saved document's readers read
// back (show, compare, --baseline): one spelling, which the writer
// (output/) and the readers (documents/) both use, so that the two cannot
// drift apart. A routine's per-run columns are in model/run_columns.h;
// the older documents' columns (schemas 2 to 6) are spelt here.
#pragma once

#include <array>

namespace document_keys {

inline constexpr const char* kSchema = "schema_version";
inline constexpr const char* kCpus = "cpus";  // a --cpus document's processors
inline constexpr const char* kCore = "core";
inline constexpr const char* kQuietProbe = "quiet_probe_cycles_per_op";  // in core
inline constexpr const char* kProbeLegs = "probe_legs";                  // in core: each leg's name and floor
inline constexpr const char* kLegQuiet = "quiet_cycles_per_op";          // a probe leg's floor
inline constexpr const char* kProfile = "profile";
inline constexpr const char* kBrand = "brand";  // in profile
// When, where and by what the run ran, and the user's labels (schema 7 on).
inline constexpr const char* kMetadata = "metadata";
inline constexpr const char* kMetadataTime = "time";
inline constexpr const char* kHost = "host";
inline constexpr const char* kVersion = "version";
inline constexpr const char* kCommandLine = "command_line";
inline constexpr const char* kLabels = "labels";
inline constexpr const char* kKernels = "kernels";
inline constexpr const char* kMethods = "methods";
inline constexpr const char* kName = "name";             // a methods row's
inline constexpr const char* kOperands = "operands";     // a methods row's
// An older document's methods row: its counted runs (schemas 2 to 5) or
// its every run (schema 6), which a comparison counts as it does a
// kernel's: the cycles per product, and the clock's and the probe's word
// on each (kRunClockStable, kRunCoreQuiet).
inline constexpr const char* kRunCycles = "run_cycles";
inline constexpr const char* kEveryRunCycles = "every_run_cycles";

// An older document's kernel (schemas 2 to 6): the per-run fields that a
// comparison counts its runs from: the raw count, the clock factor,
// whether the clock held, and (schema 3 on) the probe's word on the run,
// in this order.
inline constexpr const char* kRunTicks = "run_ticks";
inline constexpr const char* kRunCyclesPerTick = "run_cycles_per_tick";
inline constexpr const char* kRunClockStable = "run_clock_stable";
inline constexpr const char* kRunCoreQuiet = "run_core_quiet";
inline constexpr std::array<const char*, 4> kKernelRunFields = {kRunTicks, kRunCyclesPerTick, kRunClockStable,
                                                                kRunCoreQuiet};
inline constexpr std::array<const char*, 3> kMethodRunFields = {kEveryRunCycles, kRunClockStable, kRunCoreQuiet};

// A methods row's latency runs (schema 7 on), measured as its throughput
// runs are (model/run_columns.h); the runs of each kernel after each block.
inline constexpr const char* kLatencyRuns = "latency_runs";
inline constexpr const char* kBlockEnds = "block_ends";

// The rest of a run's document that `show` reads back: its wall time, the
// counter's rate and the hypervisor (in clock), what the system saw of the
// core (in core), an interruption, the warnings (show keeps the history's
// and the record's), a comparison with --baseline, the units' costs, a
// methods row's variant and shape, and a sweep's processor.
inline constexpr const char* kSeconds = "seconds";
inline constexpr const char* kClock = "clock";
inline constexpr const char* kTicksPerSecond = "tsc_hz_estimate";
inline constexpr const char* kHypervisor = "hypervisor";
inline constexpr const char* kSystem = "system";
inline constexpr const char* kCpu = "cpu";  // the processor the runs ran on, and a sweep's
inline constexpr const char* kSiblings = "siblings";
inline constexpr const char* kSiblingBusy = "sibling_busy";
inline constexpr const char* kSteal = "steal";
inline constexpr const char* kCpuPressure = "cpu_pressure";
inline constexpr const char* kInvoluntarySwitches = "involuntary_switches";
inline constexpr const char* kInterrupted = "interrupted";
inline constexpr const char* kSignal = "signal";
inline constexpr const char* kDuring = "during";
inline constexpr const char* kCutShort = "cut_short";
inline constexpr const char* kNotReached = "not_reached";
inline constexpr const char* kWarnings = "warnings";
inline constexpr const char* kWarningKind = "kind";
inline constexpr const char* kWarningLevel = "level";
inline constexpr const char* kWarningMessage = "message";
inline constexpr const char* kComparison = "comparison";
inline constexpr const char* kBaseline = "baseline";
inline constexpr const char* kBaselineMedian = "baseline_median";
inline constexpr const char* kVerdict = "verdict";
inline constexpr const char* kUnitCycles = "unit_cycles";
inline constexpr const char* kVariant = "variant";
inline constexpr const char* kLanes = "lanes";
inline constexpr const char* kProductsPerIteration = "products_per_iteration";
inline constexpr const char* kSupported = "supported";
inline constexpr const char* kCoreType = "core_type";

// Where the runs ran when the program chose (--pin auto), which `show`
// reads back: what the readings were judged against, the choice, each
// processor read (its cpu, each leg's cycles per operation by the leg's
// name, its slowest leg and how far above, and whether quiet) and the
// moves; a sweep's readings before its first runs.
inline constexpr const char* kPlacement = "placement";
inline constexpr const char* kPlacementBasis = "judged_against";
inline constexpr const char* kPlacementChosen = "chosen";
inline constexpr const char* kPlacementCandidates = "read";
inline constexpr const char* kCandidateCpu = "cpu";
inline constexpr const char* kCandidateLegs = "legs";
inline constexpr const char* kCandidateSlowest = "slowest_leg";
inline constexpr const char* kCandidateExcess = "excess";
inline constexpr const char* kCandidateQuiet = "quiet";
inline constexpr const char* kPlacementMoves = "moves";
inline constexpr const char* kMoveFrom = "from";
inline constexpr const char* kMoveTo = "to";
inline constexpr const char* kMoveRuns = "runs";
inline constexpr const char* kMoveSeconds = "seconds";
inline constexpr const char* kReadAtStart = "read_at_start";

// The per-run field from which the reader of an older document (schema 3
// to 6) judges each run's probe again by its own bound: the slowest leg
// over its quiet figure.
inline constexpr const char* kRunProbeExcess = "run_probe_excess";
inline constexpr std::array<const char*, 1> kRejudgeFields = {kRunProbeExcess};

}  // namespace document_keys

// A processor's history: the keys of its lines (one invocation each) and of
// the record a run's document carries, read back by the history's reader
// and by a saved document's.
namespace history_keys {

inline constexpr const char* kSchema = "schema_version";  // of a line: none before 2
inline constexpr const char* kTime = "time";
inline constexpr const char* kInvocation = "invocation";  // the invocation's id
inline constexpr const char* kIdentity = "processor";
inline constexpr const char* kKernels = "kernels";
inline constexpr const char* kSignature = "signature";
inline constexpr const char* kBrand = "brand";
inline constexpr const char* kMicrocode = "microcode";
inline constexpr const char* kHypervisor = "hypervisor";
inline constexpr const char* kCoreType = "core_type";
inline constexpr const char* kCpu = "cpu";
inline constexpr const char* kRoutines = "routines";
inline constexpr const char* kMethodsBuild = "methods_build";
inline constexpr const char* kLegs = "probe_legs";
inline constexpr const char* kName = "name";
inline constexpr const char* kFigure = "figure";
inline constexpr const char* kLow = "low";
inline constexpr const char* kHigh = "high";
inline constexpr const char* kFloor = "floor";
inline constexpr const char* kBelow = "runs_below_floor";
inline constexpr const char* kWithin = "runs_within_floor";
inline constexpr const char* kNoFigure = "no_figure";
inline constexpr const char* kVerdict = "verdict";
inline constexpr const char* kSlowedRuns = "slowed_runs";
inline constexpr const char* kClockStableRuns = "clock_stable_runs";
inline constexpr const char* kSlowedBy = "slowed_by";
inline constexpr const char* kSeconds = "seconds";

// The record: in a run's document under "record", with its figures.
inline constexpr const char* kRecord = "record";
inline constexpr const char* kKey = "key";
inline constexpr const char* kInvocations = "invocations";
inline constexpr const char* kSince = "since";
inline constexpr const char* kFigures = "figures";
inline constexpr const char* kQuiet = "quiet";
inline constexpr const char* kBand = "band";
inline constexpr const char* kSpreadLow = "spread_low";
inline constexpr const char* kSpreadHigh = "spread_high";
inline constexpr const char* kDoubts = "doubts";
inline constexpr const char* kBuild = "build";

// The line of a history file that carries its record on past the lines a
// rotation let go, and the line that `history --forget` writes: the
// record starts afresh after it.
inline constexpr const char* kCarried = "carried_record";
inline constexpr const char* kForgotten = "record_forgotten";

}  // namespace history_keys
