// Comparisons: the verdict's thresholds, the bootstrap, and the one rule
// by which results of runs and of files compare.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/compare_results.h"
#include "analysis/compare_samples.h"
#include "analysis/statistics.h"
#include "output/comparison/text_comparison.h"
#include "output/formats.h"
#include "stats/fixtures.h"

namespace {

// Each sample multiplied by factor.
std::vector<double> Scaled(const std::vector<double>& samples, double factor) {
    std::vector<double> scaled;
    for (double sample : samples) scaled.push_back(sample * factor);
    return scaled;
}

// A series with a spread like a real one: a steady core and a slow tail.
std::vector<double> RealisticCycles() {
    std::vector<double> cycles;
    for (int run = 0; run < 101; ++run) cycles.push_back(6.0 + 0.002 * ((run * 37) % 11) + (run % 17 == 0 ? 0.5 : 0));
    return cycles;
}

// The bootstrap as it was: every value of every resample drawn.
double ResampledMedianByDrawing(const std::vector<double>& values, std::mt19937_64& random) {
    std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
    std::vector<double> resample(values.size());
    for (double& value : resample) value = values[pick(random)];
    std::sort(resample.begin(), resample.end());
    const std::size_t n = resample.size();
    return n % 2 ? resample[n / 2] : (resample[n / 2 - 1] + resample[n / 2]) / 2;
}

std::vector<double> Skewed(std::size_t n, std::mt19937_64& random) {
    std::lognormal_distribution<double> law(0, 0.5);
    std::vector<double> values(n);
    for (double& value : values) value = 6 + law(random);
    return values;
}

TEST(Comparison, ASeriesAgainstItselfIsNoChange) {
    const std::vector<double> cycles = RealisticCycles();
    const Comparison c = Compare(cycles, cycles, kThresholds);
    EXPECT_EQ(c.verdict, Verdict::NoChange);
    EXPECT_DOUBLE_EQ(c.ratio, 1);
    EXPECT_LE(c.ratioCi.low, 1);
    EXPECT_GE(c.ratioCi.high, 1);
    EXPECT_GT(c.pValue, 0.9);
}

// Every verdict, each case at the edge of one rule: change the rule, and
// its case fails.
TEST(Comparison, EachVerdictAtTheEdgeOfItsRule) {
    const std::vector<double> cycles = RealisticCycles();
    // A wide series, and one split in two: an interval clear of the
    // threshold, but p between 0.05 and 0.5, a shift of the median that the
    // ranks do not bear out.
    const std::vector<double> wide = {8.151,  10.422, 9.831,  9.366, 10.423, 10.565, 10.222, 11.609, 9.127, 9.825,
                                      9.095,  9.436,  10.938, 8.272, 10.462, 9.277,  8.876,  8.459,  9.362, 8.578,
                                      10.371, 9.341,  8.214,  9.854, 8.696,  9.589,  8.768,  9.499};
    std::vector<double> split, spread;
    for (int i = 0; i < 34; ++i) split.push_back(i % 4 == 0 || i == 33 ? 8.6 + 0.001 * i : 10.1 + 0.001 * i);
    // The median more than 1% higher and significant, but an interval that
    // reaches below 1%.
    for (int run = 0; run < 101; ++run) spread.push_back(6.075 + 0.03 * (((run * 29) % 13) - 6) / 6.0);
    const struct {
        const char* what;
        std::vector<double> baseline, current;
        Verdict verdict;
    } cases[] = {
        {"5% more cycles", cycles, Scaled(cycles, 1.05), Verdict::Slower},
        {"5% fewer cycles", cycles, Scaled(cycles, 0.95), Verdict::Faster},
        {"1.5% more, clearly measured: between the threshold and twice it", cycles, Scaled(cycles, 1.015),
         Verdict::Slower},
        {"1.5% fewer, clearly measured", cycles, Scaled(cycles, 1 / 1.015), Verdict::Faster},
        {"significant, but within the 1% noise threshold", cycles, Scaled(cycles, 1.005), Verdict::NoChange},
        {"a shift the ranks do not bear out", wide, split, Verdict::NoChange},
        {"the same the other way round: faster needs the ranks too", split, wide, Verdict::NoChange},
        {"an interval that reaches below the threshold", cycles, spread, Verdict::NoChange},
        {"5% apart on three runs each: too few to say", {6, 6.3, 5.8}, {6.3, 6.6, 6.1}, Verdict::TooFewRuns},
        {"five runs against many", cycles, {6.3, 6.6, 6.1, 6.5, 6.4}, Verdict::TooFewRuns},
        {"six runs against many", cycles, {6.3, 6.6, 6.1, 6.5, 6.4, 6.45}, Verdict::Slower},
    };
    for (const auto& c : cases) {
        const Comparison compared = Compare(c.baseline, c.current, kThresholds);
        EXPECT_EQ(VerdictName(compared.verdict), std::string(VerdictName(c.verdict)))
            << c.what << ": x" << compared.ratio << " [" << compared.ratioCi.low << ", " << compared.ratioCi.high
            << "], p " << compared.pValue;
    }
    // What puts each case at its edge.
    const Comparison slower = Compare(cycles, Scaled(cycles, 1.05), kThresholds);
    EXPECT_NEAR(slower.ratio, 1.05, 1e-12);
    EXPECT_GT(slower.ratioCi.low, 1.04);
    EXPECT_LT(slower.ratioCi.high, 1.06);
    EXPECT_LT(slower.pValue, 1e-6);
    EXPECT_GT(Compare(cycles, Scaled(cycles, 1.015), kThresholds).ratioCi.low, 1.01);
    EXPECT_LT(Compare(cycles, Scaled(cycles, 1 / 1.015), kThresholds).ratioCi.high, 0.99);
    for (const auto& [baseline, current] : {std::pair{wide, split}, std::pair{split, wide}}) {
        const Comparison unsure = Compare(baseline, current, kThresholds);
        EXPECT_GT(unsure.pValue, 0.05);
        EXPECT_LT(unsure.pValue, 0.5);
        EXPECT_TRUE(unsure.ratioCi.low > 1.01 || unsure.ratioCi.high < 0.99);
    }
    const Comparison edge = Compare(cycles, spread, kThresholds);
    EXPECT_LT(edge.pValue, 0.05);
    EXPECT_GT(edge.ratio, 1.01);
    EXPECT_LT(edge.ratioCi.low, 1.01);
}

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

// A result of 30 runs of each named routine at `cycles` (a little jitter),
// with a core state, or none (a schema 2 document).
ComparedResult Result(const std::string& label, const std::string& processor, std::optional<CoreState> core,
                      const std::vector<std::pair<std::string, double>>& routines) {
    ComparedResult result;
    result.Name(label);
    result.processor = processor;
    result.core = core;
    for (const auto& [name, cycles] : routines) {
        RoutineCycles& routine = result.routines.emplace_back();
        routine.name = name;
        for (int run = 0; cycles > 0 && run < 30; ++run) routine.cycles.push_back(cycles + 0.001 * (run % 7));
        if (cycles <= 0) routine.missing = "no clock-stable run";
    }
    return result;
}

// This run's report with the same figures: what --baseline compares.
Report RunOf(const ComparedResult& result) {
    static SystemProfile profile = FixedProfile();
    std::snprintf(profile.BrandText, sizeof profile.BrandText, "%s", result.processor.c_str());
    Report report;
    report.profile = &profile;
    if (result.core) report.core.quietProbe = result.core->quietProbe;
    for (const RoutineCycles& routine : result.routines) {
        RoutineResult& kernel = report.routines.emplace_back();
        kernel.name = routine.name;
        kernel.judged.counted = routine.cycles;
        kernel.judged.runs = static_cast<int>(routine.cycles.size());
        if (!routine.cycles.empty()) kernel.cycles = Summarize(routine.cycles);
    }
    return report;
}

// One rule for every pair, whether compare reads two files or --baseline
// compares a file with this run: a figure stands on its own routine's
// floor, so the probe's figures, however far apart, do not keep two from
// comparing; another processor adds a note. A result whose runs gave no
// figure has no cell to compare (MissingRoutinesAreSaidAndTheRestCompares).
TEST(CompareResults, OneRuleForFilesAndForABaseline) {
    const CoreState quiet{0.198};
    const struct {
        const char* name;
        CoreState otherCore;
        const char* otherProcessor;
    } cases[] = {
        {"quiet both", quiet, "Example"},
        {"probe 30% up, same processor", {0.26}, "Example"},
        {"probe 5% down, same processor", {0.1886}, "Example"},
        {"probe 5% up, other processor", {0.2079}, "Other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ComparedResult a = Result("a", "Example  ", quiet, {{"short", 6.0}});
        const ComparedResult b = Result("b", c.otherProcessor, c.otherCore, {{"short", 6.6}});
        for (const ResultsComparison& compared : {CompareResults({a, b}), CompareWithBaseline(RunOf(b), a)}) {
            ASSERT_TRUE(compared.routines[0].cells[1].against);
            EXPECT_EQ(compared.routines[0].cells[1].against->verdict, Verdict::Slower);
            EXPECT_EQ(compared.notes.empty(), std::string(c.otherProcessor) == "Example");
        }
    }
}

// A routine that a file lacks, or has no counted run of, is missing there
// with why; the rest still compares.
// This run as a comparison reads it: a methods row that did not run (not
// supported here, or not reached before a signal) is not there to compare.
TEST(CompareResults, ThisRunLeavesOutRowsThatDidNotRun) {
    std::vector<MethodRun> runs = {MethodRunOf("div", 10, 22), MethodRunOf("shoup", 4, 11), MethodRunOf("ifma", 4, 11)};
    runs[1].reached = false;
    runs[2].supported = false;
    std::vector<std::string> names;
    for (const RoutineCycles& routine : AsCompared(AnalyzeWithMethods(FixedRuns(), runs)).routines)
        names.push_back(routine.name);
    EXPECT_EQ(names, (std::vector<std::string>{"short", "long", "div (random, 50-bit m)"}));
}

// A methods run against a baseline: its rows compare when the baseline has
// them; a baseline run without --methods leaves them out, said once.
TEST(CompareResults, MethodsRowsCompareWhereTheBaselineHasThem) {
    const Report withMethods = AnalyzeWithMethods(FixedRuns(), {MethodRunOf("div", 10, 22)});
    const Report kernelsOnly = Analyze(StatsOptions{}, FixedRuns(), FixedProfile());
    const auto names = [](const ResultsComparison& c) {
        std::vector<std::string> routines;
        for (const RoutineAcrossResults& routine : c.routines) routines.push_back(routine.name);
        return routines;
    };
    const ResultsComparison both = CompareWithBaseline(withMethods, AsCompared(withMethods));
    EXPECT_EQ(names(both), (std::vector<std::string>{"short", "long", "div (random, 50-bit m)"}));
    EXPECT_TRUE(both.routines.at(2).cells.at(1).against) << both.routines.at(2).cells.at(1).missing;
    EXPECT_TRUE(both.notes.empty());
    const ResultsComparison without = CompareWithBaseline(withMethods, AsCompared(kernelsOnly));
    EXPECT_EQ(names(without), (std::vector<std::string>{"short", "long"}));
    ASSERT_EQ(without.notes.size(), 1u);
    EXPECT_EQ(without.notes[0].message, "this run has none of the methods' rows: this run's 1 row is not compared");
    // The page and the text open with the comparison's one line, two results or more.
    EXPECT_EQ(ComparisonSummary(without), "Against this run, this run: 2 no change");
}

TEST(CompareResults, MissingRoutinesAreSaidAndTheRestCompares) {
    const ComparedResult a = Result("a", "Example", CoreState{0.198}, {{"short", 6.0}, {"long", 6.1}});
    const ComparedResult b = Result("b", "Example", std::nullopt, {{"short", 6.6}});
    const ComparedResult c = Result("c", "Example", CoreState{0.198}, {{"short", 6.0}, {"long", 0}});
    const ResultsComparison compared = CompareResults({a, b, c});
    ASSERT_EQ(compared.routines.size(), 2u);
    EXPECT_EQ(compared.routines[0].cells[1].against->verdict, Verdict::Slower);
    EXPECT_EQ(compared.routines[0].cells[2].against->verdict, Verdict::NoChange);
    EXPECT_EQ(compared.routines[1].cells[1].missing, "not measured");
    EXPECT_EQ(compared.routines[1].cells[2].missing, "no clock-stable run");
    EXPECT_FALSE(compared.routines[1].cells[2].against);
    ASSERT_EQ(compared.notes.size(), 1u);
    EXPECT_EQ(compared.notes[0].kind, ComparisonNote::Kind::NoCoreProbe);
    EXPECT_EQ(compared.notes[0].message,
              "b has no core probe (schema_version 2): whether its core was shared is not known");

    const nlohmann::json json = nlohmann::json::parse(Render(OutputFormat::Json, compared));
    EXPECT_EQ(json.at("routines")[1].at("cycles_per_product")[1], nullptr);
    EXPECT_EQ(json.at("routines")[1].at("missing")[2], "no clock-stable run");
    EXPECT_EQ(json.at("routines")[0].at("against_first")[0], nullptr);
    EXPECT_EQ(json.at("routines")[0].at("against_first")[1].at("verdict"), "slower");
    EXPECT_NEAR(json.at("routines")[0].at("against_first")[1].at("median").get<double>(),
                compared.routines[0].cells[1].cycles->median, 1e-9);
    EXPECT_NEAR(json.at("routines")[0].at("against_first")[1].at("baseline_median").get<double>(),
                compared.routines[0].cells[0].cycles->median, 1e-9);
    for (OutputFormat format : {OutputFormat::Text, OutputFormat::Markdown, OutputFormat::Csv}) {
        const std::string text = Render(format, compared);
        // The text says it below its table, the routine named.
        EXPECT_NE(Unwrapped(text).find(format == OutputFormat::Text ? "no figure of long: no clock-stable run"
                                                                    : "missing: no clock-stable run"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(format == OutputFormat::Csv ? "core state not known" : "b has no core probe"),
                  std::string::npos)
            << text;
    }

    // Names come from the files: shown escaped, never as terminal controls.
    ComparedResult hostile = a;
    hostile.routines.push_back({"x\x1b[2J (random, 50-bit m)", a.routines[0].cycles, ""});
    const std::string text = Render(OutputFormat::Text, CompareResults({hostile, b}));
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_NE(text.find("x\\e[2J (random, 50-bit m)  6.003"), std::string::npos) << text;
}

TEST(Bootstrap, ResampledMediansFollowTheLawOfDrawingEveryValue) {
    std::mt19937_64 random(1);
    for (std::size_t n : {5u, 6u, 101u, 1000u}) {
        SCOPED_TRACE(n);
        std::vector<double> sorted = Skewed(n, random);
        std::sort(sorted.begin(), sorted.end());
        constexpr int kDraws = 20'000;
        std::vector<double> drawn, sampled;
        for (int i = 0; i < kDraws; ++i) {
            drawn.push_back(ResampledMedianByDrawing(sorted, random));
            sampled.push_back(ResampledMedian(sorted, random));
        }
        std::sort(drawn.begin(), drawn.end());
        std::sort(sampled.begin(), sampled.end());
        // The two distribution functions agree at every tenth of the sample
        // within sampling error (0.35% standard error at 20,000 draws).
        for (std::size_t j = 0; j < n; j += std::max<std::size_t>(1, n / 10)) {
            const auto share = [&](const std::vector<double>& medians) {
                return static_cast<double>(std::upper_bound(medians.begin(), medians.end(), sorted[j]) -
                                           medians.begin()) /
                       kDraws;
            };
            EXPECT_NEAR(share(drawn), share(sampled), 0.02) << "at rank " << j;
        }
    }
}

TEST(Bootstrap, CoverageIsThatOfTheBootstrapThatDrewEveryValue) {
    // Pairs of series from one law: the true ratio of medians is 1.
    std::mt19937_64 random(2);
    constexpr int kPairs = 300;
    int coveredBySampling = 0, coveredByDrawing = 0;
    for (int pair = 0; pair < kPairs; ++pair) {
        const std::vector<double> a = Skewed(31, random), b = Skewed(40, random);
        const Interval sampled = BootstrapRatioOfMedians(a, b, kThresholds.bootstrapResamples);
        coveredBySampling += sampled.low <= 1 && 1 <= sampled.high;
        std::vector<double> ratios;
        for (int r = 0; r < 2000; ++r) {
            const double before = ResampledMedianByDrawing(a, random);
            ratios.push_back(ResampledMedianByDrawing(b, random) / before);
        }
        std::sort(ratios.begin(), ratios.end());
        coveredByDrawing += Percentile(ratios, 0.025) <= 1 && 1 <= Percentile(ratios, 0.975);
    }
    EXPECT_NEAR(coveredBySampling, coveredByDrawing, 0.04 * kPairs);
    EXPECT_GE(coveredBySampling, 0.88 * kPairs);
}

}  // namespace
