// Which runs count: the clock around each run, the shared-core check and
// the honest minimum, on synthetic series.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/compare_results.h"
#include "analysis/compare_samples.h"
#include "analysis/processor_record.h"
#include "analysis/run_fates.h"
#include "analysis/runs_judge.h"
#include "analysis/warnings.h"
#include "cli/saved_result.h"
#include "cli/shown_report.h"
#include "documents/saved/saved_run.h"
#include "output/formats.h"
#include "stats/fixtures.h"

namespace {

// The clock steps from 1.4 to 1.7 cycles per tick halfway through, while
// the kernel's true cost stays 6 cycles per product.
Measurements ClockStepSeries() {
    Measurements m = KernelMeasurements();
    for (int run = 0; run < 50; ++run) {
        AddRun(m.kernels[0], 6, 1.4, 1.4);
        AddRun(m.kernels[1], 6.2, 1.4, 1.4);
    }
    AddRun(m.kernels[0], 6, 1.4, 1.7);  // straddles the step
    AddRun(m.kernels[1], 6.2, 1.7, 1.7);
    for (int run = 0; run < 50; ++run) {
        AddRun(m.kernels[0], 6, 1.7, 1.7);
        AddRun(m.kernels[1], 6.2, 1.7, 1.7);
    }
    return m;
}

// 60 runs of each kernel, short at 6 and long at 6.2 cycles per product, a
// little jitter included; every third run is on a shared core when
// `shared` is set: its probe 30% slower and the kernels 10% slower.
Measurements Series(bool shared, double probe = kQuietProbe) {
    Measurements m = KernelMeasurements();
    for (int run = 0; run < 60; ++run) {
        const bool busy = shared && run % 3 == 0;
        const double slow = busy ? 1.1 : 1;
        const double jitter = 0.001 * (run % 7);
        const double runProbe = (busy ? 1.3 : 1) * probe * (1 + 0.0005 * (run % 5));
        AddRun(m.kernels[0], (6 + jitter) * slow, 1.4, 1.4, runProbe);
        AddRun(m.kernels[1], (6.2 + jitter) * slow, 1.4, 1.4, runProbe);
    }
    return m;
}

ComparedResult QuietBaseline() {
    ComparedResult baseline;
    baseline.label = "quiet.json";
    baseline.processor = FixedProfile().BrandText;
    baseline.routines = {{"short", {}, ""}, {"long", {}, ""}};
    for (int run = 0; run < 60; ++run) {
        baseline.routines[0].cycles.push_back(6 + 0.001 * (run % 7));
        baseline.routines[1].cycles.push_back(6.2 + 0.001 * (run % 7));
    }
    baseline.core = CoreState{kQuietProbe};
    return baseline;
}

TEST(PerRunClock, CyclesHoldStillWhileTheClockStepsAndTheTicksMove) {
    const Measurements m = ClockStepSeries();
    const Report a = Analyze(StatsOptions{}, m, FixedProfile());

    ASSERT_TRUE(a.routines[0].cycles);
    const Summary& cycles = *a.routines[0].cycles;
    EXPECT_EQ(cycles.count, 100u);  // the straddling run is left out
    EXPECT_NEAR(cycles.min, 6, 1e-4);
    EXPECT_NEAR(cycles.max, 6, 1e-4);
    EXPECT_EQ(a.routines[0].judged.clockUnstable, 1);
    EXPECT_EQ(a.routines[1].judged.clockUnstable, 0);
    EXPECT_NEAR(a.routines[1].cycles->median, 6.2, 1e-4);

    // The ticks keep every run, and move with the clock: 6/1.4 to 6/1.7.
    const Summary& ticks = *a.routines[0].ticks;
    EXPECT_EQ(ticks.count, 101u);
    EXPECT_NEAR(ticks.min, 6 / 1.7, 1e-4);
    EXPECT_NEAR(ticks.max, 6 / 1.4, 1e-4);

    EXPECT_NEAR(a.clock.lowest, 1.4, 1e-12);
    EXPECT_NEAR(a.clock.highest, 1.7, 1e-12);
    EXPECT_EQ(a.clock.unstableRuns, 1);
    ASSERT_FALSE(a.warnings.empty());
    EXPECT_EQ(a.warnings[0].kind, Warning::Kind::ClockWander);
    EXPECT_NE(a.warnings[0].message.find("from 1.400 to 1.700"), std::string::npos) << a.warnings[0].message;
}

TEST(PerRunClock, ARunsFactorIsTheMeanOfItsTwoChains) {
    // The chains 0.7% apart, within the bound: the run is converted with
    // 1.405, not with either chain alone (5.979 or 6.021).
    Measurements m = KernelMeasurements();
    for (int run = 0; run < 9; ++run) {
        AddRun(m.kernels[0], 6, 1.4, 1.41);
        AddRun(m.kernels[1], 6, 1.41, 1.4);
    }
    const Report a = Analyze(StatsOptions{}, m, FixedProfile());
    for (const RoutineResult& kernel : a.routines) EXPECT_NEAR(kernel.cycles->median, 6, 1e-4);
}

// Each run as the report keeps it holds what the engine measured: its
// ticks, its two calibrations and one count of ticks for each probe leg.
TEST(PerRunClock, EveryRunKeepsItsRawTicksAndCalibrations) {
    Measurements m = KernelMeasurements();
    for (int run = 0; run < 9; ++run) {
        AddRun(m.kernels[0], 6, 1.4, 1.41);
        AddRun(m.kernels[1], 6.2, 1.41 + 0.001 * run, 1.4);
    }
    const Report a = Analyze(StatsOptions{}, m, FixedProfile());
    for (std::size_t k = 0; k < m.kernels.size(); ++k) {
        const std::vector<MeasuredRun>& runs = a.routines.at(k).everyRun;
        ASSERT_EQ(runs.size(), 9u);
        for (std::size_t run = 0; run < runs.size(); ++run) {
            const SampledRun& sampled = m.kernels[k].runs[run];
            EXPECT_EQ(runs[run].ticks, sampled.ticks);
            EXPECT_EQ(runs[run].clockBefore, sampled.clockBefore);
            EXPECT_EQ(runs[run].clockAfter, sampled.clockAfter);
            EXPECT_EQ(runs[run].probe, sampled.probe);
            EXPECT_EQ(runs[run].probeLegCycles.size(), kProbeLegCount);
        }
    }
}

TEST(PerRunClock, StabilityBoundIsOnePercentOfTheRunsFactor) {
    const std::pair<RunClock, bool> cases[] = {
        {{1.4, 1.4}, true},     {{1.4, 1.41}, true}, {{1.0, 1.0099}, true},
        {{1.0, 1.0102}, false}, {{1.7, 1.4}, false}, {{0.57, 1.03}, false},
    };
    for (const auto& [clock, stable] : cases)
        EXPECT_EQ(clock.Stable(kThresholds.clockStabilityBound), stable) << clock.before << " " << clock.after;
}

TEST(SharedCore, AQuietSeriesIsQuietWithNoSharedRun) {
    const Report a = Analyze(StatsOptions{}, Series(false), FixedProfile());
    EXPECT_EQ(a.core.verdict, CoreVerdict::Quiet);
    EXPECT_EQ(a.core.sharedRuns, 0);
    EXPECT_EQ(a.core.clockStableRuns, 120);
    EXPECT_NEAR(a.core.quietProbe, kQuietProbe, 0.001);
    EXPECT_LT(a.core.probeSpread, 1.003);
    EXPECT_EQ(a.routines[0].cycles->count, 60u);
    EXPECT_TRUE(WarningKinds(a).empty());
    const std::string text = Render(OutputFormat::Text, a);
    EXPECT_NE(text.find("\nCore: quiet (probe 0.200"), std::string::npos) << text;
}

TEST(SharedCore, TheBoundIsTwoPercentAboveTheQuietFigure) {
    EXPECT_FALSE(OnSharedCore(0.2 * 1.015, 0.2, kThresholds));
    EXPECT_TRUE(OnSharedCore(0.2 * 1.025, 0.2, kThresholds));
    EXPECT_TRUE(OnSharedCore(0.2 * 1.035, 0.2, kThresholds));
}

TEST(SharedCore, SlowedRunsAreLeftOutAndTheRestStand) {
    const Measurements m = Series(true);
    const Report a = Analyze(StatsOptions{}, m, FixedProfile());
    EXPECT_EQ(a.core.verdict, CoreVerdict::Shared);
    EXPECT_EQ(a.core.sharedRuns, 40);  // 20 rounds of both kernels
    EXPECT_NEAR(a.core.slowedBy, 0.10, 0.002);
    EXPECT_EQ(a.core.probeFalseAlarms + a.core.probeMisses, 0);  // the probe saw it too
    for (const RoutineResult& kernel : a.routines) {
        EXPECT_EQ(kernel.judged.sharedCore, 20);
        ASSERT_TRUE(kernel.cycles);
        EXPECT_EQ(kernel.cycles->count, 40u);
        EXPECT_LT(kernel.cycles->max, 6.21);  // no slowed run among them
    }
    // The same figure as the quiet runs alone give.
    EXPECT_DOUBLE_EQ(a.routines[0].cycles->median,
                     Analyze(StatsOptions{}, Series(false), FixedProfile()).routines[0].cycles->median);
    EXPECT_EQ(WarningKinds(a), std::vector<std::string>{"shared_core"});
    const std::string text = Render(OutputFormat::Text, a);
    EXPECT_NE(text.find("\nCore: shared: other work slowed the kernels in 40 of 120 clock-stable runs, by +10.0%"),
              std::string::npos)
        << text;
    // The note rounds it alike.
    EXPECT_NE(FormatWarnings(a).find("by +10.0% (about "), std::string::npos) << FormatWarnings(a);
}

// "Shared" when more than 20% of the kernels' clock-stable runs were
// slowed, more than 3% above their floor; at 20% or below, quiet, as a
// quiet core's interrupts leave nearly as many. Runs just above the floor's
// band are left out, and say nothing of other work.
TEST(SharedCore, TheVerdictIsSharedAboveAShareOfRunsSlowedBeyondTheMargin) {
    struct Case {
        int runs, perRuns;  // of each kernel: runs, and slowed ones of the short (the long one fewer)
        double slowedBy;
        int slowed;  // of both kernels, that say the core was shared
        CoreVerdict verdict;
    } cases[] = {{100, 8, 0.1, 16, CoreVerdict::Quiet},   {100, 20, 0.1, 40, CoreVerdict::Quiet},
                 {100, 21, 0.1, 42, CoreVerdict::Shared}, {100, 40, 0.1, 80, CoreVerdict::Shared},
                 {100, 40, 0.015, 0, CoreVerdict::Quiet}, {100, 40, 0.035, 80, CoreVerdict::Shared},
                 // 41 of 204: just above a fifth of them.
                 {102, 21, 0.1, 41, CoreVerdict::Shared}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slowed) + " by " + std::to_string(c.slowedBy));
        Measurements m = KernelMeasurements();
        const int longSlowed = c.slowed > 0 ? c.slowed - c.perRuns : c.perRuns;
        for (int run = 0; run < c.runs; ++run) {
            const double slowShort = run < c.perRuns ? 1 + c.slowedBy : 1;
            const double slowLong = run < longSlowed ? 1 + c.slowedBy : 1;
            AddRun(m.kernels[0], (6 + 0.001 * (run % 7)) * slowShort, 1.4, 1.4);
            AddRun(m.kernels[1], (6.2 + 0.001 * (run % 7)) * slowLong, 1.4, 1.4);
        }
        const Report a = Analyze(StatsOptions{}, m, FixedProfile());
        EXPECT_EQ(a.core.sharedRuns, c.slowed);
        EXPECT_EQ(a.core.clockStableRuns, 2 * c.runs);
        EXPECT_EQ(a.core.verdict, c.verdict);
        EXPECT_EQ(a.routines[0].cycles->count, static_cast<std::size_t>(c.runs - c.perRuns));
    }
}

// The kernels are the witness: the probe only says which runs to suspect.
// A probe that reads busy while the kernels run at their floor (other work
// on units the kernels do not need) calls nothing shared; kernels slowed
// beside a probe that read quiet are left out all the same.
TEST(SharedCore, TheKernelsNotTheProbeSayWhetherARunWasSlowed) {
    Measurements m = Series(false);
    for (RoutineSamples& kernel : m.kernels)
        for (std::size_t run = 0; run < 40; ++run) kernel.runs[run].probe[0] = kernel.runs[run].probe[0] * 13 / 10;
    for (std::size_t run = 40; run < 52; ++run) m.kernels[0].runs[run].ticks = m.kernels[0].runs[run].ticks * 106 / 100;
    const Report a = Analyze(StatsOptions{}, m, FixedProfile());
    EXPECT_EQ(a.core.verdict, CoreVerdict::Quiet);
    EXPECT_EQ(a.core.sharedRuns, 12);
    EXPECT_EQ(a.core.probeFalseAlarms, 80);
    EXPECT_EQ(a.core.probeMisses, 12);
    ASSERT_TRUE(a.routines[0].cycles && a.routines[1].cycles);
    EXPECT_EQ(a.routines[0].cycles->count, 48u);
    EXPECT_EQ(a.routines[1].cycles->count, 60u);
    EXPECT_LT(a.routines[0].cycles->max, 6.01);
    const std::string text = Render(OutputFormat::Text, a);
    EXPECT_NE(text.find("the probe read busy beside 80 runs at the floor and quiet beside 12 runs above it"),
              std::string::npos)
        << text;
}

// Other work on the multiplier, the x87 unit or the SSE2 unit slows the
// kernels and not the ADDs: each leg counts the runs it read slow against
// its own quiet figure.
TEST(SharedCore, EachLegOfTheProbeCountsTheRunsItReadSlow) {
    for (std::size_t slowLeg = 0; slowLeg < kQuietLegs.size(); ++slowLeg) {
        SCOPED_TRACE(kProbeLegs[slowLeg + 1].name);
        Measurements m = KernelMeasurements();
        for (int run = 0; run < 60; ++run) {
            const bool busy = run % 4 == 0;
            std::array<double, kProbeLegCount - 1> legs = kQuietLegs;
            for (double& leg : legs) leg *= 1 + 0.0005 * (run % 5);
            if (busy) legs[slowLeg] *= 1.04;  // over the 2% bound, the ADDs quiet
            AddRun(m.kernels[0], busy ? 6.3 : 6 + 0.001 * (run % 7), 1.4, 1.4, kQuietProbe, legs);
            AddRun(m.kernels[1], busy ? 6.5 : 6.2 + 0.001 * (run % 7), 1.4, 1.4, kQuietProbe, legs);
        }
        const Report a = Analyze(StatsOptions{}, m, FixedProfile());
        EXPECT_EQ(a.core.sharedRuns, 30);
        EXPECT_EQ(a.core.legs[0].sharedRuns, 0);
        EXPECT_EQ(a.core.legs[slowLeg + 1].sharedRuns, 30);
        EXPECT_EQ(a.core.probeMisses, 0);
        ASSERT_TRUE(a.routines[0].cycles);
        EXPECT_LT(a.routines[0].cycles->medianCi.high, 6.01);  // the slowed runs left out
    }
}

// An invocation that fell into one busy spell: 13 of 104 runs at the
// quiet core's 6.007, the rest spread up to 8.6 (a Zen 5 guest's real
// runs, in shape). The floor is the 13, never the bulk; with the 13 gone
// there is no figure at all.
Measurements BusySpell(bool withQuietRuns) {
    Measurements m = KernelMeasurements();
    for (int run = 0; run < 104; ++run) {
        const bool quiet = withQuietRuns && run % 8 == 3;
        const double slowed = 6.05 + 2.55 * ((run * 37) % 104) / 104.0;
        AddRun(m.kernels[0], quiet ? 6.007 + 0.0005 * (run % 3) : slowed, 1.4, 1.4, 1.1 * kQuietProbe);
        AddRun(m.kernels[1], quiet ? 6.1 + 0.002 * (run % 3) : slowed * 1.02, 1.4, 1.4, 1.1 * kQuietProbe);
    }
    return m;
}

TEST(QuietFloor, ABusySpellGivesTheQuietRunsFigureOrNone) {
    const Report a = Analyze(StatsOptions{}, BusySpell(true), FixedProfile());
    EXPECT_EQ(a.core.verdict, CoreVerdict::Shared);
    ASSERT_TRUE(a.routines[0].cycles);
    EXPECT_EQ(a.routines[0].cycles->count, 13u);
    EXPECT_NEAR(a.routines[0].cycles->median, 6.0075, 0.001);
    EXPECT_LE(a.routines[0].cycles->medianCi.low, 6.007);
    EXPECT_GE(a.routines[0].cycles->medianCi.high, 6.007);

    const Report none = Analyze(StatsOptions{}, BusySpell(false), FixedProfile());
    EXPECT_EQ(none.core.verdict, CoreVerdict::BusyThroughout);
    EXPECT_TRUE(none.routines[0].judged.slowedThroughout);
    EXPECT_FALSE(none.routines[0].cycles);
    EXPECT_FALSE(none.routines[1].cycles);
    EXPECT_NE(none.routines[0].judged.noFigure.find("slowed throughout"), std::string::npos)
        << none.routines[0].judged.noFigure;
    EXPECT_EQ(none.routines[0].judged.sharedCore, 104);
    const std::vector<std::string> kinds = WarningKinds(none);
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "no_figure"), kinds.end());
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "busy_throughout"), kinds.end());
    EXPECT_EQ(std::find(kinds.begin(), kinds.end(), "shared_core"), kinds.end());
    const std::string text = Unwrapped(Render(OutputFormat::Text, none));
    EXPECT_NE(text.find("Core: busy throughout: no quiet spell for the short and long kernels, whose figures are "
                        "withheld; other work slowed the kernels in 208 of 208 clock-stable runs"),
              std::string::npos)
        << text;
    EXPECT_NE(Render(OutputFormat::Json, none).find("\"verdict\": \"busy throughout\""), std::string::npos);
    EXPECT_NE(text.find(" short  no figure (slowed throughout: no 5% of the 104 runs within a quiet core's band)"),
              std::string::npos)
        << text;
    // Nothing compares with it, and the cell says why.
    const ResultsComparison c = CompareResults({QuietBaseline(), AsCompared(none)});
    EXPECT_FALSE(c.routines[0].cells[1].cycles);
    EXPECT_NE(c.routines[0].cells[1].missing.find("slowed throughout"), std::string::npos);
}

TEST(QuietFloor, TheFloorOfABimodalSampleIsTheQuietCoresFigure) {
    // 2000 runs: a tenth at 6.00, the rest slowed to about 6.3; and, among
    // them, 10 faster than the clock allows, scattered below 6 (a quiet
    // core's share: 0% to 0.5% of the runs measured).
    std::vector<Observed> runs;
    for (int run = 0; run < 2000; ++run) {
        const double jitter = 0.0001 * ((run * 13) % 31);
        double cycles = run % 10 == 0 ? 6.0 + jitter : 6.3 + 30 * jitter * 0.01;
        if (run % 200 == 7) cycles = 5.2 + 0.02 * (run % 37);  // too fast
        runs.push_back({cycles, true, true});
    }
    const JudgedRuns counted = CountObserved(kThresholds.shortBand, runs, kThresholds);
    ASSERT_EQ(counted.noFigure, "");
    const Summary s = Summarize(counted.counted);
    EXPECT_EQ(s.count, 200u);
    EXPECT_NEAR(s.median, 6.0015, 0.001);
    EXPECT_LE(s.medianCi.low, 6.0015);
    EXPECT_GE(s.medianCi.high, 6.0015);
    EXPECT_EQ(counted.tooFast, 10);
    EXPECT_EQ(counted.sharedCore, 1790);
    // The too-fast runs moved nothing: the same floor without them.
    std::vector<Observed> believable;
    for (const Observed& run : runs)
        if (run.cycles > 5.9) believable.push_back(run);
    EXPECT_EQ(CountObserved(kThresholds.shortBand, believable, kThresholds).counted, counted.counted);
}

// A slowed state that most runs share is no floor when the runs the probe
// saw quiet ran below it: a quiet core was there, too rarely to stand on.
TEST(QuietFloor, AFloorAboveTheProbesQuietRunsDoesNotStand) {
    std::vector<Observed> runs;
    for (int run = 0; run < 1000; ++run) {
        const bool quiet = run % 125 == 0;  // 0.8%: too few to stand on, or to fault the floor alone
        runs.push_back({quiet ? 6.0 + 0.0001 * (run % 3) : 6.03 + 0.0001 * (run % 7), true, quiet});
    }
    const JudgedRuns counted = CountObserved(kThresholds.shortBand, runs, kThresholds);
    EXPECT_TRUE(counted.counted.empty());
    EXPECT_NE(
        counted.noFigure.find("the floor is a slowed state: 8 of the 8 runs that the probe saw quiet ran below 6.030"),
        std::string::npos)
        << counted.noFigure;
    EXPECT_FALSE(CycleSummary(counted));
    // A record that the slowed state matches, within its band, does not
    // make it stand: the runs the probe saw quiet still say it is slowed.
    const RecordFigure slowedRecord{"short", 6.03, 0.004, 6.03, 6.031, 5, "2026-12-20T10:00:00Z", "", false};
    const JudgedRuns againstRecord = CountObserved(kThresholds.shortBand, runs, kThresholds, &slowedRecord);
    EXPECT_FALSE(againstRecord.onRecord);
    EXPECT_TRUE(againstRecord.counted.empty());
    EXPECT_NE(againstRecord.noFigure.find("the floor is a slowed state"), std::string::npos) << againstRecord.noFigure;
    // None of a rejected floor's runs counts: they are slowed, and the
    // core was busy for the whole invocation.
    EXPECT_EQ(counted.sharedCore, 992);
    EXPECT_EQ(counted.tooFast, 8);
    EXPECT_TRUE(counted.slowedThroughout);
    // Most, not all: a few plateau runs that the probe saw quiet too do not
    // save it; with half of the quiet runs below, or fewer, it stands.
    for (const auto& [plateauQuiet, stands] :
         {std::pair{3, false}, std::pair{7, false}, std::pair{8, true}, std::pair{9, true}}) {
        std::vector<Observed> mixed = runs;
        for (int run = 1, marked = 0; marked < plateauQuiet; run += 2)
            if (!mixed[static_cast<std::size_t>(run)].probeQuiet)
                mixed[static_cast<std::size_t>(run)].probeQuiet = true, ++marked;
        EXPECT_EQ(CountObserved(kThresholds.shortBand, mixed, kThresholds).noFigure.empty(), stands) << plateauQuiet;
    }
    // Fewer than 6 runs that the probe saw quiet say nothing of the floor.
    std::vector<Observed> five = runs;
    for (int run = 0; run < 1000; run += 125)
        if (run >= 625) five[static_cast<std::size_t>(run)] = {6.03, true, false};
    EXPECT_EQ(CountObserved(kThresholds.shortBand, five, kThresholds).noFigure, "");
}

// Where a probe leg's runs form no floor, its quiet figure is the low end
// of the believable ones (their 10th percentile), not their middle.
TEST(QuietProbe, ALegWithoutAFloorIsReadAtItsLowEnd) {
    RoutineSamples samples;
    for (int run = 0; run < 200; ++run) AddRun(samples, 6.0, 1.4, 1.4, 0.2 * (1 + 0.005 * ((run * 37) % 200)));
    const QuietProbe quiet = QuietProbeCycles(std::span<const RoutineSamples>(&samples, 1));
    EXPECT_NEAR(quiet[0], 0.2 * (1 + 0.005 * 20), 0.002);
}

// The methods' rows are judged by the kernels' ADD leg alone: a row that
// keeps the multipliers at a pace of its own is not a shared core; and
// every run of theirs counts toward stopping, floor or none.
TEST(QuietProbe, MethodsStandOnTheAddLegAndEveryRunCounts) {
    std::vector<RoutineSamples> kernels(1);
    for (int run = 0; run < 60; ++run) AddRun(kernels[0], 6.0 + 0.001 * (run % 5), 1.4, 1.4);
    RoutineSamples method;
    method.name = "barrett";
    for (int run = 0; run < 60; ++run)
        AddRun(method, 3.0 * (1 + 0.004 * run), 1.4, 1.4, kQuietProbe, {1.3 * kQuietLegs[0], 1.3, 0.65});
    const QuietProbe quiet = MethodsQuietProbe(QuietProbeCycles(kernels));
    for (const MeasuredRun& run : EveryRun(method, quiet)) EXPECT_TRUE(run.probeQuiet);
    const std::vector<RoutineSoFar> judged = MethodsJudge(kernels)({&method});
    ASSERT_EQ(judged.size(), 1u);
    EXPECT_EQ(judged[0].counted, 60);
    std::vector<MeasuredRun> everyRun;
    // A ramp: no figure, yet the runs stop.
    EXPECT_FALSE(CountRuns(method, quiet, nullptr, everyRun).noFigure.empty());
}

// A floor is the bottom of the runs. A quiet core leaves only scattered
// misread runs below it; a plateau over a quieter state that was too rare
// to stand on (4% of the runs, 3% faster) is a slowed state, whatever the
// probe's flags say of either; so is a ramp whose lowest runs thin out
// with no band.
TEST(QuietFloor, AFloorMustBeTheBottomOfTheRuns) {
    const auto plateau = [](const std::function<bool(int, bool)>& probeQuiet, int runCount = 1000, int every = 25) {
        std::vector<Observed> runs;
        for (int run = 0; run < runCount; ++run) {
            const bool quiet = run % every == 0;
            runs.push_back(
                {quiet ? 6.0 + 0.0001 * (run % 3) : 6.18 + 0.0001 * (run % 7), true, probeQuiet(run, quiet)});
        }
        return runs;
    };
    for (const auto& [flags, probeQuiet] : std::vector<std::pair<const char*, std::function<bool(int, bool)>>>{
             {"all quiet", [](int, bool) { return true; }},
             {"alternate", [](int run, bool) { return run % 2 == 0; }},
             {"the slowed ones", [](int, bool quiet) { return !quiet; }},
             {"none", [](int, bool) { return false; }}}) {
        const JudgedRuns counted = CountObserved(kThresholds.shortBand, plateau(probeQuiet), kThresholds);
        EXPECT_TRUE(counted.counted.empty()) << flags;
        EXPECT_TRUE(counted.slowedThroughout) << flags;
        EXPECT_NE(counted.noFigure.find("40 of the 1000 runs (4.0%) ran below the lowest band"), std::string::npos)
            << flags << ": " << counted.noFigure;
    }
    // A handful below, fewer than a floor needs, says nothing of a state:
    // 5 of 300 runs; 6 of 360 do.
    EXPECT_EQ(
        CountObserved(kThresholds.shortBand, plateau([](int, bool) { return true; }, 300, 60), kThresholds).noFigure,
        "");
    EXPECT_TRUE(CountObserved(kThresholds.shortBand, plateau([](int, bool) { return true; }, 360, 60), kThresholds)
                    .slowedThroughout);

    // A ramp: every run slowed by its own amount, rising from 6.2, with
    // and without a tight cluster of 5% of the runs on it, 1.6% up (at its
    // very bottom such a cluster is the bottom of the runs, as a quiet band
    // is); a quiet band of 6% on a plateau of slowed runs stands.
    std::vector<Observed> ramp, clustered, band;
    for (int run = 0; run < 1000; ++run) {
        const double rising = 6.2 * (1 + 0.04 * std::sqrt(((run * 389) % 1000) / 1000.0));
        ramp.push_back({rising, true, true});
        clustered.push_back({run % 20 == 0 ? 6.3 + 0.0001 * (run % 3) : rising, true, true});
        band.push_back({run % 16 == 0 ? 6.0 + 0.0001 * (run % 3) : 6.0 * (1.004 + 0.02 * ((run * 389) % 1000) / 1000.0),
                        true, true});
    }
    for (const auto& [name, runs] : {std::pair{"ramp", ramp}, std::pair{"cluster on a ramp", clustered}}) {
        const JudgedRuns counted = CountObserved(kThresholds.shortBand, runs, kThresholds);
        EXPECT_TRUE(counted.slowedThroughout) << name;
        EXPECT_NE(counted.noFigure.find("slowed throughout"), std::string::npos) << name << ": " << counted.noFigure;
    }
    const JudgedRuns standing = CountObserved(kThresholds.shortBand, band, kThresholds);
    EXPECT_EQ(standing.noFigure, "");
    ASSERT_FALSE(standing.counted.empty());
    EXPECT_NEAR(Summarize(standing.counted).median, 6.0001, 0.0005);
}

TEST(SharedCore, AFigureOnItsOwnFloorComparesWhateverTheProbeRead) {
    // Every run's probe 30% above the baseline's, and the kernels' runs in
    // a tight band 30% slower: each figure stands on its own floor, and
    // that is what compares; a baseline without a probe compares with a
    // note.
    Measurements m = KernelMeasurements();
    for (int run = 0; run < 60; ++run) {
        AddRun(m.kernels[0], 7.8 + 0.001 * (run % 7), 1.4, 1.4, 1.3 * kQuietProbe);
        AddRun(m.kernels[1], 8.06 + 0.001 * (run % 7), 1.4, 1.4, 1.3 * kQuietProbe);
    }
    const ComparedResult baseline = QuietBaseline();
    const Report a = Analyze(StatsOptions{}, m, FixedProfile(), nullptr, &baseline);
    EXPECT_EQ(a.core.verdict, CoreVerdict::Quiet);  // alike throughout
    ASSERT_TRUE(a.comparison);
    ASSERT_TRUE(a.comparison->Routine("short") && a.comparison->Routine("short")->cells[1].against);
    EXPECT_EQ(a.comparison->Routine("short")->cells[1].against->verdict, Verdict::Slower);
    EXPECT_EQ(Render(OutputFormat::Text, a).find("not comparable"), std::string::npos);

    // A baseline without a figure of one kernel: this run's row says why,
    // in the baseline's own words, in every table.
    ComparedResult withoutLong = QuietBaseline();
    withoutLong.routines[1] = {"long", {}, "slowed throughout: a reason of the baseline's"};
    const Report missing = Analyze(StatsOptions{}, Series(false), FixedProfile(), nullptr, &withoutLong);
    for (OutputFormat format : {OutputFormat::Markdown, OutputFormat::Csv})
        EXPECT_NE(
            Render(format, missing).find("not compared: the baseline: slowed throughout: a reason of the baseline's"),
            std::string::npos)
            << Render(format, missing);

    ComparedResult old = QuietBaseline();
    old.core.reset();
    const Report withOld = Analyze(StatsOptions{}, Series(false), FixedProfile(), nullptr, &old);
    EXPECT_EQ(withOld.comparison->Routine("short")->cells[1].against->verdict, Verdict::NoChange);
    ASSERT_EQ(withOld.comparison->notes.size(), 1u);
    EXPECT_NE(withOld.comparison->notes[0].message.find("no core probe"), std::string::npos);
}

TEST(HonestMin, RunsFasterThanTheirClockAllowsAreLeftOutAndCounted) {
    Measurements m = Series(false);
    // Two runs whose clock rose and fell back between the calibrations:
    // 4.7 cycles for a kernel that cannot go below 6.
    m.kernels[0].runs[10].ticks = m.kernels[0].runs[10].ticks * 47 / 60;
    m.kernels[0].runs[20].ticks = m.kernels[0].runs[20].ticks * 47 / 60;
    const Report a = Analyze(StatsOptions{}, m, FixedProfile());
    EXPECT_EQ(a.routines[0].judged.tooFast, 2);
    EXPECT_EQ(a.routines[1].judged.tooFast, 0);
    EXPECT_EQ(a.routines[0].cycles->count, 58u);
    EXPECT_NEAR(a.routines[0].cycles->min, 6, 1e-3);
    const std::string text = Render(OutputFormat::Text, a);
    EXPECT_NE(text.find("Too fast for their clock: short 2, long 0 runs"), std::string::npos) << text;
}

TEST(HonestMin, TheFenceAloneDoesNotCutATightSeries) {
    // Quartiles 6.008 and 6.009: the outer fence is at 6.005, yet 6.001 is
    // within the kernel's own jitter, not 1% below the median.
    const std::vector<double> tight = {6.001, 6.008, 6.008, 6.008, 6.009, 6.009, 6.009, 6.008, 4.7};
    const std::vector<bool> expected = {false, false, false, false, false, false, false, false, true};
    EXPECT_EQ(FasterThanTheClockAllows(tight, kThresholds), expected);
    // Between the two conditions: below 1% under the median, yet inside a
    // wide spread's fence.
    const std::vector<double> wide = {5.0, 5.5, 6.0, 6.5, 7.0, 5.8, 6.2};
    EXPECT_EQ(FasterThanTheClockAllows(wide, kThresholds), std::vector<bool>(wide.size(), false));
    // Between the inner fence (1.5 IQR) and the outer one (3 IQR): a run
    // of a wide series' fast tail, not one faster than its clock.
    // Quartiles 6.1 and 6.3: the inner fence at 5.8, the outer at 5.5.
    const std::vector<double> tail = {5.7, 6.1, 6.1, 6.2, 6.2, 6.2, 6.3, 6.3, 6.4};
    EXPECT_EQ(FasterThanTheClockAllows(tail, kThresholds), std::vector<bool>(tail.size(), false));
}

TEST(HonestMin, ProbesReadLowByStretchedCalibrationsDoNotSetTheQuietFigure) {
    // As rare and scattered as such readings are: too few to be a floor.
    Measurements m = Series(false);
    for (std::size_t run = 0; run < 60; run += 12)
        m.kernels[0].runs[run].probe[0] = m.kernels[0].runs[run].probe[0] * 7 / 10;
    EXPECT_NEAR(QuietProbeCycles(m.kernels)[0], kQuietProbe, 0.001);

    // Nor do the probes of clock-unstable runs, whose clock is not known:
    // a third of the runs unstable, their probes reading 0.8% low (less
    // than the too-fast rule would catch).
    Measurements unstable = Series(false);
    for (RoutineSamples& kernel : unstable.kernels)
        for (std::size_t run = 0; run < 40; run += 3) {
            kernel.runs[run].clockAfter = kernel.runs[run].clockBefore * 1.05;
            // 0.992 at the run's own factor, 1.435 where the ticks were taken at 1.4
            kernel.runs[run].probe[0] = kernel.runs[run].probe[0] * 9678 / 10000;
        }
    EXPECT_NEAR(QuietProbeCycles(unstable.kernels)[0], kQuietProbe, 0.001);
}

// With every run's clock unstable, the clock is still given (over all the
// runs), since it is on such machines that it matters; no cycle figure is.
TEST(PerRunClock, EveryRunUnstableStillGivesTheClock) {
    Measurements m = Series(false);
    for (RoutineSamples& kernel : m.kernels)
        for (SampledRun& run : kernel.runs) run.clockAfter = run.clockBefore * 1.05;
    const Report a = Analyze(StatsOptions{}, m, FixedProfile());
    EXPECT_NEAR(a.clock.median, 1.4 * 1.025, 1e-3);
    EXPECT_EQ(a.clock.unstableRuns, 120);
    EXPECT_FALSE(a.routines[0].cycles);
    EXPECT_NE(Render(OutputFormat::Text, a).find("core 1.435 cycles per tick"), std::string::npos);
}

}  // namespace

// As many runs as a floor needs, and none within a band of each other:
// enough runs, slowed throughout; one fewer is too few to say.
TEST(QuietFloor, RunsEnoughForAFloorWithNoneAreSlowedNotTooFew) {
    std::vector<Observed> spreadOut;
    for (std::size_t run = 0; run < kThresholds.floorLeastRuns; ++run)
        spreadOut.push_back({6 + 0.5 * static_cast<double>(run), true, true});
    EXPECT_EQ(CountObserved(kThresholds.shortBand, spreadOut, kThresholds).noFigure,
              "slowed throughout: no 5% of the 6 runs within a quiet core's band");
    spreadOut.pop_back();
    EXPECT_EQ(CountObserved(kThresholds.shortBand, spreadOut, kThresholds).noFigure,
              "only 5 clock-stable runs, 6 needed");
}

// Each bound reaches every path that judges by it: the live analysis, a
// saved document read back by compare ("saved": one of schema 8 analysed
// again as show analyses it, an older one judged again from its runs'
// probe excess, not from the flags its writer set) and by show, a
// history's record and a comparison. Each row changes one bound; its
// effect must change with it.
TEST(Thresholds, EachBoundReachesEveryPathThatJudgesByIt) {
    // A saved short kernel of 130 runs: 6 at 6.000 beside a quiet probe,
    // the rest 0.33% up beside a probe 3% over its quiet figure. By a 2%
    // bound the 6 are too few to stand on, and the floor is a slowed state;
    // by 5% every run is quiet and the floor stands. The writer flagged
    // every run quiet: the reader judges them again from their excess.
    nlohmann::json kernel = {{"run_ticks", nlohmann::json::array()},
                             {"run_cycles_per_tick", nlohmann::json::array()},
                             {"run_clock_stable", nlohmann::json::array()},
                             {"run_core_quiet", nlohmann::json::array()},
                             {"run_probe_excess", nlohmann::json::array()}};
    for (int run = 0; run < 130; ++run) {
        kernel["run_ticks"].push_back(run < 6 ? 420000 + run : 421400 + run);
        kernel["run_cycles_per_tick"].push_back(1.0);
        kernel["run_clock_stable"].push_back(true);
        kernel["run_core_quiet"].push_back(true);
        kernel["run_probe_excess"].push_back(run < 6 ? 0.0 : 0.03);
    }
    const nlohmann::json saved = {{"schema_version", 6},  // columns of flags, judged again
                                  {"core", {{"quiet_probe_cycles_per_op", 0.2}}},
                                  {"kernels", {{"short", kernel}, {"long", kernel}}}};
    const auto countedRuns = [&](const std::string&, const Thresholds& t) -> double {
        std::string error;
        const std::optional<ComparedResult> result = ParseSavedResult(saved.dump(), t, error);
        EXPECT_TRUE(result) << error;
        return result ? static_cast<double>(result->routines[0].cycles.size()) : -1;
    };
    // The same runs all quiet, judged by a record 3.4% below their floor
    // whose band the writer gave as 50%: today's band judges, so by the
    // short kernel's 0.4% the floor is slowed throughout, by 5% it stands.
    nlohmann::json onRecord = saved;
    for (nlohmann::json& excess : onRecord["kernels"]["short"]["run_probe_excess"]) excess = 0.0;
    for (nlohmann::json& ticks : onRecord["kernels"]["short"]["run_ticks"]) ticks = 420000;
    onRecord["record"] = {{"figures",
                           {{{"name", "short"},
                             {"quiet", 5.8},
                             {"band", 0.5},
                             {"spread_low", 5.8},
                             {"spread_high", 5.8},
                             {"invocations", 5},
                             {"since", "2026-12-01T00:00:00Z"}}}}};
    const auto standsOnRecord = [&](const std::string&, const Thresholds& t) -> double {
        std::string error;
        const std::optional<ComparedResult> result = ParseSavedResult(onRecord.dump(), t, error);
        EXPECT_TRUE(result) << error;
        return result ? static_cast<double>(result->routines[0].cycles.size()) : -1;
    };
    // Two invocations of a methods row 0.5% apart: one record within a 1% band.
    const auto recordStands = [](const std::string& path, const Thresholds& t) -> double {
        const std::string row = path == "history" ? "barrett (random, 50-bit m)" : "div (random, 50-bit m)";
        std::vector<HistoryEntry> entries(2);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries[i].time = "2026-12-1" + std::to_string(i) + "T00:00:00Z";
            HistoryFigure& f = entries[i].routines.emplace_back();
            f.name = row;
            f.figure = 10.0 * (1 + 0.005 * static_cast<double>(i));
            entries[i].methodsBuild = "build";
        }
        return RecordOf(entries, t, {}, "build").Figure(row) != nullptr;
    };
    // Two results 3% apart, each counted by the bounds it carries.
    const auto verdict = [](const std::string&, const Thresholds& t) -> double {
        ComparedResult a, b;
        a.routines = b.routines = {{"short", {}, ""}};
        for (int run = 0; run < 40; ++run) {
            a.routines[0].cycles.push_back(6 + 0.001 * (run % 7));
            b.routines[0].cycles.push_back(a.routines[0].cycles.back() * 1.03);
        }
        a.thresholds = b.thresholds = t;
        const ResultsComparison compared = CompareResults({a, b});
        const std::optional<Comparison>& against = compared.routines[0].cells[1].against;
        return against ? static_cast<double>(against->verdict) : -1;
    };
    // The live rules. A quiet tenth of the runs is a floor when a floor
    // needs 5% of them, and a point below a slowed band when it needs 20%.
    std::vector<Observed> bimodal;
    for (int run = 0; run < 200; ++run) bimodal.push_back({run % 10 == 0 ? 6.0 : 6.3 + 0.001 * (run % 7), true, true});
    const auto floorStands = [&](const std::string&, const Thresholds& t) -> double {
        return static_cast<double>(CountObserved(t.shortBand, bimodal, t).counted.size());
    };
    const auto probeShared = [](const std::string&, const Thresholds& t) -> double {
        return OnSharedCore(0.2 * 1.03, 0.2, t);
    };
    const auto stealWarned = [](const std::string&, const Thresholds& t) -> double {
        ActivityDuring stolen;
        stolen.steal = 0.03;
        return static_cast<double>(ActivityWarnings(stolen, 100, t).size());
    };
    const Report standard = Analyze(StatsOptions{}, Series(false), FixedProfile());
    const auto liveOrSavedFigure = [&](const std::string& path, const Thresholds& t) -> double {
        if (path == "live")
            return Analyze(StatsOptions{}, JudgedBy(Series(false), t), FixedProfile()).routines[0].cycles.has_value();
        std::string error;
        const std::optional<ComparedResult> result = ParseSavedResult(Render(OutputFormat::Json, standard), t, error);
        EXPECT_TRUE(result) << error;
        return result && !result->routines[0].cycles.empty();
    };
    // Two saved runs 3% apart, as compare reads them back.
    Measurements slower = Series(false);
    for (RoutineSamples& kernel : slower.kernels)
        for (SampledRun& run : kernel.runs)
            run.ticks = static_cast<std::int64_t>(static_cast<double>(run.ticks) * 1.03);
    const std::string slowerText = Render(OutputFormat::Json, Analyze(StatsOptions{}, slower, FixedProfile()));
    const auto savedVerdict = [&](const std::string&, const Thresholds& t) -> double {
        std::string error;
        const std::optional<ComparedResult> a = ParseSavedResult(Render(OutputFormat::Json, standard), t, error);
        const std::optional<ComparedResult> b = ParseSavedResult(slowerText, t, error);
        EXPECT_TRUE(a && b) << error;
        if (!a || !b) return -1;
        const ResultsComparison compared = CompareResults({*a, *b});
        const std::optional<Comparison>& against = compared.routines[0].cells[1].against;
        return against ? static_cast<double>(against->verdict) : -1;
    };
    // show analyses a saved run again, by the bounds of the program that shows it.
    const auto shown = [](const Report& live, const Thresholds& t) {
        std::string error;
        std::optional<SavedDocument> saved = ParseSavedRun(Render(OutputFormat::Json, live), error);
        EXPECT_TRUE(saved && saved->run) << error;
        if (saved) saved->JudgeBy(t);
        std::optional<Report> report = saved && saved->run ? ShownReport(*saved->run, {}, error) : std::nullopt;
        EXPECT_TRUE(report) << error;
        return report;
    };
    const auto shownFigure = [&](const std::string&, const Thresholds& t) -> double {
        const std::optional<Report> report = shown(standard, t);
        return report && report->routines[0].cycles.has_value();
    };
    // A quarter of the runs straddle a 1.5% step of the clock around the
    // same mean (so their cycles stay at the floor): unstable by a 1%
    // bound, stable by 3%, on every path that reads the calibrations.
    Measurements stepped = Series(false);
    for (RoutineSamples& kernel : stepped.kernels)
        for (std::size_t run = 0; run < kernel.runs.size(); run += 4)
            kernel.runs[run].clockBefore = 1.4 / 1.0075, kernel.runs[run].clockAfter = 1.4 * 1.0075;
    const Report steppedReport = Analyze(StatsOptions{}, stepped, FixedProfile());
    const auto clockUnstable = [&](const std::string& path, const Thresholds& t) -> double {
        if (path == "live") return Analyze(StatsOptions{}, JudgedBy(stepped, t), FixedProfile()).clock.unstableRuns;
        if (path == "show") {
            const std::optional<Report> report = shown(steppedReport, t);
            return report ? report->clock.unstableRuns : -1;
        }
        std::string error;
        const std::optional<ComparedResult> result =
            ParseSavedResult(Render(OutputFormat::Json, steppedReport), t, error);
        EXPECT_TRUE(result) << error;
        return result ? static_cast<double>(result->routines[0].cycles.size()) : -1;
    };
    // A third of the runs slowed 10%: a shared core by a 20% share, a
    // quiet one by 50%, on every path that gives the core's verdict.
    const Report sharedReport = Analyze(StatsOptions{}, Series(true), FixedProfile());
    const auto coreVerdict = [&](const std::string& path, const Thresholds& t) -> double {
        if (path == "live")
            return static_cast<double>(Analyze(StatsOptions{}, JudgedBy(Series(true), t), FixedProfile()).core.verdict);
        const std::optional<Report> report = shown(sharedReport, t);
        return report ? static_cast<double>(report->core.verdict) : -1;
    };
    const auto intervalWidth = [](const std::string&, const Thresholds& t) -> double {
        const Interval i =
            Analyze(StatsOptions{}, JudgedBy(Series(false), t), FixedProfile()).routines[0].cycles->interval;
        return i.high - i.low;
    };
    Thresholds looseShared = kThresholds, narrowBand = kThresholds, widerNoise = kThresholds, wideShort = kThresholds;
    Thresholds denser = kThresholds, tolerant = kThresholds, manyRuns = kThresholds, narrowSpread = kThresholds;
    Thresholds steadyClock = kThresholds, fewerShared = kThresholds;
    steadyClock.clockStabilityBound = 0.03;
    fewerShared.sharedShareBound = 0.5;
    wideShort.shortBand = 0.05;
    denser.floorShare = 0.2;
    tolerant.stealBound = 0.05;
    manyRuns.floorLeastRuns = 1000;
    narrowSpread.figureSpread = 0.4;
    looseShared.sharedCoreBound = 0.05;
    narrowBand.otherBand = 0.002;
    widerNoise.noiseThreshold = 0.05;
    const struct {
        const char* bound;
        const Thresholds& changed;
        const char* path;
        std::function<double(const std::string&, const Thresholds&)> effect;
    } cases[] = {
        {"sharedCoreBound 2% -> 5%", looseShared, "live", probeShared},
        {"floorShare 5% -> 20%", denser, "live", floorStands},
        {"stealBound 2% -> 5%", tolerant, "live", stealWarned},
        {"floorLeastRuns 6 -> 1000", manyRuns, "live", liveOrSavedFigure},
        {"floorLeastRuns 6 -> 1000", manyRuns, "saved", liveOrSavedFigure},
        {"floorLeastRuns 6 -> 1000", manyRuns, "show", shownFigure},
        {"clockStabilityBound 1% -> 3%", steadyClock, "live", clockUnstable},
        {"clockStabilityBound 1% -> 3%", steadyClock, "saved", clockUnstable},
        {"clockStabilityBound 1% -> 3%", steadyClock, "show", clockUnstable},
        {"figureSpread 10% -> 40%", narrowSpread, "live", intervalWidth},
        {"sharedShareBound 20% -> 50%", fewerShared, "live", coreVerdict},
        {"sharedShareBound 20% -> 50%", fewerShared, "show", coreVerdict},
        {"sharedCoreBound 2% -> 5%", looseShared, "saved", countedRuns},
        {"shortBand 0.4% -> 5%", wideShort, "saved record", standsOnRecord},
        {"otherBand 1% -> 0.2%", narrowBand, "history", recordStands},
        {"noiseThreshold 1% -> 5%", widerNoise, "compare", verdict},
        {"noiseThreshold 1% -> 5%", widerNoise, "compare saved", savedVerdict},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bound) + " on the " + c.path + " path");
        EXPECT_NE(c.effect(c.path, kThresholds), c.effect(c.path, c.changed));
    }
    // What each says, where it says it: the bound in words, and in the
    // document beside the figures.
    EXPECT_EQ(
        CountObserved(denser.shortBand, bimodal, denser).noFigure.rfind("slowed throughout: 20 of the 200 runs", 0),
        0u);
    EXPECT_EQ(Analyze(StatsOptions{}, JudgedBy(Series(false), manyRuns), FixedProfile()).routines[0].judged.noFigure,
              "only 60 clock-stable runs, 1000 needed");
    std::string error;
    const std::optional<ComparedResult> few = ParseSavedResult(Render(OutputFormat::Json, standard), manyRuns, error);
    ASSERT_TRUE(few) << error;
    EXPECT_EQ(few->routines[0].missing, "only 60 clock-stable runs, 1000 needed");
    const nlohmann::json document = nlohmann::json::parse(
        Render(OutputFormat::Json, Analyze(StatsOptions{}, JudgedBy(Series(false), narrowSpread), FixedProfile())));
    EXPECT_EQ(document["thresholds"]["figure_spread"], 0.4);
    EXPECT_EQ(document["thresholds"]["floor_least_runs"], kThresholds.floorLeastRuns);
    // The flags and the band the writer set are not what counts: by today's
    // bounds, neither floor stands.
    EXPECT_EQ(countedRuns("saved", kThresholds), 0);
    EXPECT_EQ(standsOnRecord("saved record", kThresholds), 0);
}
