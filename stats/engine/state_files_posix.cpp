// A processor's history and the operating system, on POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine/state_files.h"

namespace {

// A descriptor, closed on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    // Closing also gives up the flock taken through this descriptor, so the functions below need
    // no unlock on any return.
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    // A copy would close the same descriptor twice.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// write may take only part of the text, so the loop goes on from what is done; an interrupted call
// is simply repeated. Empty text succeeds without a write.
bool WriteAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Reads from the current offset to the end of the file, so the caller must rewind first if it has
// written. On failure text may hold a part.
bool ReadAll(int fd, std::string& text) {
    text.clear();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// Waits until the lock is granted; a signal that interrupts the wait only starts it again.
bool Lock(int fd, int how) {
    while (flock(fd, how) != 0)
        if (errno != EINTR) return false;
    return true;
}

}  // namespace

std::string UserStateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative or empty XDG_STATE_HOME is passed over in favour of HOME.
    if (state && state[0] == '/') return state;
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return std::string(home) + "/.local/state";
    return "";
}

std::string AppendLocked(const std::string& path, const std::string& text, std::uintmax_t maxBytes,
                         const std::function<std::string(const std::string&)>& shrink) {
    // O_APPEND puts each write at the end as it is at that moment, so text that another writer
    // added while this one waited for the lock is not overwritten.
    const Descriptor file(open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (file.get() < 0) return std::strerror(errno);
    if (!Lock(file.get(), LOCK_EX)) return std::strerror(errno);
    if (!WriteAll(file.get(), text)) return std::strerror(errno);
    struct stat status;
    // The size is taken after the append and under the lock, so it includes the new text; a file
    // of exactly maxBytes is left alone.
    if (fstat(file.get(), &status) != 0) return std::strerror(errno);
    if (static_cast<std::uintmax_t>(status.st_size) <= maxBytes) return "";
    std::string whole;
    // The append left the offset at the end, so reading the whole needs a rewind.
    if (lseek(file.get(), 0, SEEK_SET) < 0 || !ReadAll(file.get(), whole)) return std::strerror(errno);
    const std::string kept = shrink(whole);
    // Appending after the truncation writes from the start.
    if (ftruncate(file.get(), 0) != 0 || !WriteAll(file.get(), kept)) return std::strerror(errno);
    return "";
}

bool ReadLocked(const std::string& path, std::string& text, std::string& error) {
    text.clear();
    const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        // No file yet means an empty history, not an error.
        if (errno == ENOENT) return true;
        error = std::strerror(errno);
        return false;
    }
    if (!Lock(file.get(), LOCK_SH) || !ReadAll(file.get(), text)) {
        error = std::strerror(errno);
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
