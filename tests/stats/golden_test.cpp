// test64-stats' output, whole, against files under tests/stats/golden, from
// fixed runs and a fixed profile: the text report (default, --histogram,
// --profile, --methods, a comparison), and the matrix of every kind of
// result in every format. A deliberate change to the output updates the
// files in the same commit:
//     TEST64_UPDATE_GOLDEN=1 build/default/tests/stats_tests --gtest_filter='Golden*'
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/compare_results.h"
#include "analysis/processor_record.h"
#include "cli/saved_result.h"
#include "output/common/display_text.h"
#include "output/common/html.h"
#include "output/formats.h"
#include "stats/document_checks.h"
#include "stats/fixtures.h"

namespace {

std::string Golden(const std::string& name) {
    std::ifstream file(std::string(TEST64_GOLDEN_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Compares with the golden file, or rewrites it when asked to.
void ExpectGolden(const std::string& name, const std::string& actual) {
    if (std::getenv("TEST64_UPDATE_GOLDEN")) {
        std::ofstream(std::string(TEST64_GOLDEN_DIR) + "/" + name, std::ios::binary) << actual;
        return;
    }
    EXPECT_EQ(actual, Golden(name)) << "tests/stats/golden/" << name << " differs; the whole output:\n" << actual;
}

template <typename Result>
std::string FullText(const Result& result) {
    return Render(OutputFormat::Text, result) + "--- stderr\n" + FormatWarnings(result);
}

// A document of a report, read back as compare and --baseline read it.
ComparedResult Saved(const Report& report, const std::string& label) {
    std::string error;
    std::optional<ComparedResult> result =
        ParseSavedResult(Render(OutputFormat::Json, report), kThresholds, error, label);
    EXPECT_TRUE(result) << error;
    return result ? *result : ComparedResult{};
}

// The methods' rows div, shoup and barrett; the row at cutShortAt has three
// runs and is cut short, those after it not reached.
MethodsMeasured MethodRows(int cutShortAt = 3) {
    MethodsMeasured measured;
    const struct {
        const char* name;
        double throughput, latency;
    } rows[] = {{"div", 10, 22}, {"shoup", 4, 11}, {"barrett", 4, 11}};
    for (int i = 0; i < 3; ++i) {
        MethodRun& run = measured.rows.emplace_back(MethodRunOf(rows[i].name, rows[i].throughput, rows[i].latency,
                                                                i < cutShortAt    ? 9
                                                                : i == cutShortAt ? 3
                                                                                  : 0));
        run.cutShort = i == cutShortAt;
        run.reached = i <= cutShortAt;
    }
    if (cutShortAt < 3) measured.stopSignal = SIGINT;
    // Round unit costs, so that each row's bound reads off by hand: div's
    // 20 (the divider), shoup's 1 + 2 * 0.5 on the multiplier, above its
    // 64 instructions an iteration over 7 at 0.2; barrett's front end,
    // 99 * 0.2 / 7.
    for (const auto& [unit, cycles] : {std::pair{Unit::Alu, 0.25}, {Unit::Imul, 0.5}, {Unit::Mulx, 1.0},
                                       {Unit::Div, 20.0}, {Unit::Instruction, 0.2}})
        measured.unitCosts[static_cast<std::size_t>(unit)] = cycles;
    return measured;
}

StatsOptions WithMethods() {
    StatsOptions options;
    options.compareMethods = true;
    return options;
}

TEST(Golden, HistogramAndProfile) {
    StatsOptions options;
    options.histogram = true;
    options.profile = true;
    options.pinCpu = 1;
    ExpectGolden("histogram_profile.txt", FullText(Analyze(options, FixedRuns(), FixedProfile())));
}

TEST(Golden, Comparison) {
    ComparedResult baseline;
    baseline.label = "old.json";
    baseline.processor = "Example 16-Core Processor";
    baseline.routines = {{"short", {}, ""}, {"long", {}, ""}};
    for (int run = 0; run < 40; ++run) {
        baseline.routines[0].cycles.push_back(5.7 + 0.001 * (run % 5));
        baseline.routines[1].cycles.push_back(6.1 + 0.002 * (run % 7));
    }
    baseline.core = CoreState{0.1985};
    const Report report = Analyze(StatsOptions{}, FixedRuns(), FixedProfile(), nullptr, &baseline);
    ExpectGolden("comparison.txt", FullText(report));
    ExpectGolden("comparison.csv", Render(OutputFormat::Csv, report));
}

TEST(Golden, MethodsTable) {
    MethodsMeasured methods;
    methods.rows = {MethodRunOf("div", 10, 22), MethodRunOf("shoup", 4, 11), MethodRunOf("ifma", 4, 11)};
    methods.rows[2].supported = false;
    ExpectGolden("methods.txt", FullText(Analyze(WithMethods(), FixedRuns(), FixedProfile(), &methods)));
}

// Three saved documents: a reference with the methods table, the same
// processor on a core that was shared (its quiet probe 10% higher, so not
// comparable), and another processor, 5% slower and without methods.
TEST(Golden, CompareFiles) {
    MethodsMeasured methods;
    methods.rows = {MethodRunOf("shoup", 2.08, 10)};
    Measurements shared = FixedRuns(), slower = FixedRuns();
    for (RoutineSamples& kernel : shared.kernels)
        for (SampledRun& run : kernel.runs)
            for (std::int64_t& leg : run.probe) leg = leg * 11 / 10;
    for (RoutineSamples& kernel : slower.kernels)
        for (SampledRun& run : kernel.runs) run.ticks = run.ticks * 105 / 100;
    static SystemProfile other = FixedProfile();
    std::strcpy(other.BrandText, "Example 8-Core Processor");
    const ResultsComparison comparison =
        CompareResults({Saved(Analyze(WithMethods(), FixedRuns(), FixedProfile(), &methods), "reference.json"),
                        Saved(Analyze(StatsOptions{}, shared, FixedProfile()), "shared.json"),
                        Saved(Analyze(StatsOptions{}, slower, other), "other.json")});
    ExpectGolden("compare.txt", Render(OutputFormat::Text, comparison));
    ExpectGolden("compare.md", Render(OutputFormat::Markdown, comparison));
    ExpectGolden("compare.csv", Render(OutputFormat::Csv, comparison));
}

TEST(Golden, JsonDocument) {
    StatsOptions options;
    options.precisionPercent = 0.5;
    nlohmann::json document =
        nlohmann::json::parse(Render(OutputFormat::Json, Analyze(options, FixedRuns(), FixedProfile())));
    document.erase("version");  // the build's, not the output's
    ExpectGolden("report.json", document.dump(2) + "\n");
}

// A page with its style sheet named rather than written out: the sheet is
// one golden of its own, so that a change to it rewrites one file.
std::string WithoutStyle(std::string page) {
    const std::string style = "<style>" + std::string(kPageStyle) + "</style>";
    const std::size_t at = page.find(style);
    EXPECT_NE(at, std::string::npos) << "the page has no style sheet";
    if (at != std::string::npos) page.replace(at, style.size(), "<style>/* matrix/page_style.css */</style>");
    return page;
}

// The text for a terminal that wide: no line wider, but for one word that
// has no room on any line.
void ExpectFits(const auto& result, std::size_t columns) {
    SetTextColumns(columns);
    const std::string text = Render(OutputFormat::Text, result);
    SetTextColumns(kFileColumns);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t words = line.find_first_not_of(' ');
        if (line.find(' ', words == std::string::npos ? line.size() : words) == std::string::npos) continue;
        EXPECT_LE(line.size(), columns) << line;
    }
}

// The matrix: every kind of result in every format of the table, from
// fixed runs. The text keeps its stderr beside it, the JSON drops the
// program's version and the page its style sheet (a golden file of its own).
void ExpectMatrix(const std::string& name, const auto& result) {
    for (const FormatEntry& entry : kFormats) {
        std::string shown = Render(entry.format, result);
        if (entry.format == OutputFormat::Text) shown = FullText(result);
        if (entry.format == OutputFormat::Html) shown = WithoutStyle(shown);
        if (entry.format == OutputFormat::Json) {
            nlohmann::json document = nlohmann::json::parse(shown);
            document.erase("version");
            if (document.contains("cpus"))
                for (auto& cpu : document["cpus"]) cpu.erase("version");
            shown = document.dump(2) + "\n";
        }
        ExpectGolden("matrix/" + name + "." + entry.extension, shown);
    }
    for (const std::size_t columns : {80u, 100u}) ExpectFits(result, columns);
}

// Another processor's document, its kernels 5% slower and its probe 5% higher.
ComparedResult OtherProcessor() {
    Measurements slower = FixedRuns();
    for (RoutineSamples& kernel : slower.kernels) {
        for (SampledRun& run : kernel.runs) run.ticks = run.ticks * 105 / 100;
        for (SampledRun& run : kernel.runs)
            for (std::int64_t& leg : run.probe) leg = leg * 105 / 100;
    }
    static SystemProfile other = FixedProfile();
    std::strcpy(other.BrandText, "Example 8-Core Processor");
    return Saved(Analyze(StatsOptions{}, slower, other), "other.json");
}

// A processor's reading before the runs, its ADDs as given.
CandidateReading Reading(unsigned cpu, double add, double excess, bool quiet) {
    return {cpu, {{"add", add}, {"imul", 0.336}, {"fmul", 1.0}, {"pmuludq", 0.495}}, excess, "add", quiet};
}

// Processors 0 and 1, SMT siblings of one core, each whole.
Sweep TwoProcessors(const ComparedResult* baseline) {
    std::vector<ProcessorRun> measured;
    for (unsigned cpu : {0u, 1u}) {
        StatsOptions options;
        options.allCpus = true;
        options.pinCpu = cpu;
        options.histogram = true;
        Measurements runs = FixedRuns();
        runs.activity.siblings = {cpu ^ 1u};
        measured.push_back(
            ProcessorResult(cpu, "not hybrid", Analyze(options, runs, FixedProfile(), nullptr, baseline)));
    }
    Sweep sweep = AnalyzeSweep(std::move(measured), {}, 0);
    sweep.readAtStart = {Reading(0, 0.2051, 0.0, true), Reading(1, 0.2560, 0.248, false)};
    return sweep;
}

// Windows names SIGINT "Ctrl-C": the golden files name it as Linux does.
Report SignalNamedSigint(Report report) {
    if (report.interrupted) report.interrupted->signal = "SIGINT";
    return report;
}

TEST(GoldenMatrix, Run) { ExpectMatrix("run", Analyze(StatsOptions{}, FixedRuns(), FixedProfile())); }

// Read against one another, processor 2 (where the thread was) read quiet
// and was chosen; its core turned busy, and the runs moved to 5.
TEST(GoldenMatrix, RunMovedOffABusyCore) {
    Measurements runs = FixedRuns();
    runs.placement =
        Placement{PlacementBasis::OneAnother,
                  {Reading(2, 0.2051, 0.0, true), Reading(3, 0.2602, 0.2687, false), Reading(5, 0.2049, -0.001, true)},
                  2,
                  {{2, 5, 202, 0.21}}};
    ExpectMatrix("run_moved", Analyze(StatsOptions{}, runs, FixedProfile()));
}

TEST(GoldenMatrix, PageStyle) { ExpectGolden("matrix/page_style.css", std::string(kPageStyle)); }

TEST(GoldenMatrix, RunWithBaseline) {
    const ComparedResult baseline = OtherProcessor();
    ExpectMatrix("run_baseline", Analyze(StatsOptions{}, FixedRuns(), FixedProfile(), nullptr, &baseline));
}

TEST(GoldenMatrix, RunWithMethods) {
    const MethodsMeasured methods = MethodRows();
    ExpectMatrix("run_methods", Analyze(WithMethods(), FixedRuns(), FixedProfile(), &methods));
}

// Methods against a baseline that has none: the rows are said missing there once.
TEST(GoldenMatrix, RunWithMethodsAndABaselineWithout) {
    const MethodsMeasured methods = MethodRows();
    const ComparedResult baseline = OtherProcessor();
    ExpectMatrix("run_methods_baseline", Analyze(WithMethods(), FixedRuns(), FixedProfile(), &methods, &baseline));
}

TEST(GoldenMatrix, InterruptedRun) {
    Measurements m = FixedRuns();
    for (RoutineSamples& kernel : m.kernels) kernel.runs.resize(17);
    m.stopSignal = SIGINT;
    ExpectMatrix("interrupted", SignalNamedSigint(Analyze(StatsOptions{}, m, FixedProfile())));
}

TEST(GoldenMatrix, InterruptedMethodsRun) {
    const MethodsMeasured methods = MethodRows(1);
    ExpectMatrix("interrupted_methods",
                 SignalNamedSigint(Analyze(WithMethods(), FixedRuns(), FixedProfile(), &methods)));
}

TEST(GoldenMatrix, Sweep) { ExpectMatrix("sweep", TwoProcessors(nullptr)); }

TEST(GoldenMatrix, SweepWithBaseline) {
    const ComparedResult baseline = OtherProcessor();
    ExpectMatrix("sweep_baseline", TwoProcessors(&baseline));
}

// A sweep of four processors that a signal stopped during the second: the
// first whole, the second cut short, two not reached; the page marks each
// kernel of those two as not measured.
TEST(GoldenMatrix, InterruptedSweep) {
    Sweep whole = TwoProcessors(nullptr);
    Measurements cut = FixedRuns();
    for (RoutineSamples& kernel : cut.kernels) kernel.runs.resize(17);
    cut.stopSignal = SIGINT;
    cut.activity.siblings = {0};
    whole.processors[1].report = SignalNamedSigint(Analyze(whole.processors[1].report.options, cut, FixedProfile()));
    const std::vector<unsigned> notReached = {2, 3};
    Sweep sweep = AnalyzeSweep(std::move(whole.processors), notReached, SIGINT);
    sweep.interrupted->signal = "SIGINT";
    ExpectMatrix("interrupted_sweep", sweep);
}

// Three files against a reference: another processor, a schema 2 document
// and one whose long kernel has no clock-stable run.
TEST(GoldenMatrix, CompareFourFiles) {
    const Report reference = Analyze(StatsOptions{}, FixedRuns(), FixedProfile());
    const nlohmann::json schema2 = OlderDocument(nlohmann::json::parse(Render(OutputFormat::Json, reference)), 2);
    nlohmann::json emptyKernel = nlohmann::json::parse(Render(OutputFormat::Json, reference));
    // Every run's second calibration 5% above its first: no clock held.
    nlohmann::json& longRuns = emptyKernel["kernels"]["long"][kMeasuredRuns];
    for (std::size_t run = 0; run < longRuns["clock_after"].size(); ++run)
        longRuns["clock_after"][run] = 1.05 * longRuns["clock_before"][run].get<double>();
    std::vector<ComparedResult> files = {Saved(reference, "reference.json"), OtherProcessor()};
    std::string error;
    for (const auto& [label, document] : {std::pair{"schema2.json", schema2}, {"empty-long.json", emptyKernel}}) {
        std::optional<ComparedResult> result = ParseSavedResult(document.dump(), kThresholds, error, label);
        ASSERT_TRUE(result) << error;
        files.push_back(*result);
    }
    ExpectMatrix("compare", CompareResults(files));
}

// A processor's history of four invocations: two that set the record, one
// on a shared core that also ran a method, one busy throughout with no
// figure, on two hosts, one labelled.
ProcessorHistory FourInvocations() {
    ProcessorHistory history;
    history.identity.kernels = "0123456789abcdef";
    history.identity.signature = "family 26 model 2 stepping 1";
    history.identity.brand = "Example 16-Core Processor";
    history.identity.hypervisor = true;
    const struct {
        const char* time;
        const char* verdict;
        double shortFigure, longFigure;
        int slowed;
        const char* host;
    } invocations[] = {{"2026-12-14T09:00:00Z", "quiet", 6.001, 6.080, 0, "ci-runner-1"},
                       {"2026-12-14T09:05:00Z", "quiet", 6.002, 6.082, 3, "ci-runner-1"},
                       {"2026-12-15T17:30:00Z", "shared", 6.003, 6.085, 140, "laptop"},
                       {"2026-12-21T08:00:00Z", "busy throughout", 0, 0, 300, "laptop"}};
    for (const auto& i : invocations) {
        HistoryEntry& entry = history.entries.emplace_back();
        entry.time = i.time;
        entry.invocation = std::string("id-") + i.time;
        entry.identity = history.identity;
        entry.cpu = 1;
        entry.verdict = i.verdict;
        entry.slowedRuns = i.slowed;
        entry.clockStableRuns = 300;
        entry.slowedBy = i.slowed ? 0.012 : 0;
        entry.seconds = 1.52;
        entry.metadata.host = i.host;
        if (i.slowed == 140) entry.metadata.labels = {{"commit", "4f2a9c1"}};
        for (const auto& [routine, figure] : {std::pair{"short", i.shortFigure}, {"long", i.longFigure}}) {
            HistoryFigure& f = entry.routines.emplace_back();
            f.name = routine;
            if (figure > 0) {
                f.figure = figure;
                f.low = figure - 0.002;
                f.high = figure + 0.003;
                f.floor = figure - 0.002;
            } else {
                f.floor = 6.3;
                f.noFigure = "slowed throughout: the floor 6.300 is 5.0% above this processor's quiet record";
            }
        }
        // Only the labelled invocation ran a method: the others leave it blank.
        if (i.slowed == 140) entry.routines.push_back({"shoup (random, 50-bit m)", 2.085, 2.084, 2.086, 2.084, 0, 0, ""});
        HistoryFigure& add = entry.legs.emplace_back();
        add.name = "add";
        add.figure = i.slowed == 300 ? 0.2301 : 0.2001;
    }
    history.record = RecordOf(history.entries, kThresholds);
    return history;
}

TEST(GoldenMatrix, History) { ExpectMatrix("history", FourInvocations()); }

}  // namespace
