// The engine: the stopping rule, the system's view of the core, core
// types and processor lists.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/run_fates.h"
#include "analysis/runs_judge.h"
#include "analysis/warnings.h"
#include "engine/core_activity.h"
#include "engine/core_clock.h"
#include "engine/core_type.h"
#include "cli/parse_options.h"
#include "engine/measure.h"
#include "engine/method_runs.h"
#include "engine/unit_costs.h"
#include "stats/fixtures.h"
#include "test_routines.h"
#include "x87_state.h"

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

namespace fs = std::filesystem;

std::vector<std::string> Kinds(const std::vector<Warning>& warnings) {
    std::vector<std::string> kinds;
    for (const Warning& warning : warnings) kinds.push_back(WarningKindName(warning.kind));
    return kinds;
}

// A fake root with processors 0 to 3, 1 and 3 the SMT siblings of 0 and 2,
// whose /proc files the test rewrites between two readings.
class FakeProc {
public:
    FakeProc() : root_(fs::temp_directory_path() / ("test64-proc-" + std::to_string(std::random_device{}()))) {
        for (int cpu = 0; cpu < 4; ++cpu) {
            const fs::path topology = root_ / ("sys/devices/system/cpu/cpu" + std::to_string(cpu)) / "topology";
            fs::create_directories(topology);
            std::ofstream(topology / "thread_siblings_list")
                << (cpu % 2 == 0 ? cpu : cpu - 1) << "-" << (cpu | 1) << "\n";
        }
        fs::create_directories(root_ / "proc/pressure");
    }
    ~FakeProc() { fs::remove_all(root_); }

    // user nice system idle iowait irq softirq steal, for every processor alike
    // but processor 1, which gets its own.
    void Stat(const std::string& everyCpu, const std::string& cpu1) const {
        std::ofstream stat(root_ / "proc/stat");
        stat << "cpu  1 2 3 4 5 6 7 8 0 0\n";
        for (int cpu = 0; cpu < 4; ++cpu) stat << "cpu" << cpu << " " << (cpu == 1 ? cpu1 : everyCpu) << " 0 0\n";
        stat << "intr 12345\nctxt 999\n";
    }
    void Pressure(unsigned long long someTotal) const {
        std::ofstream(root_ / "proc/pressure/cpu") << "some avg10=0.00 avg60=0.00 avg300=0.00 total=" << someTotal
                                                   << "\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n";
    }
    CoreActivity Read(unsigned cpu) const { return ReadProcActivity(root_.string(), cpu); }
    const fs::path& Root() const { return root_; }

private:
    fs::path root_;
};

// Progress after runs runs, counted of them counting, at seconds.
Progress At(int runs, int counted, double seconds, std::vector<double> precision = {}) {
    Progress progress;
    progress.runs = runs;
    progress.counted = counted;
    progress.seconds = seconds;
    progress.precision = std::move(precision);
    return progress;
}

// Stamps of a chain whose segments took these ticks, from 1000.
std::vector<std::uint64_t> Stamps(const std::vector<std::uint64_t>& segmentTicks) {
    std::vector<std::uint64_t> stamps = {1000};
    for (std::uint64_t ticks : segmentTicks) stamps.push_back(stamps.back() + ticks);
    return stamps;
}

// A calibration of ten segments of 24,000 cycles at 1.6 cycles per tick,
// each tick count scaled as given; the ends carry the fences' cost.
double CyclesPerTick(const std::vector<double>& scale) {
    std::vector<std::uint64_t> ticks;
    for (std::size_t s = 0; s < scale.size(); ++s)
        ticks.push_back(static_cast<std::uint64_t>(15000 * scale[s]) + (s == 0 || s + 1 == scale.size() ? 40 : 0));
    return 24000 / MedianSegmentTicks(Stamps(ticks));
}

TEST(Calibration, AnInterruptionInASegmentLeavesTheClockAndAClockStepMovesIt) {
    const std::vector<double> steady(10, 1.0);
    EXPECT_DOUBLE_EQ(CyclesPerTick(steady), 1.6);
    struct Case {
        const char* what;
        std::vector<double> before, after;
        bool stable;
    } cases[] = {
        {"nothing happened", steady, steady, true},
        {"a 30 us interruption in one segment after", steady, {1, 1, 1, 1, 1, 4.2, 1, 1, 1, 1}, true},
        {"interruptions in three segments, and in an end", {1, 1, 2, 1, 1, 1.5, 1, 1.1, 1, 9}, steady, true},
        {"the clock stepped by 5% before the after chain", steady, std::vector<double>(10, 1.05), false},
        {"the clock stepped by 5% inside it", steady, {1, 1, 1, 1.05, 1.05, 1.05, 1.05, 1.05, 1.05, 1.05}, false},
        {"interrupted for most of the chain", steady, {1, 1.5, 1.5, 1.5, 1.5, 1.5, 1, 1, 1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ((RunClock{CyclesPerTick(c.before), CyclesPerTick(c.after)}.Stable(kThresholds.clockStabilityBound)),
                  c.stable);
    }
    // The probe read as its median segment: one interrupted segment does
    // not slow it, a sibling's work in every segment does.
    EXPECT_DOUBLE_EQ(MedianSegmentTicks(Stamps({100, 100, 100, 900, 100, 100, 100, 100})), 100);
    EXPECT_DOUBLE_EQ(MedianSegmentTicks(Stamps({130, 125, 130, 128, 130, 126, 130, 130})), 129);
    // Too few segments to set the ends aside: all of them.
    EXPECT_DOUBLE_EQ(MedianSegmentTicks(Stamps({100, 300})), 200);
    EXPECT_DOUBLE_EQ(MedianSegmentTicks(Stamps({})), 0);
}

// The chain and each probe leg under both conventions: every callee-saved
// register (on Windows rsi, rdi and xmm6 to xmm15 too) comes back as it
// was, and the x87 stack empty, as the FMUL leg found it.
template <std::size_t Leg>
std::int64_t StampLeg() {
    std::uint64_t stamps[kProbeSegments + 1];
    kProbeLegs[Leg].stamp(kProbeLegs[Leg].iterations / kProbeSegments, kProbeSegments, stamps);
    return static_cast<std::int64_t>(stamps[kProbeSegments] > stamps[0]);
}

std::int64_t StampChain() {
    std::uint64_t stamps[kCalibrationSegments + 1];
    StampDependentImulSegments(100, kCalibrationSegments, stamps);
    return static_cast<std::int64_t>(stamps[kCalibrationSegments] > stamps[0]);
}

TEST(Calibration, TheChainAndTheProbeLegsKeepTheCallingConvention) {
    const std::pair<const char*, std::int64_t (*)()> routines[] = {
        {"chain", StampChain}, {"add", StampLeg<0>},     {"imul", StampLeg<1>},
        {"fmul", StampLeg<2>}, {"pmuludq", StampLeg<3>},
    };
    for (const auto& [name, routine] : routines) {
        SCOPED_TRACE(name);
        std::int64_t stampsRose = 0;
        EXPECT_EQ(CallWithCanaries(routine, &stampsRose), 0u);
        EXPECT_EQ(stampsRose, 1);
        EXPECT_EQ(X87TagWord(), 0xFFFF);
    }
}

// The units' legs and the methods' assembly loops save what the two
// conventions keep, and leave the x87 stack empty; each leg is the one of
// its unit, and its reading is a cost a unit can have.
template <std::size_t U>
std::int64_t StampUnitLeg() {
    std::uint64_t stamps[kProbeSegments + 1];
    kUnitLegs[U].stamp(kUnitLegs[U].iterations / kProbeSegments, kProbeSegments, stamps);
    return static_cast<std::int64_t>(stamps[kProbeSegments] > stamps[0]);
}

template <std::size_t... U>
void ExpectUnitLegsKeepTheConvention(const CpuFeatures& cpu, std::index_sequence<U...>) {
    for (const auto& [u, routine] : {std::pair{U, &StampUnitLeg<U>}...}) {
        SCOPED_TRACE(UnitName(kUnitLegs[u].unit));
        EXPECT_EQ(kUnitLegs[u].unit, static_cast<Unit>(u));
        if (!kUnitLegs[u].available(cpu)) continue;
        std::int64_t stampsRose = 0;
        EXPECT_EQ(CallWithCanaries(routine, &stampsRose), 0u);
        EXPECT_EQ(stampsRose, 1);
        EXPECT_EQ(X87TagWord(), 0xFFFF);
    }
}

MethodOperands loopOperands;
std::int64_t (*loopUnderTest)(MethodOperands&) = nullptr;
std::int64_t RunLoopUnderTest() { return loopUnderTest(loopOperands) > 0; }

TEST(UnitCosts, LegsAndLoopsKeepTheCallingConventionAndReadPlausibleCosts) {
    const CpuFeatures cpu = QueryCpuFeatures();
    ExpectUnitLegsKeepTheConvention(cpu, std::make_index_sequence<kUnitCount>{});
    UnitCosts costs{};
    MeasureUnitCosts(cpu, 3, costs);
    for (std::size_t u = 0; u < kUnitCount; ++u) {
        SCOPED_TRACE(UnitName(static_cast<Unit>(u)));
        EXPECT_EQ(costs[u].has_value(), kUnitLegs[u].available(cpu));
        if (!costs[u]) continue;
        // An instruction takes at least a twentieth of a cycle, and no
        // divider 100.
        EXPECT_GE(*costs[u], 0.05);
        EXPECT_LE(*costs[u], 100.0);
    }
    FillRandomOperands(loopOperands, 1000003, 1);
    for (const Method& method : Methods())
        for (const MethodVariant& variant : method.variants) {
            if (!variant.loop || !variant.supported(cpu)) continue;
            SCOPED_TRACE(variant.loop);
            method.prepare(loopOperands);
            loopUnderTest = variant.throughput;
            std::int64_t ran = 0;
            EXPECT_EQ(CallWithCanaries(RunLoopUnderTest, &ran), 0u);
            EXPECT_EQ(ran, 1);
        }
}

// The chain itself on this machine: a reading between every two segments,
// each later than the one before, so that each segment took its own time.
// (How closely the median segment reads the whole chain's clock depends on
// the host's load, and is measured by the calibration-segments study,
// tests/studies/, not asserted here: the median's arithmetic is tested on
// synthetic stamps above.)
TEST(Calibration, TheChainReadsTheCounterBetweenEverySegment) {
    std::uint64_t stamps[kCalibrationSegments + 2];
    stamps[kCalibrationSegments + 1] = 0x5eed;
    StampDependentImulSegments(kCalibrationChainIterations / kCalibrationSegments, kCalibrationSegments, stamps);
    for (std::size_t segment = 1; segment <= kCalibrationSegments; ++segment)
        EXPECT_GT(stamps[segment], stamps[segment - 1]) << "segment " << segment;
    EXPECT_EQ(stamps[kCalibrationSegments + 1], 0x5eedu);  // no reading past the last
}

// Each leg of the probe on this machine, in cycles per operation: between
// an eighth (eight units at once) and two (one unit at half pace, shared)
// on any x86-64 core. The median of five readings, as an interrupt can
// stretch one.
TEST(Calibration, TheProbeLegsReadPlausibleCyclesPerOperation) {
    for (std::size_t leg = 0; leg < kProbeLegCount; ++leg) {
        SCOPED_TRACE(kProbeLegs[leg].name);
        std::vector<double> readings;
        for (int reading = 0; reading < 5; ++reading) {
            const double cyclesPerTick = MeasureCyclesPerTick();
            readings.push_back(ProbeCyclesPerOp(MeasureProbeTicks()[leg], cyclesPerTick, leg));
        }
        std::sort(readings.begin(), readings.end());
        EXPECT_GE(readings[2], 0.125);
        EXPECT_LE(readings[2], 2.0);
    }
}

// Each run between the calibration just before it and the one just after,
// which is the next run's before: a step of the clock shows in the one run
// that straddles it, and the runs after it read the new clock.
TEST(RunRounds, EachRunsBeforeIsTheCalibrationJustBeforeIt) {
    std::vector<double> readings = {1.4, 1.4, 1.4, 1.7, 1.7, 1.7, 1.7};
    std::size_t next = 0;
    RoutineSamples a, b;
    RunRounds(
        {[] { return std::int64_t{1000}; }, [] { return std::int64_t{2000}; }}, 3, {&a, &b},
        [&] { return readings[next++]; }, [] { return ProbeTicks{}; });
    EXPECT_EQ(next, readings.size());
    const std::vector<RunClock> expectedA = {{1.4, 1.4}, {1.4, 1.7}, {1.7, 1.7}};
    const std::vector<RunClock> expectedB = {{1.4, 1.4}, {1.7, 1.7}, {1.7, 1.7}};
    for (std::size_t run = 0; run < 3; ++run) {
        EXPECT_EQ(a.runs[run].clockBefore, expectedA[run].before) << run;
        EXPECT_EQ(a.runs[run].clockAfter, expectedA[run].after) << run;
        EXPECT_EQ(b.runs[run].clockBefore, expectedB[run].before) << run;
        EXPECT_EQ(b.runs[run].clockAfter, expectedB[run].after) << run;
    }
    // Only the run that straddles the step.
    EXPECT_EQ(a.UnstableRuns() + b.UnstableRuns(), 1);
}

TEST(Precision, EnoughRunsFollowsTheCountedRunsTheTargetOrTheTime) {
    StatsOptions fixed;
    fixed.runsToCount = 30;
    fixed.maxSeconds = 10;
    EXPECT_FALSE(EnoughRuns(fixed, At(20, 20, 1)));
    EXPECT_TRUE(EnoughRuns(fixed, At(30, 30, 1)));
    // Runs left out are made up for: 30 run, 24 counted, time left.
    EXPECT_FALSE(EnoughRuns(fixed, At(30, 24, 1)));
    EXPECT_TRUE(EnoughRuns(fixed, At(45, 30, 2)));
    // Within the time only: then the figure is what the counted runs give.
    EXPECT_TRUE(EnoughRuns(fixed, At(300, 12, 10)));
    // The time bounds only the making up: --runs runs always run.
    EXPECT_FALSE(EnoughRuns(fixed, At(20, 5, 11)));

    StatsOptions adaptive;
    adaptive.precisionPercent = 0.5;
    adaptive.maxSeconds = 10;
    EXPECT_FALSE(EnoughRuns(adaptive, At(20, 20, 1, {0.004, 0.006})));  // long is not there yet
    EXPECT_TRUE(EnoughRuns(adaptive, At(20, 20, 1, {0.004, 0.005})));
    EXPECT_FALSE(EnoughRuns(adaptive, At(20, 0, 9.9, {INFINITY, INFINITY})));
    EXPECT_TRUE(EnoughRuns(adaptive, At(20, 0, 10, {INFINITY, INFINITY})));  // out of time

    // The kernels' least span: neither the counted runs nor the target stop
    // the runs before it, nor does a --max-seconds shorter than it wait
    // for it. A 0.06 s invocation that fell into one busy spell is over.
    EXPECT_FALSE(EnoughRuns(fixed, At(114, 101, 0.06), kMinSeconds));
    EXPECT_FALSE(EnoughRuns(fixed, At(3000, 2900, kMinSeconds - 0.01), kMinSeconds));
    EXPECT_TRUE(EnoughRuns(fixed, At(3000, 2900, kMinSeconds), kMinSeconds));
    EXPECT_FALSE(EnoughRuns(adaptive, At(20, 20, 0.06, {0.004, 0.005}), kMinSeconds));
    EXPECT_TRUE(EnoughRuns(adaptive, At(20, 20, kMinSeconds, {0.004, 0.005}), kMinSeconds));
    StatsOptions brief = fixed;
    brief.maxSeconds = 0.5;
    EXPECT_TRUE(EnoughRuns(brief, At(100, 30, 0.5), kMinSeconds));
    EXPECT_FALSE(EnoughRuns(brief, At(100, 30, 0.49), kMinSeconds));
}

// The block loop that the kernels and every methods row share: --runs
// runs exactly; --precision stops each series once its own medians are
// precise enough, so a noisier one runs longer.
TEST(RunBlocks, StopAtTheRunsAskedOrWhenTheMediansArePreciseEnough) {
    // spread: the quiet runs' jitter; slowedEvery: one run in so many
    // slowed by 10%; noFloor: every run slowed by its own amount.
    const auto runsUntilEnough = [](const StatsOptions& options, double spread, int slowedEvery = 0,
                                    double minSeconds = 0, bool noFloor = false, int unstableEvery = 0) {
        RoutineSamples throughput, latency;
        int added = 0;
        const auto runBlock = [&](int rounds) {
            for (int round = 0; round < rounds; ++round, ++added) {
                const double jitter = spread * ((added * 37) % 100) / 100;  // evenly spread, in no order
                double slow = slowedEvery && added % slowedEvery == 0 ? 1.1 : 1;
                if (noFloor) slow = 1 + 0.003 * added;
                const double after = unstableEvery && added % unstableEvery == 1 ? 1.8 : 1.7;
                AddRun(throughput, (2 + jitter) * slow, 1.7, after);
                AddRun(latency, (10 + jitter) * slow, 1.7, after);
            }
        };
        const Progress progress = RunBlocks(
            options, {&throughput, &latency}, runBlock,
            RunsJudge(QuietProbe{kQuietProbe, kQuietLegs[0], kQuietLegs[1], kQuietLegs[2]}), {}, nullptr, minSeconds);
        EXPECT_EQ(static_cast<int>(latency.runs.size()), progress.runs);
        return progress;
    };
    StatsOptions fixed;
    fixed.runsToCount = 123;
    EXPECT_EQ(runsUntilEnough(fixed, 0.01).runs, 123);
    EXPECT_EQ(runsUntilEnough(fixed, 0.01).counted, 123);
    // One run in 20 slowed (an interrupt's stretch): the runs go on until
    // 123 count.
    const Progress few = runsUntilEnough(fixed, 0.01, 20);
    EXPECT_GE(few.counted, 123);
    EXPECT_LT(few.runs, 140);
    // A third slowed: the floor stands on the rest, and the share left out
    // is the progress line's.
    const Progress third = runsUntilEnough(fixed, 0.01, 3);
    EXPECT_GE(third.counted, 123);
    EXPECT_TRUE(third.mostlyShared);
    EXPECT_NEAR(third.leftOut, 1.0 / 3, 0.02);
    // A tenth slowed and a fifth clock-unstable: the progress line's share
    // counts both, and names the clock as the most.
    const Progress unstable = runsUntilEnough(fixed, 0.01, 10, 0, false, 5);
    EXPECT_FALSE(unstable.mostlyShared);
    EXPECT_NEAR(unstable.leftOut, 0.1 + 0.2, 0.03);
    // The least span holds the runs on, though enough count.
    StatsOptions budget = fixed;
    budget.maxSeconds = 2;
    const Progress spanned = runsUntilEnough(budget, 0.01, 0, 0.2);
    EXPECT_GE(spanned.seconds, 0.2);
    EXPECT_LT(spanned.seconds, 1);
    EXPECT_GT(spanned.runs, 123);
    // No floor to stand on: none counts, no figure is precise, and the runs
    // go on to the budget, with --precision too.
    budget.maxSeconds = 0.2;
    const Progress busy = runsUntilEnough(budget, 0.01, 0, 0, true);
    EXPECT_EQ(busy.counted, 0);
    EXPECT_GE(busy.seconds, 0.2);
    StatsOptions preciseBudget = budget;
    preciseBudget.precisionPercent = 1;
    const Progress busyPrecise = runsUntilEnough(preciseBudget, 0.01, 0, 0, true);
    EXPECT_GE(busyPrecise.seconds, 0.2);
    EXPECT_TRUE(std::isinf(busyPrecise.precision[0]));

    // A figure's precision spans the middle of its runs, which more runs do
    // not narrow: a band tighter than asked stops soon, a wider one runs to
    // the budget and says how precise it is.
    StatsOptions precise;
    precise.precisionPercent = 0.05;
    precise.maxSeconds = 0.5;
    const Progress tight = runsUntilEnough(precise, 0.002), loose = runsUntilEnough(precise, 0.015);
    ASSERT_EQ(tight.precision.size(), 2u);
    EXPECT_LE(tight.precision[0], 0.0005);
    EXPECT_LE(tight.precision[1], 0.0005);
    EXPECT_LT(tight.seconds, 0.5);
    ASSERT_EQ(loose.precision.size(), 2u);
    EXPECT_GT(loose.precision[0], 0.0005);
    EXPECT_GE(loose.seconds, 0.5);
    EXPECT_LT(tight.runs, loose.runs);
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

TEST(CoreType, WindowsEfficiencyClassesNameTheKinds) {
    // Two P-cores with two threads each (class 1), four E-cores (class 0).
    const auto hybrid = CoreRecords({{0x3, 1}, {0xC, 1}, {0x10, 0}, {0x20, 0}, {0x40, 0}, {0x80, 0}});
    EXPECT_EQ(CoreTypeFromRecords(hybrid, 1), CoreType::Performance);
    EXPECT_EQ(CoreTypeFromRecords(hybrid, 6), CoreType::Efficiency);
    EXPECT_EQ(CoreTypeFromRecords(hybrid, 9), std::nullopt);
    EXPECT_EQ(CoreTypeFromRecords(CoreRecords({{0x3, 0}, {0xC, 0}}), 2), CoreType::NotHybrid);
}

TEST(CoreActivity, ABusySiblingStealAndPressureEachWarn) {
    const FakeProc proc;
    proc.Stat("100 0 50 1000 0 0 0 0", "100 0 50 1000 0 0 0 0");
    proc.Pressure(1'000'000);
    const CoreActivity before = proc.Read(0);
    EXPECT_EQ(before.siblings, std::vector<unsigned>{1});
    // Over 200 ticks: the sibling worked 150 of them, processor 0 lost 10 to
    // steal, and tasks waited 0.3 s of the 1 s.
    proc.Stat("110 0 60 1170 0 0 0 10", "200 0 100 1050 0 0 0 0");
    proc.Pressure(1'300'000);
    const ActivityDuring during = Between(before, proc.Read(0), 1.0);
    ASSERT_TRUE(during.siblingBusy && during.steal && during.pressure);
    EXPECT_DOUBLE_EQ(*during.siblingBusy, 0.75);
    EXPECT_DOUBLE_EQ(*during.steal, 0.05);
    EXPECT_DOUBLE_EQ(*during.pressure, 0.3);
    const std::vector<Warning> warnings = ActivityWarnings(during, 202, kThresholds);
    EXPECT_EQ(Kinds(warnings), (std::vector<std::string>{"sibling_busy", "steal", "cpu_pressure"}));
    EXPECT_NE(warnings[0].message.find("processor 0's SMT sibling (processor 1) was busy 75%"), std::string::npos)
        << warnings[0].message;
    EXPECT_NE(warnings[1].message.find("5.0% of processor 0's time"), std::string::npos) << warnings[1].message;

    // A quiet stretch of the same machine warns of nothing.
    const CoreActivity quietBefore = proc.Read(0);
    proc.Stat("120 0 70 1560 0 0 0 10", "201 0 101 1448 0 0 0 0");
    proc.Pressure(1'310'000);
    EXPECT_TRUE(ActivityWarnings(Between(quietBefore, proc.Read(0), 1.0), 202, kThresholds).empty());

    // A sibling waiting on its disk (iowait) is idle, not busy.
    const CoreActivity waitingBefore = proc.Read(0);
    proc.Stat("130 0 80 1950 0 0 0 10", "202 0 102 1449 398 0 0 0");
    const ActivityDuring waiting = Between(waitingBefore, proc.Read(0), 1.0);
    ASSERT_TRUE(waiting.siblingBusy);
    EXPECT_DOUBLE_EQ(*waiting.siblingBusy, 2.0 / 401);
}

#ifdef __linux__
// The thread's involuntary switches, not its voluntary ones: sleeping fifty
// times is fifty voluntary switches, and no sign of other work.
TEST(CoreActivity, SleepingIsNoPreemption) {
    const unsigned cpu = CurrentCpu();
    const CoreActivity before = ReadCoreActivity(cpu);
    for (int sleep = 0; sleep < 50; ++sleep) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const ActivityDuring during = Between(before, ReadCoreActivity(cpu), 0.01);
    ASSERT_TRUE(during.involuntarySwitches);
    EXPECT_LT(*during.involuntarySwitches, 25);
}
#endif

TEST(CoreActivity, NoSiblingsNoFilesAndPreemptions) {
    FakeProc proc;
    // A processor alone on its core: no sibling, so no sibling warning.
    std::ofstream(proc.Root() / "sys/devices/system/cpu/cpu2/topology/thread_siblings_list") << "2\n";
    proc.Stat("100 0 50 1000 0 0 0 0", "100 0 50 1000 0 0 0 0");
    const CoreActivity before = proc.Read(2);
    proc.Stat("100 0 50 1200 0 0 0 0", "300 0 50 1000 0 0 0 0");
    const ActivityDuring during = Between(before, proc.Read(2), 1.0);
    EXPECT_TRUE(during.siblings.empty());
    EXPECT_FALSE(during.siblingBusy);
    EXPECT_TRUE(ActivityWarnings(during, 202, kThresholds).empty());

    // A system without these files (an old kernel, a container) gives nothing.
    const CoreActivity none = ReadProcActivity("/nonexistent-test64-root", 0);
    EXPECT_TRUE(none.siblings.empty());
    EXPECT_FALSE(none.steal || none.pressureMicroseconds);

    // 21 involuntary switches in 202 runs warn; 20 do not.
    ActivityDuring preempted;
    preempted.involuntarySwitches = 21;
    EXPECT_EQ(Kinds(ActivityWarnings(preempted, 202, kThresholds)), std::vector<std::string>{"preempted"});
    preempted.involuntarySwitches = 20;
    EXPECT_TRUE(ActivityWarnings(preempted, 202, kThresholds).empty());
}

TEST(CoreActivity, CpuListsAsLinuxWritesThem) {
    EXPECT_EQ(ParseCpuList("0-3,8\n"), (std::vector<unsigned>{0, 1, 2, 3, 8}));
    EXPECT_EQ(ParseCpuList("5"), std::vector<unsigned>{5});
    EXPECT_EQ(ParseCpuList("2,66"), (std::vector<unsigned>{2, 66}));
    EXPECT_TRUE(ParseCpuList("3-1").empty());
    EXPECT_TRUE(ParseCpuList("x").empty());
}

TEST(CoreActivity, WindowsAnswersGiveTheSiblingsAndTheirBusyTime) {
    // Four cores, processors paired 0-1, 2-3, 4-5, 6-7.
    const std::vector<unsigned char> records = CoreRecords({{0x03}, {0x0c}, {0x30}, {0xc0}});
    EXPECT_EQ(CoreProcessorsFromRecords(records, 5), (std::vector<unsigned>{4, 5}));
    EXPECT_EQ(CoreProcessorsFromRecords(records, 9), std::vector<unsigned>{});
    EXPECT_EQ(CoreProcessorsFromRecords(CoreRecords({{0x01, 0, 1}}), 64), std::vector<unsigned>{64});
    // A truncated answer stops at the damage.
    std::vector<unsigned char> cut = records;
    cut.resize(60);
    EXPECT_EQ(CoreProcessorsFromRecords(cut, 2), std::vector<unsigned>{});

    // Processor 4's sibling 5 idle for 200 of 1000 cycles: busy 80%.
    CoreActivity before, after;
    before.cpu = after.cpu = 4;
    before.siblings = after.siblings = {5};
    std::vector<std::uint64_t> idle(8, 0);
    idle[5] = 5000;
    before.siblingTimes = SiblingTimesFromIdleCycles(idle, {5}, 100'000);
    idle[5] = 5200;
    after.siblingTimes = SiblingTimesFromIdleCycles(idle, {5}, 101'000);
    const ActivityDuring during = Between(before, after, 1.0);
    EXPECT_DOUBLE_EQ(*during.siblingBusy, 0.8);
    EXPECT_EQ(Kinds(ActivityWarnings(during, 202, kThresholds)), std::vector<std::string>{"sibling_busy"});
    // An idle sibling: no warning.
    idle[5] = 6000;
    after.siblingTimes = SiblingTimesFromIdleCycles(idle, {5}, 101'000);
    EXPECT_TRUE(ActivityWarnings(Between(before, after, 1.0), 202, kThresholds).empty());
}

}  // namespace

namespace {

// The methods' progress names each row once, counting to all of them.
TEST(MethodRuns, TheProgressCountsEachRowOnceToAll) {
    const StatsOptions options =
        *ParseStatsOptions({"--methods=div,shoup", "--runs", "5", "--warmup", "0", "--max-seconds", "1"})
             .As<StatsOptions>();
    std::vector<std::string> said;
    const MethodsMeasured measured = MeasureMethods(options, {}, [&](const std::string& row) { said.push_back(row); });
    ASSERT_EQ(measured.rows.size(), 4u);
    std::vector<std::string> expected;
    for (const char* method : {"div", "shoup"})
        for (const OperandSet set : {OperandSet::Random50Bit, OperandSet::LargestModulus})
            expected.push_back(MethodRowName(method, set) + ", " + std::to_string(expected.size() + 1) + " of 4");
    // After the first row, each says about how long the rest takes.
    ASSERT_EQ(said.size(), expected.size());
    EXPECT_EQ(said[0], expected[0]);
    for (std::size_t row = 1; row < said.size(); ++row) {
        EXPECT_EQ(said[row].rfind(expected[row] + ", about ", 0), 0u) << said[row];
        EXPECT_TRUE(said[row].ends_with(" s to go")) << said[row];
    }
}

}  // namespace
