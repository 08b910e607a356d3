// Runs as dots on a chart of the HTML page: one a run, coloured by its
// fate, or, past a bound, one for the runs of a fate that lie together.
#pragma once

#include <string>
#include <vector>

#include "model/report.h"
#include "output/common/svg_plot.h"

// The class of a run's dot: "counted", "clock-unstable", "shared-core",
// "too-fast".
std::string FateKind(RunFate fate);

// Dots for the runs' figures (one a run, in order along x; each coloured
// by its run's fate) on plot, whose y axis is y: pinned to the axis where
// they lie outside, the counted runs drawn last, over the others. A
// caption when runs share dots, empty otherwise.
std::string RunDots(SvgPlot& plot, const PlotAxis& y, const std::vector<double>& figures,
                    const std::vector<MeasuredRun>& runs);
