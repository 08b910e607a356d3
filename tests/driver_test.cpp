// The per-product figure and the report's bytes, as pure functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "driver.h"

#if defined(__GLIBC__) && !defined(TEST64_SANITIZED)
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "report_file.h"

// Every allocation of the process, counted on its way to glibc.
std::atomic<long> gAllocations{0};
extern "C" {
// These are glibc's own entry points, declared by hand so that the replacements below can reach
// the real allocator; calling malloc from inside malloc would recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);

// Defined in the test program, this takes the place of glibc's malloc for the whole process, so
// operator new, which calls malloc, is counted as well.
void* malloc(std::size_t size) {
    ++gAllocations;
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    ++gAllocations;
    return __libc_calloc(count, size);
}
// Counts one per call, whether the block grows, shrinks or moves.
void* realloc(void* pointer, std::size_t size) {
    ++gAllocations;
    return __libc_realloc(pointer, size);
}
// Not counted, only handed on, so that each block returns to the allocator it came from.
void free(void* pointer) { __libc_free(pointer); }
}
#endif

namespace {

// The string is built from the returned size, so the comparisons below cover exactly the bytes
// FormatReport claims, with no reliance on a closing null.
std::string Report(const char* brand, std::int64_t shortCount, std::int64_t longCount) {
    char report[kReportCapacity];
    const std::size_t size = FormatReport(brand, shortCount, longCount, report);
    return std::string(report, size);
}

TEST(PerProductFigure, DividesBy7ThenBy10000TruncatingTowardZero) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // The pairs sit on either side of a step: 69999 / 7 = 9999, which gives 0, while 70000 / 7 =
    // 10000 gives 1. The negative ones tell truncation from flooring, since -69999 must give 0 and
    // not -1.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, 0},
        {69999, 0},
        {70000, 1},
        {139999, 1},
        {140000, 2},
        {405000, 5},
        {-69999, 0},
        {-70000, -1},
        {-139999, -1},
        {kMin, -131762457669353},
        {kMax, 131762457669353},
    };
    for (auto [count, figure] : cases) EXPECT_EQ(PerProductFigure(count), figure) << count;
}

TEST(FormatReport, WritesThreeCrLfLinesExactly) {
    struct Case {
        const char* brand;
        std::int64_t shortCount, longCount;
        std::string bytes;
    };
    // 405000 / 7 = 57857, and / 10000 leaves 5. A bare LF inside the brand comes out as CR LF,
    // while spaces are kept as they are.
    const Case cases[] = {
        {"Intel(R) Xeon(R) Processor", 405000, 420001, "CPU:Intel(R) Xeon(R) Processor\r\nshort=5\r\nlong=6\r\n"},
        {"", 0, 0, "CPU:\r\nshort=0\r\nlong=0\r\n"},
        {"   Spaced  ", 69999, 70000, "CPU:   Spaced  \r\nshort=0\r\nlong=1\r\n"},
        {"two\nlines", 7000000, 7000000, "CPU:two\r\nlines\r\nshort=100\r\nlong=100\r\n"},
        {"x", -70000, -69999, "CPU:x\r\nshort=-1\r\nlong=0\r\n"},
        {"x", std::numeric_limits<std::int64_t>::min(), 1234567890123,
         "CPU:x\r\nshort=-131762457669353\r\nlong=17636684\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Report(c.brand, c.shortCount, c.longCount), c.bytes) << c.brand;
}

TEST(FormatReport, ABrandOfAnyLengthLeavesTheFiguresWhole) {
    const std::string endless(5000, '\n');
    const std::string report = Report(endless.c_str(), 7000000, -70000);
    ASSERT_LE(report.size(), kReportCapacity);
    const std::string figures = "\r\nshort=100\r\nlong=-1\r\n";
    // Must hold before the subtraction below, which is unsigned and would wrap for a shorter
    // report.
    ASSERT_GT(report.size(), figures.size());
    EXPECT_EQ(report.substr(report.size() - figures.size()), figures);
    EXPECT_EQ(report.find('\n'), report.find("\r\n") + 1);  // every LF after a CR
}

// test64's own code takes nothing from the heap: glibc's allocator is
// interposed here and counts every call made around the driver's functions.
#if defined(__GLIBC__) && !defined(TEST64_SANITIZED)
TEST(DriverHeap, CreatingRunningFormattingAndCommittingAllocateNothing) {
    // A writable array, because mkdtemp puts the chosen name over the X's in place.
    char directory[] = "/tmp/test64-heap-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string previous = std::filesystem::current_path();
    ASSERT_EQ(chdir(directory), 0);

    // From here to the second load only the driver's functions run. Their results wait in locals,
    // because gtest's checks and std::string may allocate and would be counted too.
    const long before = gAllocations.load();
    ReportFile file;
    const int created = CreateReport(file, kReportFileName);
    std::int64_t shortCount = 0, longCount = 0;
    RunKernels(shortCount, longCount);
    char report[kReportCapacity];
    const std::size_t size = FormatReport("Some CPU", shortCount, longCount, report);
    const int committed = CommitReport(file, report, size);
    const long allocations = gAllocations.load() - before;

    EXPECT_EQ(created, 0);
    EXPECT_EQ(committed, 0);
    EXPECT_EQ(allocations, 0);
    // The counter does count (called through a volatile pointer, so that
    // the compiler cannot leave the allocation out).
    void* (*volatile allocate)(std::size_t) = std::malloc;
    // Read afresh, since the checks above may have allocated. Without this probe, a count of 0
    // could also mean that the replacements were never in use.
    const long beforeProbe = gAllocations.load();
    void* probe = allocate(100);
    EXPECT_EQ(gAllocations.load() - beforeProbe, 1);
    std::free(probe);

    // Later tests in this process need a working directory that still exists, so it is restored
    // before the temporary one is removed.
    EXPECT_EQ(chdir(previous.c_str()), 0);
    std::filesystem::remove_all(directory);
}
#endif

}  // namespace
