#include "cli/stdout_check.h"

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

bool FlushStdout() {
    errno = 0;
    // A stream can take a write past its buffer straight to the file and
    // fail there, leaving fflush nothing to fail on: its error flag tells.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) Remember(errno);
    return firstWriteError == 0;
}

int FinishStdout(const char* program, int status) {
    if (FlushStdout()) return status;
    std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(firstWriteError));
    return 1;
}
