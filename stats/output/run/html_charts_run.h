// The page's charts of one run, each beside the table of its numbers.
// Every datum is one mark (svg_plot.h).
#pragma once

#include <string>

#include "model/report.h"

// Every run in order, coloured by its fate, with the median and its
// interval as a band; the probe of the same runs beneath, with the quiet
// figure and the shared bound; a histogram of the counted runs.
std::string KernelFigures(const Report& report, const RoutineResult& kernel);

// Each routine's throughput and latency with their intervals, on a log
// scale, div's throughput as the reference.
std::string MethodsFigure(const Report& report);
