// test64-stats' command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

constexpr int kMaxRuns = 1'000'000;  // bounds the memory the samples take

struct StatsOptions {
    int warmup = 5;                           // runs of each kernel not counted
    int runs = 101;                           // counted runs of each kernel
    std::optional<double> precisionPercent;   // run until the median cycles'
                                              // CI is this tight (percent)
    double maxSeconds = 10;                   // ... or until this much time has passed
    std::optional<std::string> baselinePath;  // --json document to compare with
    std::optional<unsigned> pinCpu;           // pin the thread to this processor
    bool profile = false;                     // print the whole system profile
    bool json = false;                        // one JSON document instead of text
    bool histogram = false;                   // per-run figures as a histogram
    bool compareMethods = false;              // --methods: the other ways of a*b mod m too
    std::vector<std::string> methods;         // those --methods names; empty: all
};

struct ParsedOptions {
    StatsOptions options;
    std::optional<int> exitStatus;  // set when the program should stop here
    std::string out;                // what to print on stdout (--help)
    std::string err;                // what to print on stderr (errors)
};

// Parses the arguments after the program's name. An unknown or malformed
// option gives exit status 2 and a message; --help gives 0 and the usage.
ParsedOptions ParseStatsOptions(const std::vector<std::string>& arguments);
