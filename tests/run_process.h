// Runs a program without a shell and captures what it prints, for the
// end-to-end tests (POSIX only).
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
    int exitStatus = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// argv[0] is the program's path. The child runs in directory when it is
// not empty, with stdin from /dev/null.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& directory = "");
