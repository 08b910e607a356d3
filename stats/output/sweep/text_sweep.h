// A --cpus sweep for a terminal.
#pragma once

#include <string>

#include "model/report.h"

// A row per processor: its core type and siblings, each kernel's cycles,
// its clock and core, and which kernels' figures set it apart; then each
// processor's comparison, histograms and methods table, as asked.
std::string SweepText(const Sweep& sweep);
