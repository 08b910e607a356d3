// test64-stats' command line, parsed into the request (model/options.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/options.h"

// "0,2,4-7" -> 0 2 4 5 6 7, in the order given, each once; none, with a
// reason in error, for anything else (an empty item, a reversed range, a
// number past 65535).
std::optional<std::vector<unsigned>> ParseCpusOption(const std::string& text, std::string& error);

struct ParsedOptions {
    StatsOptions options;
    std::optional<int> exitStatus;  // set when the program should stop here
    std::string out;                // what to print on stdout (--help)
    std::string err;                // what to print on stderr (errors)
};

// Parses the arguments after the program's name. An unknown or malformed
// option gives exit status 2 and a message; --help gives 0 and the usage.
ParsedOptions ParseStatsOptions(const std::vector<std::string>& arguments);
