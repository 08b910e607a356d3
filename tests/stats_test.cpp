// test64-stats: its statistics, options, histogram and JSON document.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis.h"
#include "comparison.h"
#include "formats.h"
#include "measure.h"
#include "method_runs.h"
#include "options.h"
#include "profile_display.h"
#include "statistics.h"
#include "stats_series.h"
#include "system_profile.h"
#include "x87_state.h"
#ifdef TEST64_STATS
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "run_process.h"
#endif

namespace {

// Checks the analysis in layers, from the estimators on small hand-worked tables up to the built
// program. The middle layers feed synthetic runs, made by AddRun from a chosen true cost, clock
// and probe figure, through Analyze, RunBlocks and AnalyzeMethods, so the expected figures follow
// from the inputs and not from the machine. Comparison and baseline tests use plain sample vectors
// and a small JSON document that can be edited one fault at a time. Tests on real timings check
// only relations between figures, through ExpectConsistentDocument. The tests that start the
// program are compiled only where TEST64_STATS names it.
TEST(Statistics, SummarizesTablesOfSamples) {
    struct Case {
        std::vector<double> samples;
        double min, median, mean, p90, max;
    };
    // The p90 column interpolates between neighbours at position 0.9 * (n - 1), counted from zero.
    // For {1, 2, 3, 4, 5} that is 3.6, so 4 + 0.6 * 1 = 4.6; for {1, 1, 1, 100} it is 2.7, so 1 +
    // 0.7 * 99 = 70.3.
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
    // Percentile takes a fraction from 0 to 1, not a percentage, and gets its samples in ascending
    // order here. The middle falls at position 0.5 * 3 = 1.5, halfway between 7 and 8, which gives
    // the 7.5 below.
    const std::vector<double> sorted = {1, 7, 8, 20};
    EXPECT_DOUBLE_EQ(Percentile(sorted, 0), 1);
    EXPECT_DOUBLE_EQ(Percentile(sorted, 1), 20);
    EXPECT_DOUBLE_EQ(Percentile(sorted, 0.5), 7.5);
}

// Returns 1 to n in order, so that a sample's value equals its rank. An interval end of 41 then
// says directly that the 41st order statistic was picked.
std::vector<double> OneTo(int n) {
    std::vector<double> values;
    for (int i = 1; i <= n; ++i) values.push_back(i);
    return values;
}

// Worked by hand from Binomial(n, 1/2): the interval [x(k), x(n+1-k)]
// misses the median with probability 2 P(B <= k-1).
TEST(Statistics, MedianIntervalFromOrderStatistics) {
    struct Case {
        int n;
        double low, high, confidence;
    };
    // The k chosen is the largest that still keeps 95%. For n = 10, k = 2 misses with 2 * 11/1024,
    // about 2.1%, while k = 3 would miss with 2 * 56/1024, about 10.9%. Where even k = 1 falls
    // short, the whole range is returned with the confidence it really has: for n = 1 that is 1 -
    // 2 * 1/2 = 0.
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
        // The tolerance has to allow for the last row, whose confidence is written to five
        // decimals; the other rows are exact fractions.
        EXPECT_NEAR(ci.confidence, c.confidence, 1e-4) << c.n;
    }
}

TEST(Statistics, TrimmedMeanMadAndOutliersOnTables) {
    // The samples must be listed in ascending order, since they go to the estimators as they stand
    // and no step here sorts them.
    struct Case {
        std::vector<double> sorted;
        double trimmedMean, mad;
        int mild, severe;
    };
    // The trim cuts floor(0.2 * n) samples from each end: with 11 samples 2 go, and the remaining
    // 7 add up to 74.0. The factor 1.4826 scales the median absolute deviation to the standard
    // deviation of normally distributed data. In the first row the median is 5.5 and the median
    // deviation 2.5, untouched by the 1000. Mild outliers exclude the severe ones, so a sample is
    // counted once.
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
        // The largest sample differs from row to row, so it serves to tell which table failed.
        EXPECT_EQ(outliers.mild, c.mild) << c.sorted.back();
        EXPECT_EQ(outliers.severe, c.severe) << c.sorted.back();
    }
}

// The clock steps from 1.4 to 1.7 cycles per tick halfway through, while
// the kernel's true cost stays 6 cycles per product.
Measurements ClockStepSeries() {
    // Both kernels get 101 runs: 50 at the old clock, one around the step and 50 at the new one.
    // Tests rely on these counts and on only the first kernel having a run that straddles the
    // step.
    Measurements m = KernelMeasurements();
    for (int run = 0; run < 50; ++run) {
        AddRun(m.kernels[0], 6, 1.4, 1.4);
        AddRun(m.kernels[1], 6.2, 1.4, 1.4);
    }
    // The two readings are 0.3 apart around a mean of 1.55, about 19%, so this run counts as
    // clock-unstable. AddRun gives it ticks for a clock of 1.55, or 6 / 1.55 = 3.87 ticks per
    // product.
    AddRun(m.kernels[0], 6, 1.4, 1.7);  // straddles the step
    AddRun(m.kernels[1], 6.2, 1.7, 1.7);
    for (int run = 0; run < 50; ++run) {
        AddRun(m.kernels[0], 6, 1.7, 1.7);
        AddRun(m.kernels[1], 6.2, 1.7, 1.7);
    }
    return m;
}

TEST(PerRunClock, CyclesHoldStillWhileTheClockStepsAndTheTicksMove) {
    const Measurements m = ClockStepSeries();
    const Report a = Analyze(StatsOptions{}, m, GlobalProfile);

    // The figure in cycles is optional because a kernel may have no usable run; the assertion must
    // come before the dereference on the next line.
    ASSERT_TRUE(a.kernels[0].cyclesPerProduct);
    const Summary& cycles = *a.kernels[0].cyclesPerProduct;
    EXPECT_EQ(cycles.count, 100u);  // the straddling run is left out
    EXPECT_NEAR(cycles.min, 6, 1e-4);
    EXPECT_NEAR(cycles.max, 6, 1e-4);
    EXPECT_EQ(a.kernels[0].runs.clockUnstable, 1);
    EXPECT_EQ(a.kernels[1].runs.clockUnstable, 0);
    EXPECT_NEAR(a.kernels[1].cyclesPerProduct->median, 6.2, 1e-4);

    // The ticks keep every run, and move with the clock: 6/1.4 to 6/1.7.
    const Summary& ticks = a.kernels[0].ticksPerProduct;
    EXPECT_EQ(ticks.count, 101u);
    // The extremes come from the steady halves, 3.53 and 4.29 ticks per product. The straddling
    // run's 3.87 lies between them, so it shows in the count but not in the range.
    EXPECT_NEAR(ticks.min, 6 / 1.7, 1e-4);
    EXPECT_NEAR(ticks.max, 6 / 1.4, 1e-4);

    EXPECT_NEAR(a.clock.lowest, 1.4, 1e-12);
    EXPECT_NEAR(a.clock.highest, 1.7, 1e-12);
    EXPECT_EQ(a.clock.unstableRuns, 1);
    ASSERT_FALSE(a.warnings.empty());
    // Only the first warning is pinned. The ticks in this series spread widely too, and the test
    // leaves open whether other warnings follow.
    EXPECT_EQ(a.warnings[0].kind, "clock_wander");
    EXPECT_NE(a.warnings[0].message.find("from 1.400 to 1.700"), std::string::npos) << a.warnings[0].message;
}

TEST(PerRunClock, ARunsFactorIsTheMeanOfItsTwoChains) {
    // The chains 0.7% apart, within the bound: the run is converted with
    // 1.405, not with either chain alone (5.979 or 6.021).
    Measurements m = KernelMeasurements();
    // The kernels get the same two readings in opposite order. A conversion that used only the
    // reading before the run, or only the one after, would be too low for one kernel and too high
    // for the other.
    for (int run = 0; run < 9; ++run) {
        AddRun(m.kernels[0], 6, 1.4, 1.41);
        AddRun(m.kernels[1], 6, 1.41, 1.4);
    }
    const Report a = Analyze(StatsOptions{}, m, GlobalProfile);
    for (const KernelAnalysis& kernel : a.kernels) EXPECT_NEAR(kernel.cyclesPerProduct->median, 6, 1e-4);
}

TEST(PerRunClock, StabilityBoundIsOnePercentOfTheRunsFactor) {
    // The difference is measured against the mean of the two readings, whichever is larger. 1.0
    // and 1.0099 differ by 0.0099 / 1.00495 = 0.985% and pass; 1.0 and 1.0102 differ by 1.015% and
    // fail. The pair {1.7, 1.4} checks that a falling clock is caught as well as a rising one.
    const std::pair<RunClock, bool> cases[] = {
        {{1.4, 1.4}, true},     {{1.4, 1.41}, true}, {{1.0, 1.0099}, true},
        {{1.0, 1.0102}, false}, {{1.7, 1.4}, false}, {{0.57, 1.03}, false},
    };
    for (const auto& [clock, stable] : cases) EXPECT_EQ(clock.Stable(), stable) << clock.before << " " << clock.after;
}

TEST(Warnings, EachConditionGivesItsOwnWarning) {
    Measurements steady = KernelMeasurements();
    for (int run = 0; run < 40; ++run) {
        // The cost varies from 6 to 6.004, under 0.1%, so the series is not constant and yet far
        // from a variation worth a warning. The cases for an unsteady clock and a hypervisor are
        // copies of this one with a single property changed.
        AddRun(steady.kernels[0], 6 + 0.001 * (run % 5), 1.4, 1.4);
        AddRun(steady.kernels[1], 6.2, 1.4, 1.4);
    }
    EXPECT_EQ(WarningKinds(Analyze(StatsOptions{}, steady, GlobalProfile)), std::vector<std::string>{});

    Measurements unsteadyClock = steady;  // 5 of 80 runs unstable is fine, 9 is not
    // Only the recorded clocks are overwritten; the ticks stay as they were. 1.4 and 1.45 are 3.5%
    // apart, past the 1% bound, so 9 of the 80 runs, 11.25%, become unstable. The kernel keeps 31
    // stable runs, enough that no small_sample warning joins in.
    for (int run = 0; run < 9; ++run) unsteadyClock.kernels[1].clocks[static_cast<std::size_t>(run)] = {1.4, 1.45};
    EXPECT_EQ(WarningKinds(Analyze(StatsOptions{}, unsteadyClock, GlobalProfile)),
              std::vector<std::string>{"clock_unstable"});

    Measurements spread = KernelMeasurements();  // cycles and ticks both spread by about 10%
    for (int run = 0; run < 40; ++run) {
        // Costs alternate between 6 and 7.2 around a mean of 6.6, so every run is about 9% off it.
        // The clock is constant, which is why ticks and cycles spread alike and the one kernel
        // gives two warnings.
        AddRun(spread.kernels[0], run % 2 ? 6 : 7.2, 1.4, 1.4);
        AddRun(spread.kernels[1], 6.2, 1.4, 1.4);
    }
    EXPECT_EQ(WarningKinds(Analyze(StatsOptions{}, spread, GlobalProfile)),
              (std::vector<std::string>{"high_variation", "high_variation"}));

    Measurements few = KernelMeasurements();  // below 6 runs the median has no 95% interval
    // Five runs reach at most 1 - 2/32 = 93.75% confidence for the median, six reach 1 - 2/64 =
    // 96.9%. That is where the 6 in the expected message comes from.
    for (int run = 0; run < 5; ++run) {
        AddRun(few.kernels[0], 6, 1.4, 1.4);
        AddRun(few.kernels[1], 6.2, 1.4, 1.4);
    }
    const Report small = Analyze(StatsOptions{}, few, GlobalProfile);
    EXPECT_EQ(WarningKinds(small), (std::vector<std::string>{"small_sample", "small_sample"}));
    EXPECT_NE(small.warnings[0].message.find("short kernel: 5 counted runs; the median's 95% interval needs 6"),
              std::string::npos)
        << small.warnings[0].message;

    Measurements guest = steady;
    guest.hypervisor = true;
    const Report a = Analyze(StatsOptions{}, guest, GlobalProfile);
    EXPECT_EQ(WarningKinds(a), std::vector<std::string>{"hypervisor"});
    // A warning has to fit on one line, so its message may hold no line break.
    for (const Warning& warning : a.warnings) EXPECT_EQ(warning.message.find('\n'), std::string::npos);
}

TEST(Precision, EnoughRunsFollowsTheTargetOrTheTime) {
    StatsOptions fixed;
    fixed.runs = 30;
    // The braces hold the runs done, the seconds spent and the relative half-width reached by each
    // kernel. With a fixed number of runs the precision plays no part: zeros, the best possible,
    // do not end the series at 20 of 30.
    EXPECT_FALSE(EnoughRuns(fixed, {20, 1, {0, 0}}));
    EXPECT_TRUE(EnoughRuns(fixed, {30, 1, {0, 0}}));

    StatsOptions adaptive;
    adaptive.precisionPercent = 0.5;
    adaptive.maxSeconds = 10;
    EXPECT_FALSE(EnoughRuns(adaptive, {20, 1, {0.004, 0.006}}));  // long is not there yet
    // The target is given in percent and the progress in fractions, so 0.5 means 0.005. Reaching
    // it exactly is enough, but both kernels must do so.
    EXPECT_TRUE(EnoughRuns(adaptive, {20, 1, {0.004, 0.005}}));
    // An infinite half-width can't meet any target, so in this pair only the time decides: 9.9 of
    // 10 seconds goes on, 10 stops.
    EXPECT_FALSE(EnoughRuns(adaptive, {20, 9.9, {INFINITY, INFINITY}}));
    EXPECT_TRUE(EnoughRuns(adaptive, {20, 10, {INFINITY, INFINITY}}));  // out of time
}

// Each sample multiplied by factor.
std::vector<double> Scaled(const std::vector<double>& samples, double factor) {
    std::vector<double> scaled;
    for (double sample : samples) scaled.push_back(sample * factor);
    return scaled;
}

// A series with a spread like a real one: a steady core and a slow tail.
std::vector<double> RealisticCycles() {
    std::vector<double> cycles;
    // As 37 leaves 4 when divided by 11, the first term steps through all eleven values from 6.000
    // to 6.020 out of order. Runs 0, 17, 34, 51, 68 and 85 are half a cycle slower, a tail of 6 in
    // 101. No random numbers are involved, so the comparisons below give the same result every
    // time.
    for (int run = 0; run < 101; ++run) cycles.push_back(6.0 + 0.002 * ((run * 37) % 11) + (run % 17 == 0 ? 0.5 : 0));
    return cycles;
}

TEST(Comparison, ASeriesAgainstItselfIsNoChange) {
    const std::vector<double> cycles = RealisticCycles();
    // The baseline is the first argument and the new series the second; the ratio is the new
    // median over the old, so a value above 1 means slower.
    const Comparison c = Compare(cycles, cycles);
    EXPECT_EQ(c.verdict, Verdict::NoChange);
    EXPECT_DOUBLE_EQ(c.ratio, 1);
    EXPECT_LE(c.ratioCi.low, 1);
    EXPECT_GE(c.ratioCi.high, 1);
    EXPECT_GT(c.pValue, 0.9);
}

TEST(Comparison, FivePercentMoreCyclesIsSlowerAndFivePercentFewerFaster) {
    const std::vector<double> cycles = RealisticCycles();
    const Comparison slower = Compare(cycles, Scaled(cycles, 1.05));
    EXPECT_EQ(slower.verdict, Verdict::Slower);
    // Scaling every sample scales the median by the same factor, so the ratio is 1.05 up to
    // rounding, while the interval around it still has some width.
    EXPECT_NEAR(slower.ratio, 1.05, 1e-12);
    EXPECT_GT(slower.ratioCi.low, 1.04);
    EXPECT_LT(slower.ratioCi.high, 1.06);
    EXPECT_LT(slower.pValue, 1e-6);

    EXPECT_EQ(Compare(cycles, Scaled(cycles, 0.95)).verdict, Verdict::Faster);
}

TEST(Comparison, SmallOrUncertainChangesAreNoChange) {
    const std::vector<double> cycles = RealisticCycles();
    // Significant, but within the 1% noise threshold.
    EXPECT_EQ(Compare(cycles, Scaled(cycles, 1.005)).verdict, Verdict::NoChange);
    // 5% apart, but on three runs each nothing is certain: too few to say.
    EXPECT_EQ(Compare({6, 6.3, 5.8}, {6.3, 6.6, 6.1}).verdict, Verdict::TooFewRuns);
    // Five samples on one side are too few even against 101 on the other. The sixth, on the next
    // line, is what allows a verdict; it is the same count from which the median has a 95%
    // interval.
    EXPECT_EQ(Compare(cycles, {6.3, 6.6, 6.1, 6.5, 6.4}).verdict, Verdict::TooFewRuns);
    EXPECT_EQ(Compare(cycles, {6.3, 6.6, 6.1, 6.5, 6.4, 6.45}).verdict, Verdict::Slower);
}

// Each case sits at the edge of one rule: change the rule, and it fails.
TEST(Comparison, EachThresholdAtItsEdge) {
    const std::vector<double> cycles = RealisticCycles();
    // Between the 1% noise threshold and twice it, clearly measured.
    const Comparison small = Compare(cycles, Scaled(cycles, 1.015));
    // The verdict goes by the interval's low end, not by the ratio alone. This line makes sure
    // that the case really lies past 1%, so that a threshold raised to 2% would turn the verdict
    // into no change.
    EXPECT_GT(small.ratioCi.low, 1.01);
    EXPECT_EQ(small.verdict, Verdict::Slower);
    // An interval clear of the threshold, but p between 0.05 and 0.5: a
    // shift of the median that the ranks do not bear out.
    const std::vector<double> wide = {8.151,  10.422, 9.831,  9.366, 10.423, 10.565, 10.222, 11.609, 9.127, 9.825,
                                      9.095,  9.436,  10.938, 8.272, 10.462, 9.277,  8.876,  8.459,  9.362, 8.578,
                                      10.371, 9.341,  8.214,  9.854, 8.696,  9.589,  8.768,  9.499};
    std::vector<double> split;
    // Builds two tight clusters: ten samples near 8.6 (i divisible by 4, and i = 33) and 24 near
    // 10.1. The 17th and 18th of the 34 both fall in the upper cluster, so the median is about
    // 10.11 against 9.40 for the wide series, some 7.5% more, while the ten low samples hold the
    // rank test back.
    for (int i = 0; i < 34; ++i) split.push_back(i % 4 == 0 || i == 33 ? 8.6 + 0.001 * i : 10.1 + 0.001 * i);
    const Comparison unsure = Compare(wide, split);
    EXPECT_GT(unsure.pValue, 0.05);
    EXPECT_LT(unsure.pValue, 0.5);
    EXPECT_GT(unsure.ratioCi.low, 1.01);
    // The interval alone would say slower. The verdict stays at no change because the p-value must
    // agree, and the bounds above keep p in the range where a limit loosened to 0.5 would let it
    // through.
    EXPECT_EQ(unsure.verdict, Verdict::NoChange);
}

// U has the expected value n1 * n2 / 2 and, without ties, the variance n1 * n2 * (n1 + n2 + 1) /
// 12; half a unit is taken off the distance as a continuity correction. Interleaved fours give z =
// (8 - 6 - 0.5) / sqrt(12) = 0.433 and a two-sided p of 0.665. When all samples are tied the
// corrected variance is zero, so p must come out as 1 and not as the result of a division by zero.
TEST(Comparison, MannWhitneyOnSmallTables) {
    // Fully separated 5 and 5: U = 0, z = (12.5 - 0.5) / sqrt(22.9167).
    EXPECT_NEAR(MannWhitneyPValue({1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}), 0.012186, 1e-5);
    // Ties all round: no evidence either way.
    EXPECT_DOUBLE_EQ(MannWhitneyPValue({3, 3, 3}, {3, 3}), 1);
    // Interleaved: U = 6 against 8 expected.
    EXPECT_NEAR(MannWhitneyPValue({1, 3, 5, 7}, {2, 4, 6, 8}), 0.66501, 1e-4);
    // Tied ranks in part: the tie correction takes p from 0.0250 to 0.0203.
    EXPECT_NEAR(MannWhitneyPValue({1, 1, 1, 2, 2, 3}, {2, 3, 3, 3, 4, 4}), 0.020331, 1e-5);
}

// A baseline document with the fields a comparison needs: of four runs,
// one clock-unstable and one on a shared core.
nlohmann::json BaselineDocument() {
    // At one cycle per tick, 420000 ticks stand for 6.0 cycles, which puts 70000 products in a
    // run; 420700 gives 6.01 and 421400 gives 6.02. The unstable run has the outlandish 999999, so
    // that it would stand out if it were counted by mistake.
    nlohmann::json kernel = {{"run_ticks", {420000, 420700, 999999, 421400}},
                             {"run_cycles_per_tick", {1.0, 1.0, 1.0, 1.0}},
                             {"run_clock_stable", {true, true, false, true}},
                             {"run_core_quiet", {true, true, true, false}}};
    return {{"schema_version", kSchemaVersion},
            {"core", {{"quiet_probe_cycles_per_op", 0.2}}},
            {"kernels", {{"short", kernel}, {"long", kernel}}}};
}

TEST(Baseline, TakesTheRunsItsDocumentCounted) {
    std::string error;
    const std::optional<Baseline> baseline = ParseBaseline(BaselineDocument().dump(), error);
    ASSERT_TRUE(baseline) << error;
    EXPECT_EQ(baseline->kernels[0].cycles, (std::vector<double>{6.0, 6.01}));
    EXPECT_EQ(baseline->kernels[1].cycles, (std::vector<double>{6.0, 6.01}));
    ASSERT_TRUE(baseline->core);
    EXPECT_EQ(baseline->core->quietProbe, 0.2);
    // These counts cover both kernels together: one shared run in each makes 2, and three
    // clock-stable runs in each make 6. A shared run still counts as clock-stable.
    EXPECT_EQ(baseline->core->sharedRuns, 2);
    EXPECT_EQ(baseline->core->clockStableRuns, 6);

    // A schema 2 document has no probe: every clock-stable run counts.
    nlohmann::json old = BaselineDocument();
    old["schema_version"] = 2;
    old.erase("core");
    // The flags have to go along with the core block, because schema 2 has neither. The run that
    // was left out above as shared then counts, which adds the 6.02.
    for (const char* kernel : {"short", "long"}) old["kernels"][kernel].erase("run_core_quiet");
    const std::optional<Baseline> older = ParseBaseline(old.dump(), error);
    ASSERT_TRUE(older) << error;
    EXPECT_EQ(older->kernels[0].cycles, (std::vector<double>{6.0, 6.01, 6.02}));
    EXPECT_FALSE(older->core);
}

TEST(Baseline, EveryFaultOfTheDocumentIsNamed) {
    // Starts from a fresh valid document for each case and applies one edit, so the error can only
    // come from that edit. The callable is taken as auto because every lambda in the table has its
    // own type.
    const auto edited = [](auto edit) {
        nlohmann::json document = BaselineDocument();
        edit(document);
        return document.dump();
    };
    // The expected texts are fragments, looked up inside the whole message. The case without a
    // core block uses the current schema, where the block is required; the schema 2 document in
    // the test above is accepted without it.
    const std::pair<std::string, const char*> cases[] = {
        {"", "not a JSON document"},
        {"{\"runs\": 5,", "not a JSON document"},
        {"[1, 2]", "no schema_version"},
        {"{\"runs\": 5}", "no schema_version"},
        {edited([](auto& d) { d["schema_version"] = 1; }), "schema_version 1, expected 2 to 3"},
        {edited([](auto& d) { d["schema_version"] = 4; }), "schema_version 4, expected 2 to 3"},
        {edited([](auto& d) { d["schema_version"] = "2"; }), "schema_version \"2\", expected 2 to 3"},
        {edited([](auto& d) { d.erase("kernels"); }), "no kernels.short.run_ticks"},
        {edited([](auto& d) { d["kernels"]["long"].erase("run_clock_stable"); }), "no kernels.long.run_clock_stable"},
        {edited([](auto& d) { d["kernels"]["long"].erase("run_core_quiet"); }), "no kernels.long.run_core_quiet"},
        {edited([](auto& d) { d["kernels"]["short"]["run_core_quiet"][0] = 1; }), "a factor and two flags"},
        {edited([](auto& d) { d.erase("core"); }), "no core.quiet_probe_cycles_per_op"},
        {edited([](auto& d) { d["kernels"]["short"]["run_cycles_per_tick"] = 1.0; }),
         "no kernels.short.run_cycles_per_tick"},
        {edited([](auto& d) { d["kernels"]["short"]["run_ticks"].push_back(5); }), "differ in length"},
        {edited([](auto& d) { d["kernels"]["short"]["run_ticks"][1] = "many"; }), "run 1 is not"},
        {edited([](auto& d) {
             d["kernels"]["long"]["run_clock_stable"] = {false, false, false, false};
         }),
         "no clock-stable run of the long kernel"},
    };
    for (const auto& [text, problem] : cases) {
        std::string error;
        EXPECT_FALSE(ParseBaseline(text, error)) << text;
        EXPECT_NE(error.find(problem), std::string::npos) << text << "\n" << error;
    }
}

TEST(Report, DisplayFamilyAndModelCombineOnlyFor6And15) {
    struct Case {
        std::uint32_t family, extendedFamily, model, extendedModel, displayFamily, displayModel;
    };
    // The extended model is the upper hexadecimal digit: 10 * 16 + 7 = 167 and 6 * 16 + 11 = 107.
    // The extended family is added only when the family is 15, as in 15 + 10 = 25. In the last row
    // both extended fields are nonzero, so that combining either by mistake would show.
    const Case cases[] = {
        {6, 0, 7, 10, 6, 167},    // this machine's Xeon
        {15, 10, 1, 5, 25, 81},   // family 15 adds the extended family
        {15, 0, 11, 6, 15, 107},  // qemu64
        {5, 3, 8, 3, 5, 8},       // neither: nothing is combined
    };
    for (const Case& c : cases) {
        SystemProfile profile;
        profile.Family = c.family;
        profile.ExtendedFamily = c.extendedFamily;
        profile.Model = c.model;
        profile.ExtendedModel = c.extendedModel;
        EXPECT_EQ(DisplayFamily(profile), c.displayFamily);
        EXPECT_EQ(DisplayModel(profile), c.displayModel);
    }
}

// Splits at line breaks. A break at the very end adds no empty line, so the number of lines equals
// the number of histogram rows.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Report, HistogramShowsClustersAndOutliers) {
    std::vector<double> figures(20, 5.0);
    figures.push_back(9.0);  // a slow first run, say
    // Four bins over 5 to 9 are one wide each. The largest sample sits on the upper edge of the
    // range and must land in the last bin, not in a fifth.
    const std::vector<std::string> rows = Lines(FormatHistogram(figures, 4, 10));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_NE(rows[0].find("    20 |##########"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("     0 |"), std::string::npos) << rows[1];
    EXPECT_EQ(rows[1].find('#'), std::string::npos) << rows[1];
    // In proportion to the 20 samples that fill ten marks, one sample comes to half a mark. It
    // must still show as at least one, or the outlier would vanish from the picture.
    EXPECT_NE(rows[3].find("     1 |#"), std::string::npos) << rows[3];

    // Equal samples span no range, so there is no bin width to divide by. The twelve bins asked
    // for shrink to a single row that holds everything.
    const std::vector<std::string> flat = Lines(FormatHistogram(std::vector<double>(3, 2.5), 12, 10));
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_NE(flat[0].find("     3 |##########"), std::string::npos) << flat[0];
}

TEST(StatsOptions, DefaultsWithoutArguments) {
    const ParsedOptions defaults = ParseStatsOptions({});
    // An empty exit status means that the program should go on with the options; a set one, even
    // zero, means that it should print and end.
    ASSERT_FALSE(defaults.exitStatus);
    EXPECT_EQ(defaults.options.runs, 101);
    EXPECT_EQ(defaults.options.warmup, 5);
    EXPECT_FALSE(defaults.options.pinCpu);
    EXPECT_FALSE(defaults.options.precisionPercent);
    EXPECT_EQ(defaults.options.maxSeconds, 10);
    EXPECT_FALSE(defaults.options.baselinePath);
    EXPECT_FALSE(defaults.options.format != OutputFormat::Text || defaults.options.histogram || defaults.options.profile);
}

// Every option string either gives the values it says or is refused with
// status 2 and a message that quotes what was wrong.
TEST(StatsOptions, TableOfArgumentsStatusesAndValues) {
    struct Case {
        std::vector<std::string> arguments;
        int status;               // 0: parsed, no exit
        const char* errContains;  // for status 2
        // From here on the fields default to the parser's own defaults, so a row names only what
        // its arguments change. Rows are filled by position: to give a precision, a row must also
        // spell out runs, warm-up and pin.
        int runs = 101, warmup = 5;
        std::optional<unsigned> pin = std::nullopt;
        std::optional<double> precision = std::nullopt;
        double maxSeconds = 10;
    };
    const Case cases[] = {
        {{"--runs", "11", "--warmup", "0", "--pin", "1"}, 0, "", 11, 0, 1u},
        {{"--runs=12", "--warmup=3"}, 0, "", 12, 3},
        {{"--runs", "010"}, 0, "", 10},  // decimal, not octal
        {{"--runs", "08"}, 0, "", 8},
        {{"--pin", "0"}, 0, "", 101, 5, 0u},
        {{"--precision", "0.5"}, 0, "", 101, 5, std::nullopt, 0.5},
        {{"--precision", "2", "--max-seconds", "3.5"}, 0, "", 101, 5, std::nullopt, 2.0, 3.5},
        {{"--runs", "0x10"}, 2, "not a number: '0x10'"},
        {{"--runs", "2.5"}, 2, "not a number: '2.5'"},
        {{"--runs", ""}, 2, "not a number: ''"},
        {{"--runs="}, 2, "not a number: ''"},  // the same as an empty value, not a missing one
        {{"--warmup="}, 2, "not a number: ''"},
        {{"--runs", "\x1b[31m5"}, 2, "not a number: '\\e[31m5'"},  // control characters shown escaped
        {{"--runs", "abc"}, 2, "not a number: 'abc'"},
        {{"--runs", "+5"}, 2, "not a number: '+5'"},
        {{"--runs", "1e3"}, 2, "not a number: '1e3'"},
        {{"--pin", ""}, 2, "not a number: ''"},
        {{"--pin", "x"}, 2, "not a number: 'x'"},
        {{"--runs", "0"}, 2, "--runs"},
        {{"--runs", "2000000"}, 2, "--runs"},
        {{"--runs", "99999999999999999999"}, 2, "--runs"},
        {{"--precision", "0"}, 2, "--precision"},
        {{"--precision", "-1"}, 2, "--precision"},
        {{"--precision", "nan"}, 2, "not a number: 'nan'"},
        {{"--precision", "1", "--runs", "5"}, 2, "--runs"},
        {{"--max-seconds", "5"}, 2, "--precision"},
        {{"--json", "--histogram"}, 2, "--histogram"},
        {{"--bogus"}, 2, "--bogus"},
        {{"stray"}, 2, "stray"},
        {{"--runs"}, 2, "--runs"},
        {{"--json=maybe"}, 2, "--json"},
        {{"-r", "3"}, 2, "-r 3"},  // quoted in the order given
    };
    for (const Case& c : cases) {
        std::string shown;
        // The brackets make empty arguments visible in a failure's trace: --runs followed by an
        // empty value reads [--runs][].
        for (const std::string& argument : c.arguments) shown += "[" + argument + "]";
        SCOPED_TRACE(shown);
        const ParsedOptions parsed = ParseStatsOptions(c.arguments);
        EXPECT_EQ(parsed.out, "");
        // A refusal must name the program first, quote the problem and point to --help, all in the
        // error text. The parsed values are not looked at, since the caller is told to exit.
        if (c.status != 0) {
            EXPECT_EQ(parsed.exitStatus, c.status);
            EXPECT_EQ(parsed.err.rfind("test64-stats: ", 0), 0u) << parsed.err;
            EXPECT_NE(parsed.err.find(c.errContains), std::string::npos) << parsed.err;
            EXPECT_NE(parsed.err.find("--help"), std::string::npos) << parsed.err;
            continue;
        }
        ASSERT_FALSE(parsed.exitStatus) << parsed.err;
        EXPECT_EQ(parsed.options.runs, c.runs);
        EXPECT_EQ(parsed.options.warmup, c.warmup);
        EXPECT_EQ(parsed.options.pinCpu, c.pin);
        EXPECT_EQ(parsed.options.precisionPercent, c.precision);
        EXPECT_EQ(parsed.options.maxSeconds, c.maxSeconds);
    }
}

TEST(StatsOptions, MethodsTakesAllOrTheNamedOnes) {
    // The value of --methods is optional. The --json that follows must be read as an option of its
    // own, not swallowed as a method name.
    const ParsedOptions all = ParseStatsOptions({"--methods", "--json"});
    ASSERT_FALSE(all.exitStatus) << all.err;
    EXPECT_TRUE(all.options.compareMethods && all.options.format == OutputFormat::Json);
    // The list of names stays empty when none was given; compareMethods is what tells this from a
    // command line without --methods.
    EXPECT_TRUE(all.options.methods.empty());
    EXPECT_FALSE(ParseStatsOptions({}).options.compareMethods);

    // The word all counts wherever it stands in the list, and the names beside it don't narrow the
    // choice.
    for (const char* everything : {"all", "div,all"}) {
        const ParsedOptions parsed = ParseStatsOptions({"--methods", everything});
        ASSERT_FALSE(parsed.exitStatus) << parsed.err;
        EXPECT_EQ(SelectedMethods(parsed.options).size(), Methods().size()) << everything;
    }

    const ParsedOptions some = ParseStatsOptions({"--methods", "shoup,div"});
    ASSERT_FALSE(some.exitStatus) << some.err;
    EXPECT_EQ(some.options.methods, (std::vector<std::string>{"shoup", "div"}));
    // In the table's order, whatever the order named.
    std::vector<std::string> selected;
    for (const Method* method : SelectedMethods(some.options)) selected.push_back(method->name);
    EXPECT_EQ(selected, (std::vector<std::string>{"div", "shoup"}));

    // An empty name between commas and one after the last comma get different messages. The name
    // short is refused because it belongs to a kernel; the kernels have rows in the table without
    // being asked for.
    for (const auto& [arguments, problem] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--methods", "foo"}, "unknown method 'foo'"},
             {{"--methods", "div,,shoup"}, "unknown method ''"},
             {{"--methods", "div,"}, "a name is missing after ','"},
             {{"--methods", "short"}, "unknown method 'short'"}}) {
        const ParsedOptions parsed = ParseStatsOptions(arguments);
        EXPECT_EQ(parsed.exitStatus, 2) << arguments[1];
        EXPECT_NE(parsed.err.find(problem), std::string::npos) << parsed.err;
    }
}

// Runs of a routine whose every run costs `cycles` per product.
KernelSamples SteadySamples(double cycles, double productsPerRun) {
    KernelSamples samples;
    // This must be set before the first AddRun, which multiplies by it to turn cycles per product
    // into the ticks of a whole run.
    samples.productsPerRun = productsPerRun;
    for (int run = 0; run < 9; ++run) AddRun(samples, cycles, 1.25, 1.25);
    return samples;
}

// The block loop that the kernels and every methods row share: --runs
// runs exactly; --precision stops each series once its own medians are
// precise enough, so a noisier one runs longer.
TEST(RunBlocks, StopAtTheRunsAskedOrWhenTheMediansArePreciseEnough) {
    const auto runsUntilEnough = [](const StatsOptions& options, double spread) {
        KernelSamples throughput, latency;
        int added = 0;
        const auto runBlock = [&](int rounds) {
            // The counter is kept outside the block, so the jitter carries on from one block to
            // the next instead of starting over.
            for (int round = 0; round < rounds; ++round, ++added) {
                // Since 37 and 100 share no factor, any hundred runs in a row take each of the
                // values 0 to 99 once. The same jitter is 1% of the latency's 10 cycles where it
                // is 5% of the throughput's 2, so the throughput is the series that needs more
                // runs.
                const double jitter = spread * ((added * 37) % 100) / 100;  // evenly spread, in no order
                AddRun(throughput, 2 + jitter, 1.7, 1.7);
                AddRun(latency, 10 + jitter, 1.7, 1.7);
            }
        };
        // The last argument is a callable that supplies the probe figure of a quiet core; it
        // matches the figure AddRun records by default, so no run here looks shared.
        const Progress progress = RunBlocks(options, {&throughput, &latency}, runBlock, [] { return kQuietProbe; });
        // One round adds one run to every series, so the reported number must equal the length of
        // either.
        EXPECT_EQ(static_cast<int>(latency.ticks.size()), progress.runs);
        return progress;
    };
    StatsOptions fixed;
    fixed.runs = 123;
    EXPECT_EQ(runsUntilEnough(fixed, 0.5).runs, 123);

    StatsOptions precise;
    precise.precisionPercent = 1;
    const Progress tight = runsUntilEnough(precise, 0.1), loose = runsUntilEnough(precise, 1.0);
    for (const Progress& progress : {tight, loose}) {
        ASSERT_EQ(progress.precision.size(), 2u);
        // The target of 1 percent is compared as the fraction 0.01. The check also shows that the
        // series ended on its precision and not because the time ran out.
        EXPECT_LE(progress.precision[0], 0.01);
        EXPECT_LE(progress.precision[1], 0.01);
    }
    EXPECT_LT(tight.runs, loose.runs);
}

TEST(MethodsTable, RowsCompareWithDivOnTheSameOperandsAndNameWhatIsMissing) {
    Measurements kernels = KernelMeasurements();
    for (int run = 0; run < 9; ++run) {
        AddRun(kernels.kernels[0], 12, 1.25, 1.25);
        AddRun(kernels.kernels[1], 10, 1.25, 1.25);
    }
    const Report analysis = Analyze(StatsOptions{}, kernels, GlobalProfile);
    std::vector<MethodRun> runs(5);
    // A throughput of zero stands for a method that this processor lacks: it is marked unsupported
    // and its series stay without runs. The latency is set to three times the throughput so that a
    // mix-up of the two would show.
    const auto set = [](MethodRun& run, const char* name, OperandSet operands, double throughput) {
        run.method = FindMethod(name);
        run.operands = operands;
        run.supported = throughput > 0;
        if (run.supported) {
            run.throughput = SteadySamples(throughput, 70000);
            run.latency = SteadySamples(3 * throughput, 70000);
        }
    };
    set(runs[0], "div", OperandSet::Random50Bit, 10);
    set(runs[1], "div", OperandSet::LargestModulus, 20);
    set(runs[2], "shoup", OperandSet::Random50Bit, 4);
    set(runs[3], "shoup", OperandSet::LargestModulus, 5);
    set(runs[4], "ifma", OperandSet::Random50Bit, 0);  // not supported here
    // The rows begin with the two kernels, followed by the method runs in the order given, hence
    // seven rows and the fixed indices below.
    const std::vector<MethodRow> rows = AnalyzeMethods(analysis, kernels.kernels, runs);

    ASSERT_EQ(rows.size(), 7u);
    // The figure is div's cycles over the row's own on the same operands, so above 1 is faster
    // than div. On random operands shoup gives 10 / 4 = 2.5, on the largest modulus 20 / 5 = 4.
    // Div costs 10 and 20 there, so a comparison with the wrong set would give 5 or 2. The kernels
    // are set against div on random operands.
    const std::pair<const char*, double> expected[] = {{"short", 10.0 / 12}, {"long", 1},    {"div", 1},
                                                       {"div", 1},           {"shoup", 2.5}, {"shoup", 4}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(rows[i].name, expected[i].first);
        ASSERT_TRUE(rows[i].relativeToDiv) << rows[i].name;
        EXPECT_NEAR(*rows[i].relativeToDiv, expected[i].second, 1e-3)
            << rows[i].name << " " << OperandSetName(rows[i].operands);
    }
    EXPECT_NEAR(rows[4].latency->median, 12, 1e-3);
    EXPECT_FALSE(rows[6].supported);
    EXPECT_FALSE(rows[6].relativeToDiv);

    const std::string table = FormatMethods(rows);
    EXPECT_NE(table.find("not supported here (needs AVX512IFMA)"), std::string::npos) << table;
    EXPECT_NE(table.find("  2.50x "), std::string::npos) << table;
    const nlohmann::json json = MethodsJson(rows);
    EXPECT_EQ(json.size(), 7u);
    // An unsupported method keeps its row and says what it needs; its figures are null instead of
    // being left out, so a reader finds the same keys in every row.
    EXPECT_EQ(json[6].at("needs"), "AVX512IFMA");
    EXPECT_TRUE(json[6].at("throughput_cycles_per_product").is_null());
    EXPECT_NEAR(json[4].at("relative_to_div").get<double>(), 2.5, 1e-3);
}

TEST(MethodsTable, ARowRunOnASharedCoreSaysSo) {
    Measurements kernels = KernelMeasurements();
    for (int run = 0; run < 9; ++run)
        for (KernelSamples& kernel : kernels.kernels) AddRun(kernel, 6, 1.25, 1.25);
    const Report report = Analyze(StatsOptions{}, kernels, GlobalProfile);
    std::vector<MethodRun> runs(1);
    runs[0].method = FindMethod("div");
    runs[0].supported = true;
    for (int run = 0; run < 9; ++run) {
        // The probe reads 30% above the quiet figure, the sign of a core shared with other work,
        // while the clock stays constant. Only the shared core can therefore be the reason for
        // dropping these runs.
        AddRun(runs[0].throughput, 10, 1.25, 1.25, 1.3 * kQuietProbe);
        AddRun(runs[0].latency, 22, 1.25, 1.25, 1.3 * kQuietProbe);
    }
    const std::vector<MethodRow> rows = AnalyzeMethods(report, kernels.kernels, runs);
    // Index 2 is the first row after the two kernels. With all nine runs dropped there is no
    // throughput to show, and the table gives the reason in its place.
    EXPECT_FALSE(rows[2].throughput);
    const std::string table = FormatMethods(rows);
    EXPECT_NE(table.find("random, 50-bit m         core shared"), std::string::npos) << table;
}

// A lower clock during wide vector work (a licence) is told apart from the
// kernels' own spread, and the row's cycles stay at its own clock.
TEST(MethodsTable, ARowAtAnotherClockSaysWhichAndKeepsItsCycles) {
    Measurements kernels = KernelMeasurements();
    for (int run = 0; run < 40; ++run) {  // the kernels' clock: 1.735 to 1.775, median 1.755
        const double factor = 1.735 + 0.01 * (run % 5);
        for (KernelSamples& kernel : kernels.kernels) AddRun(kernel, 6, factor, factor);
    }
    const Report report = Analyze(StatsOptions{}, kernels, GlobalProfile);
    const struct {
        double factor;
        // Empty where the row should count as running at the kernels' clock; otherwise the change
        // relative to the kernels' median of 1.755, as a fraction.
        std::optional<double> change;
    } cases[] = {
        {1.755, std::nullopt},     // the kernels' clock
        {1.774, std::nullopt},     // 1.1% off, but within the kernels' own range
        {1.40, 1.40 / 1.755 - 1},  // a licence's lower clock
        {2.10, 2.10 / 1.755 - 1},  // or a higher one
    };
    std::vector<MethodRun> runs(std::size(cases));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        runs[i].method = FindMethod("ifma");
        runs[i].supported = true;
        runs[i].operands = OperandSet::Random50Bit;
        for (int run = 0; run < 20; ++run) {
            // AddRun derives the ticks from the given factor, so the cost is 0.5 cycles at that
            // clock. Converting with the kernels' clock instead would give 0.5 * 1.755 / 1.40 =
            // 0.627 in the third case.
            AddRun(runs[i].throughput, 0.5, cases[i].factor, cases[i].factor);
            AddRun(runs[i].latency, 20, cases[i].factor, cases[i].factor);
        }
    }
    const std::vector<MethodRow> rows = AnalyzeMethods(report, kernels.kernels, runs);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Skips the kernels' rows, which come before those of the methods.
        const MethodRow& row = rows[std::size(kKernels) + i];
        EXPECT_EQ(row.clockChange.has_value(), cases[i].change.has_value()) << cases[i].factor;
        if (row.clockChange && cases[i].change) {
            EXPECT_NEAR(*row.clockChange, *cases[i].change, 1e-4);
        }
        ASSERT_TRUE(row.throughput) << cases[i].factor;
        EXPECT_NEAR(row.throughput->median, 0.5, 1e-3) << cases[i].factor;
    }
    const std::string table = FormatMethods(rows);
    EXPECT_NE(table.find("     same\n"), std::string::npos) << table;
    EXPECT_NE(table.find("  -20.23%"), std::string::npos) << table;
    EXPECT_NE(table.find("  +19.66%"), std::string::npos) << table;
    const nlohmann::json json = MethodsJson(rows);
    // The third case is the first with a real change: 1.40 / 1.755 - 1 is -0.2023, which the table
    // shows as -20.23%. The JSON keeps the fraction.
    EXPECT_NEAR(json[std::size(kKernels) + 2].at("clock").at("change_from_scalar").get<double>(), 1.40 / 1.755 - 1,
                1e-4);
    EXPECT_TRUE(json[std::size(kKernels)].at("clock").at("change_from_scalar").is_null());

    // A host clock that wanders during the invocation moves the scalar rows
    // too: a vector row at the clock of a scalar one is not set apart.
    MethodRun wandered = runs[3];
    // The copy has the 2.10 clock of the fourth case but belongs to div, a scalar method. That
    // widens the range of scalar clocks up to 2.10, so the fourth row, set apart before, no longer
    // is.
    wandered.method = FindMethod("div");
    runs.push_back(wandered);
    EXPECT_FALSE(AnalyzeMethods(report, kernels.kernels, runs)[std::size(kKernels) + 3].clockChange);

    // Outside a tight range, but by less than two calibrations of one clock differ.
    const ClockAnalysis tight = {.median = 1.75, .lowest = 1.749, .highest = 1.751};
    // 1.76 lies outside the range of 1.749 to 1.751 but only 0.6% from the median, so it is put
    // down to calibration. 1.78 is 1.7% off and is reported: being out of range and far enough
    // from the median are both needed.
    EXPECT_FALSE(ClockChange({.median = 1.76, .lowest = 1.76, .highest = 1.76}, tight));
    EXPECT_TRUE(ClockChange({.median = 1.78, .lowest = 1.78, .highest = 1.78}, tight));
    EXPECT_FALSE(ClockChange({}, tight));  // no stable run: no clock to compare
}

TEST(StatsOptions, FlagsAndBaselineAreTaken) {
    const ParsedOptions parsed = ParseStatsOptions({"--profile", "--histogram", "--baseline", "old.json"});
    ASSERT_FALSE(parsed.exitStatus) << parsed.err;
    EXPECT_TRUE(parsed.options.profile && parsed.options.histogram && parsed.options.format == OutputFormat::Text);
    EXPECT_EQ(parsed.options.baselinePath, "old.json");
    // The profile may go with JSON, unlike the histogram, which the table above shows refused.
    EXPECT_TRUE(ParseStatsOptions({"--json", "--profile"}).options.format == OutputFormat::Json);
}

TEST(StatsOptions, HelpPrintsTheOptionsAndWhichFigureToQuote) {
    const ParsedOptions parsed = ParseStatsOptions({"--help"});
    // Help sets a status of 0, which differs from no status at all: the program prints the text
    // and ends without measuring. It goes to standard output because it was asked for.
    EXPECT_EQ(parsed.exitStatus, 0);
    for (const char* option : {"--runs", "--warmup", "--precision", "--max-seconds", "--baseline", "--pin", "--json",
                               "--histogram", "--profile", "cycles per product to compare",
                               "ticks per product for wall time", "Core: quiet or shared", "run again later"})
        EXPECT_NE(parsed.out.find(option), std::string::npos) << option;
    EXPECT_EQ(parsed.err, "");
}

// Holds for the document of any real run with the given number of runs. Timings differ from
// machine to machine, so it checks lengths and the order of figures instead of values. The brand
// is compared with this process's own profile, so the document must come from the same machine.
void ExpectConsistentDocument(const nlohmann::json& document, int runs) {
    EXPECT_EQ(document.at("schema_version"), kSchemaVersion);
    EXPECT_EQ(document.at("runs"), runs);
    EXPECT_TRUE(document.at("warnings").is_array());
    EXPECT_EQ(document.at("profile").at("brand"), GlobalProfile.BrandText);
    EXPECT_GT(document.at("clock").at("cycles_per_tick_estimate").get<double>(), 0);
    for (const char* kernel : {"short", "long"}) {
        SCOPED_TRACE(kernel);
        const nlohmann::json& k = document.at("kernels").at(kernel);
        EXPECT_EQ(k.at("run_ticks").size(), static_cast<std::size_t>(runs));
        EXPECT_EQ(k.at("run_cycles_per_tick").size(), static_cast<std::size_t>(runs));
        EXPECT_EQ(k.at("run_clock_stable").size(), static_cast<std::size_t>(runs));
        for (const char* figure : {"ticks_per_product", "ticks_per_iteration", "estimated_cycles_per_product"}) {
            const nlohmann::json& s = k.at(figure);
            if (s.is_null()) continue;  // no clock-stable run on a busy machine
            EXPECT_LE(s.at("median_ci").at("low").get<double>(), s.at("median").get<double>()) << figure;
            EXPECT_LE(s.at("median").get<double>(), s.at("median_ci").at("high").get<double>()) << figure;
            EXPECT_LE(s.at("min").get<double>(), s.at("median").get<double>()) << figure;
            EXPECT_LE(s.at("median").get<double>(), s.at("p90").get<double>()) << figure;
            EXPECT_LE(s.at("p90").get<double>(), s.at("max").get<double>()) << figure;
            // The mean is held only between min and max. One very slow run can lift it above the
            // p90: nineteen samples of 1 and one of 1000 have a mean of 50.95 and a p90 of 1.
            EXPECT_LE(s.at("min").get<double>(), s.at("mean").get<double>()) << figure;
            EXPECT_LE(s.at("mean").get<double>(), s.at("max").get<double>()) << figure;
        }
        // An iteration computes 7 products, so the two figures differ by that factor; the small
        // tolerance leaves room for rounding.
        EXPECT_NEAR(k.at("ticks_per_iteration").at("min").get<double>(),
                    7 * k.at("ticks_per_product").at("min").get<double>(), 1e-6);
    }
}

TEST(StatsJson, DocumentOfARealRunParsesAndIsConsistent) {
    StatsOptions options;
    options.runs = 7;
    options.warmup = 1;
    // Read before measuring, so that the check afterwards compares with the mode this thread
    // really had and not with an assumed default.
    const std::uint16_t controlWord = X87ControlWord();
    const Measurements measured = Measure(options);
    // Left in the kernels' truncating mode, printf would truncate figures.
    EXPECT_EQ(X87ControlWord(), controlWord);
    const std::string text = ToJson(Analyze(options, measured, GlobalProfile)).dump(2);
    ExpectConsistentDocument(nlohmann::json::parse(text), 7);
}

// Texts from CPUID and the system are bytes, not UTF-8: a brand such as
// an emulator's "Caf\xe9 CPU" or a Windows CSD version in an ANSI code page.
TEST(StatsJson, InvalidUtf8InTheProfileIsReplacedNotFatal) {
    SystemProfile profile;
    std::snprintf(profile.BrandText, sizeof profile.BrandText, "%s", "Caf\xe9 CPU");
    std::snprintf(profile.VersionInfo.szCSDVersion, sizeof profile.VersionInfo.szCSDVersion, "%s",
                  "Service Pack \xb2 \xc3");  // a stray byte, a lead byte cut short
    Measurements measured = KernelMeasurements();
    for (int run = 0; run < 3; ++run) {
        AddRun(measured.kernels[0], 6, 1.4, 1.4);
        AddRun(measured.kernels[1], 6, 1.4, 1.4);
    }
    const StatsOptions options;
    std::string text;
    // By default the JSON library throws when it writes a string that is not valid UTF-8. JsonText
    // has to deal with that, so the text is made through it and not by a plain dump as in the test
    // above.
    ASSERT_NO_THROW(text = JsonText(ToJson(Analyze(options, measured, profile))));
    const nlohmann::json document = nlohmann::json::parse(text);
    // The bytes ef bf bd are U+FFFD, the replacement character. Each invalid byte becomes one of
    // them and the text around it stays; that includes the lead byte at the end of the string,
    // which has nothing after it to complete it.
    EXPECT_EQ(document.at("profile").at("brand"), "Caf\xef\xbf\xbd CPU");
    EXPECT_EQ(document.at("profile").at("os_version").at("csd"), "Service Pack \xef\xbf\xbd \xef\xbf\xbd");
}

#ifdef TEST64_STATS
TEST(StatsProgram, WritesJsonToStdout) {
    const ProcessResult run = RunProcess({TEST64_STATS, "--json", "--runs", "5", "--warmup", "0"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ExpectConsistentDocument(nlohmann::json::parse(run.out), 5);
}

// A bad baseline stops the program before anything is measured.
TEST(StatsProgram, ABadBaselineGivesStatus2AndOneLineNamingTheFile) {
    // mkdtemp writes the generated name over the six X's, so this has to be a writable array and
    // not a pointer to a literal.
    char directory[] = "/tmp/test64-baseline-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string dir = directory;
    // The stream is a temporary, destroyed at the end of the statement. That flushes and closes
    // the file before the program is started to read it.
    std::ofstream(dir + "/garbage.json") << "not json";
    std::ofstream(dir + "/old.json") << "{\"schema_version\": 1}";
    const std::pair<std::string, const char*> cases[] = {
        {dir + "/missing.json", "No such file or directory"},
        {dir, "Is a directory"},
        {dir + "/garbage.json", "not a JSON document (syntax error at byte 2)"},
        {dir + "/old.json", "schema_version 1, expected 2 to 3"},
    };
    for (const auto& [path, problem] : cases) {
        // A million runs is accepted as a value but would take long, so a program that measured
        // before it read the baseline would hold up this test noticeably.
        const ProcessResult run = RunProcess({TEST64_STATS, "--runs", "1000000", "--baseline", path});
        EXPECT_EQ(run.exitStatus, 2) << path;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "test64-stats: baseline " + path + ": " + problem + "\n");
    }
    std::filesystem::remove_all(dir);
}

// A document this program wrote is a baseline it can compare with.
TEST(StatsProgram, ComparesWithItsOwnEarlierDocument) {
    const ProcessResult first = RunProcess({TEST64_STATS, "--json", "--runs", "30", "--warmup", "1"});
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    char path[] = "/tmp/test64-baseline-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp both picks the name and creates the file. Only the name is needed, so the descriptor
    // is closed and the document is written through a stream.
    close(fd);
    std::ofstream(path) << first.out;
    const ProcessResult second =
        RunProcess({TEST64_STATS, "--json", "--runs", "30", "--warmup", "1", "--baseline", path});
    // Removed before the assertion, which would leave the test on a failure and the file behind.
    std::remove(path);
    ASSERT_EQ(second.exitStatus, 0) << second.err;
    const nlohmann::json comparison = nlohmann::json::parse(second.out).at("comparison");
    EXPECT_EQ(comparison.at("baseline"), path);
    for (const char* kernel : {"short", "long"}) {
        const nlohmann::json& c = comparison.at("kernels").at(kernel);
        if (c.is_null()) continue;  // no clock-stable run this time
        EXPECT_LE(c.at("ratio_ci").at("low").get<double>(), c.at("ratio").get<double>()) << kernel;
        EXPECT_GE(c.at("ratio_ci").at("high").get<double>(), c.at("ratio").get<double>()) << kernel;
        const std::string verdict = c.at("verdict");
        // Two runs of the same program may still differ on a busy machine, so no particular
        // verdict is demanded, only one of the known words.
        EXPECT_TRUE(verdict == "faster" || verdict == "slower" || verdict == "no change" ||
                    verdict == "not comparable" || verdict == "too few runs")
            << verdict;
    }
}

// The methods block of a real run: every selected method on both operand
// sets, measured where supported.
TEST(StatsProgram, MethodsAddTheirBlockToTheDocument) {
    const ProcessResult run =
        RunProcess({TEST64_STATS, "--json", "--runs", "3", "--warmup", "0", "--methods", "div,shoup,ifma"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const nlohmann::json methods = nlohmann::json::parse(run.out).at("methods");
    std::vector<std::string> names;
    for (const nlohmann::json& row : methods) {
        names.push_back(row.at("name"));
        // An unsupported method has no figures but still has its rows, so the list of names below
        // is the same on every processor.
        if (row.at("supported") == false) continue;
        // Ticks are checked and not cycles, because the ticks keep every run, while three runs on
        // a busy machine may include none that is fit for conversion to cycles.
        EXPECT_FALSE(row.at("ticks_per_product").is_null()) << row.dump();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"short", "long", "div", "div", "shoup", "shoup", "ifma", "ifma"}));
}

TEST(StatsProgram, ExitsWithStatus2OnABadOption) {
    const ProcessResult run = RunProcess({TEST64_STATS, "--runs", "many"});
    // The same status that the parser gives in the options table; here it has to arrive as the
    // exit status of the process, with standard output left empty for whatever reads it.
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("--runs"), std::string::npos) << run.err;
}
#endif

}  // namespace
