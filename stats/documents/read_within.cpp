#include "documents/read_within.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

std::optional<std::string> ReadWithin(const std::string& path, std::uintmax_t limit, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    // A device such as /dev/zero never ends; a pipe does, and is read
    // within the same bound as a file.
    struct stat status {};
    if (fstat(fileno(file), &status) != 0) {
        error = std::strerror(errno);
        std::fclose(file);
        return std::nullopt;
    }
    const bool regular = (status.st_mode & S_IFMT) == S_IFREG, pipe = (status.st_mode & S_IFMT) == S_IFIFO;
    if (!regular && !pipe) {
        error = (status.st_mode & S_IFMT) == S_IFDIR ? "Is a directory" : "not a regular file or a pipe";
        std::fclose(file);
        return std::nullopt;
    }
    const std::string tooLarge =
        "larger than " + std::to_string(limit >> 20) + " MiB: not a test64-stats --json document";
    if (regular && static_cast<std::uintmax_t>(status.st_size) > limit) {
        error = tooLarge;
        std::fclose(file);
        return std::nullopt;
    }
    std::string text;
    if (regular) text.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (text.size() + n > limit) {
            error = tooLarge;
            std::fclose(file);
            return std::nullopt;
        }
        text.append(buffer, n);
    }
    const bool failed = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (failed) {
        error = std::strerror(readError);
        return std::nullopt;
    }
    return text;
}
