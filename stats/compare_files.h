// Saved --json documents side by side, without measuring: each routine's
// cycles in each file, and every file after the first against the first by
// the rules of --baseline. How fleets of machines are compared.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "baseline.h"
#include "comparison.h"
#include "statistics.h"

struct ResultFile {
    std::string label;  // the file's name, or the user's --label
    Baseline result;
};

// One routine (a kernel, or a method on an operand set) across the files.
struct RoutineAcrossFiles {
    std::string name;
    std::vector<std::optional<Summary>> cycles;      // one per file; none where the file lacks the routine
    std::vector<std::optional<Comparison>> against;  // one per file, against the first; none for the first
                                                     // and where either file lacks the routine
};

struct FilesComparison {
    std::vector<std::string> labels;
    std::vector<std::string> processors;     // each file's brand string, trimmed
    std::vector<std::string> notComparable;  // each file's reason not to compare with the first, or ""
    std::vector<std::string> notes;          // what a reader should know of the comparison
    std::vector<RoutineAcrossFiles> routines;
};

// Why two result files' cycles do not compare: a core shared in most runs
// of either, or, on the same processor, quiet probe figures more than
// kSharedCoreBound apart. Files of different processors compare by cycles.
std::string WhyFilesDoNotCompare(const ResultFile& first, const ResultFile& other);

// The routines of all files, the kernels first, then the methods' rows in
// the order the files have them; files.size() >= 1.
FilesComparison CompareFiles(const std::vector<ResultFile>& files);
