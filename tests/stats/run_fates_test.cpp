// Which runs count: the clock around each run, the shared-core check and
// the honest minimum, on synthetic series.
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
#include "analysis/compare_results.h"
#include "analysis/run_fates.h"
#include "documents/saved_document.h"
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
    baseline.run = "the baseline's run";
    baseline.possessive = "the baseline's";
    baseline.processor = FixedProfile().BrandText;
    baseline.routines = {{"short", {}, ""}, {"long", {}, ""}};
    for (int run = 0; run < 60; ++run) {
        baseline.routines[0].cycles.push_back(6 + 0.001 * (run % 7));
        baseline.routines[1].cycles.push_back(6.2 + 0.001 * (run % 7));
    }
    baseline.core = CoreState{kQuietProbe, 0, 0, 120};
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
    EXPECT_EQ(a.routines[0].runs.clockUnstable, 1);
    EXPECT_EQ(a.routines[1].runs.clockUnstable, 0);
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
    EXPECT_EQ(a.warnings[0].kind, "clock_wander");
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

TEST(PerRunClock, StabilityBoundIsOnePercentOfTheRunsFactor) {
    const std::pair<RunClock, bool> cases[] = {
        {{1.4, 1.4}, true},     {{1.4, 1.41}, true}, {{1.0, 1.0099}, true},
        {{1.0, 1.0102}, false}, {{1.7, 1.4}, false}, {{0.57, 1.03}, false},
    };
    for (const auto& [clock, stable] : cases) EXPECT_EQ(clock.Stable(), stable) << clock.before << " " << clock.after;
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
    EXPECT_FALSE(OnSharedCore(0.2 * 1.015, 0.2));
    EXPECT_TRUE(OnSharedCore(0.2 * 1.025, 0.2));
    EXPECT_TRUE(OnSharedCore(0.2 * 1.035, 0.2));
}

TEST(SharedCore, RunsWithASlowProbeAreLeftOutAndTheRestStand) {
    const Measurements m = Series(true);
    const Report a = Analyze(StatsOptions{}, m, FixedProfile());
    EXPECT_EQ(a.core.verdict, CoreVerdict::Shared);
    EXPECT_EQ(a.core.sharedRuns, 40);  // 20 rounds of both kernels
    EXPECT_NEAR(a.core.sharedExcess, 0.30, 0.005);
    for (const RoutineResult& kernel : a.routines) {
        EXPECT_EQ(kernel.runs.sharedCore, 20);
        ASSERT_TRUE(kernel.cycles);
        EXPECT_EQ(kernel.cycles->count, 40u);
        EXPECT_LT(kernel.cycles->max, 6.21);  // no slowed run among them
    }
    // The same figure as the quiet runs alone give.
    EXPECT_DOUBLE_EQ(a.routines[0].cycles->median,
                     Analyze(StatsOptions{}, Series(false), FixedProfile()).routines[0].cycles->median);
    EXPECT_EQ(WarningKinds(a), std::vector<std::string>{"shared_core"});
    const std::string text = Render(OutputFormat::Text, a);
    EXPECT_NE(text.find("\nCore: shared in 40 of 120 clock-stable runs"), std::string::npos) << text;
}

// Other work on the multiplier, the x87 unit or the SSE2 unit slows the
// kernels and not the ADDs: a run counts as quiet only when every leg of
// the probe does, each against its own quiet figure.
TEST(SharedCore, ARunIsSharedWhenAnyLegOfTheProbeReadsSlow) {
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
        EXPECT_NEAR(a.core.sharedExcess, 0.04, 0.002);
        ASSERT_TRUE(a.routines[0].cycles);
        EXPECT_LT(a.routines[0].cycles->medianCi.high, 6.01);  // the slowed runs left out
    }
}

TEST(SharedCore, MostlySharedGivesAFigureOnlyFromAsManyQuietRunsAsAsked) {
    Measurements m = Series(false);
    for (KernelSamples& kernel : m.kernels)
        for (std::size_t run = 0; run < 40; ++run) kernel.probeTicks[run][0] = kernel.probeTicks[run][0] * 13 / 10;
    const Report a = Analyze(StatsOptions{}, m, FixedProfile());
    EXPECT_TRUE(a.core.MostlyShared());
    EXPECT_FALSE(a.routines[0].cycles);
    EXPECT_FALSE(a.routines[1].cycles);
    const std::string text = Render(OutputFormat::Text, a);
    EXPECT_NE(text.find("short  no figure: the core was shared in 40 of 60 clock-stable runs"), std::string::npos)
        << text;

    // As many quiet runs as were asked for stand, however many others were
    // shared: the figure is theirs, and the result compares.
    StatsOptions twenty;
    twenty.runs = 20;
    const Report enough = Analyze(twenty, m, FixedProfile());
    EXPECT_EQ(enough.core.verdict, CoreVerdict::Shared);
    ASSERT_TRUE(enough.routines[0].cycles);
    EXPECT_EQ(enough.routines[0].cycles->count, 20u);
    EXPECT_LT(enough.routines[0].cycles->max, 6.01);
    const ComparedResult quietFile = AsCompared(Analyze(twenty, Series(false), FixedProfile()));
    EXPECT_EQ(WhyNotComparable(quietFile, AsCompared(enough)), "");
    EXPECT_NE(WhyNotComparable(quietFile, AsCompared(a)), "");
    // A saved document carries what was asked, and is read the same way.
    std::string error;
    const std::optional<ComparedResult> saved = ParseSavedResult(Render(OutputFormat::Json, enough), error, "s.json");
    ASSERT_TRUE(saved) << error;
    EXPECT_EQ(saved->core->quietRunsEnough, 40);
    EXPECT_EQ(WhyNotComparable(quietFile, *saved), "");

    // A core shared throughout: each leg slow in half the runs, the legs
    // apart, so that every leg's quiet figure is met in half the runs and
    // all of them together in one of 16, fewer than the quiet percentile.
    // Those runs are no quiet runs, however many were asked for.
    Measurements apart = KernelMeasurements();
    for (int run = 0; run < 160; ++run) {
        const auto slow = [&](int leg) { return (run >> leg) % 2 ? 1.1 : 1.0; };
        const std::array<double, kProbeLegCount - 1> legs = {kQuietLegs[0] * slow(1), kQuietLegs[1] * slow(2),
                                                             kQuietLegs[2] * slow(3)};
        AddRun(apart.kernels[0], 6 * slow(0), 1.4, 1.4, kQuietProbe * slow(0), legs);
        AddRun(apart.kernels[1], 6.2 * slow(0), 1.4, 1.4, kQuietProbe * slow(0), legs);
    }
    StatsOptions five;
    five.runs = 5;
    const Report throughout = Analyze(five, apart, FixedProfile());
    EXPECT_EQ(throughout.core.sharedRuns, 300);
    EXPECT_TRUE(throughout.core.TooFewQuietRuns());
    EXPECT_FALSE(throughout.routines[0].cycles);
}

TEST(SharedCore, ACoreSharedThroughoutIsNotComparedWithAQuietBaseline) {
    // Every run's probe and kernels 30% slower: the spread cannot show it,
    // the baseline's probe does.
    Measurements m = KernelMeasurements();
    for (int run = 0; run < 60; ++run) {
        AddRun(m.kernels[0], 7.8 + 0.001 * (run % 7), 1.4, 1.4, 1.3 * kQuietProbe);
        AddRun(m.kernels[1], 8.06 + 0.001 * (run % 7), 1.4, 1.4, 1.3 * kQuietProbe);
    }
    const ComparedResult baseline = QuietBaseline();
    const Report a = Analyze(StatsOptions{}, m, FixedProfile(), nullptr, &baseline);
    EXPECT_EQ(a.core.verdict, CoreVerdict::Quiet);  // alike throughout
    ASSERT_TRUE(a.comparison && a.routines[0].comparison && a.routines[1].comparison);
    EXPECT_EQ(a.routines[0].comparison->verdict, Verdict::NotComparable);
    EXPECT_EQ(a.routines[1].comparison->verdict, Verdict::NotComparable);
    EXPECT_EQ(a.comparison->notComparable, "the core was shared in the current run: probe +30% over the baseline's");
    const std::string text = Render(OutputFormat::Text, a);
    EXPECT_NE(text.find("not comparable: the core was shared in the current run: probe +30%"), std::string::npos)
        << text;

    // The other way round: the baseline's core was the shared one.
    ComparedResult shared = QuietBaseline();
    shared.core->quietProbe = 1.3 * kQuietProbe;
    EXPECT_EQ(Analyze(StatsOptions{}, Series(false), FixedProfile(), nullptr, &shared).comparison->notComparable,
              "the core was shared in the baseline's run: probe +30% over this run's");
    ComparedResult mostlyShared = QuietBaseline();
    mostlyShared.core->sharedRuns = 70;
    EXPECT_EQ(Analyze(StatsOptions{}, Series(false), FixedProfile(), nullptr, &mostlyShared).comparison->notComparable,
              "the core was shared in the baseline's run: 70 of 120 runs");

    // Within the probe's noise, the comparison stands; without a probe in
    // the baseline it stands too, with a note.
    const Report same = Analyze(StatsOptions{}, Series(false), FixedProfile(), nullptr, &baseline);
    EXPECT_EQ(same.comparison->notComparable, "");
    EXPECT_EQ(same.routines[0].comparison->verdict, Verdict::NoChange);
    ComparedResult old = QuietBaseline();
    old.core.reset();
    const Report withOld = Analyze(StatsOptions{}, Series(false), FixedProfile(), nullptr, &old);
    EXPECT_EQ(withOld.routines[0].comparison->verdict, Verdict::NoChange);
    ASSERT_EQ(withOld.comparison->notes.size(), 1u);
    EXPECT_NE(withOld.comparison->notes[0].find("no core probe"), std::string::npos);
}

TEST(HonestMin, RunsFasterThanTheirClockAllowsAreLeftOutAndCounted) {
    Measurements m = Series(false);
    // Two runs whose clock rose and fell back between the calibrations:
    // 4.7 cycles for a kernel that cannot go below 6.
    m.kernels[0].ticks[10] = m.kernels[0].ticks[10] * 47 / 60;
    m.kernels[0].ticks[20] = m.kernels[0].ticks[20] * 47 / 60;
    const Report a = Analyze(StatsOptions{}, m, FixedProfile());
    EXPECT_EQ(a.routines[0].runs.tooFast, 2);
    EXPECT_EQ(a.routines[1].runs.tooFast, 0);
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
    EXPECT_EQ(FasterThanTheClockAllows(tight), expected);
    // Between the two conditions: below 1% under the median, yet inside a
    // wide spread's fence.
    const std::vector<double> wide = {5.0, 5.5, 6.0, 6.5, 7.0, 5.8, 6.2};
    EXPECT_EQ(FasterThanTheClockAllows(wide), std::vector<bool>(wide.size(), false));
}

TEST(HonestMin, ProbesReadLowByStretchedCalibrationsDoNotSetTheQuietFigure) {
    Measurements m = Series(false);
    for (std::size_t run = 0; run < 15; ++run)
        m.kernels[0].probeTicks[run][0] = m.kernels[0].probeTicks[run][0] * 7 / 10;
    EXPECT_NEAR(QuietProbeCycles(m.kernels)[0], kQuietProbe, 0.001);

    // Nor do the probes of clock-unstable runs, whose clock is not known:
    // a third of the runs unstable, their probes reading 0.8% low (less
    // than the too-fast rule would catch).
    Measurements unstable = Series(false);
    for (KernelSamples& kernel : unstable.kernels)
        for (std::size_t run = 0; run < 40; run += 3) {
            kernel.clocks[run].after = kernel.clocks[run].before * 1.05;
            // 0.992 at the run's own factor, 1.435 where the ticks were taken at 1.4
            kernel.probeTicks[run][0] = kernel.probeTicks[run][0] * 9678 / 10000;
        }
    EXPECT_NEAR(QuietProbeCycles(unstable.kernels)[0], kQuietProbe, 0.001);
}

// With every run's clock unstable, the clock is still given (over all the
// runs), since it is on such machines that it matters; no cycle figure is.
TEST(PerRunClock, EveryRunUnstableStillGivesTheClock) {
    Measurements m = Series(false);
    for (KernelSamples& kernel : m.kernels)
        for (RunClock& clock : kernel.clocks) clock.after = clock.before * 1.05;
    const Report a = Analyze(StatsOptions{}, m, FixedProfile());
    EXPECT_NEAR(a.clock.median, 1.4 * 1.025, 1e-3);
    EXPECT_EQ(a.clock.unstableRuns, 120);
    EXPECT_FALSE(a.routines[0].cycles);
    EXPECT_NE(Render(OutputFormat::Text, a).find("core 1.435 cycles per tick"), std::string::npos);
}

}  // namespace
