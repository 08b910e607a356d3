// Baselines that cannot fool or stall test64-stats, and the bootstrap that
// compares with them in O(n log n).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "baseline.h"
#include "comparison.h"
#include "statistics.h"

namespace {

// A small baseline that loads as it stands, as the last step of the files test shows, so a refusal
// of an edited copy comes from the edit. Both kernels are copies of one value; changing one leaves
// the other intact.
nlohmann::json Document() {
    nlohmann::json kernel = {{"run_ticks", {420000, 420700, 421400}},
                             {"run_cycles_per_tick", {1.0, 1.0, 1.0}},
                             {"run_clock_stable", {true, true, true}},
                             {"run_core_quiet", {true, true, true}}};
    // The doubled braces matter: the JSON library makes an object of a list of pairs that start
    // with a string, while a single pair in single braces would become a two-element array.
    return {{"schema_version", kSchemaVersion},
            {"core", {{"quiet_probe_cycles_per_op", 0.2}}},
            {"kernels", {{"short", kernel}, {"long", kernel}}}};
}

// Each call edits a fresh document and returns it as text, so the cases pass through the parser as
// a file's contents would.
template <typename Edit>
std::string Edited(Edit edit) {
    nlohmann::json document = Document();
    edit(document);
    return document.dump();
}

// Each case pairs an input with a fragment of the message it must cause. The fragments name the
// path, index and value at fault.
TEST(HostileBaseline, ImpossibleValuesAreNamedNotCompared) {
    const std::string fiveMegabyteNumber = "{\"schema_version\": " + std::string(5'000'000, '9') + "}";
    const std::pair<std::string, std::string> cases[] = {
        {Edited([](auto& d) {
             // All three values are bad; the message is expected to name the first, index 0.
             d["kernels"]["short"]["run_cycles_per_tick"] = {0, 0, 0};
         }),
         "kernels.short.run_cycles_per_tick[0] = 0: not a clock factor (above 0, up to 100)"},
        {Edited([](auto& d) { d["kernels"]["long"]["run_cycles_per_tick"][2] = -1.5; }),
         "kernels.long.run_cycles_per_tick[2] = -1.5: not a clock factor"},
        {Edited([](auto& d) { d["kernels"]["short"]["run_cycles_per_tick"][1] = 1e308; }),
         "kernels.short.run_cycles_per_tick[1] = 1e+308: not a clock factor"},
        {Edited([](auto& d) { d["kernels"]["short"]["run_ticks"][0] = -420000; }),
         "kernels.short.run_ticks[0] = -420000: not a count of ticks (1 to 10^12)"},
        {Edited([](auto& d) { d["kernels"]["short"]["run_ticks"][0] = 0; }), "run_ticks[0] = 0: not a count"},
        {Edited([](auto& d) { d["kernels"]["long"]["run_ticks"][1] = 18446744073709551615ull; }),
         "kernels.long.run_ticks[1] = 18446744073709551615: not a count of ticks"},
        {Edited([](auto& d) { d["core"]["quiet_probe_cycles_per_op"] = -0.2; }),
         "core.quiet_probe_cycles_per_op = -0.2: not a probe figure"},
        {"{\"schema_version\": 1e999}", "not a JSON document (a number out of range: '1e999')"},
        {fiveMegabyteNumber, "not a JSON document (a number out of range: '999999999999999999999999...')"},
        {std::string(10'000'000, '['), "nested more than 32 deep: not a test64-stats --json document"},
        {"{\"a\": \"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"}", "no schema_version"},  // brackets in a string
        {"{\"schema_version\": 3, \"cpus\": []}", "a --cpus document"},
        {Edited([](auto& d) {
             // The outer braces make the array of methods and the next pair the method object,
             // hence methods[0] in the message.
             d["methods"] = {{{"name", "div"}, {"operands", "x"}, {"run_cycles", 5}}};
         }),
         "methods[0].run_cycles is not an array"},
        {Edited([](auto& d) {
             // This list starts with a number, so it stays an array. Its first value is
             // acceptable, and the message must quote the second.
             d["methods"] = {{{"name", "div"}, {"operands", "x"}, {"run_cycles", {1, -2}}}};
         }),
         "methods[0].run_cycles has -2: not cycles per product"},
        {Edited([](auto& d) {
             // One of the two required members is present; lacking the other is enough for
             // refusal.
             d["methods"] = {{{"operands", "x"}}};
         }),
         "methods[0] has no name and operands"},
    };
    for (const auto& [text, problem] : cases) {
        std::string error;
        // Some inputs run to millions of characters, so a failure prints just the start.
        EXPECT_FALSE(ParseBaseline(text, error)) << text.substr(0, 80);
        EXPECT_NE(error.find(problem), std::string::npos) << error;
        // The message must stay short however long the input is: the five-million-digit number may
        // be quoted only in part.
        EXPECT_LT(error.size(), 160u) << error.substr(0, 200);
    }
}

// Gives each test a directory of its own. The random suffix keeps concurrent runs apart, and
// TearDown removes the directory even when an ASSERT ends the test early.
class BaselineFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("test64-baselines-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const char* name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

TEST_F(BaselineFiles, DevicesAndHugeFilesAreRefusedWithoutReadingThem) {
    std::string error;
    // Timing starts before the first refusal, as /dev/zero has no end and a loader that read it to
    // the end would never return.
    const auto start = std::chrono::steady_clock::now();
#ifndef _WIN32
    EXPECT_FALSE(LoadBaseline("/dev/zero", error));
    EXPECT_EQ(error, "not a regular file or a pipe");
#endif
    // A sparse file of 513 MiB: its size alone refuses it.
    const std::string huge = Path("huge.json");
    // The temporary stream closes at the end of this statement, so the file exists, one byte long,
    // before it is resized.
    std::ofstream(huge) << "{";
    std::filesystem::resize_file(huge, kMaxBaselineBytes + (1 << 20));
    EXPECT_FALSE(LoadBaseline(huge, error));
    EXPECT_EQ(error, "larger than 512 MiB: not a test64-stats --json document");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // For a directory the wording is left open; some reason must be given.
    EXPECT_FALSE(LoadBaseline(dir_.string(), error));
    EXPECT_FALSE(error.empty());
    // An ordinary file in the same directory must still load, which shows that the refusals above
    // are not indiscriminate.
    const std::string good = Path("good.json");
    std::ofstream(good) << Document().dump();
    const std::optional<Baseline> baseline = LoadBaseline(good, error);
    ASSERT_TRUE(baseline) << error;
    EXPECT_EQ(baseline->path, good);
}

// The bootstrap as it was: every value of every resample drawn.
double ResampledMedianByDrawing(const std::vector<double>& values, std::mt19937_64& random) {
    // Both bounds are inclusive, hence size() - 1; values must not be empty.
    std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
    std::vector<double> resample(values.size());
    for (double& value : resample) value = values[pick(random)];
    std::sort(resample.begin(), resample.end());
    const std::size_t n = resample.size();
    // Five values give resample[2]; six give the mean of resample[2] and resample[3].
    return n % 2 ? resample[n / 2] : (resample[n / 2 - 1] + resample[n / 2]) / 2;
}

// Every value lies above 6 and the law's median is 7, with a long tail upwards, so mean and median
// differ.
std::vector<double> Skewed(std::size_t n, std::mt19937_64& random) {
    std::lognormal_distribution<double> law(0, 0.5);
    std::vector<double> values(n);
    for (double& value : values) value = 6 + law(random);
    return values;
}

TEST(Bootstrap, ResampledMediansFollowTheLawOfDrawingEveryValue) {
    std::mt19937_64 random(1);
    // Odd and even sizes take different branches of the median, and the small ones leave few
    // distinct results.
    for (std::size_t n : {5u, 6u, 101u, 1000u}) {
        SCOPED_TRACE(n);
        std::vector<double> sorted = Skewed(n, random);
        // The order serves ResampledMedian and also lets sorted[j] below stand for the value at
        // rank j.
        std::sort(sorted.begin(), sorted.end());
        constexpr int kDraws = 20'000;
        std::vector<double> drawn, sampled;
        for (int i = 0; i < kDraws; ++i) {
            // Both methods draw from one generator in turn, so single results differ and only
            // their distributions can be compared.
            drawn.push_back(ResampledMedianByDrawing(sorted, random));
            sampled.push_back(ResampledMedian(sorted, random));
        }
        std::sort(drawn.begin(), drawn.end());
        std::sort(sampled.begin(), sampled.end());
        // The two distribution functions agree at every tenth of the sample
        // within sampling error (0.35% standard error at 20,000 draws).
        for (std::size_t j = 0; j < n; j += std::max<std::size_t>(1, n / 10)) {
            // The share of medians at or below sorted[j]. Ties must count, as with an odd n each
            // drawn median is itself one of the sample's values.
            const auto share = [&](const std::vector<double>& medians) {
                return static_cast<double>(std::upper_bound(medians.begin(), medians.end(), sorted[j]) -
                                           medians.begin()) /
                       kDraws;
            };
            // The difference of two shares has a standard error of about 0.5%, so 0.02 allows some
            // four of them.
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
        // One odd and one even length, so both branches of the median are used.
        const std::vector<double> a = Skewed(31, random), b = Skewed(40, random);
        const Interval sampled = BootstrapRatioOfMedians(a, b);
        coveredBySampling += sampled.low <= 1 && 1 <= sampled.high;
        std::vector<double> ratios;
        for (int r = 0; r < 2000; ++r) {
            // Drawn in a statement of its own: within one division the order of the two calls is
            // unspecified, and the seeded sequence could then differ between compilers.
            const double before = ResampledMedianByDrawing(a, random);
            ratios.push_back(ResampledMedianByDrawing(b, random) / before);
        }
        std::sort(ratios.begin(), ratios.end());
        // The middle 95% of the ratios. With 2000 of them the lower end is at position 49.975,
        // between ranks 49 and 50.
        coveredByDrawing += Percentile(ratios, 0.025) <= 1 && 1 <= Percentile(ratios, 0.975);
    }
    // Both methods judge the same 300 pairs, and their counts may differ by at most 12.
    EXPECT_NEAR(coveredBySampling, coveredByDrawing, 0.04 * kPairs);
    // At least 264 of the 300 intervals must contain 1; a nominal 95% would be 285. This catches
    // both methods falling short together.
    EXPECT_GE(coveredBySampling, 0.88 * kPairs);
}

}  // namespace
