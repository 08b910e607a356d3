// The report file on POSIX systems: open with O_EXCL, write, rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <x86intrin.h>

#include <cerrno>
#include <cstdio>

#include "report_file.h"

namespace {

// Closes and removes the temporary file after a failure; returns error.
int Abandon(ReportFile& file, int error) {
    if (file.descriptor >= 0) close(file.descriptor);
    file.descriptor = -1;
    unlink(file.temporaryName);
    return error;
}

}  // namespace

int CreateReport(ReportFile& file, const char* name) {
    file.name = name;
    struct stat existing;
    if (lstat(name, &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) return EISDIR;
        // A report made read-only stays as it is, as it did when it was
        // rewritten in place.
        if (S_ISREG(existing.st_mode) && access(name, W_OK) != 0) return errno;
    }
    // A clash with another run's temporary file is all but impossible; a
    // few tries with new names settle it all the same.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::snprintf(file.temporaryName, sizeof file.temporaryName, "%s.tmp-%ld-%08x", name,
                      static_cast<long>(getpid()), static_cast<unsigned>(__rdtsc()));
        file.descriptor = open(file.temporaryName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file.descriptor >= 0) return 0;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int CommitReport(ReportFile& file, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(file.descriptor, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return Abandon(file, written < 0 ? errno : EIO);
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    const int descriptor = file.descriptor;
    file.descriptor = -1;
    if (close(descriptor) != 0) return Abandon(file, errno);
    if (rename(file.temporaryName, file.name) != 0) return Abandon(file, errno);
    return 0;
}
