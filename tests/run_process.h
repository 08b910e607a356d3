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

struct ProcessOptions {
    std::string directory;        // where the child runs; empty: here
    bool dropRoot = false;        // run as nobody when we are root, so that
                                  // file permissions apply to the child
    long fileSizeLimit = -1;      // RLIMIT_FSIZE in bytes, -1 for none; a
                                  // write past it fails with EFBIG
    long addressSpaceLimit = -1;  // RLIMIT_AS in bytes, -1 for none
    std::string stdoutPath;       // send stdout to this file instead of
                                  // capturing it ("-" : leave it closed;
                                  // "|" : a pipe whose reader has gone,
                                  // with SIGPIPE at its default)
};

// argv[0] is the program's path; stdin is /dev/null.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});
