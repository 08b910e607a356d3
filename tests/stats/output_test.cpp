// The formats' pieces: tables, the histogram, the profile's display and
// the JSON document of a real run.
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

#include "output/formats.h"
#include "output/table.h"
#include "profile_display.h"
#include "stats/document_checks.h"
#include "stats/fixtures.h"
#include "x87_state.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Report, DisplayFamilyAndModelCombineOnlyFor6And15) {
    struct Case {
        std::uint32_t family, extendedFamily, model, extendedModel, displayFamily, displayModel;
    };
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

TEST(StatsJson, DocumentOfARealRunParsesAndIsConsistent) {
    StatsOptions options;
    options.runs = 7;
    options.warmup = 1;
    const std::uint16_t controlWord = X87ControlWord();
    const Measurements measured = Measure(options, {});
    // Left in the kernels' truncating mode, printf would truncate figures.
    EXPECT_EQ(X87ControlWord(), controlWord);
    const std::string text = Render(OutputFormat::Json, Analyze(options, measured, GlobalProfile));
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
    ASSERT_NO_THROW(text = Render(OutputFormat::Json, Analyze(options, measured, profile)));
    const nlohmann::json document = nlohmann::json::parse(text);
    EXPECT_EQ(document.at("profile").at("brand"), "Caf\xef\xbf\xbd CPU");
    EXPECT_EQ(document.at("profile").at("os_version").at("csd"), "Service Pack \xef\xbf\xbd \xef\xbf\xbd");
}

TEST(Tables, MarkdownAndCsvKeepEveryCellInItsColumn) {
    ResultsComparison comparison;
    comparison.labels = {"a|b", "line\nbreak"};
    comparison.processors = {"x", "comma, \"quote\""};
    comparison.notComparable = {"", ""};
    comparison.coreKnown = {true, true};
    comparison.routines.push_back({"r|1",
                                   {ComparedCell{std::nullopt, "no run", std::nullopt},
                                    ComparedCell{std::nullopt, "not measured", std::nullopt}}});
    EXPECT_EQ(Render(OutputFormat::Markdown, comparison),
              "| routine | a\\|b (cycles per product) | line break |\n|---|---:|---:|\n"
              "| r\\|1 | missing: no run | missing: not measured |\n");
    const std::string csv = Render(OutputFormat::Csv, comparison);
    EXPECT_NE(csv.find("\r\nr|1,a|b,x,missing,,,,,,,,missing: no run\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("missing: not measured; another processor than the first file's"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\r\nr|1,\"line\nbreak\",\"comma, \"\"quote\"\"\",missing,"), std::string::npos) << csv;
}

}  // namespace
