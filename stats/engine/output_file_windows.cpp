// Where a command writes its result files (--output), on Windows.
#include "engine/output_file.h"
#include "engine/windows_file.h"

using namespace windows_file;

namespace {

// Ctrl-C and Ctrl-Break ignored while a file of ours lies beside the one it
// replaces: a console event then leaves no temporary file behind.
class HeldConsoleEvents {
public:
    HeldConsoleEvents() { SetConsoleCtrlHandler(nullptr, TRUE); }
    ~HeldConsoleEvents() { SetConsoleCtrlHandler(nullptr, FALSE); }
    HeldConsoleEvents(const HeldConsoleEvents&) = delete;
    HeldConsoleEvents& operator=(const HeldConsoleEvents&) = delete;
};

// Why a file at path cannot be replaced: a folder, or read-only; "" when it
// can, or there is none.
std::string Unreplaceable(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return "";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "a folder, not a regular file";
    if (attributes & FILE_ATTRIBUTE_READONLY) return "read-only: not replaced";
    return "";
}

}  // namespace

std::string CheckDestination(const std::string& path) {
    if (std::string why = Unreplaceable(path); !why.empty()) return why;
    const std::size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "the folder " + folder + ": no such folder";
    return "";
}

std::string WriteReplacing(const std::string& path, const std::string& text) {
    if (std::string why = Unreplaceable(path); !why.empty()) return why;
    const HeldConsoleEvents held;
    const std::string temporary = path + ".partial-" + std::to_string(GetCurrentProcessId());
    {
        const Handle file(CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (file.get() == INVALID_HANDLE_VALUE) return LastError();
        if (!WriteAll(file.get(), text) || !FlushFileBuffers(file.get())) {
            const std::string error = LastError();
            DeleteFileA(temporary.c_str());
            return error;
        }
    }
    if (MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return "";
    const std::string error = LastError();
    DeleteFileA(temporary.c_str());
    return error;
}

