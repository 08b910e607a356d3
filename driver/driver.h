// The benchmark driver: the order of the runs, the per-product figures and
// the report's bytes. Nothing here allocates on the heap.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr char kReportFileName[] = "test64result.txt";

// Room for the longest report: a 99-byte brand of line feeds only, each
// written as CR LF, and two 20-digit figures with their keys.
inline constexpr std::size_t kReportCapacity = 512;

// SetKernelFpuMode, then the short kernel, then the long kernel; nothing
// else happens between or around them.
void RunKernels(std::int64_t& shortCount, std::int64_t& longCount);

// Ticks per modular product: the count divided by the 7 products of an
// iteration, then by the 10000 iterations, both truncating toward zero.
std::int64_t PerProductFigure(std::int64_t count);

// The three report lines, each ending in CR LF; every LF of the brand
// becomes CR LF too. The same bytes on every platform. Returns the number
// of bytes in report; a brand too long for the buffer is cut short.
std::size_t FormatReport(const char* brandText, std::int64_t shortCount, std::int64_t longCount,
                         char (&report)[kReportCapacity]);
