#include "stdout_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int firstWriteError = 0;  // errno of the first failed write, 0 if none

void Remember(int error) {
    if (firstWriteError == 0) firstWriteError = error != 0 ? error : EIO;
}

}  // namespace

void WriteToStdout(const std::string& text) {
    if (text.empty()) return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) Remember(errno);
}

int FinishStdout(const char* program, int status) {
    errno = 0;
    // fflush can succeed on an already failed stream whose buffer went
    // through unbuffered, so the stream's error flag is checked as well.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) Remember(errno);
    if (firstWriteError == 0) return status;
    std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(firstWriteError));
    return 1;
}
