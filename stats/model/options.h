// What the user asked of test64-stats: the command line as a record, one
// for each command (a run or a sweep, compare, history).
#pragma once

#include <optional>
#include <string>
#include <vector>

constexpr int kMaxRuns = 1'000'000;  // bounds the memory the samples take

enum class OutputFormat { Text, Json, Markdown, Csv, Html };

// A run, or a sweep of processors.
struct StatsOptions {
    int warmup = 5;                            // runs of each kernel not counted
    int runsToCount = 101;                     // counted runs of each kernel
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
    // The processor's history: kept in this folder (--history DIR), else
    // where the user's programs keep state; none with --no-history.
    std::optional<std::string> historyFolder;
    bool noHistory = false;

    bool Sweep() const { return allCpus || !cpus.empty(); }
};

// test64-stats compare FILE...: saved documents side by side, no runs.
struct CompareOptions {
    std::vector<std::string> files;
    std::vector<std::string> labels;  // one per file, or none: the files' names
    OutputFormat format = OutputFormat::Text;
};

// test64-stats history: a processor's record and invocations, no runs.
struct HistoryOptions {
    std::optional<std::string> historyFolder;  // --history DIR, else where the user's programs keep state
    std::optional<std::string> since;          // the invocations from this time on: a prefix of UTC times ("2026-12")
    std::optional<std::string> processor;      // another processor's, by its key (or a prefix of it)
    std::optional<unsigned> cpu;               // this processor's as runs pinned to that one keep it
    bool forget = false;                       // start the record afresh
    OutputFormat format = OutputFormat::Text;
};
