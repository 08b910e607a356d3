// Where --pin auto runs: which processors read quiet, the one chosen, and
// the move off a core that turns busy, on fixture readings and runs; the
// system's side (reading, pinning) is the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "analysis/processor_choice.h"
#include "analysis/runs_judge.h"
#include "cli/placement.h"
#include "output/common/report_words.h"
#include "stats/fixtures.h"

namespace {

// A reading of the legs' quiet figures, its ADDs and PMULUDQs raised by
// `busy` (0.25: a quarter), as a busy sibling raises them.
ProcessorReading Read(unsigned cpu, double busy = 0, std::string kind = "") {
    return {cpu, std::move(kind), {0.205 * (1 + busy), 0.336, 1.0, 0.495 * (1 + busy)}};
}

// The record of the probe's legs at the quiet figures, 2% apart.
ProcessorRecord LegsRecord() {
    ProcessorRecord record;
    const double quiet[] = {0.205, 0.336, 1.0, 0.495};
    for (std::size_t leg = 0; leg < kProbeLegCount; ++leg)
        record.figures.push_back({kProbeLegs[leg].name, quiet[leg], kThresholds.probeRecordBound, quiet[leg],
                                  quiet[leg] * 1.02, 4, "2027-01-02T10:00:00Z", "", true});
    return record;
}

std::vector<bool> QuietOnes(const std::vector<CandidateReading>& judged) {
    std::vector<bool> quiet;
    for (const CandidateReading& candidate : judged) quiet.push_back(candidate.quiet);
    return quiet;
}

TEST(ProcessorChoice, ReadingsAreJudgedByTheRecordOrByOneAnother) {
    const ProcessorRecord record = LegsRecord();
    // The ceiling is the highest agreeing figure and the band: 0.205 * 1.02 * 1.05.
    const double ceiling = 0.205 * 1.02 * 1.05 / 0.205 - 1;
    const std::vector<ProcessorReading> readings = {Read(0), Read(1, ceiling - 0.002), Read(2, ceiling + 0.002),
                                                    Read(3, 0.25)};
    const std::vector<CandidateReading> byRecord = JudgeReadings(readings, &record, kThresholds);
    EXPECT_EQ(QuietOnes(byRecord), (std::vector<bool>{true, true, false, false}));
    // At the ceiling itself still quiet, as a leg's floor there is not above its record.
    ProcessorReading atCeiling = Read(4);
    atCeiling.legs[0] = record.Figure("add")->Ceiling();
    EXPECT_TRUE(JudgeReadings(std::vector{atCeiling}, &record, kThresholds).front().quiet);
    EXPECT_EQ(byRecord[3].slowestLeg, "add");
    EXPECT_NEAR(byRecord[3].excess, 0.25, 1e-9);  // over the record's figure
    // Without a record, against the middle of the readings (the lower
    // median, 1.01 here): within probeRecordBound of it.
    const std::vector<ProcessorReading> among = {Read(0, 0.01),  Read(1),       Read(2, 0.01),
                                                 Read(3, 0.062), Read(4, 0.25), Read(5, 0.058)};
    const std::vector<CandidateReading> byOthers = JudgeReadings(among, nullptr, kThresholds);
    EXPECT_EQ(QuietOnes(byOthers), (std::vector<bool>{true, true, true, false, false, true}));
    EXPECT_NEAR(byOthers[4].excess, 1.25 / 1.01 - 1, 1e-9);
    // A record without every leg judges nothing: the readings judge one another.
    ProcessorRecord partial = record;
    partial.figures.pop_back();
    EXPECT_EQ(BasisOf(&partial), PlacementBasis::OneAnother);
    EXPECT_EQ(BasisOf(&record), PlacementBasis::Record);
    EXPECT_EQ(QuietOnes(JudgeReadings(among, &partial, kThresholds)), QuietOnes(byOthers));
}

TEST(ProcessorChoice, TheQuietestIsWhereTheThreadWasIfItReadsQuiet) {
    const ProcessorRecord record = LegsRecord();
    const auto quietest = [](const std::vector<ProcessorReading>& readings, const ProcessorRecord* record) {
        const std::vector<CandidateReading> judged = JudgeReadings(readings, record, kThresholds);
        return Quietest(judged)->cpu;
    };
    EXPECT_EQ(quietest({Read(4, 0.02), Read(1), Read(2, 0.01)}, nullptr), 4u);       // quiet: it stays
    EXPECT_EQ(quietest({Read(4, 0.3), Read(1, 0.01), Read(2)}, nullptr), 1u);        // busy: the first of the quiet
    EXPECT_EQ(quietest({Read(4, 0.3), Read(1, 0.03), Read(2, 0.01)}, &record), 2u);  // or the least above the record
    // Every one above the record: the least above.
    EXPECT_EQ(quietest({Read(4, 0.3), Read(1, 0.4), Read(2, 0.2)}, &record), 2u);
    EXPECT_EQ(Quietest(std::vector<CandidateReading>{}), nullptr);
    // A quiet one before one less far above that is not: the IMULs' record
    // spread 10%, so 10% up on them is quiet, while 7.2% up on the ADDs is
    // above their ceiling (7.1%).
    ProcessorRecord wideImul = record;
    for (RecordFigure& figure : wideImul.figures)
        if (figure.name == "imul") figure.spreadHigh = figure.quiet * 1.10;
    ProcessorReading imulUp = Read(2);
    imulUp.legs[1] *= 1.10;
    ProcessorReading addUp = Read(1);
    addUp.legs[0] *= 1.072;
    EXPECT_EQ(quietest({Read(4, 0.3), addUp, imulUp}, &wideImul), 2u);
}

TEST(ProcessorChoice, TheThreadLineSaysWhereAndWhy) {
    const CandidateReading quiet{2, {}, 0.046, "add", true}, busy{3, {}, 0.27, "add", false};
    const CandidateReading alsoQuiet{5, {}, 0.001, "imul", true}, next{6, {}, 0.002, "imul", true};
    const std::pair<Placement, std::string> cases[] = {
        {{PlacementBasis::OnlyOne, {}, 4, {}}, "pinned to processor 4"},
        {{PlacementBasis::Record, {quiet}, 2, {}},
         "pinned to processor 2, chosen: where the thread was, which read quiet against the record (slowest leg "
         "add +4.6%)"},
        {{PlacementBasis::OneAnother, {busy, quiet, alsoQuiet, next}, 2, {{2, 6, 202, 0.214}}},
         "pinned to processor 2, chosen of 4 read against one another: quiet 2,5-6; above 3 (add +27%); moved from "
         "processor 2 after 202 runs of each kernel (0.21 s), its core busy throughout, to 6"},
    };
    for (const auto& [placement, words] : cases) EXPECT_EQ(PlacementText(placement), words);
    EXPECT_EQ(CpuRanges({7, 0, 1, 2, 4, 5, 9}), "0-2,4-5,7,9");
    EXPECT_EQ(CpuRanges({}), "");
}

// The system as the tests give it: each processor's reading, and the pins
// and reads made.
struct FakeSeat {
    std::map<unsigned, ProcessorReading> readings;
    unsigned current = 0;
    std::vector<unsigned> reads, pins;

    ProcessorSeat Seat() {
        return {[this](unsigned cpu, std::string&) {
                    reads.push_back(cpu);
                    return std::optional(readings.at(cpu));
                },
                [this](unsigned cpu, std::string&) {
                    pins.push_back(cpu);
                    return true;
                },
                [this] { return current; }};
    }
};

FakeSeat Seat(const std::vector<ProcessorReading>& readings, unsigned current) {
    FakeSeat seat;
    for (const ProcessorReading& reading : readings) seat.readings[reading.cpu] = reading;
    seat.current = current;
    return seat;
}

TEST(ProcessorChoice, ReadsTheCurrentFirstAndTheOthersOnlyWhenNeeded) {
    const ProcessorRecord record = LegsRecord();
    const std::vector<ProcessorReading> host = {Read(0), Read(1, 0.3), Read(2), Read(3, 0.01)};
    const std::vector<unsigned> allowed = {0, 1, 2, 3};
    std::string error;
    // Quiet by the record: it alone is read.
    FakeSeat quiet = Seat(host, 2);
    const std::optional<Placement> stays = ChooseProcessor(allowed, &record, kThresholds, error, quiet.Seat());
    ASSERT_TRUE(stays) << error;
    EXPECT_EQ(stays->chosen, 2u);
    EXPECT_EQ(stays->basis, PlacementBasis::Record);
    EXPECT_EQ(quiet.reads, std::vector<unsigned>{2});
    EXPECT_EQ(stays->candidates.size(), 1u);
    // Busy by the record: every other is read, and the thread goes to the quietest.
    FakeSeat busy = Seat(host, 1);
    const std::optional<Placement> moves = ChooseProcessor(allowed, &record, kThresholds, error, busy.Seat());
    ASSERT_TRUE(moves) << error;
    EXPECT_EQ(busy.reads, (std::vector<unsigned>{1, 0, 2, 3}));
    EXPECT_EQ(moves->chosen, 0u);
    EXPECT_EQ(busy.pins.back(), 0u);
    EXPECT_EQ(QuietOnes(moves->candidates), (std::vector<bool>{false, true, true, true}));
    // No record: one reading says nothing, so all are read, and a quiet
    // current processor keeps the thread.
    FakeSeat first = Seat(host, 3);
    const std::optional<Placement> among = ChooseProcessor(allowed, nullptr, kThresholds, error, first.Seat());
    ASSERT_TRUE(among) << error;
    EXPECT_EQ(among->basis, PlacementBasis::OneAnother);
    EXPECT_EQ(first.reads.size(), 4u);
    EXPECT_EQ(among->chosen, 3u);
    // One processor allowed: nothing read, nothing to choose.
    FakeSeat one = Seat(host, 1);
    const std::optional<Placement> only = ChooseProcessor({1}, &record, kThresholds, error, one.Seat());
    ASSERT_TRUE(only) << error;
    EXPECT_EQ(only->basis, PlacementBasis::OnlyOne);
    EXPECT_EQ(only->chosen, 1u);
    EXPECT_TRUE(one.reads.empty());
    EXPECT_EQ(one.pins, std::vector<unsigned>{1});
    // A hybrid part: only cores of the current one's kind are candidates.
    FakeSeat hybrid = Seat({Read(0, 0.3, "performance"), Read(1, 0, "efficiency"), Read(2, 0.01, "performance")}, 0);
    const std::optional<Placement> kind = ChooseProcessor({0, 1, 2}, &record, kThresholds, error, hybrid.Seat());
    ASSERT_TRUE(kind) << error;
    EXPECT_EQ(kind->chosen, 2u);
    EXPECT_EQ(kind->candidates.size(), 2u);
    EXPECT_TRUE(ChooseProcessor({}, &record, kThresholds, error, hybrid.Seat()) == std::nullopt);
    EXPECT_NE(error, "");
}

// The runs as the fake measure makes them: the first call's judge finds
// the core busy throughout after `runs` runs and asks to leave; every
// later call runs to its end. Each call's processor is kept.
struct FakeRuns {
    int runs = 101;
    std::vector<unsigned> where;
    std::vector<double> maxSeconds;
    std::vector<bool> leaveAnswers;

    MeasureKernels Measure() {
        return [this](const StatsOptions& options, const LeaveCore& leave) {
            where.push_back(*options.pinCpu);
            maxSeconds.push_back(options.maxSeconds);
            Measurements measured = KernelMeasurements();
            for (int run = 0; run < runs; ++run) AddRun(measured.kernels[0], 6, 1.4, 1.4);
            measured.seconds = 0.25;
            if (where.size() == 1) {
                Progress progress;
                progress.runs = runs;
                progress.seconds = 0.25;
                progress.busyThroughout = true;
                leaveAnswers.push_back(leave(progress));
                measured.left = leaveAnswers.back();
            }
            return measured;
        };
    }
};

Placement ChoseFirst(unsigned cpu) {
    Placement placement;
    placement.basis = PlacementBasis::OneAnother;
    placement.chosen = cpu;
    return placement;
}

TEST(ProcessorMoves, ABusyCoreThatTheProbeSeesTooIsLeftForTheQuietest) {
    const std::vector<unsigned> allowed = {0, 1, 2, 3};
    StatsOptions options;
    // Processor 1 turned busy; 3 reads quietest of the rest.
    FakeSeat seat = Seat({Read(0, 0.02), Read(1, 0.3), Read(2, 0.03), Read(3)}, 1);
    FakeRuns runs;
    std::vector<ProcessorMove> seen;
    const ProcessorRecord record = LegsRecord();
    const Measurements measured = MeasureMoving(
        options, ChoseFirst(1), allowed, &record, kThresholds, runs.Measure(),
        [&](const ProcessorMove& move) { seen.push_back(move); }, seat.Seat());
    ASSERT_TRUE(measured.placement);
    EXPECT_EQ(runs.where, (std::vector<unsigned>{1, 3}));
    ASSERT_EQ(measured.placement->moves.size(), 1u);
    const ProcessorMove& move = measured.placement->moves.front();
    EXPECT_EQ(move.from, 1u);
    EXPECT_EQ(move.to, 3u);
    EXPECT_EQ(move.runs, 101);
    EXPECT_EQ(measured.placement->RanOn(), 3u);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(seat.pins.back(), 3u);
    // The runs on 3 have what is left of --max-seconds.
    EXPECT_DOUBLE_EQ(runs.maxSeconds.back(), options.maxSeconds - 0.25);
    EXPECT_FALSE(measured.left);
}

TEST(ProcessorMoves, NoMoveOnTooFewRunsOrWhereTheProbeSeesNoBusyCore) {
    const std::vector<unsigned> allowed = {0, 1, 2};
    struct Case {
        const char* what;
        std::vector<ProcessorReading> readings;
        int runs;
        PlacementBasis basis;
    };
    const Case cases[] = {
        {"the probe reads it as quiet as the rest", {Read(0), Read(1, 0.01), Read(2)}, 101, PlacementBasis::OneAnother},
        {"no other reads quiet", {Read(0, 0.3), Read(1, 0.3), Read(2, 0.3)}, 101, PlacementBasis::Record},
        {"fewer runs than --runs", {Read(0), Read(1, 0.3), Read(2)}, 100, PlacementBasis::OneAnother},
        {"one processor allowed", {Read(0), Read(1, 0.3), Read(2)}, 101, PlacementBasis::OnlyOne},
    };
    const ProcessorRecord record = LegsRecord();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSeat seat = Seat(c.readings, 1);
        FakeRuns runs;
        runs.runs = c.runs;
        Placement placement = ChoseFirst(1);
        placement.basis = c.basis;
        const Measurements measured =
            MeasureMoving(StatsOptions{}, placement, allowed, &record, kThresholds, runs.Measure(), {}, seat.Seat());
        EXPECT_EQ(runs.where, std::vector<unsigned>{1});
        EXPECT_TRUE(measured.placement->moves.empty());
        EXPECT_EQ(runs.leaveAnswers, std::vector<bool>{false});
        // Back where it was, if it looked elsewhere at all.
        if (!seat.pins.empty()) {
            EXPECT_EQ(seat.pins.back(), 1u);
        }
    }
}

// The engine's judge says busy throughout of runs all above the record,
// and the blocks stop there when asked to leave, not before --runs, and
// not on a quiet core.
TEST(ProcessorMoves, TheRunsStopForAMoveWhenTheJudgeFindsTheCoreBusy) {
    ProcessorRecord record;
    record.figures = {{"short", 6.0, 0.004, 6.0, 6.004, 5, "2026-12-20T10:00:00Z", "", false},
                      {"long", 6.08, 0.01, 6.08, 6.09, 5, "2026-12-20T10:00:00Z", "", false}};
    const auto run = [&](double slowed, bool leaveAnswer) {
        Measurements m = KernelMeasurements();
        int added = 0;
        const auto runBlock = [&](int rounds) {
            for (int round = 0; round < rounds; ++round, ++added) {
                const double jitter = 1 + 0.0002 * ((added * 37) % 10) / 10;
                AddRun(m.kernels[0], 6.0 * jitter * slowed, 1.4, 1.4, kQuietProbe * slowed);
                AddRun(m.kernels[1], 6.08 * jitter * slowed, 1.4, 1.4, kQuietProbe * slowed);
            }
        };
        StatsOptions options;
        options.maxSeconds = 0.5;
        int asked = 0;
        const Progress progress = RunBlocks(options, {&m.kernels[0], &m.kernels[1]}, runBlock, KernelsJudge(&record),
                                            {}, nullptr, 0.2, [&](const Progress& p) {
                                                EXPECT_TRUE(p.busyThroughout);
                                                ++asked;
                                                return leaveAnswer;
                                            });
        return std::pair(progress, asked);
    };
    const auto [left, askedBusy] = run(1.2, true);
    EXPECT_TRUE(left.left);
    EXPECT_EQ(askedBusy, 1);
    const auto [stayed, askedStaying] = run(1.2, false);
    EXPECT_FALSE(stayed.left);
    EXPECT_GT(askedStaying, 1);
    EXPECT_GE(stayed.seconds, 0.5);
    const auto [quiet, askedQuiet] = run(1.0, true);
    EXPECT_FALSE(quiet.left);
    EXPECT_EQ(askedQuiet, 0);
}

// A host whose cores turn busy one after another: the runs move at most
// kMaxMoves times, never back to a processor they left, and then stay.
TEST(ProcessorMoves, AtMostThreeMovesNeverBack) {
    std::vector<ProcessorReading> host;
    for (unsigned cpu = 0; cpu < 8; ++cpu) host.push_back(Read(cpu));
    FakeSeat seat = Seat(host, 0);
    const ProcessorRecord record = LegsRecord();
    std::vector<unsigned> where;
    int asked = 0;
    // Each processor turns busy as soon as the runs are on it, and quiet
    // again once they leave.
    const MeasureKernels measure = [&](const StatsOptions& options, const LeaveCore& leave) {
        where.push_back(*options.pinCpu);
        for (const ProcessorReading& reading : host) seat.readings[reading.cpu] = reading;
        seat.readings[*options.pinCpu] = Read(*options.pinCpu, 0.3);
        Measurements measured = KernelMeasurements();
        for (int run = 0; run < 101; ++run) AddRun(measured.kernels[0], 6, 1.4, 1.4);
        measured.seconds = 0.1;
        Progress progress;
        progress.runs = 101;
        progress.seconds = 0.1;
        progress.busyThroughout = true;
        ++asked;
        measured.left = leave(progress);
        return measured;
    };
    const Measurements measured = MeasureMoving(StatsOptions{}, ChoseFirst(0), {0, 1, 2, 3, 4, 5, 6, 7}, &record,
                                                kThresholds, measure, {}, seat.Seat());
    EXPECT_EQ(measured.placement->moves.size(), 3u);
    EXPECT_EQ(where.size(), 4u);
    EXPECT_EQ(asked, 4);
    std::vector<unsigned> sorted = where;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());  // none twice
    EXPECT_EQ(measured.placement->RanOn(), where.back());
    EXPECT_FALSE(measured.left);
}

}  // namespace
