// The report file on Windows: CreateFile with CREATE_NEW, WriteFile,
// MoveFileEx with replace. The system's error codes become errno values,
// so that the messages read as the C library's do.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <x86intrin.h>

#include <cerrno>
#include <cstdio>

#include "report_file.h"

namespace {

int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_CURRENT_DIRECTORY:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            return EIO;
    }
}

int Abandon(ReportFile& file, int error) {
    if (file.handle != nullptr) CloseHandle(file.handle);
    file.handle = nullptr;
    DeleteFileA(file.temporaryName);
    return error;
}

}  // namespace

int CreateReport(ReportFile& file, const char* name) {
    file.name = name;
    const DWORD attributes = GetFileAttributesA(name);
    // A directory of that name, or a report made read-only, is refused as
    // the C library's fopen refuses it.
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
        return EACCES;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::snprintf(file.temporaryName, sizeof file.temporaryName, "%s.tmp-%lu-%08x", name,
                      static_cast<unsigned long>(GetCurrentProcessId()), static_cast<unsigned>(__rdtsc()));
        const HANDLE handle =
            CreateFileA(file.temporaryName, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            file.handle = handle;
            return 0;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return ErrnoOf(error);
    }
    return EEXIST;
}

int CommitReport(ReportFile& file, const char* bytes, std::size_t size) {
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        if (!WriteFile(file.handle, bytes, chunk, &written, nullptr)) return Abandon(file, ErrnoOf(GetLastError()));
        if (written == 0) return Abandon(file, EIO);
        bytes += written;
        size -= written;
    }
    const HANDLE handle = file.handle;
    file.handle = nullptr;
    if (!CloseHandle(handle)) return Abandon(file, ErrnoOf(GetLastError()));
    // Windows refuses to replace a file that another process has open or is
    // replacing at that moment (a concurrent run, a virus scanner): such a
    // refusal is passing, so it is tried again for a while.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExA(file.temporaryName, file.name, MOVEFILE_REPLACE_EXISTING)) return 0;
        const DWORD error = GetLastError();
        const bool passing = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        if (!passing || attempt == 50) return Abandon(file, ErrnoOf(error));
        Sleep(2);
    }
}
