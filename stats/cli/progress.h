// The progress line on a terminal's stderr: one line, rewritten in place,
// never wider than the terminal is at that moment (it may be resized
// while the runs go on).
#pragma once

#include <string>

#include "engine/measure.h"
#include "model/options.h"

// One line, cut or padded to three less than the terminal's width now.
void ShowLine(const std::string& text);

// The runs' progress, rewritten after a block of runs at most ten times a
// second (and at once when a new series of runs begins).
void ShowProgress(const StatsOptions& options, const Progress& progress);

// Blanks the whole line, an echoed "^C" included.
void ClearProgress();
