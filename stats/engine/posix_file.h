// What the POSIX files of the engine share: a descriptor closed on every
// way out, a write of the whole text, and an error in a user's words.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace posix_file {

// A descriptor, closed on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

inline bool WriteAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

inline std::string Why(int error) {
    if (error == ELOOP) return "a symbolic link, not followed";
    if (error == EISDIR) return "a folder, not a regular file";
    return std::strerror(error);
}

}  // namespace posix_file
