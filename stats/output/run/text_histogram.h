// A histogram as text bars.
#pragma once

#include <optional>
#include <string>

#include "model/summary.h"

// One row per bin: its lower bound, its count and a bar scaled to width
// characters; the median's bin is marked.
std::string HistogramText(const Histogram& histogram, std::optional<double> median, int width = 40);
