// The engine's judges: what the analysis says of the runs so far, after
// every block, for the engine's stopping rule, its progress line and its
// move off a core turned busy.
#pragma once

#include <optional>
#include <span>

#include "analysis/run_fates.h"
#include "engine/measure.h"
#include "model/history.h"
#include "model/thresholds.h"

// The engine's judge of runs so far (for its stopping rule and progress
// line): each routine's runs counted against quietProbe, or, without one,
// against the quiet figure of the routines judged together. A routine's
// counted runs are those of a figure that stands, none while it does not.
// With every run counting, runs left out are not made up for, and only
// --precision's figure is judged. Each routine's runs are judged by the
// bounds its samples carry.
JudgeRuns RunsJudge(std::optional<QuietProbe> quietProbe, bool everyRunCounts = false,
                    const ProcessorRecord* record = nullptr);

// The kernels' judge: their probes' quiet figure so far, and the
// processor's record where there is one (which must outlive the judge).
JudgeRuns KernelsJudge(const ProcessorRecord* record = nullptr);

// The judge of a methods row's throughput and latency runs, in that order:
// the kernels' quiet figure for them (MethodsQuietProbe), and every run
// counts (a wide vector row may run at a clock or a probe figure of its
// own, and is not to run for --max-seconds on that account); the row's
// record, where the processor has one (which must outlive the judge),
// judges its throughput runs, and the latency runs go as far as they do.
JudgeRuns MethodsJudge(std::span<const RoutineSamples> kernels, const ProcessorRecord* record = nullptr);
