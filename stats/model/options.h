// What the user asked of test64-stats: the command line as a record, one
// for each command (a run or a sweep, compare, history).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

constexpr int kMaxRuns = 1'000'000;  // bounds the memory the samples take

enum class OutputFormat { Text, Json, Markdown, Csv, Html };

// A --fail-on condition: what of a result gives the exit status of a
// condition met.
struct FailCondition {
    enum class Kind {
        Slower,   // a routine slower than the reference, by the verdict's rule...
        Busy,     // the core was busy throughout
        Missing,  // a routine measured without a figure
    } kind = Kind::Slower;
    std::optional<double> percent;  // ...and by more than this (slower:PCT)
};

// What a result's --fail-on conditions found: the conditions as given,
// and why each one met is met (none: the result passes).
struct GateOutcome {
    std::vector<std::string> conditions;  // "slower:5", "busy"
    std::vector<std::string> met;
};

// A file that a command also writes the result to, in its own format
// (--output FORMAT=FILE).
struct OutputFile {
    OutputFormat format = OutputFormat::Json;
    std::string path;
};

// A run, or a sweep of processors.
struct StatsOptions {
    int warmup = 5;                           // runs of each kernel not counted
    int runsToCount = 101;                    // counted runs of each kernel
    std::optional<double> precisionPercent;   // run until the median cycles'
                                              // CI is this tight (percent)
    double maxSeconds = 10;                   // ... or until this much time has passed
    std::optional<std::string> baselinePath;  // --json document to compare with
    std::optional<unsigned> pinCpu;           // pin the thread to this processor
    // --pin auto, and the default without --pin or --cpus: run on the
    // processor that reads quietest, and move when its core turns busy.
    bool pinAuto = false;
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
    std::vector<FailCondition> failOn;  // --fail-on
    std::vector<OutputFile> outputs;    // --output
    std::vector<std::pair<std::string, std::string>> labels;  // --meta KEY=VALUE, in order
    bool quiet = false;  // --quiet: no notes, no progress line; warnings and errors still

    bool Sweep() const { return allCpus || !cpus.empty(); }
};

// test64-stats compare FILE...: saved documents side by side, no runs.
struct CompareOptions {
    std::vector<std::string> files;
    std::vector<std::string> labels;  // one per file, or none: the files' names
    std::optional<std::string> labelBy;  // --label-by KEY: each file named by its metadata label
    OutputFormat format = OutputFormat::Text;
    std::vector<FailCondition> failOn;  // --fail-on
    std::vector<OutputFile> outputs;    // --output
};

// test64-stats show FILE: a saved run's or sweep's document rendered as its
// invocation rendered it, its runs judged again, no runs.
struct ShowOptions {
    std::string file;
    std::optional<std::string> baselinePath;  // --baseline FILE
    OutputFormat format = OutputFormat::Text;
};

// test64-stats history: a processor's record and invocations, no runs;
// the processors of a folder (list), other histories merged in (import),
// one processor's lines (export).
struct HistoryOptions {
    enum class Action { Show, List, Import, Export } action = Action::Show;
    std::vector<std::string> files;            // import's
    std::optional<std::string> historyFolder;  // --history DIR, else where the user's programs keep state
    std::optional<std::string> since;          // the invocations from this time on: a prefix of UTC times ("2026-12")
    std::optional<std::string> processor;      // another processor's, by its key (or a prefix of it)
    std::optional<unsigned> cpu;               // this processor's as runs pinned to that one keep it
    std::optional<std::pair<std::string, std::string>> label;  // --meta KEY=VALUE: only the invocations so labelled
    bool forget = false;                       // start the record afresh
    OutputFormat format = OutputFormat::Text;
};
