#include "documents/read_within.h"

#include <sys/stat.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

namespace {

std::string TooLarge(std::uintmax_t limit) {
    return "larger than " + std::to_string(limit >> 20) + " MiB: not a test64-stats --json document";
}

}  // namespace

BoundedFile::BoundedFile(const std::string& path, std::uintmax_t limit) : limit_(limit) {
#ifdef _WIN32
    file_ = std::fopen(path.c_str(), "rb");
#else
    // Opened without waiting: a FIFO that no one writes would block the
    // open for good. Once its type is known, reads wait as usual.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        file_ = fdopen(fd, "rb");
        if (file_ == nullptr) close(fd);
    }
#endif
    if (file_ == nullptr) {
        error_ = std::strerror(errno);
        return;
    }
    // A device such as /dev/zero never ends; a pipe does, and is read
    // within the same bound as a file.
    struct stat status {};
    if (fstat(fileno(file_), &status) != 0) {
        error_ = std::strerror(errno);
        return;
    }
    const bool regular = (status.st_mode & S_IFMT) == S_IFREG, pipe = (status.st_mode & S_IFMT) == S_IFIFO;
    if (!regular && !pipe)
        error_ = (status.st_mode & S_IFMT) == S_IFDIR ? "Is a directory" : "not a regular file or a pipe";
    else if (regular && static_cast<std::uintmax_t>(status.st_size) > limit)
        error_ = TooLarge(limit);
}

BoundedFile::~BoundedFile() {
    if (file_ != nullptr) std::fclose(file_);
}

BoundedFile::int_type BoundedFile::underflow() {
    if (!error_.empty() || file_ == nullptr) return traits_type::eof();
    const std::size_t n = std::fread(buffer_, 1, sizeof buffer_, file_);
    if (n == 0) {
        // A count of 0 means the end or a failed read, and ferror tells the two apart.
        if (std::ferror(file_)) error_ = std::strerror(errno != 0 ? errno : EIO);
        return traits_type::eof();
    }
    read_ += n;
    // A regular file that grew after the size check can still get here; the chunk that crosses the
    // limit is not handed on.
    if (read_ > limit_) {
        error_ = TooLarge(limit_);
        return traits_type::eof();
    }
    setg(buffer_, buffer_, buffer_ + n);
    return traits_type::to_int_type(buffer_[0]);
}
