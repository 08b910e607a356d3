// test64-stats: its statistics, options, histogram and JSON document.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "measure.h"
#include "options.h"
#include "report.h"
#include "statistics.h"
#include "system_profile.h"
#ifdef TEST64_STATS
#include "run_process.h"
#endif

namespace {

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
    }
}

TEST(Statistics, PercentileEndsAreTheExtremes) {
    const std::vector<double> sorted = {1, 7, 8, 20};
    EXPECT_DOUBLE_EQ(Percentile(sorted, 0), 1);
    EXPECT_DOUBLE_EQ(Percentile(sorted, 1), 20);
    EXPECT_DOUBLE_EQ(Percentile(sorted, 0.5), 7.5);
}

TEST(Report, DisplayFamilyAndModelCombineOnlyFor6And15) {
    struct Case {
        std::uint32_t family, extendedFamily, model, extendedModel, displayFamily, displayModel;
    };
    const Case cases[] = {
        {6, 0, 7, 10, 6, 167},   // this machine's Xeon
        {15, 10, 1, 5, 25, 81},  // family 15 adds the extended family
        {15, 0, 11, 6, 15, 107}, // qemu64
        {5, 3, 8, 3, 5, 8},      // neither: nothing is combined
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

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Report, HistogramShowsClustersAndOutliers) {
    std::vector<double> figures(20, 5.0);
    figures.push_back(9.0);  // a slow first run, say
    const std::vector<std::string> rows = Lines(FormatHistogram(figures, 4, 10));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_NE(rows[0].find("    20 |##########"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("     0 |"), std::string::npos) << rows[1];
    EXPECT_EQ(rows[1].find('#'), std::string::npos) << rows[1];
    EXPECT_NE(rows[3].find("     1 |#"), std::string::npos) << rows[3];

    const std::vector<std::string> flat = Lines(FormatHistogram(std::vector<double>(3, 2.5), 12, 10));
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_NE(flat[0].find("     3 |##########"), std::string::npos) << flat[0];
}

TEST(StatsOptions, AcceptsEveryOption) {
    const ParsedOptions parsed =
        ParseStatsOptions({"--runs", "11", "--warmup", "0", "--pin", "1", "--json", "--histogram", "--profile"});
    ASSERT_FALSE(parsed.exitStatus) << parsed.err;
    EXPECT_EQ(parsed.options.runs, 11);
    EXPECT_EQ(parsed.options.warmup, 0);
    EXPECT_EQ(parsed.options.pinCpu, 1u);
    EXPECT_TRUE(parsed.options.json && parsed.options.histogram && parsed.options.profile);

    const ParsedOptions defaults = ParseStatsOptions({});
    ASSERT_FALSE(defaults.exitStatus);
    EXPECT_EQ(defaults.options.runs, 101);
    EXPECT_EQ(defaults.options.warmup, 5);
    EXPECT_FALSE(defaults.options.pinCpu);
    EXPECT_FALSE(defaults.options.json || defaults.options.histogram || defaults.options.profile);
}

TEST(StatsOptions, HelpPrintsTheOptionsAndStops) {
    const ParsedOptions parsed = ParseStatsOptions({"--help"});
    EXPECT_EQ(parsed.exitStatus, 0);
    for (const char* option : {"--runs", "--warmup", "--pin", "--json", "--histogram", "--profile"})
        EXPECT_NE(parsed.out.find(option), std::string::npos) << option;
    EXPECT_EQ(parsed.err, "");
}

TEST(StatsOptions, RejectsUnknownAndMalformedOptionsWithStatus2) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"}, {"stray"}, {"--runs"}, {"--runs", "abc"}, {"--runs", "0"}, {"--runs", "2000000"},
        {"--warmup", "-1"}, {"--pin", "x"}, {"--pin", "-3"}, {"--json=maybe"},
    };
    for (const auto& arguments : cases) {
        const ParsedOptions parsed = ParseStatsOptions(arguments);
        EXPECT_EQ(parsed.exitStatus, 2) << arguments[0];
        EXPECT_EQ(parsed.err.rfind("test64-stats: ", 0), 0u) << parsed.err;
        EXPECT_NE(parsed.err.find("--help"), std::string::npos) << parsed.err;
        EXPECT_EQ(parsed.out, "");
    }
}

void ExpectConsistentDocument(const nlohmann::json& document, int runs) {
    EXPECT_EQ(document.at("runs"), runs);
    EXPECT_EQ(document.at("profile").at("brand"), GlobalProfile.BrandText);
    EXPECT_GT(document.at("clock").at("cycles_per_tick_estimate").get<double>(), 0);
    for (const char* kernel : {"short", "long"}) {
        SCOPED_TRACE(kernel);
        const nlohmann::json& k = document.at("kernels").at(kernel);
        EXPECT_EQ(k.at("run_ticks").size(), static_cast<std::size_t>(runs));
        for (const char* figure : {"ticks_per_product", "ticks_per_iteration", "estimated_cycles_per_product"}) {
            const nlohmann::json& s = k.at(figure);
            EXPECT_LE(s.at("min").get<double>(), s.at("median").get<double>()) << figure;
            EXPECT_LE(s.at("median").get<double>(), s.at("p90").get<double>()) << figure;
            EXPECT_LE(s.at("p90").get<double>(), s.at("max").get<double>()) << figure;
            EXPECT_LE(s.at("min").get<double>(), s.at("mean").get<double>()) << figure;
            EXPECT_LE(s.at("mean").get<double>(), s.at("max").get<double>()) << figure;
        }
        EXPECT_NEAR(k.at("ticks_per_iteration").at("min").get<double>(),
                    7 * k.at("ticks_per_product").at("min").get<double>(), 1e-6);
    }
}

TEST(StatsJson, DocumentOfARealRunParsesAndIsConsistent) {
    StatsOptions options;
    options.runs = 7;
    options.warmup = 1;
    const Measurements measured = Measure(options);
    const std::string text = ToJson(options, measured, GlobalProfile).dump(2);
    ExpectConsistentDocument(nlohmann::json::parse(text), 7);
}

#ifdef TEST64_STATS
TEST(StatsProgram, WritesJsonToStdout) {
    const ProcessResult run = RunProcess({TEST64_STATS, "--json", "--runs", "5", "--warmup", "0"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ExpectConsistentDocument(nlohmann::json::parse(run.out), 5);
}

TEST(StatsProgram, ExitsWithStatus2OnABadOption) {
    const ProcessResult run = RunProcess({TEST64_STATS, "--runs", "many"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("--runs"), std::string::npos) << run.err;
}
#endif

}  // namespace
