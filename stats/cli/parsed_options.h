// What a command line asks for, once parsed: the request (model/options.h)
// of one command, or what to print and the status to stop with.
#pragma once

#include <optional>
#include <string>

#include "model/options.h"

// The exit status for a bad option, file or baseline.
constexpr int kUsageError = 2;
// The exit status when the result meets a --fail-on condition.
constexpr int kConditionMet = 3;

// The command asked for: a run (options), or compare or history.
struct ParsedOptions {
    StatsOptions options;
    std::optional<CompareOptions> compare;
    std::optional<HistoryOptions> history;
    std::optional<ShowOptions> show;
    std::optional<int> exitStatus;  // set when the program should stop here
    std::string out;                // what to print on stdout (--help)
    std::string err;                // what to print on stderr (errors)
};
