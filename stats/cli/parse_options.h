// test64-stats' command line, parsed into the request (model/options.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/cpu_list.h"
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

// Parses the arguments after the program's name. An unknown or malformed
// option gives exit status 2 and a message; --help gives 0 and the usage.
ParsedOptions ParseStatsOptions(const std::vector<std::string>& arguments);
