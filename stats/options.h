// test64-stats' command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

constexpr int kMaxRuns = 1'000'000;  // bounds the memory the samples take

enum class OutputFormat { Text, Json, Markdown, Csv };

struct StatsOptions {
    int warmup = 5;                            // runs of each kernel not counted
    int runs = 101;                            // counted runs of each kernel
    std::optional<double> precisionPercent;    // run until the median cycles'
                                               // CI is this tight (percent)
    double maxSeconds = 10;                    // ... or until this much time has passed
    std::optional<std::string> baselinePath;   // --json document to compare with
    std::optional<unsigned> pinCpu;            // pin the thread to this processor
    bool profile = false;                      // print the whole system profile
    OutputFormat format = OutputFormat::Text;  // --format, or --json
    bool histogram = false;                    // per-run figures as a histogram
    bool compareMethods = false;               // --methods: the other ways of a*b mod m too
    std::vector<std::string> methods;          // those --methods names; empty: all
    // --cpus: each of these processors in turn; empty with allCpus: every
    // processor the thread may run on.
    std::vector<unsigned> cpus;
    bool allCpus = false;
    // test64-stats compare FILE...: saved documents side by side, no runs.
    bool compareFiles = false;
    std::vector<std::string> files;
    std::vector<std::string> labels;  // one per file, or none: the files' names

    bool Sweep() const { return allCpus || !cpus.empty(); }
};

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
