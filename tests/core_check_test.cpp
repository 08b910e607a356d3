// test64-stats' shared-core check, its honest minimum and its drift
// warning, on synthetic series.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis.h"
#include "core_check.h"
#include "formats.h"
#include "stats_series.h"
#include "system_profile.h"

namespace {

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

TEST(SharedCore, AQuietSeriesIsQuietWithNoSharedRun) {
    const Report a = Analyze(StatsOptions{}, Series(false), GlobalProfile);
    EXPECT_EQ(a.core.verdict, CoreVerdict::Quiet);
    EXPECT_EQ(a.core.sharedRuns, 0);
    EXPECT_EQ(a.core.clockStableRuns, 120);
    EXPECT_NEAR(a.core.quietProbe, kQuietProbe, 0.001);
    EXPECT_LT(a.core.probeSpread, 1.003);
    EXPECT_EQ(a.kernels[0].cyclesPerProduct->count, 60u);
    EXPECT_TRUE(WarningKinds(a).empty());
    const std::string text = FormatText(a);
    EXPECT_NE(text.find("\nCore: quiet (probe 0.200"), std::string::npos) << text;
}

TEST(SharedCore, TheBoundIsTwoPercentAboveTheQuietFigure) {
    EXPECT_FALSE(OnSharedCore(0.2 * 1.015, 0.2));
    EXPECT_TRUE(OnSharedCore(0.2 * 1.025, 0.2));
    EXPECT_TRUE(OnSharedCore(0.2 * 1.035, 0.2));
}

TEST(SharedCore, RunsWithASlowProbeAreLeftOutAndTheRestStand) {
    const Measurements m = Series(true);
    const Report a = Analyze(StatsOptions{}, m, GlobalProfile);
    EXPECT_EQ(a.core.verdict, CoreVerdict::Shared);
    EXPECT_EQ(a.core.sharedRuns, 40);  // 20 rounds of both kernels
    EXPECT_NEAR(a.core.sharedExcess, 0.30, 0.005);
    for (const KernelAnalysis& kernel : a.kernels) {
        EXPECT_EQ(kernel.runs.sharedCore, 20);
        ASSERT_TRUE(kernel.cyclesPerProduct);
        EXPECT_EQ(kernel.cyclesPerProduct->count, 40u);
        EXPECT_LT(kernel.cyclesPerProduct->max, 6.21);  // no slowed run among them
    }
    // The same figure as the quiet runs alone give.
    EXPECT_DOUBLE_EQ(a.kernels[0].cyclesPerProduct->median,
                     Analyze(StatsOptions{}, Series(false), GlobalProfile).kernels[0].cyclesPerProduct->median);
    EXPECT_EQ(WarningKinds(a), std::vector<std::string>{"shared_core"});
    const std::string text = FormatText(a);
    EXPECT_NE(text.find("\nCore: shared in 40 of 120 clock-stable runs"), std::string::npos) << text;
}

TEST(SharedCore, MostlySharedGivesNoCycleFigureRatherThanAHandful) {
    Measurements m = Series(false);
    for (KernelSamples& kernel : m.kernels)
        for (std::size_t run = 0; run < 40; ++run) kernel.probeTicks[run] = kernel.probeTicks[run] * 13 / 10;
    const Report a = Analyze(StatsOptions{}, m, GlobalProfile);
    EXPECT_TRUE(a.core.MostlyShared());
    EXPECT_FALSE(a.kernels[0].cyclesPerProduct);
    EXPECT_FALSE(a.kernels[1].cyclesPerProduct);
    const std::string text = FormatText(a);
    EXPECT_NE(text.find("short  no figure: the core was shared in 40 of 60 clock-stable runs"), std::string::npos)
        << text;
}

Baseline QuietBaseline() {
    Baseline baseline;
    baseline.path = "quiet.json";
    baseline.kernels = {{"short", {}}, {"long", {}}};
    for (int run = 0; run < 60; ++run) {
        baseline.kernels[0].cycles.push_back(6 + 0.001 * (run % 7));
        baseline.kernels[1].cycles.push_back(6.2 + 0.001 * (run % 7));
    }
    baseline.core = BaselineCore{kQuietProbe, 0, 120};
    return baseline;
}

TEST(SharedCore, ACoreSharedThroughoutIsNotComparedWithAQuietBaseline) {
    // Every run's probe and kernels 30% slower: the spread cannot show it,
    // the baseline's probe does.
    Measurements m = KernelMeasurements();
    for (int run = 0; run < 60; ++run) {
        AddRun(m.kernels[0], 7.8 + 0.001 * (run % 7), 1.4, 1.4, 1.3 * kQuietProbe);
        AddRun(m.kernels[1], 8.06 + 0.001 * (run % 7), 1.4, 1.4, 1.3 * kQuietProbe);
    }
    const Baseline baseline = QuietBaseline();
    const Report a = Analyze(StatsOptions{}, m, GlobalProfile, &baseline);
    EXPECT_EQ(a.core.verdict, CoreVerdict::Quiet);  // alike throughout
    ASSERT_TRUE(a.comparison && a.comparison->kernels[0] && a.comparison->kernels[1]);
    EXPECT_EQ(a.comparison->kernels[0]->verdict, Verdict::NotComparable);
    EXPECT_EQ(a.comparison->kernels[1]->verdict, Verdict::NotComparable);
    EXPECT_EQ(a.comparison->notComparable, "the core was shared in the current run: probe +30% over the baseline's");
    const std::string text = FormatText(a);
    EXPECT_NE(text.find("not comparable: the core was shared in the current run: probe +30%"), std::string::npos)
        << text;

    // The other way round: the baseline's core was the shared one.
    Baseline shared = QuietBaseline();
    shared.core->quietProbe = 1.3 * kQuietProbe;
    EXPECT_EQ(WhyNotComparable(Analyze(StatsOptions{}, Series(false), GlobalProfile).core, shared),
              "the core was shared in the baseline's run: probe +30% over this run's");
    Baseline mostlyShared = QuietBaseline();
    mostlyShared.core->sharedRuns = 70;
    EXPECT_EQ(WhyNotComparable(Analyze(StatsOptions{}, Series(false), GlobalProfile).core, mostlyShared),
              "the core was shared in the baseline's run: 70 of 120 runs");

    // Within the probe's noise, the comparison stands; without a probe in
    // the baseline it stands too, with a note.
    const Report same = Analyze(StatsOptions{}, Series(false), GlobalProfile, &baseline);
    EXPECT_EQ(same.comparison->notComparable, "");
    EXPECT_EQ(same.comparison->kernels[0]->verdict, Verdict::NoChange);
    Baseline old = QuietBaseline();
    old.core.reset();
    const Report withOld = Analyze(StatsOptions{}, Series(false), GlobalProfile, &old);
    EXPECT_EQ(withOld.comparison->kernels[0]->verdict, Verdict::NoChange);
    EXPECT_NE(withOld.comparison->note.find("no core probe"), std::string::npos);
}

TEST(HonestMin, RunsFasterThanTheirClockAllowsAreLeftOutAndCounted) {
    Measurements m = Series(false);
    // Two runs whose clock rose and fell back between the calibrations:
    // 4.7 cycles for a kernel that cannot go below 6.
    m.kernels[0].ticks[10] = m.kernels[0].ticks[10] * 47 / 60;
    m.kernels[0].ticks[20] = m.kernels[0].ticks[20] * 47 / 60;
    const Report a = Analyze(StatsOptions{}, m, GlobalProfile);
    EXPECT_EQ(a.kernels[0].runs.tooFast, 2);
    EXPECT_EQ(a.kernels[1].runs.tooFast, 0);
    EXPECT_EQ(a.kernels[0].cyclesPerProduct->count, 58u);
    EXPECT_NEAR(a.kernels[0].cyclesPerProduct->min, 6, 1e-3);
    const std::string text = FormatText(a);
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
    for (std::size_t run = 0; run < 15; ++run) m.kernels[0].probeTicks[run] = m.kernels[0].probeTicks[run] * 7 / 10;
    EXPECT_NEAR(QuietProbeCycles(m.kernels), kQuietProbe, 0.001);
}

TEST(Drift, BlockMediansThatMoveBeyondTheIntervalWarn) {
    StatsOptions options;
    options.precisionPercent = 0.5;
    // Five blocks of 20 runs; the core's figure climbs 2% from the third on.
    Measurements m = KernelMeasurements();
    for (int run = 0; run < 100; ++run) {
        const double level = run < 40 ? 6 : 6.12;
        AddRun(m.kernels[0], level + 0.001 * (run % 7), 1.4, 1.4);
        AddRun(m.kernels[1], 6.2 + 0.001 * (run % 7), 1.4, 1.4);
        if (run % 20 == 19) m.blockEnds.push_back(run + 1);
    }
    const Report a = Analyze(options, m, GlobalProfile);
    EXPECT_EQ(WarningKinds(a), std::vector<std::string>{"drift"});
    EXPECT_NE(
        a.warnings[0].message.find("short kernel: the median cycles drifted during the runs, from 6.003 to 6.123"),
        std::string::npos)
        << a.warnings[0].message;
    // Without --precision there are no blocks to speak of.
    EXPECT_TRUE(WarningKinds(Analyze(StatsOptions{}, m, GlobalProfile)).empty());
}

}  // namespace
