// A processor's history and the operating system, on Windows.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "engine/state_files.h"
#include "engine/windows_file.h"

using namespace windows_file;

namespace {

// The file's bytes from offset on, in text; false when they cannot be read
// or pass bound (tooLarge says which).
bool ReadFrom(HANDLE file, std::uintmax_t offset, std::uintmax_t bound, std::string& text, bool& tooLarge) {
    text.clear();
    tooLarge = false;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return false;
    char buffer[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) return false;
        if (got == 0) return true;
        text.append(buffer, got);
        if (text.size() > bound) {
            tooLarge = true;
            return false;
        }
    }
}

// The whole file locked, as LockFileEx takes it: held until the handle is
// closed.
bool Lock(HANDLE file, DWORD flags) {
    // The zeroed offset with the greatest length covers the file from its first byte, including
    // what is appended later. Without the flag to fail at once, the call waits for the lock.
    OVERLAPPED at{};
    return LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &at) != 0;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The regular file at path, opened as CreateFileA's access and disposition
// say, never through a symbolic link or another reparse point; an invalid
// handle, with why (and missing set when there is nothing at path), for
// anything else.
HANDLE OpenRegular(const std::string& path, DWORD access, DWORD disposition, std::string& error,
                   bool* missing = nullptr) {
    HANDLE file = CreateFileA(path.c_str(), access, kShareAll, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (missing) *missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        const DWORD attributes = GetFileAttributesA(path.c_str());
        error = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                    ? "a folder, not a regular file"
                    : "error " + std::to_string(code);
        return INVALID_HANDLE_VALUE;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information)) {
        error = LastError();
    } else if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        error = "a symbolic link, not followed";
    } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(file) != FILE_TYPE_DISK) {
        error = "not a regular file";
    } else {
        return file;
    }
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
}

// The file beside every history that its readers and writers lock: the
// history itself is renamed over when it is rotated, which Windows allows
// only while nobody holds it open.
std::string LockPath(const std::string& path) { return path + ".lock"; }

bool ReadWhole(const std::string& path, std::uintmax_t bound, std::string& text, std::string& error) {
    bool missing = false;
    const Handle file(OpenRegular(path, GENERIC_READ, OPEN_EXISTING, error, &missing));
    if (file.get() == INVALID_HANDLE_VALUE) {
        if (missing) error.clear();
        return missing;
    }
    bool tooLarge = false;
    if (!ReadFrom(file.get(), 0, bound, text, tooLarge)) {
        error = tooLarge ? "larger than " + std::to_string(bound >> 20) + " MiB: not a history this program keeps"
                         : LastError();
        text.clear();
        return false;
    }
    return true;
}

// Replaces the file at path by text, as a file of its own renamed over it;
// "" or why not. Another program (a virus scanner, say) may hold the file
// open a moment: the rename is tried again for a while.
std::string Replace(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".rotating";
    {
        std::string error;
        const Handle file(CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (file.get() == INVALID_HANDLE_VALUE) return LastError();
        if (!WriteAll(file.get(), text) || !FlushFileBuffers(file.get())) {
            error = LastError();
            DeleteFileA(temporary.c_str());
            return error;
        }
    }
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return "";
        Sleep(20);
    }
    const std::string error = LastError();
    DeleteFileA(temporary.c_str());
    return error;
}

}  // namespace

std::string UserStateFolder() {
    const char* local = std::getenv("LOCALAPPDATA");
    return local ? local : "";
}

Appended AppendLocked(const std::string& path, const std::string& text, std::uintmax_t maxBytes,
                      std::uintmax_t readBound, const std::function<std::string(const std::string&)>& shrink) {
    std::string error;
    const Handle lock(OpenRegular(LockPath(path), GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, error));
    if (lock.get() == INVALID_HANDLE_VALUE) return {false, LockPath(path) + ": " + error};
    if (!Lock(lock.get(), LOCKFILE_EXCLUSIVE_LOCK)) return {false, LastError()};
    std::uintmax_t total = 0;
    std::string whole;
    {
        const Handle file(OpenRegular(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, error));
        if (file.get() == INVALID_HANDLE_VALUE) return {false, error};
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file.get(), &size)) return {false, LastError()};
        // A line cut short (an editor's save, a full disk) ends where this
        // one begins.
        char last = '\n';
        DWORD got = 0;
        LARGE_INTEGER end{};
        end.QuadPart = size.QuadPart - 1;
        if (size.QuadPart > 0 && (!SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) ||
                                  !ReadFile(file.get(), &last, 1, &got, nullptr) || got != 1))
            return {false, LastError()};
        const std::string line = (last == '\n' ? "" : "\n") + text;
        if (!SetFilePointerEx(file.get(), LARGE_INTEGER{}, nullptr, FILE_END) || !WriteAll(file.get(), line)) {
            const std::string why = LastError();
            // Nothing torn stays behind to be glued to the next line.
            if (!SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get()))
                return {false, why + "; and the part written stays: " + LastError()};
            return {false, why};
        }
        total = static_cast<std::uintmax_t>(size.QuadPart) + line.size();
        if (total <= maxBytes) return {true, ""};
        bool tooLarge = false;
        const std::uintmax_t from = total > readBound ? total - readBound : 0;
        if (!ReadFrom(file.get(), from, readBound, whole, tooLarge))
            return {true, "not cut back to its bound: " + LastError()};
        if (from > 0) whole.erase(0, whole.find('\n') == std::string::npos ? whole.size() : whole.find('\n') + 1);
    }
    // The file is closed, the lock still held: nobody else has it open.
    const std::string why = Replace(path, shrink(whole));
    return {true, why.empty() ? "" : "not cut back to its bound: " + why};
}

std::string RewriteLocked(const std::string& path, std::uintmax_t readBound,
                          const std::function<std::string(const std::string&)>& rewrite) {
    std::string error;
    const Handle lock(OpenRegular(LockPath(path), GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, error));
    if (lock.get() == INVALID_HANDLE_VALUE) return LockPath(path) + ": " + error;
    if (!Lock(lock.get(), LOCKFILE_EXCLUSIVE_LOCK)) return LastError();
    std::string whole;
    if (!ReadWhole(path, readBound, whole, error)) return error;
    return Replace(path, rewrite(whole));
}

bool ReadLocked(const std::string& path, std::uintmax_t bound, std::string& text, std::string& error) {
    text.clear();
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return ReadWhole(path, bound, text, error);
    std::string lockError;
    const Handle lock(OpenRegular(LockPath(path), GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, lockError));
    // A folder that cannot be written has no lock file: read it all the
    // same, as a rotation there cannot happen either.
    if (lock.get() != INVALID_HANDLE_VALUE && !Lock(lock.get(), 0)) {
        error = LastError();
        return false;
    }
    return ReadWhole(path, bound, text, error);
}

// Windows keeps the revision in the registry, in a binary form of its own;
// the record goes without it there.
std::string Microcode(unsigned) { return ""; }
