// test64-stats' output, whole, against files under tests/golden: the text
// report (default, --histogram, --profile, --methods, a comparison) and
// the JSON document, from fixed runs and a fixed profile. A deliberate
// change to the output updates the file in the same commit:
//     TEST64_UPDATE_GOLDEN=1 build/default/tests/stats_tests --gtest_filter='Golden*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis.h"
#include "baseline.h"
#include "compare_files.h"
#include "formats.h"
#include "stats_series.h"
#include "system_profile.h"

namespace {

// One static object is refilled with the same values on each call and returned by reference. A
// test that needs another processor copies it and edits the copy, so the shared profile stays the
// same for the rest.
const SystemProfile& FixedProfile() {
    static SystemProfile p;
    std::strcpy(p.VendorText, "AuthenticAMD");
    std::strcpy(p.BrandText, "Example 16-Core Processor");
    p.Family = 15, p.Model = 4, p.Stepping = 0, p.ExtendedFamily = 11, p.ExtendedModel = 4;
    p.ProcessorType = 0, p.BrandIndex = 0, p.LogicalProcessorCount = 2, p.InitialApicId = 1;
    p.HasFpu = p.HasMmx = p.HasSse = p.HasSse2 = p.HasSse3 = p.HasHtt = p.HasLongMode = 1;
    p.Has3DNow = p.Has3DNowExt = 0;
    p.CacheDescriptors[0] = p.CacheDescriptors[1] = p.CacheDescriptors[2] = p.CacheDescriptors[3] = 0;
    p.HighestStandardLeaf = 16, p.ExtendedLeafCount = 0x28, p.ProcessorCount = 2, p.TotalPhysicalMiB = 24000;
    p.VersionInfo = {};
    p.VersionInfo.dwMajorVersion = 6, p.VersionInfo.dwMinorVersion = 1, p.VersionInfo.dwBuildNumber = 0;
    return p;
}

// 40 rounds of both kernels: a steady core with a slow tail, one run
// straddling a clock step, two on a shared core and one faster than its
// clock allows.
Measurements FixedRuns() {
    // The loop below indexes kernels 0 and 1, so KernelMeasurements must supply at least two.
    Measurements m = KernelMeasurements();
    m.ticksPerSecond = 2.1e9;
    m.hypervisor = true;
    m.seconds = 0.052;
    for (int run = 0; run < 40; ++run) {
        // The first term steps through 0 to 0.010 in a scattered but repeatable order, and runs 0,
        // 13, 26 and 39 gain 0.8 as the slow tail. Run 13 gives 481 % 11 = 8, so jitter is 0.808:
        // 6.808 for the first kernel and 6.1 + 1.616 = 7.716 for the second.
        const double jitter = 0.001 * ((run * 37) % 11) + (run % 13 == 0 ? 0.8 : 0);
        const double clock = run < 20 ? 1.70 : 1.75;
        // The clock steps from 1.70 to 1.75 at run 20, and that run of the first kernel alone gets
        // two different clocks. Runs 7 and 8 carry the raised 0.26 of the shared core.
        AddRun(m.kernels[0], 6.0 + jitter, clock, run == 20 ? 1.70 : clock, run == 7 || run == 8 ? 0.26 : 0.198);
        // Run 30 is the impossibly fast one: 4.7 where its neighbours are near 6.1. The last
        // argument cycles through 0.198, 0.1981 and 0.1982.
        AddRun(m.kernels[1], run == 30 ? 4.7 : 6.1 + 2 * jitter, clock, clock, 0.198 + 0.0001 * (run % 3));
    }
    // A single block that ends after the 40 runs added above; change it together with the loop's
    // count.
    m.blockEnds = {40};
    return m;
}

// Reads in binary mode, so line endings are compared byte for byte. A file that can't be opened
// yields an empty string, which makes the comparison fail and print the whole output.
std::string Golden(const std::string& name) {
    std::ifstream file(std::string(TEST64_GOLDEN_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Compares with the golden file, or rewrites it when asked to.
void ExpectGolden(const std::string& name, const std::string& actual) {
    // The variable only has to exist; its value is not looked at. In this mode nothing is
    // compared, so the test passes whatever the output is, and the changed files have to be read
    // by a person.
    if (std::getenv("TEST64_UPDATE_GOLDEN")) {
        std::ofstream(std::string(TEST64_GOLDEN_DIR) + "/" + name, std::ios::binary) << actual;
        return;
    }
    // EXPECT_EQ does not end the test, so a test with several golden files reports each one that
    // differs.
    EXPECT_EQ(actual, Golden(name)) << "tests/golden/" << name << " differs; the whole output:\n" << actual;
}

// Puts the report and its warnings into one golden file, with a marker line between them to show
// which stream each part belongs to.
std::string FullText(const Report& report) { return FormatText(report) + "--- stderr\n" + FormatWarnings(report); }

TEST(Golden, DefaultReport) {
    const Measurements m = FixedRuns();
    ExpectGolden("default.txt", FullText(Analyze(StatsOptions{}, m, FixedProfile())));
}

TEST(Golden, HistogramAndProfile) {
    StatsOptions options;
    options.histogram = true;
    options.profile = true;
    options.pinCpu = 1;
    const Measurements m = FixedRuns();
    ExpectGolden("histogram_profile.txt", FullText(Analyze(options, m, FixedProfile())));
}

// The baseline is built by hand to give one kernel that changed and one that hardly did. "short"
// was 5.700 to 5.704 and now starts at 6.0, about 5% slower; "long" was 6.100 to 6.112 and is now
// mostly 6.10 to 6.12.
TEST(Golden, Comparison) {
    Baseline baseline;
    baseline.path = "old.json";
    baseline.kernels = {{"short", {}}, {"long", {}}};
    for (int run = 0; run < 40; ++run) {
        baseline.kernels[0].cycles.push_back(5.7 + 0.001 * (run % 5));
        baseline.kernels[1].cycles.push_back(6.1 + 0.002 * (run % 7));
    }
    baseline.core = BaselineCore{0.1985, 2, 80};
    const Measurements m = FixedRuns();
    const Report report = Analyze(StatsOptions{}, m, FixedProfile(), &baseline);
    ExpectGolden("comparison.txt", FullText(report));
    ExpectGolden("comparison.csv", FormatCsv(RoutineTable(report)));
}

// Covers two measured methods and one that is unsupported. The methods are analysed after the
// report, because AnalyzeMethods takes the finished report and the kernels of the same
// measurements.
TEST(Golden, MethodsTable) {
    StatsOptions options;
    options.compareMethods = true;
    const Measurements m = FixedRuns();
    Report report = Analyze(options, m, FixedProfile());
    std::vector<MethodRun> runs(3);
    const char* names[] = {"div", "shoup", "ifma"};
    for (int i = 0; i < 3; ++i) {
        runs[i].method = FindMethod(names[i]);
        runs[i].operands = OperandSet::Random50Bit;
        runs[i].modulus = 0x39c4a6d17e2b5;
        runs[i].supported = i < 2;
        // ifma stops here, so it reaches the table with no samples at all.
        if (!runs[i].supported) continue;
        runs[i].throughput.productsPerRun = 70000;
        runs[i].latency.productsPerRun = 70000;
        for (int run = 0; run < 9; ++run) {
            // Nine evenly spaced runs: div goes from 10.00 to 10.08 and shoup from 4.00 to 4.08,
            // with latencies from 22 and 11 in the same steps.
            AddRun(runs[i].throughput, (i == 0 ? 10 : 4) + 0.01 * run, 1.7, 1.7);
            AddRun(runs[i].latency, (i == 0 ? 22 : 11) + 0.01 * run, 1.7, 1.7);
        }
    }
    report.methods = AnalyzeMethods(report, m.kernels, runs);
    ExpectGolden("methods.txt", FullText(report));
}

// Three saved documents: a reference with the methods table, the same
// processor on a core that was shared (its quiet probe 10% higher, so not
// comparable), and another processor, 5% slower and without methods.
std::vector<ResultFile> ThreeFiles() {
    StatsOptions options;
    options.compareMethods = true;
    const Measurements m = FixedRuns();
    Report reference = Analyze(options, m, FixedProfile());
    std::vector<MethodRun> runs(1);
    runs[0].method = FindMethod("shoup");
    runs[0].operands = OperandSet::Random50Bit;
    runs[0].supported = true;
    for (int run = 0; run < 9; ++run) {
        AddRun(runs[0].throughput, 2.08 + 0.001 * run, 1.7, 1.7);
        AddRun(runs[0].latency, 10, 1.7, 1.7);
    }
    reference.methods = AnalyzeMethods(reference, m.kernels, runs);

    Measurements shared = FixedRuns(), slower = FixedRuns();
    // Ticks are integers, so the multiplication has to come first: 100 * 11 / 10 is 110, while 11
    // / 10 alone would be 1 and change nothing. The kernel ticks stay as they were, which leaves
    // the probe as the sole difference.
    for (KernelSamples& kernel : shared.kernels)
        for (std::int64_t& probe : kernel.probeTicks) probe = probe * 11 / 10;
    for (KernelSamples& kernel : slower.kernels)
        for (std::int64_t& ticks : kernel.ticks) ticks = ticks * 105 / 100;
    // A copy, so the new brand text does not leak into FixedProfile().
    static SystemProfile other = FixedProfile();
    std::strcpy(other.BrandText, "Example 8-Core Processor");

    std::vector<ResultFile> files;
    std::string error;
    // The first element spells out std::pair so that the list's type can be deduced; the plain
    // braces after it then convert to that type.
    for (const auto& [label, report] : {std::pair{"reference.json", reference},
                                        {"shared.json", Analyze(StatsOptions{}, shared, FixedProfile())},
                                        {"other.json", Analyze(StatsOptions{}, slower, other)}}) {
        // Each report is written as JSON text and parsed back, so the comparison works on what a
        // saved file would hold, and a field lost on the way shows up in the golden files.
        std::optional<Baseline> result = ParseBaseline(JsonText(ToJson(report)), error);
        EXPECT_TRUE(result) << error;
        // A document that fails to parse is reported above and left out; the others keep their
        // order.
        if (result) files.push_back({label, *result});
    }
    return files;
}

// One comparison feeds all three files. The CSV comes from FilesLongTable, not from the FilesTable
// behind the Markdown, so a change to one table may leave the other file as it is.
TEST(Golden, CompareFiles) {
    const FilesComparison comparison = CompareFiles(ThreeFiles());
    ExpectGolden("compare.txt", FormatFilesText(comparison));
    ExpectGolden("compare.md", FormatMarkdown(FilesTable(comparison)));
    ExpectGolden("compare.csv", FormatCsv(FilesLongTable(comparison)));
}

TEST(Golden, JsonDocument) {
    StatsOptions options;
    options.precisionPercent = 0.5;
    const Measurements m = FixedRuns();
    nlohmann::json document = ToJson(Analyze(options, m, FixedProfile()));
    document.erase("version");  // the build's, not the output's
    ExpectGolden("report.json", JsonText(document));
}



// The matrix: every kind of result in every format, from fixed runs.
namespace matrix {

// Takes the document by value, so dropping the build's version leaves the caller's copy whole.
std::string Json(nlohmann::json document) {
    document.erase("version");
    // A sweep's document has a version for each processor as well. The contains() check matters
    // because operator[] on a missing key would insert a null "cpus" into the output.
    if (document.contains("cpus"))
        for (auto& cpu : document["cpus"]) cpu.erase("version");
    return JsonText(document);
}

// Every result in the matrix goes through here and owns four golden files under matrix/, which
// share its name. The names must therefore be unique, or two tests would overwrite each other's
// files in update mode.
void Expect(const std::string& name, const std::string& text, const nlohmann::json& json, const Table& table) {
    ExpectGolden("matrix/" + name + ".txt", text);
    ExpectGolden("matrix/" + name + ".json", Json(json));
    ExpectGolden("matrix/" + name + ".md", FormatMarkdown(table));
    ExpectGolden("matrix/" + name + ".csv", FormatCsv(table));
}

// Another processor's document, its kernels 5% slower and its probe 5% higher.
Baseline OtherProcessorBaseline() {
    Measurements slower = FixedRuns();
    for (KernelSamples& kernel : slower.kernels) {
        // Scaled in integers, multiplying first: 200 * 105 / 100 is 210, and any fraction is cut
        // off.
        for (std::int64_t& ticks : kernel.ticks) ticks = ticks * 105 / 100;
        for (std::int64_t& probe : kernel.probeTicks) probe = probe * 105 / 100;
    }
    static SystemProfile other = FixedProfile();
    std::strcpy(other.BrandText, "Example 8-Core Processor");
    std::string error;
    std::optional<Baseline> baseline = ParseBaseline(JsonText(ToJson(Analyze(StatsOptions{}, slower, other))), error);
    EXPECT_TRUE(baseline) << error;
    // ParseBaseline was given text and not a file, so the path is filled in by hand.
    baseline->path = "other.json";
    return *baseline;
}

// cutShortAfter is the index of the method during which the run stopped. Methods before it have
// all nine runs, that one has three and later ones none: 1 gives 9, 3, 0, and 3 lets all three
// methods finish.
std::vector<MethodRun> MethodRuns(int cutShortAfter) {
    std::vector<MethodRun> runs(3);
    const char* names[] = {"div", "shoup", "barrett"};
    for (int i = 0; i < 3; ++i) {
        runs[i].method = FindMethod(names[i]);
        runs[i].operands = OperandSet::Random50Bit;
        runs[i].modulus = 0x39c4a6d17e2b5;
        runs[i].supported = true;
        runs[i].throughput.productsPerRun = 70000;
        runs[i].latency.productsPerRun = 70000;
        const int count = i < cutShortAfter ? 9 : i == cutShortAfter ? 3 : 0;
        for (int run = 0; run < count; ++run) {
            AddRun(runs[i].throughput, (i == 0 ? 10 : 4) + 0.01 * run, 1.7, 1.7);
            AddRun(runs[i].latency, (i == 0 ? 22 : 11) + 0.01 * run, 1.7, 1.7);
        }
    }
    return runs;
}

void ExpectRun(const std::string& name, const Report& report) {
    Expect(name, FullText(report), ToJson(report), RoutineTable(report));
}

// Both processors get the same measurements and profile, so their entries differ only in what
// depends on the processor number. The baseline may be null, which gives a sweep without a
// comparison.
std::vector<ProcessorRun> Sweep(const Baseline* baseline) {
    std::vector<ProcessorRun> processors;
    for (unsigned cpu : {0u, 1u}) {
        ProcessorRun& processor = processors.emplace_back();
        processor.cpu = cpu;
        processor.coreType = "not hybrid";
        // Flipping the lowest bit pairs the two: 0 has sibling 1, and 1 has sibling 0.
        processor.siblings = {cpu ^ 1u};
        StatsOptions options;
        options.allCpus = true;
        options.pinCpu = cpu;
        options.histogram = true;
        processor.report = Analyze(options, FixedRuns(), FixedProfile(), baseline);
    }
    return processors;
}

// Warnings are gathered in processor order and follow the text of the whole sweep, as FullText
// does for a single run.
void ExpectSweep(const std::string& name, const std::vector<ProcessorRun>& processors) {
    std::string warnings;
    for (const ProcessorRun& processor : processors) warnings += FormatWarnings(processor.report);
    Expect(name, FormatProcessorsText(processors) + "--- stderr\n" + warnings, ProcessorsJson(processors),
           RoutineTable(processors));
}

TEST(GoldenMatrix, Run) { ExpectRun("run", Analyze(StatsOptions{}, FixedRuns(), FixedProfile())); }

TEST(GoldenMatrix, RunWithBaseline) {
    const Baseline baseline = OtherProcessorBaseline();
    ExpectRun("run_baseline", Analyze(StatsOptions{}, FixedRuns(), FixedProfile(), &baseline));
}

TEST(GoldenMatrix, RunWithMethods) {
    StatsOptions options;
    options.compareMethods = true;
    const Measurements m = FixedRuns();
    Report report = Analyze(options, m, FixedProfile());
    report.methods = AnalyzeMethods(report, m.kernels, MethodRuns(3));
    ExpectRun("run_methods", report);
}

TEST(GoldenMatrix, InterruptedRun) {
    Measurements m = FixedRuns();
    for (KernelSamples& kernel : m.kernels) {
        // The three vectors hold one entry per run and must be cut to the same length. Seventeen
        // runs end before the clock step at run 20 and the fast run 30, but keep slow runs 0 and
        // 13 and the shared runs 7 and 8.
        kernel.ticks.resize(17), kernel.clocks.resize(17), kernel.probeTicks.resize(17);
    }
    m.stopSignal = 2;
    ExpectRun("interrupted", Analyze(StatsOptions{}, m, FixedProfile()));
}

TEST(GoldenMatrix, InterruptedMethodsRun) {
    StatsOptions options;
    options.compareMethods = true;
    const Measurements m = FixedRuns();
    Report report = Analyze(options, m, FixedProfile());
    // Leaves div complete and shoup with three of its nine runs. The barrett entry is then removed
    // altogether, which differs from passing it along with no samples.
    std::vector<MethodRun> runs = MethodRuns(1);
    runs.pop_back();  // barrett not reached
    report.methods = AnalyzeMethods(report, m.kernels, runs);
    ExpectRun("interrupted_methods", report);
}

TEST(GoldenMatrix, Sweep) { ExpectSweep("sweep", Sweep(nullptr)); }

TEST(GoldenMatrix, SweepWithBaseline) {
    const Baseline baseline = OtherProcessorBaseline();
    ExpectSweep("sweep_baseline", Sweep(&baseline));
}

// Compares documents of unequal content: a full one, another processor's, one reduced to schema 2,
// and one whose long kernel has no run marked clock-stable. The last two are made by editing the
// reference's JSON, so they follow any change to the format.
TEST(GoldenMatrix, CompareThreeFiles) {
    std::vector<ResultFile> files;
    std::string error;
    const Report reference = Analyze(StatsOptions{}, FixedRuns(), FixedProfile());
    const Baseline other = OtherProcessorBaseline();
    nlohmann::json schema2 = ToJson(reference);
    schema2["schema_version"] = 2;
    schema2.erase("core");
    for (auto& kernel : schema2["kernels"]) kernel.erase("run_core_quiet");
    nlohmann::json emptyKernel = ToJson(reference);
    for (auto& stable : emptyKernel["kernels"]["long"]["run_clock_stable"]) stable = false;
    std::string text;
    for (const auto& [label, document] : {std::pair{"reference.json", ToJson(reference)},
                                          {"schema2.json", schema2},
                                          {"empty-long.json", emptyKernel}}) {
        std::optional<Baseline> result = ParseBaseline(JsonText(document), error);
        if (result)
            files.push_back({label, *result});
        else
            text += std::string(label) + ": " + error + "\n";
    }
    // Placed right after the first parsed document, so at least one must have parsed. It skips the
    // loop because OtherProcessorBaseline has already been through JSON.
    files.insert(files.begin() + 1, ResultFile{"other.json", other});
    const FilesComparison comparison = CompareFiles(files);
    Expect("compare", text + FormatFilesText(comparison), FilesJson(comparison), FilesTable(comparison));
}

}  // namespace matrix
}  // namespace
