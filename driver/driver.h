// The benchmark driver: the order of the runs, the per-product figures and
// the report's bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr char kReportFileName[] = "test64result.txt";

// SetKernelFpuMode, then the short kernel, then the long kernel; nothing
// else happens between or around them.
void RunKernels(std::int64_t& shortCount, std::int64_t& longCount);

// Ticks per modular product: the count divided by the 7 products of an
// iteration, then by the 10000 iterations, both truncating toward zero.
std::int64_t PerProductFigure(std::int64_t count);

// The three report lines, each ending in CR LF; every LF of the brand
// becomes CR LF too. The same bytes on every platform.
std::string FormatReport(const char* brandText, std::int64_t shortCount, std::int64_t longCount);

// Writes all of report to file and closes it; false when any of it may not
// have reached the file.
bool WriteAndClose(std::FILE* file, const std::string& report);

// Empties the report file after a failed write, so that no partial report
// is left to be taken for a complete one. Leaves anything but a regular
// file (a device, a directory) alone.
void DiscardPartialReport(const char* fileName);
