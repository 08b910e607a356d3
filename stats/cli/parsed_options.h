// What a command line asks for, once parsed: the request (model/options.h)
// of one command, or what to print and the status to stop with.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "model/options.h"

// The exit status for a bad option, file or baseline.
constexpr int kUsageError = 2;
// The exit status when the result meets a --fail-on condition.
constexpr int kConditionMet = 3;

// The command asked for, one of four: a run or a sweep, compare, history
// or show.
using Request = std::variant<StatsOptions, CompareOptions, HistoryOptions, ShowOptions>;

struct ParsedOptions {
    Request request;                // a run's, unless the line names a command
    std::optional<int> exitStatus;  // set when the program should stop here
    std::string out;                // what to print on stdout (--help)
    std::string err;                // what to print on stderr (errors)

    // The request, if it is of that kind; none otherwise.
    template <typename Options>
    const Options* As() const {
        return std::get_if<Options>(&request);
    }
};
