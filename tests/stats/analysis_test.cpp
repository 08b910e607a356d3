// The report of a run: its warnings, drift, the methods' rows and a
// sweep's outlying processors, on synthetic series.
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

#include "analysis/analysis.h"
#include "analysis/processor_record.h"
#include "analysis/run_fates.h"
#include "analysis/runs_judge.h"
#include "analysis/warnings.h"
#include "analysis/wording.h"
#include "engine/system.h"
#include "output/formats.h"
#include "output/run/text_methods.h"
#include "stats/fixtures.h"

namespace {

// Runs of a routine whose every run costs `cycles` per product.
RoutineSamples SteadySamples(double cycles, double productsPerRun) {
    RoutineSamples samples;
    samples.productsPerRun = productsPerRun;
    for (int run = 0; run < 9; ++run) AddRun(samples, cycles, 1.25, 1.25);
    return samples;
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
    processor.report = Analyze(StatsOptions{}, m, FixedProfile());
    return processor;
}

TEST(Warnings, EachConditionGivesItsOwnWarning) {
    Measurements steady = KernelMeasurements();
    for (int run = 0; run < 40; ++run) {
        AddRun(steady.kernels[0], 6 + 0.001 * (run % 5), 1.4, 1.4);
        AddRun(steady.kernels[1], 6.2, 1.4, 1.4);
    }
    EXPECT_EQ(WarningKinds(Analyze(StatsOptions{}, steady, FixedProfile())), std::vector<std::string>{});

    Measurements unsteadyClock = steady;  // 5 of 80 runs unstable is fine, 9 is not
    for (int run = 0; run < 9; ++run) {
        SampledRun& sampled = unsteadyClock.kernels[1].runs[static_cast<std::size_t>(run)];
        sampled.clockBefore = 1.4, sampled.clockAfter = 1.45;
    }
    const Report unsteady = Analyze(StatsOptions{}, unsteadyClock, FixedProfile());
    EXPECT_EQ(WarningKinds(unsteady), std::vector<std::string>{"clock_unstable"});
    EXPECT_EQ(unsteady.warnings.at(0).message.rfind("9 of 80 runs (11%) were clock-unstable", 0), 0u)
        << unsteady.warnings.at(0).message;

    // Half the short runs slowed by 20%: left out of the cycles, which
    // stand on the floor, and the ticks spread.
    Measurements spread = KernelMeasurements();
    for (int run = 0; run < 40; ++run) {
        AddRun(spread.kernels[0], run % 2 ? 6 : 7.2, 1.4, 1.4);
        AddRun(spread.kernels[1], 6.2, 1.4, 1.4);
    }
    EXPECT_EQ(WarningKinds(Analyze(StatsOptions{}, spread, FixedProfile())),
              (std::vector<std::string>{"shared_core", "high_variation"}));

    // Below 6 runs there is no floor, no figure and no interval: each says
    // so, and nothing calls the core shared.
    Measurements few = KernelMeasurements();
    for (int run = 0; run < 5; ++run) {
        AddRun(few.kernels[0], 6, 1.4, 1.4);
        AddRun(few.kernels[1], 6.2, 1.4, 1.4);
    }
    const Report small = Analyze(StatsOptions{}, few, FixedProfile());
    EXPECT_EQ(small.core.verdict, CoreVerdict::Quiet);
    EXPECT_EQ(WarningKinds(small),
              (std::vector<std::string>{"no_figure", "small_sample", "no_figure", "small_sample"}));
    EXPECT_EQ(small.warnings[0].message,
              "short kernel: no cycle figure: only 5 clock-stable runs, 6 needed; add runs (--runs, --max-seconds) or "
              "run again on an idle core");
    EXPECT_NE(small.warnings[1].message.find("short kernel: 5 runs; a median's 95% interval needs 6, so the range "
                                             "shown is only the min to the max"),
              std::string::npos)
        << small.warnings[1].message;
    // Six give all three, and no word of them.
    AddRun(few.kernels[0], 6, 1.4, 1.4);
    AddRun(few.kernels[1], 6.2, 1.4, 1.4);
    EXPECT_EQ(WarningKinds(Analyze(StatsOptions{}, few, FixedProfile())), std::vector<std::string>{});

    Measurements guest = steady;
    guest.hypervisor = true;
    const Report a = Analyze(StatsOptions{}, guest, FixedProfile());
    EXPECT_EQ(WarningKinds(a), std::vector<std::string>{"hypervisor"});
    for (const Warning& warning : a.warnings) EXPECT_EQ(warning.message.find('\n'), std::string::npos);
}

// The engine's judge, which decides when to stop, and the report count the
// runs by the one rule: the same runs count, and as many are left out.
TEST(JudgedOnce, TheJudgeAndTheReportCountAlike) {
    Measurements m = KernelMeasurements();
    for (int run = 0; run < 200; ++run) {
        AddRun(m.kernels[0], (run % 3 ? 6 : 6.3) + 0.0001 * (run % 7), 1.4, 1.4);
        AddRun(m.kernels[1], (run < 150 ? 6.2 : 6.5) + 0.0001 * (run % 5), 1.4, 1.4);
    }
    const ProcessorRecord record = RecordOf({}, kThresholds);
    std::vector<const RoutineSamples*> samples;
    for (const RoutineSamples& kernel : m.kernels) samples.push_back(&kernel);
    const std::vector<RoutineSoFar> judged = KernelsJudge(&record)(samples);
    const Report report = Analyze(StatsOptions{}, m, FixedProfile(), nullptr, nullptr, &record);
    ASSERT_EQ(judged.size(), 2u);
    for (std::size_t k = 0; k < judged.size(); ++k) {
        const JudgedRuns& routine = report.routines[k].judged;
        EXPECT_EQ(judged[k].runs.counted, routine.counted) << k;
        EXPECT_EQ(judged[k].runs.sharedCore, routine.sharedCore) << k;
        EXPECT_GT(routine.sharedCore, 0) << k;
        // Each run's fate is in the one list of runs, counted as the tally says.
        EXPECT_EQ(std::count_if(report.routines[k].everyRun.begin(), report.routines[k].everyRun.end(),
                                [](const MeasuredRun& run) { return run.fate == RunFate::SharedCore; }),
                  routine.sharedCore);
    }
}

// A reason is a sentence of any length: one past every buffer the text
// once went through (320 bytes) reaches the warning and the report whole.
TEST(Warnings, AReasonLongerThanAnyBufferComesOutWhole) {
    Measurements few = KernelMeasurements();
    for (int run = 0; run < 5; ++run) {
        AddRun(few.kernels[0], 6, 1.4, 1.4);
        AddRun(few.kernels[1], 6.2, 1.4, 1.4);
    }
    Report report = Analyze(StatsOptions{}, few, FixedProfile());
    std::string reason = "slowed throughout:";
    while (reason.size() < 400) reason += " the floor lies above its record,";
    reason += " end of reason";
    report.routines.front().judged.noFigure = reason;
    const std::vector<Warning> warnings = KernelWarnings(report.routines.front(), few.blockEnds, false, false);
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.front().message, "short kernel: no cycle figure: " + reason +
                                            "; add runs (--runs, --max-seconds) or run again on an idle core");
    EXPECT_NE(Unwrapped(Render(OutputFormat::Text, report)).find(reason), std::string::npos);
}

TEST(MethodsTable, RowsCompareWithDivOnTheSameOperandsAndNameWhatIsMissing) {
    Measurements kernels = KernelMeasurements();
    for (int run = 0; run < 9; ++run) {
        AddRun(kernels.kernels[0], 12, 1.25, 1.25);
        AddRun(kernels.kernels[1], 10, 1.25, 1.25);
    }
    std::vector<MethodRun> runs(5);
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
    const Report report = AnalyzeWithMethods(kernels, runs);
    const std::vector<RoutineResult>& rows = report.routines;

    ASSERT_EQ(rows.size(), 7u);
    const std::pair<const char*, double> expected[] = {{"short", 10.0 / 12}, {"long", 1},    {"div", 1},
                                                       {"div", 1},           {"shoup", 2.5}, {"shoup", 4}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(rows[i].name, expected[i].first);
        ASSERT_TRUE(rows[i].relativeToDiv) << rows[i].name;
        EXPECT_NEAR(*rows[i].relativeToDiv, expected[i].second, 1e-3)
            << rows[i].name << " " << OperandSetName(rows[i].operands);
    }
    EXPECT_NEAR(rows[4].methodOnly.latency->median, 12, 1e-3);
    EXPECT_FALSE(rows[6].methodOnly.supported);
    EXPECT_FALSE(rows[6].relativeToDiv);

    const std::string table = MethodsText(report);
    EXPECT_NE(table.find("  50-bit m   not supported\n    (needs AVX512IFMA)\n"), std::string::npos) << table;
    EXPECT_NE(table.find("  2.50x\n"), std::string::npos) << table;
    const nlohmann::json json = nlohmann::json::parse(Render(OutputFormat::Json, report)).at("methods");
    // The kernels' rows are the document's kernels, not written again.
    EXPECT_EQ(json.size(), 5u);
    EXPECT_EQ(json[4].at("needs"), "AVX512IFMA");
    EXPECT_TRUE(json[4].at("throughput_cycles_per_product").is_null());
    EXPECT_NEAR(json[2].at("relative_to_div").get<double>(), 2.5, 1e-3);
}

TEST(MethodsTable, ARowRunOnASharedCoreSaysSo) {
    Measurements kernels = KernelMeasurements();
    for (int run = 0; run < 9; ++run)
        for (RoutineSamples& kernel : kernels.kernels) AddRun(kernel, 6, 1.25, 1.25);
    std::vector<MethodRun> runs(1);
    runs[0].method = FindMethod("div");
    runs[0].supported = true;
    // Every run slowed by a different amount: no band holds enough of them.
    for (int run = 0; run < 9; ++run) {
        AddRun(runs[0].throughput, 10 * (1 + 0.05 * run), 1.25, 1.25, 1.3 * kQuietProbe);
        AddRun(runs[0].latency, 22 * (1 + 0.05 * run), 1.25, 1.25, 1.3 * kQuietProbe);
    }
    const Report report = AnalyzeWithMethods(kernels, runs);
    EXPECT_FALSE(report.routines[2].cycles);
    EXPECT_FALSE(report.routines[2].methodOnly.latency);
    const std::string table = MethodsText(report);
    EXPECT_NE(table.find("50-bit m  no figure"), std::string::npos) << table;
    EXPECT_NE(Unwrapped(table).find(" div (random, 50-bit m): no figure: slowed throughout: no 5% of the 9 runs "
                                    "within a quiet core's band\n"),
              std::string::npos)
        << table;
}

// A lower clock during wide vector work (a licence) is told apart from the
// kernels' own spread, and the row's cycles stay at its own clock.
TEST(MethodsTable, ARowAtAnotherClockSaysWhichAndKeepsItsCycles) {
    Measurements kernels = KernelMeasurements();
    for (int run = 0; run < 40; ++run) {  // the kernels' clock: 1.735 to 1.775, median 1.755
        const double factor = 1.735 + 0.01 * (run % 5);
        for (RoutineSamples& kernel : kernels.kernels) AddRun(kernel, 6, factor, factor);
    }
    const struct {
        double factor;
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
        runs[i].lanes = 8;  // not one of the scalar rows that set the clock
        runs[i].supported = true;
        runs[i].operands = OperandSet::Random50Bit;
        for (int run = 0; run < 20; ++run) {
            AddRun(runs[i].throughput, 0.5, cases[i].factor, cases[i].factor);
            AddRun(runs[i].latency, 20, cases[i].factor, cases[i].factor);
        }
    }
    const Report report = AnalyzeWithMethods(kernels, runs);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const RoutineResult& row = report.routines[std::size(kKernels) + i];
        EXPECT_EQ(row.methodOnly.clockChange.has_value(), cases[i].change.has_value()) << cases[i].factor;
        if (row.methodOnly.clockChange && cases[i].change) {
            EXPECT_NEAR(*row.methodOnly.clockChange, *cases[i].change, 1e-4);
        }
        ASSERT_TRUE(row.cycles) << cases[i].factor;
        EXPECT_NEAR(row.cycles->median, 0.5, 1e-3) << cases[i].factor;
    }
    const std::string table = MethodsText(report);
    EXPECT_NE(table.find("     same\n"), std::string::npos) << table;
    EXPECT_NE(table.find("  -20.23%"), std::string::npos) << table;
    EXPECT_NE(table.find("  +19.66%"), std::string::npos) << table;
    const nlohmann::json json = nlohmann::json::parse(Render(OutputFormat::Json, report)).at("methods");
    EXPECT_NEAR(json[2].at("clock").at("change_from_scalar").get<double>(), 1.40 / 1.755 - 1, 1e-4);
    EXPECT_TRUE(json[0].at("clock").at("change_from_scalar").is_null());

    // A host clock that wanders during the invocation moves the scalar rows
    // too: a vector row at the clock of a scalar one is not set apart.
    MethodRun wandered = runs[3];
    wandered.method = FindMethod("div");
    wandered.lanes = 1;
    runs.push_back(wandered);
    EXPECT_FALSE(AnalyzeWithMethods(kernels, runs).routines[std::size(kKernels) + 3].methodOnly.clockChange);

    // Outside a tight range, but by less than two calibrations of one clock differ.
    const ClockAnalysis tight = {.median = 1.75, .lowest = 1.749, .highest = 1.751};
    const double bound = kThresholds.clockStabilityBound;
    EXPECT_FALSE(ClockChange({.median = 1.76, .lowest = 1.76, .highest = 1.76}, tight, bound));
    EXPECT_TRUE(ClockChange({.median = 1.78, .lowest = 1.78, .highest = 1.78}, tight, bound));
    EXPECT_FALSE(ClockChange({}, tight, bound));  // no stable run: no clock to compare
}

TEST(Processors, TheOnesThatRunTheKernelsDifferentlyAreMarked) {
    // An efficiency core among three performance ones: 30% slower on short,
    // and on long within the noise of the others.
    Sweep sweep;
    std::vector<ProcessorRun>& processors = sweep.processors;
    processors = {ProcessorAt(0, 6.0, 6.1), ProcessorAt(1, 6.0, 6.1), ProcessorAt(2, 7.8, 6.12),
                  ProcessorAt(3, 6.0, 6.1)};
    MarkOutlyingProcessors(processors);
    for (unsigned cpu : {0u, 1u, 3u}) EXPECT_TRUE(processors[cpu].differs.empty()) << cpu;
    EXPECT_EQ(processors[2].differs, std::vector<std::string>{"short"});

    const std::string text = Render(OutputFormat::Text, sweep);
    EXPECT_NE(text.find("differs: short"), std::string::npos) << text;
    const nlohmann::json json = nlohmann::json::parse(Render(OutputFormat::Json, sweep));
    ASSERT_EQ(json.at("cpus").size(), 4u);
    EXPECT_EQ(json.at("cpus")[2].at("differs"), nlohmann::json({"short"}));
    EXPECT_EQ(json.at("cpus")[2].at("cpu"), 2);
    EXPECT_TRUE(json.at("cpus")[0].contains("kernels"));  // the single-processor document's shape

    // A faster core stands apart as a slower one does.
    std::vector<ProcessorRun> withFaster = {ProcessorAt(0, 6.0, 6.1), ProcessorAt(1, 6.0, 6.1),
                                            ProcessorAt(2, 5.2, 6.1), ProcessorAt(3, 6.0, 6.1)};
    MarkOutlyingProcessors(withFaster);
    EXPECT_EQ(withFaster[2].differs, std::vector<std::string>{"short"});
    EXPECT_TRUE(withFaster[0].differs.empty());

    // Processors a signal kept from the sweep, though none was cut short:
    // an interruption, naming them.
    const std::vector<unsigned> notReached = {2, 3};
    const std::optional<Interruption> cut = SweepInterruption({ProcessorAt(0, 6.0, 6.1)}, notReached, 2);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->notReached, (std::vector<std::string>{"2", "3"}));
    EXPECT_TRUE(cut->cutShort.empty());
    EXPECT_EQ(cut->signal, SignalName(2));  // SIGINT, or Ctrl-C on Windows
    EXPECT_FALSE(SweepInterruption({ProcessorAt(0, 6.0, 6.1)}, {}, 0));

    // Two have no majority: neither is marked.
    std::vector<ProcessorRun> two = {ProcessorAt(5, 7.8, 6.1), ProcessorAt(6, 6.0, 6.1)};
    MarkOutlyingProcessors(two);
    EXPECT_TRUE(two[0].differs.empty() && two[1].differs.empty());

    // A sweep's CSV: one header line, a line per routine and processor.
    const std::string csv = Render(OutputFormat::Csv, sweep);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 4 * 2);
    EXPECT_EQ(csv.rfind("processor,core type,siblings,routine,operands,median cycles per product,", 0), 0u) << csv;
}

TEST(Drift, BlockMediansThatMoveBeyondTheIntervalWarn) {
    StatsOptions options;
    options.precisionPercent = 0.5;
    // Five blocks of 20 runs; the long kernel's figure climbs 0.5% from
    // the third on, within its quiet band (a clock-dependent state, not
    // other work).
    Measurements m = KernelMeasurements();
    for (int run = 0; run < 100; ++run) {
        const double level = run < 40 ? 6.2 : 6.231;
        AddRun(m.kernels[0], 6 + 0.001 * (run % 7), 1.4, 1.4);
        AddRun(m.kernels[1], level + 0.001 * (run % 7), 1.4, 1.4);
        if (run % 20 == 19) m.blockEnds.push_back(run + 1);
    }
    const Report a = Analyze(options, m, FixedProfile());
    EXPECT_EQ(WarningKinds(a), std::vector<std::string>{"drift"});
    EXPECT_NE(a.warnings[0].message.find("long kernel: the median cycles drifted during the runs, from 6.203 to 6.233"),
              std::string::npos)
        << a.warnings[0].message;
    // Without --precision there are no blocks to speak of.
    EXPECT_TRUE(WarningKinds(Analyze(StatsOptions{}, m, FixedProfile())).empty());

    // Twenty steady blocks, one of them a little off: at 95% for each block
    // alone one block in twenty misses by chance, so the confidence is
    // shared among them and this one does not warn.
    Measurements steady = KernelMeasurements();
    for (int run = 0; run < 400; ++run) {
        const double offset = run >= 380 ? 0.0035 : 0;
        AddRun(steady.kernels[0], 6 + offset + 0.001 * ((run * 7) % 11), 1.4, 1.4);
        AddRun(steady.kernels[1], 6.2 + 0.001 * (run % 7), 1.4, 1.4);
        if (run % 20 == 19) steady.blockEnds.push_back(run + 1);
    }
    EXPECT_TRUE(WarningKinds(Analyze(options, steady, FixedProfile())).empty());

    // Blocks of 6 runs, the fewest a median's interval stands on: the first
    // three lie wholly below the figure, and say so.
    Measurements small = KernelMeasurements();
    for (int run = 0; run < 60; ++run) {
        AddRun(small.kernels[0], 6 + 0.001 * (run % 5), 1.4, 1.4);
        AddRun(small.kernels[1], (run < 18 ? 6.2 : 6.231) + 0.001 * (run % 5), 1.4, 1.4);
        if (run % 6 == 5) small.blockEnds.push_back(run + 1);
    }
    const Report smallReport = Analyze(options, small, FixedProfile());
    EXPECT_EQ(WarningKinds(smallReport), std::vector<std::string>{"drift"});
}

}  // namespace

namespace {

// The document says how long the runs were held on at least: 1.5 s, or a
// shorter --max-seconds, which then ends them first.
TEST(Settings, TheLeastSpanIsTheShorterOfItsOwnAndTheBudget) {
    for (const auto& [maxSeconds, least] : {std::pair{10.0, 1.5}, std::pair{0.001, 0.001}}) {
        StatsOptions options;
        options.maxSeconds = maxSeconds;
        const Report report = Analyze(options, FixedRuns(), FixedProfile());
        EXPECT_EQ(report.settings.minSeconds, least);
        EXPECT_EQ(nlohmann::json::parse(Render(OutputFormat::Json, report)).at("min_seconds"), least);
    }
}

}  // namespace

namespace {

// A part of a span shows to a digit that shows it: hundredths under a
// second, tenths from one on.
TEST(Wording, SecondsShowThePartOfTheSpan) {
    EXPECT_EQ(SecondsOf(0.03, 0.1), "0.03 of 0.10 s");
    EXPECT_EQ(SecondsOf(0.5, 1.0), "0.5 of 1.0 s");
    EXPECT_EQ(SecondsOf(1.2, 1.9), "1.2 of 1.9 s");
    EXPECT_EQ(SecondsOf(0.7, 16.04), "0.7 of 16.0 s");
}

}  // namespace
