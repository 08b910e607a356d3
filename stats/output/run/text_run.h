// One invocation's report for a terminal.
#pragma once

#include <string>

#include "model/report.h"

// The context of a run, a line each: what ran, where, at what clock, on
// what core, and what a signal cut short.
std::string ContextText(const Report& report);

// The context, tables of cycles and ticks per product, the comparison,
// the histograms and the methods table, as asked.
std::string RunText(const Report& report);

// A histogram of each kernel's counted runs; heading goes before each title.
std::string HistogramsText(const Report& report, const std::string& heading);
