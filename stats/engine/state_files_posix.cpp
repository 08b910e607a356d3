// A processor's history and the operating system, on POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine/posix_file.h"
#include "engine/state_files.h"

using namespace posix_file;

namespace {

// The file's bytes from offset on, in text; false, with errno set, on a
// read error, or with EFBIG when they pass bound.
bool ReadFrom(int fd, off_t offset, std::uintmax_t bound, std::string& text) {
    text.clear();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = pread(fd, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        text.append(buffer, static_cast<std::size_t>(got));
        offset += got;
        if (text.size() > bound) {
            errno = EFBIG;
            return false;
        }
    }
}

// Waits until the lock is granted; a signal that interrupts the wait only starts it again.
bool Lock(int fd, int how) {
    while (flock(fd, how) != 0)
        if (errno != EINTR) return false;
    return true;
}

// The regular file at path, opened with flags, never through a symbolic
// link and never blocking on a FIFO; -1, with why (and missing set when
// there is nothing at path), for anything else.
int OpenRegular(const std::string& path, int flags, struct stat& status, std::string& error, bool* missing = nullptr) {
    const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (missing) *missing = errno == ENOENT;
        error = Why(errno);
        return -1;
    }
    if (fstat(fd, &status) != 0) {
        error = Why(errno);
        close(fd);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        error = S_ISDIR(status.st_mode) ? Why(EISDIR) : "not a regular file";
        close(fd);
        return -1;
    }
    // What blocks is the FIFO's open; a regular file's reads do not.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// True when the file open as fd is still the one at path: a rotation
// renames a new file over it while other writers wait for its lock.
bool StillAt(int fd, const std::string& path) {
    struct stat opened {}, named {};
    return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// Replaces the file at path by text, as a file of its own renamed over it,
// with the mode of the file it replaces; "" or why not.
std::string Replace(const std::string& path, const std::string& text, mode_t mode) {
    const std::string temporary = path + ".rotating";
    const Descriptor file(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
    if (file.get() < 0) return Why(errno);
    if (fchmod(file.get(), mode) != 0 || !WriteAll(file.get(), text) || fsync(file.get()) != 0 ||
        rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string why = Why(errno);
        unlink(temporary.c_str());
        return why;
    }
    return "";
}

}  // namespace

std::string UserStateFolder() {
    // A relative folder would put the state wherever the program was
    // started.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return state;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state";
    return "";
}

Appended AppendLocked(const std::string& path, const std::string& text, std::uintmax_t maxBytes,
                      std::uintmax_t readBound, const std::function<std::string(const std::string&)>& shrink) {
    std::string error;
    struct stat status {};
    // A writer that waited while another rotated the file writes to the new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const Descriptor file(OpenRegular(path, O_RDWR | O_CREAT | O_APPEND, status, error));
        if (file.get() < 0) return {false, error};
        if (!Lock(file.get(), LOCK_EX)) return {false, Why(errno)};
        if (!StillAt(file.get(), path)) continue;
        if (fstat(file.get(), &status) != 0) return {false, Why(errno)};
        const off_t size = status.st_size;
        // A line cut short (an editor's save, a full disk) ends where this one begins.
        char last = '\n';
        if (size > 0 && pread(file.get(), &last, 1, size - 1) != 1) return {false, Why(errno)};
        const std::string line = (last == '\n' ? "" : "\n") + text;
        if (!WriteAll(file.get(), line)) {
            const std::string why = Why(errno);
            // Nothing torn stays behind to be glued to the next line.
            if (ftruncate(file.get(), size) != 0) return {false, why + "; and the part written stays: " + Why(errno)};
            return {false, why};
        }
        const std::uintmax_t total = static_cast<std::uintmax_t>(size) + line.size();
        if (total <= maxBytes) return {true, ""};
        std::string whole;
        const off_t from = total > readBound ? static_cast<off_t>(total - readBound) : 0;
        if (!ReadFrom(file.get(), from, readBound, whole)) return {true, "not cut back to its bound: " + Why(errno)};
        if (from > 0) whole.erase(0, whole.find('\n') == std::string::npos ? whole.size() : whole.find('\n') + 1);
        const std::string why = Replace(path, shrink(whole), status.st_mode & 0777);
        return {true, why.empty() ? "" : "not cut back to its bound: " + why};
    }
    return {false, "another invocation kept replacing it"};
}

std::string RewriteLocked(const std::string& path, std::uintmax_t readBound,
                          const std::function<std::string(const std::string&)>& rewrite) {
    std::string error;
    struct stat status {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const Descriptor file(OpenRegular(path, O_RDWR | O_CREAT | O_APPEND, status, error));
        if (file.get() < 0) return error;
        if (!Lock(file.get(), LOCK_EX)) return Why(errno);
        if (!StillAt(file.get(), path)) continue;
        if (fstat(file.get(), &status) != 0) return Why(errno);
        std::string whole;
        if (!ReadFrom(file.get(), 0, readBound, whole)) return Why(errno);
        return Replace(path, rewrite(whole), status.st_mode & 0777);
    }
    return "another invocation kept replacing it";
}

bool ReadLocked(const std::string& path, std::uintmax_t bound, std::string& text, std::string& error) {
    text.clear();
    struct stat status {};
    bool missing = false;
    const Descriptor file(OpenRegular(path, O_RDONLY, status, error, &missing));
    if (file.get() < 0) {
        if (missing) error.clear();
        return missing;
    }
    if (!Lock(file.get(), LOCK_SH)) {
        error = Why(errno);
        return false;
    }
    if (!ReadFrom(file.get(), 0, bound, text)) {
        error = errno == EFBIG ? "larger than " + std::to_string(bound >> 20) + " MiB: not a history this program keeps"
                               : Why(errno);
        text.clear();
        return false;
    }
    return true;
}

// Each processor's block in /proc/cpuinfo opens with its "processor" line, which switches ours on
// or off for the lines after it. Keys and values are trimmed around the colon: "microcode", a tab,
// then ": 0x2b000603" gives the key "microcode" and the value "0x2b000603". Without the file or a
// matching line the result is "".
std::string Microcode(unsigned cpu) {
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    bool ours = false;
    while (std::getline(info, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
        const std::string value = line.substr(line.find_first_not_of(" \t", colon + 1) == std::string::npos
                                                  ? line.size()
                                                  : line.find_first_not_of(" \t", colon + 1));
        if (key == "processor") ours = value == std::to_string(cpu);
        if (ours && key == "microcode") return value;
    }
    return "";
}
