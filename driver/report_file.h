// The report file, replaced atomically: the report is written to a new
// temporary file beside test64result.txt and renamed over it, so that a
// failure, a kill or a concurrent run leaves either the complete old report
// or a complete new one, never a partial or empty file, and a symbolic link
// of that name is replaced rather than written through. Errors are errno
// values, whatever the platform; nothing here allocates on the heap.
#pragma once

#include <cstddef>

struct ReportFile {
    const char* name = nullptr;   // the report's name, in the current directory
    char temporaryName[96] = {};  // "<name>.tmp-<process>-<random>"
#ifdef _WIN32
    void* handle = nullptr;
#else
    int descriptor = -1;
#endif
};

// Refuses a report name that is a directory or a file this process may not
// write, then creates the temporary file, exclusively and without following
// links. Returns 0, or the errno value of what failed (nothing is left).
int CreateReport(ReportFile& file, const char* name);

// Writes all of the report to the temporary file, closes it and renames it
// over the report's name. Returns 0, or the errno value of the first step
// that failed, after removing the temporary file.
int CommitReport(ReportFile& file, const char* bytes, std::size_t size);
