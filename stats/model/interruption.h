// What a signal that stopped the runs early leaves said of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Which runs a signal cut short.
enum class InterruptedRuns { Kernels, Methods, Processors };

// "the kernels' runs", "the methods' runs", "the processors' runs": the
// document's `during`, and the words after "interrupted during".
const char* InterruptedRunsName(InterruptedRuns runs);
// The runs of that name, or none.
std::optional<InterruptedRuns> InterruptedRunsNamed(const std::string& name);

// A signal that stopped the runs before they were all done.
struct Interruption {
    int signalNumber = 0;  // SIGINT is 2, SIGTERM 15
    std::string signal;    // "SIGINT"
    InterruptedRuns during = InterruptedRuns::Kernels;
    int runsEach = 0;                     // counted runs of each kernel by then
    std::vector<std::string> cutShort;    // routines (RowName) or processors measured in part
    std::vector<std::string> notReached;  // routines or processors not measured at all
};
