// test64-stats end to end: the program, started as a user would.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.h"
#include "stats/document_checks.h"

namespace {

TEST(StatsProgram, WritesJsonToStdout) {
    const ProcessResult run = RunProcess({TEST64_STATS, "--json", "--runs", "5", "--warmup", "0"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ExpectConsistentDocument(nlohmann::json::parse(run.out), 5);
}

// A bad baseline stops the program before anything is measured.
TEST(StatsProgram, ABadBaselineGivesStatus2AndOneLineNamingTheFile) {
    char directory[] = "/tmp/test64-baseline-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string dir = directory;
    std::ofstream(dir + "/garbage.json") << "not json";
    std::ofstream(dir + "/old.json") << "{\"schema_version\": 1}";
    const std::pair<std::string, const char*> cases[] = {
        {dir + "/missing.json", "No such file or directory"},
        {dir, "Is a directory"},
        {dir + "/garbage.json", "not a JSON document (syntax error at byte 2)"},
        {dir + "/old.json", "schema_version 1, expected 2 to 4"},
    };
    for (const auto& [path, problem] : cases) {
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
    close(fd);
    std::ofstream(path) << first.out;
    const ProcessResult second =
        RunProcess({TEST64_STATS, "--json", "--runs", "30", "--warmup", "1", "--baseline", path});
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
        if (row.at("supported") == false) continue;
        EXPECT_FALSE(row.at("ticks_per_product").is_null()) << row.dump();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"short", "long", "div", "div", "shoup", "shoup", "ifma", "ifma"}));
}

TEST(StatsProgram, ExitsWithStatus2OnABadOption) {
    const ProcessResult run = RunProcess({TEST64_STATS, "--runs", "many"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("--runs"), std::string::npos) << run.err;
}

// compare's errors name the file, in one line, with status 2; --cpus names
// a processor it may not use before measuring.
TEST(StatsProgram, CompareAndCpusErrorsAreOneLineWithStatus2) {
    const std::string dir = ::testing::TempDir();
    const std::string notJson = dir + "/test64-not-json.json";
    std::FILE* file = std::fopen(notJson.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("{\"schema_version\": 3,", file);
    std::fclose(file);
    const struct {
        std::vector<std::string> argv;
        std::string says;
    } cases[] = {
        {{TEST64_STATS, "compare", notJson}, "compare: " + notJson + ": not a JSON document"},
        {{TEST64_STATS, "compare", dir + "/test64-missing.json"}, "test64-missing.json: No such file or directory"},
        {{TEST64_STATS, "compare", notJson, notJson, "--label", "one"}, "1 labels for 2 files"},
        {{TEST64_STATS, "--cpus", "65535", "--runs", "1"}, "processor 65535 is offline or not allowed"},
        {{TEST64_STATS, "--pin", "65535", "--runs", "1"}, "--pin: processor 65535 is offline or not allowed"},
    };
    for (const auto& c : cases) {
        const ProcessResult run = RunProcess(c.argv);
        EXPECT_EQ(run.exitStatus, 2) << c.says;
        EXPECT_EQ(run.out, "") << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// --cpus all: a document per processor the process may run on, each with
// its core type and siblings, compared by compare with itself.
TEST(StatsProgram, CpusAllGivesADocumentPerProcessor) {
    const ProcessResult run = RunProcess({TEST64_STATS, "--cpus", "all", "--runs", "12", "--warmup", "1", "--json"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const nlohmann::json document = nlohmann::json::parse(run.out);
    ASSERT_FALSE(document.at("cpus").empty());
    for (const nlohmann::json& cpu : document.at("cpus")) {
        EXPECT_TRUE(cpu.at("core_type").is_string());
        EXPECT_TRUE(cpu.at("siblings").is_array());
        EXPECT_EQ(cpu.at("pinned_cpu"), cpu.at("cpu"));
        EXPECT_GE(cpu.at("runs").get<int>(), 12);
        EXPECT_EQ(cpu.at("kernels").at("short").at("run_ticks").size(), cpu.at("runs").get<std::size_t>());
    }
}

}  // namespace
