// The HTML page's charts, each beside the table of its numbers: a
// kernel's runs by fate with the core probe beneath and a histogram of the
// counted runs, the methods on a log scale, a sweep's processors, and a
// comparison's figures and ratios. Every datum is one mark (svg_plot.h).
#pragma once

#include <string>

#include "model/comparison.h"
#include "model/report.h"

// Every run in order, coloured by its fate, with the median and its
// interval as a band; the probe of the same runs beneath, with the quiet
// figure and the shared bound; a histogram of the counted runs.
std::string KernelFigures(const Report& report, const RoutineResult& kernel);

// Each routine's throughput and latency with their intervals, on a log
// scale, div's throughput as the reference.
std::string MethodsFigure(const Report& report);

// Each processor's kernels, coloured by core type, shared cores marked.
std::string SweepFigure(const Sweep& sweep);

// Per routine, each result's figure; then every ratio to the first result,
// with the noise band.
std::string ComparisonFigures(const ResultsComparison& comparison);
