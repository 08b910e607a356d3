// A processor's history and the operating system, on Windows.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "engine/state_files.h"

namespace {

// A handle, closed on every way out.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    // Closing the handle also releases its lock, so no return below has to unlock.
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    // A copy would close the same handle twice.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Must be called right after the failure, before another system call replaces the error code. In
// the returns below the text is built before the Handle closes.
std::string LastError() { return "error " + std::to_string(GetLastError()); }

// Writes at the file pointer in chunks of at most 1 MiB, which keeps the size within a DWORD
// however long the text is. A write that reports no progress counts as failure, so the loop cannot
// spin.
bool WriteAll(HANDLE file, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 20));
        if (!WriteFile(file, text.data() + done, chunk, &wrote, nullptr) || wrote == 0) return false;
        done += wrote;
    }
    return true;
}

// A successful read of 0 bytes marks the end of the file. Reading starts at the file pointer, so
// callers that have written rewind first.
bool ReadAll(HANDLE file, std::string& text) {
    text.clear();
    char buffer[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) return false;
        if (got == 0) return true;
        text.append(buffer, got);
    }
}

// The whole file locked, as LockFileEx takes it: held until unlocked or
// the handle is closed.
bool Lock(HANDLE file, DWORD flags) {
    // The zeroed offset with the greatest length covers the file from its first byte, including
    // what is appended later. Without the flag to fail at once, the call waits for the lock.
    OVERLAPPED at{};
    return LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &at) != 0;
}

}  // namespace

std::string UserStateFolder() {
    const char* local = std::getenv("LOCALAPPDATA");
    return local ? local : "";
}

std::string AppendLocked(const std::string& path, const std::string& text, std::uintmax_t maxBytes,
                         const std::function<std::string(const std::string&)>& shrink) {
    // Sharing for reading and writing lets other invocations open the file meanwhile; the lock,
    // not the open, puts them in turn.
    const Handle file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return LastError();
    if (!Lock(file.get(), LOCKFILE_EXCLUSIVE_LOCK)) return LastError();
    LARGE_INTEGER size{};
    // The end is sought only once the lock is held, since another writer may have moved it during
    // the wait.
    if (!SetFilePointerEx(file.get(), LARGE_INTEGER{}, &size, FILE_END) || !WriteAll(file.get(), text))
        return LastError();
    if (!GetFileSizeEx(file.get(), &size)) return LastError();
    // The size read after the append includes the new text; a file of exactly maxBytes is kept
    // whole.
    if (static_cast<std::uintmax_t>(size.QuadPart) <= maxBytes) return "";
    std::string whole;
    if (!SetFilePointerEx(file.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !ReadAll(file.get(), whole))
        return LastError();
    const std::string kept = shrink(whole);
    // SetEndOfFile cuts at the file pointer, so the rewind must come first; the kept text is then
    // written from the start, still under the lock.
    if (!SetFilePointerEx(file.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get()) ||
        !WriteAll(file.get(), kept))
        return LastError();
    return "";
}

bool ReadLocked(const std::string& path, std::string& text, std::string& error) {
    text.clear();
    const Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        // A file that does not exist yet reads as empty and succeeds.
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
        error = LastError();
        return false;
    }
    // Flags of 0 ask for a shared lock: readers do not hold each other up, but wait for a writer
    // to finish.
    if (!Lock(file.get(), 0) || !ReadAll(file.get(), text)) {
        error = LastError();
        return false;
    }
    return true;
}

// Windows keeps the revision in the registry, in a binary form of its own;
// the record goes without it there.
std::string Microcode(unsigned) { return ""; }
