// What the runs say, built once into the report (model/report.h): each
// routine's estimators and which of its runs counted, the clock and the
// core over the invocation, the comparison with a baseline, what a signal
// cut short, and the warnings a user should read first. Pure functions of
// the options and the measurements.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/run_fates.h"
#include "engine/measure.h"
#include "engine/method_runs.h"
#include "model/comparison.h"
#include "model/options.h"
#include "model/report.h"

// How the figures were taken: the engine's constants and the thresholds.
Settings MeasurementSettings(const Thresholds& thresholds);

// A kernel's result from its runs, each probe judged against the quiet
// probe figure, and its floor against its processor's record, if any.
RoutineResult AnalyzeKernel(const RoutineSamples& samples, const QuietProbe& quietProbe,
                            const ProcessorRecord* record = nullptr);

// The core over the invocation from what the kernels' results made of
// their runs (each one's every run, with its fate): the slowed runs, the
// verdict, the probe's figures and where it disagreed, and each probe
// leg's floor against its record, if any.
CoreAnalysis AnalyzeCore(std::span<const RoutineResult> kernels, const QuietProbe& quiet,
                         const ProcessorRecord* record = nullptr);

// The clock factor over the kernels' runs: its median and its range
// without clockRangeTail of the runs at either end, by the bounds the
// first one's samples carry.
ClockAnalysis AnalyzeClock(std::span<const RoutineSamples> kernels);

// The change of a method's clock from the scalar routines' (the kernels and
// the one-lane methods), as a fraction: wide vector work may run the core
// at a lower clock (Intel's AVX2 and AVX-512 licences). Both calibrations
// around a method's run are within such a clock's hold time (milliseconds,
// against a chain's tenth of one), as both its routines run its own
// instructions, so the row's cycles are at the clock its code ran at
// either way; this says which. None when the method's median lies within
// the scalar routines' 5th to 95th percentiles (so that a host clock that
// wanders during the invocation is not taken for a licence), or within
// the clock's stability bound of their median.
std::optional<double> ClockChange(const ClockAnalysis& method, const ClockAnalysis& scalar, double bound);

// Adds the methods' rows to the report of the kernels' runs (its core
// analysed), and compares every row with div on the same operand set (the
// kernels with div on the 50-bit set), where both stand. The methods' runs
// are judged against MethodsQuietProbe of the kernels' quiet figure, and
// each row's floor against its record, if any; on a core busy throughout,
// a row without a record gives no figure. kernelSamples are the kernels'
// runs, for the scalar clock. A row that a signal cut short or kept from
// running says so in its state. Each row with its variant's mix and the
// units' costs gets its bound.
void AddMethods(Report& report, std::span<const RoutineSamples> kernelSamples, const QuietProbe& kernelsQuiet,
                const MethodsMeasured& methods, const ProcessorRecord* record = nullptr);

// Marks, in each processor's differs, the kernels whose median cycles lie
// outside their own 95% interval's reach of the processors' median of
// medians, and more than its report's noise threshold from it: the
// processors that run the kernels differently from the rest (a core of
// another kind, a shared one). Needs three processors with figures: two
// have no majority.
void MarkOutlyingProcessors(std::vector<ProcessorRun>& processors);

// The report of the kernels' runs and, if given, of the methods' (with
// --methods), the comparison with a baseline (with --baseline) and the
// judgement against the processor's record (with its history), every rule
// by the bounds the runs carry (Measurements::Bounds), which the report
// carries on.
Report Analyze(const StatsOptions& options, const Measurements& measured, const SystemProfile& profile,
               const MethodsMeasured* methods = nullptr, const ComparedResult* baseline = nullptr,
               const ProcessorRecord* record = nullptr);

// A sweep's interruption: the processors measured in part and those not
// reached; none when every processor's report is whole.
std::optional<Interruption> SweepInterruption(const std::vector<ProcessorRun>& measured,
                                              std::span<const unsigned> notReached, int signal);

// One processor of a sweep: the report of the runs pinned to it, its kind
// of core, and its SMT siblings as the system saw them during the runs.
ProcessorRun ProcessorResult(unsigned cpu, std::string coreType, Report report);

// The sweep of the processors measured (in order) and of those a signal
// (or 0) kept from being measured: its interruption, and the kernels that
// set a processor apart.
Sweep AnalyzeSweep(std::vector<ProcessorRun> measured, std::span<const unsigned> notReached, int signal);
