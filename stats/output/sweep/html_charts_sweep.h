// The page's chart of a --cpus sweep, beside the table of its numbers.
#pragma once

#include <string>

#include "model/report.h"

// Each processor's kernels, coloured by core type, shared cores marked.
std::string SweepFigure(const Sweep& sweep);
