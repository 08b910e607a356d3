// Many processors and many files: the core type from CPUID tables and
// Windows records, the --cpus list, which processors stand apart, the
// comparison of saved files, and the Markdown and CSV tables.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis.h"
#include "compare_files.h"
#include "core_activity.h"
#include "core_type.h"
#include "formats.h"
#include "options.h"
#include "stats_series.h"
#include "system_profile.h"
#ifdef TEST64_STATS
#include "run_process.h"
#endif

namespace {

// An Alder Lake's leaves (leaf 7 EDX has bit 15, hybrid), with leaf 0x1A
// as a P-core and an E-core answer it; a Skylake's leaf 7 EDX has no bit 15.
CoreTypeLeaves Intel(std::uint32_t leaf7Edx, std::uint32_t leaf1AEax, std::uint32_t highestLeaf = 0x20) {
    CoreTypeLeaves leaves;
    leaves.vendor = "GenuineIntel";
    leaves.highestLeaf = highestLeaf;
    leaves.leaf7Edx = leaf7Edx;
    leaves.leaf1AEax = leaf1AEax;
    leaves.highestExtended = 0x80000008;
    return leaves;
}

// AMD's leaf 0x80000026: sub-leaf 0 is the core level (ECX bits 15-8 = 1),
// sub-leaf 1 the complex; EAX bit 30 says the cores differ, EBX bits 31-28
// give this core's type.
CoreTypeLeaves Amd(std::uint32_t coreEax, std::uint32_t coreEbx, std::uint32_t highestExtended = 0x80000026) {
    CoreTypeLeaves leaves;
    leaves.vendor = "AuthenticAMD";
    leaves.highestLeaf = 0x10;
    leaves.highestExtended = highestExtended;
    leaves.amdTopology[0] = {coreEax, coreEbx, 0x0100};
    leaves.amdTopology[1] = {0x40000004, 0, 0x0201};
    return leaves;
}

TEST(CoreType, DecodedFromCpuidLeaves) {
    const struct {
        const char* what;
        CoreTypeLeaves leaves;
        CoreType expected;
    } cases[] = {
        {"Alder Lake P-core", Intel(0xfc1cc410, 0x40000001), CoreType::Performance},
        {"Alder Lake E-core", Intel(0xfc1cc410, 0x20000001), CoreType::Efficiency},
        {"hybrid, another type", Intel(0xfc1cc410, 0x10000001), CoreType::Unknown},
        {"hybrid without leaf 0x1A", Intel(0xfc1cc410, 0x40000001, 0x16), CoreType::Unknown},
        {"Skylake", Intel(0x9c000400, 0), CoreType::NotHybrid},
        {"AMD performance core", Amd(0x40000001, 0x00000000), CoreType::Performance},
        {"AMD efficiency core", Amd(0x40000001, 0x10000000), CoreType::Efficiency},
        {"AMD, cores alike", Amd(0x00000001, 0x10000000), CoreType::NotHybrid},
        {"AMD without the leaf", Amd(0x40000001, 0x10000000, 0x80000021), CoreType::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeCoreType(c.leaves), c.expected) << c.what;
    CoreTypeLeaves other = Intel(0xfc1cc410, 0x40000001);
    other.vendor = "HygonGenuine";
    EXPECT_EQ(DecodeCoreType(other), CoreType::Unknown);
    EXPECT_STREQ(CoreTypeName(CoreType::NotHybrid), "not hybrid");
}

// Windows' records: a core each, with its efficiency class and processors.
std::vector<unsigned char> Records(const std::vector<std::pair<unsigned char, std::uint64_t>>& cores) {
    std::vector<unsigned char> records;
    for (const auto& [efficiency, mask] : cores) {
        std::vector<unsigned char> record(48, 0);
        const std::uint32_t relationship = 0, size = 48;
        const std::uint16_t groups = 1;
        std::memcpy(&record[0], &relationship, 4);
        std::memcpy(&record[4], &size, 4);
        record[9] = efficiency;
        std::memcpy(&record[30], &groups, 2);
        std::memcpy(&record[32], &mask, 8);
        records.insert(records.end(), record.begin(), record.end());
    }
    return records;
}

TEST(CoreType, WindowsEfficiencyClassesNameTheKinds) {
    // Two P-cores with two threads each (class 1), four E-cores (class 0).
    const auto hybrid = Records({{1, 0x3}, {1, 0xC}, {0, 0x10}, {0, 0x20}, {0, 0x40}, {0, 0x80}});
    EXPECT_EQ(CoreTypeFromRecords(hybrid, 1), CoreType::Performance);
    EXPECT_EQ(CoreTypeFromRecords(hybrid, 6), CoreType::Efficiency);
    EXPECT_EQ(CoreTypeFromRecords(hybrid, 9), std::nullopt);
    EXPECT_EQ(CoreTypeFromRecords(Records({{0, 0x3}, {0, 0xC}}), 2), CoreType::NotHybrid);
}

TEST(CpuList, TakesNumbersAndRangesOnce) {
    std::string error;
    EXPECT_EQ(ParseCpusOption("0,2,4-7", error), (std::vector<unsigned>{0, 2, 4, 5, 6, 7}));
    EXPECT_EQ(ParseCpusOption("3,1,3,0-1", error), (std::vector<unsigned>{3, 1, 0}));
    for (const char* bad :
         {"", ",", "1,", ",1", "1,,2", "3-1", "-1", "+1", "1-", "a", "65536", "0-70000", "1 ", "0x1"}) {
        EXPECT_FALSE(ParseCpusOption(bad, error)) << bad;
        EXPECT_NE(error.find("not a list of processors"), std::string::npos) << bad;
    }
    EXPECT_TRUE(ParseStatsOptions({"--cpus", "all"}).options.allCpus);
    EXPECT_EQ(ParseStatsOptions({"--cpus", "1-2"}).options.cpus, (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(ParseStatsOptions({"--cpus", "1", "--pin", "1"}).exitStatus, 2);
    EXPECT_EQ(ParseStatsOptions({"--cpus", "x"}).exitStatus, 2);
}

TEST(OutputOptions, FormatAndJsonAndCompare) {
    EXPECT_EQ(ParseStatsOptions({"--format", "markdown"}).options.format, OutputFormat::Markdown);
    EXPECT_EQ(ParseStatsOptions({"--format", "csv"}).options.format, OutputFormat::Csv);
    EXPECT_EQ(ParseStatsOptions({"--json"}).options.format, OutputFormat::Json);
    EXPECT_EQ(ParseStatsOptions({"--format", "xml"}).exitStatus, 2);
    EXPECT_EQ(ParseStatsOptions({"--json", "--format", "csv"}).exitStatus, 2);
    EXPECT_EQ(ParseStatsOptions({"--histogram", "--format", "csv"}).exitStatus, 2);

    const ParsedOptions compare = ParseStatsOptions({"compare", "a.json", "b.json", "--label", "A", "--label", "B"});
    ASSERT_FALSE(compare.exitStatus) << compare.err;
    EXPECT_TRUE(compare.options.compareFiles);
    EXPECT_EQ(compare.options.files, (std::vector<std::string>{"a.json", "b.json"}));
    EXPECT_EQ(compare.options.labels, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(ParseStatsOptions({"compare"}).exitStatus, 2);
    EXPECT_EQ(ParseStatsOptions({"compare", "a.json", "--runs", "5"}).exitStatus, 2);
    const ParsedOptions labels = ParseStatsOptions({"compare", "a.json", "b.json", "--label", "A"});
    EXPECT_EQ(labels.exitStatus, 2);
    EXPECT_NE(labels.err.find("1 labels for 2 files"), std::string::npos) << labels.err;
}

// A processor's report from 20 runs of each kernel at the given cycles.
ProcessorRun ProcessorAt(unsigned cpu, double shortCycles, double longCycles) {
    Measurements m = KernelMeasurements();
    for (int run = 0; run < 20; ++run) {
        const double jitter = 0.002 * (run % 5);
        AddRun(m.kernels[0], shortCycles + jitter, 1.7, 1.7);
        AddRun(m.kernels[1], longCycles + jitter, 1.7, 1.7);
    }
    ProcessorRun processor;
    processor.cpu = cpu;
    processor.coreType = "performance";
    processor.report = Analyze(StatsOptions{}, m, GlobalProfile);
    return processor;
}

TEST(Processors, TheOnesThatRunTheKernelsDifferentlyAreMarked) {
    // An efficiency core among three performance ones: 30% slower on short,
    // and on long within the noise of the others.
    std::vector<ProcessorRun> processors = {ProcessorAt(0, 6.0, 6.1), ProcessorAt(1, 6.0, 6.1),
                                            ProcessorAt(2, 7.8, 6.12), ProcessorAt(3, 6.0, 6.1)};
    MarkOutlyingProcessors(processors);
    for (unsigned cpu : {0u, 1u, 3u}) EXPECT_TRUE(processors[cpu].differs.empty()) << cpu;
    EXPECT_EQ(processors[2].differs, std::vector<std::string>{"short"});

    const std::string text = FormatProcessorsText(processors);
    EXPECT_NE(text.find("differs: short"), std::string::npos) << text;
    const nlohmann::json json = ProcessorsJson(processors);
    ASSERT_EQ(json.at("cpus").size(), 4u);
    EXPECT_EQ(json.at("cpus")[2].at("differs"), nlohmann::json({"short"}));
    EXPECT_EQ(json.at("cpus")[2].at("cpu"), 2);
    EXPECT_TRUE(json.at("cpus")[0].contains("kernels"));  // the single-processor document's shape

    // Two have no majority: neither is marked.
    std::vector<ProcessorRun> two = {ProcessorAt(5, 7.8, 6.1), ProcessorAt(6, 6.0, 6.1)};
    MarkOutlyingProcessors(two);
    EXPECT_TRUE(two[0].differs.empty() && two[1].differs.empty());

    // A sweep's CSV: one header line, a line per routine and processor.
    const std::string csv = FormatCsv(RoutineTable(processors));
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 4 * 2);
    EXPECT_EQ(csv.rfind("processor,core type,siblings,routine,operands,median cycles per product,", 0), 0u) << csv;
}

TEST(Tables, MarkdownAndCsvKeepEveryCellInItsColumn) {
    Table table;
    table.columns = {{"name"}, {"cycles", true}};
    table.rows = {{"a|b", "1.5"}, {"line\nbreak", "2"}, {"comma, \"quote\"", "3"}};
    EXPECT_EQ(FormatMarkdown(table),
              "| name | cycles |\n|---|---:|\n| a\\|b | 1.5 |\n| line break | 2 |\n| comma, \"quote\" | 3 |\n");
    EXPECT_EQ(FormatCsv(table), "name,cycles\r\na|b,1.5\r\n\"line\nbreak\",2\r\n\"comma, \"\"quote\"\"\",3\r\n");
}

// Two files of one processor: the second's core shared in most runs.
TEST(CompareFiles, SharedCoresAndMissingRoutinesAreSaid) {
    ResultFile a{"a", {}}, b{"b", {}};
    a.result.processor = "Example  ";
    b.result.processor = "Example";
    a.result.kernels = {{"short", {}}, {"long", {}}};
    b.result.kernels = {{"short", {}}};
    for (int run = 0; run < 30; ++run) {
        a.result.kernels[0].cycles.push_back(6.0 + 0.001 * (run % 7));
        a.result.kernels[1].cycles.push_back(6.1 + 0.001 * (run % 7));
        b.result.kernels[0].cycles.push_back(6.6 + 0.001 * (run % 7));
    }
    a.result.core = BaselineCore{0.198, 1, 60};
    b.result.core = BaselineCore{0.198, 1, 60};
    FilesComparison c = CompareFiles({a, b});
    ASSERT_EQ(c.routines.size(), 2u);
    ASSERT_TRUE(c.routines[0].against[1]);
    EXPECT_EQ(c.routines[0].against[1]->verdict, Verdict::Slower);
    EXPECT_NEAR(c.routines[0].against[1]->ratio, 1.1, 1e-3);
    EXPECT_FALSE(c.routines[1].cycles[1]);  // b has no long kernel
    EXPECT_FALSE(c.routines[1].against[1]);
    const nlohmann::json json = FilesJson(c);
    EXPECT_EQ(json.at("routines")[1].at("cycles_per_product")[1], nullptr);
    EXPECT_EQ(json.at("routines")[0].at("against_first")[0], nullptr);
    EXPECT_EQ(json.at("routines")[0].at("against_first")[1].at("verdict"), "slower");
    EXPECT_EQ(json.at("files")[1].at("label"), "b");
    EXPECT_TRUE(c.notes.empty());  // one processor: its trailing blanks do not make it two

    // Names come from the files: shown escaped, never as terminal controls.
    a.result.methods = {{"x\x1b[2J (random, 50-bit m)", a.result.kernels[0].cycles}};
    const std::string text = FormatFilesText(CompareFiles({a, b}));
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_NE(text.find("x\\e[2J (random, 50-bit m)  6.003"), std::string::npos) << text;
    a.result.methods.clear();

    b.result.core = BaselineCore{0.198, 40, 60};
    c = CompareFiles({a, b});
    EXPECT_EQ(c.notComparable[1], "the core was shared in b's run: 40 of 60 runs");
    EXPECT_EQ(c.routines[0].against[1]->verdict, Verdict::NotComparable);

    // Another processor: a probe 30% slower is its own, not a shared core.
    b.result.core = BaselineCore{0.26, 1, 60};
    b.result.processor = "Other";
    c = CompareFiles({a, b});
    EXPECT_EQ(c.notComparable[1], "");
    ASSERT_EQ(c.notes.size(), 1u);
    EXPECT_NE(c.notes[0].find("different processors"), std::string::npos);
}

#ifdef TEST64_STATS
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
        EXPECT_EQ(cpu.at("kernels").at("short").at("run_ticks").size(), 12u);
    }
}
#endif

}  // namespace
