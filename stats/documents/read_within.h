// A saved document's bytes as a stream, read within a bound: a device that
// never ends, or a file larger than the bound, is refused without reading
// it, and a pipe stops at the bound. Nothing holds the whole text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <streambuf>
#include <string>

class BoundedFile : public std::streambuf {
public:
    // Opens path; on failure, Error() says why in a few words.
    BoundedFile(const std::string& path, std::uintmax_t limit);
    ~BoundedFile() override;
    BoundedFile(const BoundedFile&) = delete;
    BoundedFile& operator=(const BoundedFile&) = delete;

    // Why the file cannot be read, or was not read to its end: "Is a
    // directory", "larger than 512 MiB: ...", the system's own words; empty
    // while all is well.
    const std::string& Error() const { return error_; }

protected:
    int_type underflow() override;

private:
    std::FILE* file_ = nullptr;
    std::uintmax_t limit_ = 0, read_ = 0;
    std::string error_;
    char buffer_[65536];
};
