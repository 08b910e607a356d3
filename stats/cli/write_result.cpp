#include "cli/write_result.h"

#include <filesystem>
#include <system_error>

#include "documents/history/history_file.h"

namespace {

// Whether path is, or would be made as, one of the histories kept in the
// folder: a history file's name there, or another name for one of them.
bool IsHistoryFile(const std::string& path, const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code failed;
    const fs::path named(path);
    const fs::path parent = named.has_parent_path() ? named.parent_path() : fs::path(".");
    if (!KeyOfHistoryFile(path).empty() && fs::equivalent(parent, folder, failed)) return true;
    for (const std::string& history : HistoryFiles(folder))
        if (fs::equivalent(named, history, failed)) return true;
    return false;
}

}  // namespace

int CheckOutputs(const std::vector<OutputFile>& outputs, const std::string& historyFolder) {
    for (const OutputFile& output : outputs) {
        if (!historyFolder.empty() && IsHistoryFile(output.path, historyFolder)) {
            std::fprintf(stderr, "test64-stats: --output %s: a history this program keeps, not replaced (see --help)\n",
                         Printable(output.path).c_str());
            return kUsageError;
        }
        if (const std::string error = CheckDestination(output.path); !error.empty()) {
            std::fprintf(stderr, "test64-stats: --output %s: %s\n", Printable(output.path).c_str(), error.c_str());
            return 1;
        }
    }
    return 0;
}
