// The per-product figure and the report's bytes, as pure functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "driver.h"

namespace {

TEST(PerProductFigure, DividesBy7ThenBy10000TruncatingTowardZero) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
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
    const Case cases[] = {
        {"Intel(R) Xeon(R) Processor", 405000, 420001, "CPU:Intel(R) Xeon(R) Processor\r\nshort=5\r\nlong=6\r\n"},
        {"", 0, 0, "CPU:\r\nshort=0\r\nlong=0\r\n"},
        {"   Spaced  ", 69999, 70000, "CPU:   Spaced  \r\nshort=0\r\nlong=1\r\n"},
        {"two\nlines", 7000000, 7000000, "CPU:two\r\nlines\r\nshort=100\r\nlong=100\r\n"},
        {"x", -70000, -69999, "CPU:x\r\nshort=-1\r\nlong=0\r\n"},
        {"x", std::numeric_limits<std::int64_t>::min(), 1234567890123, "CPU:x\r\nshort=-131762457669353\r\nlong=17636684\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatReport(c.brand, c.shortCount, c.longCount), c.bytes) << c.brand;
}

}  // namespace
