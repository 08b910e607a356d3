// The progress line on a terminal's stderr: one line, rewritten in place,
// never wider than the terminal is at that moment (it may be resized
// while the runs go on).
#pragma once

#include <string>

#include "engine/measure.h"
#include "model/options.h"

// One line, cut or padded to three less than the terminal's width now.
void ShowLine(const std::string& text);

// Where the runs stand: "test64-stats: 40 of 101 runs counted, 0.3 s, at
// most 9.7 s to go" (never more counted than the target; then the time to
// the least span), or with --precision each routine's reach against the
// target and the time to the budget; the routines whose
// figure stands on their record ("short and long as on record"); and, when
// more than 5% of the runs were left out, why.
std::string ProgressText(const StatsOptions& options, const Progress& progress);

// The runs' progress, rewritten after a block of runs at most ten times a
// second (and at once when a new series of runs begins).
void ShowProgress(const StatsOptions& options, const Progress& progress);

// Blanks the whole line, an echoed "^C" included.
void ClearProgress();
