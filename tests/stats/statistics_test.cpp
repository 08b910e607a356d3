// The estimators: what a figure is, and how far to trust it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/statistics.h"

namespace {

std::vector<double> OneTo(int n) {
    std::vector<double> values;
    for (int i = 1; i <= n; ++i) values.push_back(i);
    return values;
}

TEST(Statistics, SummarizesTablesOfSamples) {
    struct Case {
        std::vector<double> samples;
        double min, median, mean, p90, max;
    };
    const Case cases[] = {
        {{5}, 5, 5, 5, 5, 5},
        {{1, 2, 3, 4, 5}, 1, 3, 3, 4.6, 5},
        {{4, 1, 3, 2}, 1, 2.5, 2.5, 3.7, 4},  // unsorted, even count
        {{1, 1, 1, 100}, 1, 1, 25.75, 70.3, 100},
        {{-2, 0, 2}, -2, 0, 0, 1.6, 2},
        {std::vector<double>(7, 5.79), 5.79, 5.79, 5.79, 5.79, 5.79},  // the mean stays within
    };
    for (const Case& c : cases) {
        const Summary s = Summarize(c.samples);
        EXPECT_DOUBLE_EQ(s.min, c.min);
        EXPECT_DOUBLE_EQ(s.median, c.median);
        EXPECT_DOUBLE_EQ(s.mean, c.mean);
        EXPECT_NEAR(s.p90, c.p90, 1e-9);
        EXPECT_DOUBLE_EQ(s.max, c.max);
        EXPECT_EQ(s.count, c.samples.size());
    }
}

TEST(Statistics, PercentileEndsAreTheExtremes) {
    const std::vector<double> sorted = {1, 7, 8, 20};
    EXPECT_DOUBLE_EQ(Percentile(sorted, 0), 1);
    EXPECT_DOUBLE_EQ(Percentile(sorted, 1), 20);
    EXPECT_DOUBLE_EQ(Percentile(sorted, 0.5), 7.5);
}

// Worked by hand from Binomial(n, 1/2): the interval [x(k), x(n+1-k)]
// misses the median with probability 2 P(B <= k-1).
TEST(Statistics, MedianIntervalFromOrderStatistics) {
    struct Case {
        int n;
        double low, high, confidence;
    };
    const Case cases[] = {
        {1, 1, 1, 0},                            // nothing to go on
        {5, 1, 5, 1 - 2.0 / 32},                 // 93.75%: 95% is out of reach
        {6, 1, 6, 1 - 2.0 / 64},                 // P(B<=1) = 7/64 would leave 78%
        {10, 2, 9, 1 - 2 * 11.0 / 1024},         // P(B<=2) = 56/1024 is too much
        {20, 6, 15, 1 - 2 * 21700.0 / 1048576},  // P(B<=5); P(B<=6) = 60460/2^20
        {101, 41, 61, 0.95396},                  // what a default run gets
    };
    for (const Case& c : cases) {
        const Interval ci = MedianConfidenceInterval(OneTo(c.n));
        EXPECT_EQ(ci.low, c.low) << c.n;
        EXPECT_EQ(ci.high, c.high) << c.n;
        EXPECT_NEAR(ci.confidence, c.confidence, 1e-4) << c.n;
    }
}

TEST(Statistics, TrimmedMeanMadAndOutliersOnTables) {
    struct Case {
        std::vector<double> sorted;
        double trimmedMean, mad;
        int mild, severe;
    };
    const Case cases[] = {
        // 10 samples: 2 cut from each end.
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 1000}, 5.5, 1.4826 * 2.5, 0, 1},
        // 4 samples: floor(0.8) = 0 cut; MAD of {1, 2, 3, 4}: deviations .5 .5 1.5 1.5
        {{1, 2, 3, 4}, 2.5, 1.4826 * 1, 0, 0},
        // Quartiles 10.3 and 10.9 (IQR 0.6): 12 is past 1.5 IQR, 14 past 3.
        {{10, 10, 10.2, 10.4, 10.4, 10.6, 10.6, 10.8, 11, 12, 14}, 74.0 / 7, 1.4826 * 0.4, 1, 1},
        // Quartiles 10 and 11 (IQR 1): values just inside and just past each
        // fence on both sides (8.5 and 7 below, 12.5 and 14 above), and
        // tails unlike each other, so that the trim fraction counts (10%
        // would give 10.5067).
        {{3.0, 7.1, 8.4, 8.6, 10, 10, 10.2, 10.4, 10.5, 10.6, 10.8, 11, 11, 12.45, 12.6, 13.95, 14.1},
         115.55 / 11,
         1.4826 * 0.5,
         4,
         2},
        {std::vector<double>(9, 3), 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(TrimmedMean(c.sorted), c.trimmedMean, 1e-12);
        EXPECT_NEAR(ScaledMad(c.sorted), c.mad, 1e-12);
        const OutlierCounts outliers = CountOutliers(c.sorted);
        EXPECT_EQ(outliers.mild, c.mild) << c.sorted.back();
        EXPECT_EQ(outliers.severe, c.severe) << c.sorted.back();
    }
}

}  // namespace
