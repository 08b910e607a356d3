#include "cli/stdout_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

int firstWriteError = 0;  // errno of the first failed write, 0 if none

void Remember(int error) {
    if (firstWriteError == 0) firstWriteError = error != 0 ? error : EIO;
}

#ifdef _WIN32
// Windows' text mode turns every LF into CR LF, so that the CSV's own CR LF
// came out as CR CR LF. Standard output is binary instead, and a line feed
// becomes CR LF here unless it has its CR already.
std::string WithWindowsLineEnds(const std::string& text) {
    static const int binary = _setmode(_fileno(stdout), _O_BINARY);
    (void)binary;
    std::string ended;
    ended.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ended += '\r';
        ended += text[i];
    }
    return ended;
}
#endif

}  // namespace

void WriteToStdout(const std::string& text) {
    if (text.empty()) return;
#ifdef _WIN32
    const std::string written = WithWindowsLineEnds(text);
#else
    const std::string& written = text;
#endif
    errno = 0;
    if (std::fwrite(written.data(), 1, written.size(), stdout) != written.size()) Remember(errno);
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
