// Which runs count for the cycle figures. A run is left out when its clock
// is not known (the two calibrations disagree), when it ran above its
// routine's quiet floor (other work slowed it), or when it ran below that
// floor or is faster than its clock readings allow. The core probe beside
// every run says which runs to suspect and checks the floor; the kernels'
// own runs decide. Pure functions of the samples; the fates are the
// model's (RunFate, JudgedRuns).
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "analysis/quiet_floor.h"
#include "analysis/statistics.h"
#include "engine/measure.h"
#include "engine/samples.h"
#include "model/history.h"
#include "model/report.h"
#include "model/thresholds.h"

// Each probe leg's quiet figure, cycles per operation at the leg's own
// floor, in kProbeLegs' order; 0 for a leg not judged.
using QuietProbe = std::array<double, kProbeLegCount>;

// The estimators over the counted runs; none when the runs give no figure.
std::optional<Summary> CycleSummary(const JudgedRuns& runs);

// Each probe leg's floor over the clock-stable runs of all the samples
// (FindFloor's rule; the probeFallbackPercentile where no floor is dense
// enough); 0 when no run is clock-stable.
// All the samples are judged by the first one's bounds.
QuietProbe QuietProbeCycles(std::span<const RoutineSamples> samples);
QuietProbe QuietProbeCycles(const std::vector<const RoutineSamples*>& samples);

// The quiet figure that judges the methods' rows, from the kernels': the
// ADD leg's alone, as a wide vector row may leave the multipliers at a
// pace of its own.
QuietProbe MethodsQuietProbe(const QuietProbe& kernels);

// True when a probe of probeCycles ran more than sharedCoreBound above the
// quiet figure: on a shared core.
bool OnSharedCore(double probeCycles, double quietProbe, const Thresholds& thresholds);

// How far the run's slowest leg read above its quiet figure, as a
// fraction (0.05: 5%), over the legs that were measured and have one.
double ProbeExcess(const RoutineSamples& samples, std::size_t run, const QuietProbe& quietProbe);

// Which of the figures lie below Tukey's lower outer fence (Q1 - 3 IQR) and
// more than the clock's stability bound below the median: the clock rose
// during such a run and fell back before its second calibration. The
// second condition keeps a run within the kernel's own jitter when the
// spread is so tight that the fence lies inside it.
std::vector<bool> FasterThanTheClockAllows(const std::vector<double>& cycles, const Thresholds& thresholds);

// Each run's fate (MeasuredRun::fate, from its cycles, whether its clock
// held and whether its probe read quiet), the counted runs' cycles, the
// floor and why there is no figure: the one rule, for this run's samples,
// the methods' rows and a saved document's runs alike. band is how widely
// the routine's quiet runs spread (RoutineSamples::band). A record, where the processor has one for the routine,
// withholds a floor too far above it (AboveRecord), and confirms one of
// enough runs that matches it (ConfirmsRecord): such a figure stands on
// the record (onRecord), though its runs rise as a ramp's do; runs that
// form no floor of their own but reach the record (recordLeastRuns) stand
// on it too, if they confirm it.
// With shapeMatters false the lowest band's shape (RampFault) is not
// judged: for a methods row on a core the kernels found quiet, whose runs
// spread as its operands make them, as a divider's do.
JudgedRuns CountRuns(double band, std::vector<MeasuredRun>& runs, const Thresholds& thresholds,
                     const RecordFigure* record = nullptr, bool shapeMatters = true);

// Why a methods row gives no figure on a core busy throughout without a
// record of its own to confirm it.
inline constexpr const char* kBusyWithoutRecord =
    "the core was busy throughout, and no record of this row confirms its figure";

// A methods row's runs counted beside the kernels' verdict on the core, for
// a live run and a saved document alike: by CountRuns, the ramp test only
// where the core was not quiet, and no figure on a core busy throughout
// without the row's record: a core busy throughout slows every routine on
// it, each by as much as the other work takes of its units, and a row's
// own runs cannot tell that from its quiet figure; its record can.
JudgedRuns CountRowRuns(double band, std::vector<MeasuredRun>& runs, const Thresholds& thresholds,
                        const RecordFigure* record, CoreVerdict verdict);

// The runs give no figure, for this reason: those that counted count no more.
void WithholdAll(JudgedRuns& judged, std::vector<MeasuredRun>& runs, const std::string& why);

// True when the run was slowed by other work: more than slowedMargin
// above its routine's floor, or, where the runs form no floor, left out
// of enough clock-stable runs to have formed one.
bool SaysTheCoreWasShared(const JudgedRuns& judged, const MeasuredRun& run);

// What the kernels' runs and the probe say of the core over an invocation.
struct CoreEvidence {
    int slowedRuns = 0, clockStableRuns = 0;  // of the kernels
    bool slowedThroughout = false;            // a kernel's every run slowed (JudgedRuns::slowedThroughout)
    bool legAboveRecord = false;              // a probe leg's floor above its record's ceiling
    Thresholds thresholds;                    // the bounds the kernels' runs were judged by
};

// The evidence before any kernel's runs: whether a probe leg's quiet
// figure lies above its record's ceiling (LegsAboveRecord), if any.
CoreEvidence ProbeEvidence(const QuietProbe& quiet, const ProcessorRecord* record);

// Adds a kernel's runs, as judged, to the evidence, and their bounds.
void AddEvidence(CoreEvidence& evidence, const JudgedRuns& judged, const std::vector<MeasuredRun>& runs);

// The invocation's verdict: shared when more than sharedShareBound of the
// kernels' clock-stable runs were slowed; busy throughout when a kernel's
// runs were all slowed, or when a probe leg read above its record while
// the kernels' runs were shared too. A leg alone does not say it: the
// noisier legs read a few percent either way on a quiet core.
CoreVerdict CoreVerdictFor(const CoreEvidence& evidence);

// Each of the samples' runs as measured, its probe judged against the
// quiet probe figure; its fate is CountRuns' to set.
std::vector<MeasuredRun> EveryRun(const RoutineSamples& samples, const QuietProbe& quietProbe);

// The samples' every run (EveryRun) into everyRun, and each one's fate by
// the one rule, in one pass, under the samples' own band.
JudgedRuns CountRuns(const RoutineSamples& samples, const QuietProbe& quietProbe, const RecordFigure* record,
                     std::vector<MeasuredRun>& everyRun, bool shapeMatters = true);
