// When, where and by what an invocation ran, and the user's own labels of
// it (--meta KEY=VALUE: a commit, a branch, a runner): what its document
// and its history line carry, so that a result read later says where it
// came from.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct RunMetadata {
    std::string time;                                          // UTC, "2026-12-14T17:20:05Z"
    std::string host;                                          // the host's name, as the system gives it
    std::string version;                                       // the program's
    std::vector<std::string> commandLine;                      // the arguments after the program's name
    std::vector<std::pair<std::string, std::string>> labels;  // --meta, in the order given

    // The label's value, or "" when there is none of that key.
    std::string Label(const std::string& key) const;
};
