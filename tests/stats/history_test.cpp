// A processor's history and its record: appends that lose and tear no line
// however many invocations write at once, damaged lines skipped and kept,
// a folder that cannot be written, a record that one invocation cannot
// set, a record per processor, and the real busy-neighbour documents
// replayed into a history.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/processor_record.h"
#include "analysis/history_entry.h"
#include "analysis/run_fates.h"
#include "analysis/statistics.h"
#include "cli/saved_result.h"
#include "documents/history/history_file.h"
#include "engine/state_files.h"
#include "output/formats.h"
#include "stats/fixtures.h"

namespace {

class HistoryFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("test64-history-" + std::to_string(std::random_device{}()));
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Folder() const { return folder_.string(); }

    std::filesystem::path folder_;
};

ProcessorIdentity Identity(const std::string& brand = "Example 16-Core Processor") { return ExampleIdentity(brand); }

// An invocation whose kernels stood at these figures (none for 0), and
// whose probe's ADD leg read at add.
HistoryEntry Entry(const std::string& time, double shortFigure, double longFigure = 6.08, double add = 0.2) {
    HistoryEntry entry;
    entry.time = time;
    entry.identity = Identity();
    entry.cpu = 1;
    for (const auto& [name, figure] : {std::pair{"short", shortFigure}, std::pair{"long", longFigure}}) {
        HistoryFigure& f = entry.routines.emplace_back();
        f.name = name;
        if (figure > 0) f.figure = figure, f.low = figure * 0.999, f.high = figure * 1.001;
    }
    HistoryFigure& leg = entry.legs.emplace_back();
    leg.name = "add";
    leg.figure = leg.low = leg.high = add;
    entry.verdict = "quiet";
    entry.clockStableRuns = 6000;
    entry.seconds = 1.6;
    return entry;
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

TEST_F(HistoryFolderTest, TwentyInvocationsAppendingAtOnceLoseAndTearNoLine) {
    // Long lines, so that a write without the lock would interleave.
    std::vector<std::thread> invocations;
    for (int i = 0; i < 20; ++i)
        invocations.emplace_back([&, i] {
            HistoryEntry entry = Entry("2026-12-14T10:00:" + std::to_string(10 + i) + "Z", 6.0 + 0.001 * i);
            entry.routines[0].noFigure = std::string(100'000, static_cast<char>('a' + i));
            EXPECT_EQ(AppendHistory(Folder(), entry, kThresholds).problem, "");
        });
    for (std::thread& invocation : invocations) invocation.join();
    const std::vector<std::string> lines = Lines(HistoryFile(Folder(), Identity()));
    ASSERT_EQ(lines.size(), 20u);
    std::set<std::string> times;
    for (const std::string& line : lines) {
        const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(parsed.is_object()) << line.substr(0, 80);
        times.insert(parsed.at("time").get<std::string>());
    }
    EXPECT_EQ(times.size(), 20u);
    ProcessorHistory history;
    std::string error;
    ASSERT_TRUE(ReadHistory(HistoryFile(Folder(), Identity()), Identity(), kThresholds, history, error)) << error;
    EXPECT_EQ(history.entries.size(), 20u);
    EXPECT_EQ(history.skipped.Count(), 0u);
}

TEST_F(HistoryFolderTest, ADamagedLineIsSkippedWithAWordAndKept) {
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(AppendHistory(Folder(), Entry("2026-12-14T10:0" + std::to_string(i) + ":00Z", 6.0), kThresholds).problem, "");
    const std::string path = HistoryFile(Folder(), Identity());
    std::vector<std::string> lines = Lines(path);
    // The second line cut short, as a crash mid-write would leave it, and a
    // line of another processor.
    lines[1] = lines[1].substr(0, lines[1].size() / 2);
    HistoryEntry other = Entry("2026-12-14T10:05:00Z", 7.4);
    other.identity = Identity("Another Processor");
    {
        std::ofstream file(path, std::ios::trunc);
        for (const std::string& line : lines) file << line << "\n";
    }
    ProcessorHistory history;
    std::string error;
    ASSERT_TRUE(ReadHistory(path, Identity(), kThresholds, history, error)) << error;
    EXPECT_EQ(history.entries.size(), 2u);
    EXPECT_EQ(history.skipped.Text(), "1 damaged line (line 2)");
    // The next append keeps it, as it was.
    ASSERT_EQ(AppendHistory(Folder(), Entry("2026-12-14T10:09:00Z", 6.0), kThresholds).problem, "");
    const std::vector<std::string> after = Lines(path);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[1], lines[1]);
}

TEST_F(HistoryFolderTest, AFolderThatCannotBeWrittenSaysWhyAndNothingElse) {
    std::filesystem::create_directories(Folder());
    std::ofstream(Folder() + "/file") << "not a folder";
    const std::string error =
        AppendHistory(Folder() + "/file/history", Entry("2026-12-14T10:00:00Z", 6.0), kThresholds).problem;
    EXPECT_NE(error, "");
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST_F(HistoryFolderTest, PastItsBoundTheFileKeepsItsNewerHalfAndItsRecord) {
    // Two early invocations set the record; many later ones without a
    // figure of short push them out of the file, not out of the record.
    ASSERT_EQ(AppendHistory(Folder(), Entry("2026-12-01T00:00:00Z", 6.001), kThresholds).problem, "");
    ASSERT_EQ(AppendHistory(Folder(), Entry("2026-12-01T00:01:00Z", 6.002), kThresholds).problem, "");
    HistoryEntry busy = Entry("2026-12-02T00:00:00Z", 0);
    busy.routines[0].noFigure = std::string(20'000, 'x');
    const std::string path = HistoryFile(Folder(), Identity());
    // Until the append that crosses the bound halves the file.
    std::uintmax_t before = 0;
    for (int appends = 0; std::filesystem::file_size(path) >= before; ++appends) {
        ASSERT_LT(appends, 1000);
        before = std::filesystem::file_size(path);
        busy.invocation = "busy-" + std::to_string(appends);
        ASSERT_EQ(AppendHistory(Folder(), busy, kThresholds).problem, "");
    }
    EXPECT_GT(before, kMaxHistoryBytes * 9 / 10);
    EXPECT_LT(std::filesystem::file_size(path), kMaxHistoryBytes * 3 / 4);
    ProcessorHistory history;
    std::string error;
    ASSERT_TRUE(ReadHistory(path, Identity(), kThresholds, history, error)) << error;
    EXPECT_EQ(history.skipped.Count(), 0u);
    const RecordFigure* record = history.record.Figure("short");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->quiet, 6.001);
    EXPECT_EQ(record->since, "2026-12-01T00:00:00Z");
}

// A line's time is UTC as ISO 8601 writes it, and it is now: such texts
// sort as their times do.
TEST(HistoryTime, NowInUtc) {
    // The clock UtcNow reads: std::time reads a coarser one on Linux, which
    // can lag it across a second's edge.
    const auto utc = [] {
        const std::time_t time = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::ostringstream text;
        text << std::put_time(std::gmtime(&time), "%Y-%m-%dT%H:%M:%SZ");
        return text.str();
    };
    const std::string before = utc();
    const std::string now = UtcNow();
    const std::string after = utc();
    EXPECT_EQ(now.size(), 20u) << now;
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

TEST(ProcessorRecord, TwoInvocationsMustAgreeAndOneCannotLowerIt) {
    // A first invocation sets nothing; a second that agrees within the
    // band does.
    EXPECT_FALSE(RecordOf({Entry("t1", 6.002)}, kThresholds).Figure("short"));
    const ProcessorRecord two = RecordOf({Entry("t1", 6.002), Entry("t2", 6.001)}, kThresholds);
    ASSERT_TRUE(two.Figure("short"));
    EXPECT_EQ(two.Figure("short")->quiet, 6.001);
    EXPECT_EQ(two.Figure("short")->invocations, 2);
    // One invocation whose floor was a cluster of too-fast runs, 3% low:
    // alone, it is no record, however low.
    const ProcessorRecord poisoned = RecordOf({Entry("t1", 6.002), Entry("t2", 5.82), Entry("t3", 6.001)}, kThresholds);
    ASSERT_TRUE(poisoned.Figure("short"));
    EXPECT_EQ(poisoned.Figure("short")->quiet, 6.001);
    // Two that differ by more than the band agree on nothing.
    EXPECT_FALSE(RecordOf({Entry("t1", 6.0), Entry("t2", 6.03)}, kThresholds).Figure("short"));
    // The probe's legs have records of their own.
    ASSERT_TRUE(two.Figure("add"));
    EXPECT_EQ(two.Figure("add")->quiet, 0.2);
}

TEST_F(HistoryFolderTest, AnotherProcessorStartsARecordOfItsOwn) {
    ASSERT_EQ(AppendHistory(Folder(), Entry("2026-12-14T10:01:00Z", 6.0), kThresholds).problem, "");
    ASSERT_EQ(AppendHistory(Folder(), Entry("2026-12-14T10:02:00Z", 6.0), kThresholds).problem, "");
    std::vector<ProcessorIdentity> others(5, Identity());
    others[0].kernels = "fedcba9876543210";
    others[1].signature = "family 26 model 2 stepping 2";
    others[2].brand = "Another Processor";
    others[3].microcode = "0xb002117";
    others[4].hypervisor = false;
    for (const ProcessorIdentity& other : others) {
        EXPECT_NE(other.Key(), Identity().Key());
        EXPECT_NE(HistoryFile(Folder(), other), HistoryFile(Folder(), Identity()));
        ProcessorHistory history;
        std::string error;
        ASSERT_TRUE(ReadHistory(HistoryFile(Folder(), other), other, kThresholds, history, error)) << error;
        EXPECT_TRUE(history.entries.empty());
        EXPECT_TRUE(history.record.figures.empty());
    }
}

// A floor as tight as a quiet core's but 3% above the record: one
// invocation cannot tell it from the quiet core, its record can.
TEST(ProcessorRecord, AFloorAboveTheRecordIsASlowedOne) {
    std::vector<Observed> runs;
    for (int run = 0; run < 500; ++run) runs.push_back({6.18 + 0.0001 * (run % 7), true, true});
    EXPECT_EQ(CountObserved(kThresholds.shortBand, runs, kThresholds).noFigure, "");
    const RecordFigure record{"short", 6.0, QuietBand("short", kThresholds), 6.0, 6.004, 17, "2026-12-14T10:00:00Z", "", false};
    const JudgedRuns counted = CountObserved(kThresholds.shortBand, runs, kThresholds, &record);
    EXPECT_TRUE(counted.counted.empty());
    EXPECT_TRUE(counted.slowedThroughout);
    EXPECT_EQ(counted.noFigure,
              "slowed throughout: the floor 6.180 is 3.0% above this processor's quiet record 6.000, beyond the 6.028 "
              "its quiet invocations reach (17 invocations since 2026-12-14)");
    // Within its band of the highest invocation on record (6.028), the
    // floor stands; beyond it, not.
    for (const auto& [floor, stands] : {std::pair{6.02, true}, std::pair{6.03, false}}) {
        std::vector<Observed> runsAt;
        for (int run = 0; run < 500; ++run) runsAt.push_back({floor + 0.0001 * (run % 7), true, true});
        EXPECT_EQ(CountObserved(kThresholds.shortBand, runsAt, kThresholds, &record).noFigure.empty(), stands) << floor;
    }
}

// The record rides in the run's document, and a saved document is judged
// by it wherever it is read.
TEST(ProcessorRecord, ADocumentCarriesTheRecordItWasJudgedBy) {
    Measurements m = KernelMeasurements();
    for (int run = 0; run < 60; ++run) {
        AddRun(m.kernels[0], 6.18 + 0.001 * (run % 3), 1.4, 1.4);
        AddRun(m.kernels[1], 6.08 + 0.001 * (run % 3), 1.4, 1.4);
    }
    ProcessorRecord record =
        RecordOf({Entry("2026-12-14T10:00:00Z", 6.0, 6.074), Entry("2026-12-14T10:01:00Z", 6.001, 6.081)}, kThresholds);
    const Report report = Analyze(StatsOptions{}, m, FixedProfile(), nullptr, nullptr, &record);
    EXPECT_FALSE(report.routines[0].cycles);
    EXPECT_EQ(report.core.verdict, CoreVerdict::BusyThroughout);
    ASSERT_TRUE(report.routines[1].cycles);
    EXPECT_EQ(report.routines[1].recordNote, "as on record: 6.074 (2 invocations, 6.074 to 6.081, since 2026-12-14)");
    // The figure's interval is its own runs', whatever the record spans.
    EXPECT_EQ(report.routines[1].cycles->interval.low, 6.08);

    const std::string document = Render(OutputFormat::Json, report);
    std::string error;
    const std::optional<ComparedResult> read = ParseSavedResult(document, kThresholds, error);
    ASSERT_TRUE(read) << error;
    EXPECT_TRUE(read->Routine("short")->cycles.empty());
    EXPECT_NE(read->Routine("short")->missing.find("above this processor's quiet record 6.000"), std::string::npos)
        << read->Routine("short")->missing;
    EXPECT_FALSE(read->Routine("long")->cycles.empty());
    // Without its record the same runs stand.
    nlohmann::json bare = nlohmann::json::parse(document);
    bare["record"] = nullptr;
    const std::optional<ComparedResult> unjudged = ParseSavedResult(bare.dump(), kThresholds, error);
    ASSERT_TRUE(unjudged) << error;
    EXPECT_FALSE(unjudged->Routine("short")->cycles.empty());
}

// The seven documents of a Zen 5 guest, replayed into a history in the
// order they were made: the record the quiet ones set withholds every
// wrong figure of the busy ones, and keeps the right ones.
TEST(ProcessorRecord, TheBusyNeighbourDocumentsReplayedIntoAHistory) {
    std::vector<HistoryEntry> entries;
    for (const BusyNeighbourDocument& r : kBusyNeighbourDocuments) {
        SCOPED_TRACE(r.file);
        const ProcessorRecord record = RecordOf(entries, kThresholds);
        std::string error;
        const std::optional<ComparedResult> result = LoadSavedResult(BusyNeighbourPath(r), kThresholds, error, &record);
        ASSERT_TRUE(result) << error;
        HistoryEntry entry = Entry(std::string("2026-12-14T") + r.file, 0, 0);
        for (std::size_t k = 0; k < 2; ++k) {
            const RoutineCycles& routine = *result->Routine(entry.routines[k].name);
            EXPECT_EQ(!routine.cycles.empty(), r.standsOnRecord[k]) << entry.routines[k].name << ": " << routine.missing;
            if (routine.cycles.empty()) continue;
            const Summary s = FigureSummary(routine.cycles, kThresholds.figureSpread);
            entry.routines[k].figure = s.median;
            entry.routines[k].low = s.interval.low;
            entry.routines[k].high = s.interval.high;
        }
        entries.push_back(entry);
    }
    const ProcessorRecord record = RecordOf(entries, kThresholds);
    ASSERT_TRUE(record.Figure("short") && record.Figure("long"));
    EXPECT_NEAR(record.Figure("short")->quiet, 6.001, 0.002);
    EXPECT_NEAR(record.Figure("long")->quiet, 6.077, 0.002);
}

}  // namespace

namespace {

// A probe leg whose floor lies above its record's ceiling (8% above its
// record here) read other work on its unit throughout: with the kernels'
// runs shared, the core was busy throughout, though their floors stand.
// Alone it does not say so, nor does a leg within its ceiling (4%).
TEST(ProcessorRecord, AProbeLegAboveItsRecordMakesASharedCoreBusyThroughout) {
    const auto report = [](double add, int slowedPerHundred) {
        Measurements m = KernelMeasurements();
        for (int run = 0; run < 100; ++run) {
            const double slow = run < slowedPerHundred ? 1.1 : 1;
            AddRun(m.kernels[0], (6.0 + 0.001 * (run % 3)) * slow, 1.4, 1.4, add);
            AddRun(m.kernels[1], (6.08 + 0.001 * (run % 3)) * slow, 1.4, 1.4, add);
        }
        static const ProcessorRecord record = RecordOf({Entry("t1", 6.0), Entry("t2", 6.001)}, kThresholds);
        return Analyze(StatsOptions{}, m, FixedProfile(), nullptr, nullptr, &record);
    };
    const Report busy = report(0.2 * 1.08, 30);
    EXPECT_EQ(busy.core.verdict, CoreVerdict::BusyThroughout);
    ASSERT_EQ(busy.core.legsAboveRecord.size(), 1u);
    EXPECT_EQ(busy.core.legsAboveRecord[0].rfind("add +8.", 0), 0u) << busy.core.legsAboveRecord[0];
    EXPECT_TRUE(busy.routines[0].cycles);  // the kernels' own floors stand
    EXPECT_NE(Render(OutputFormat::Text, busy).find("busy throughout: the probe read far above its record (add +8."),
              std::string::npos);
    EXPECT_EQ(WarningKinds(busy), std::vector<std::string>{"busy_throughout"});
    const Report alone = report(0.2 * 1.08, 0);
    EXPECT_EQ(alone.core.verdict, CoreVerdict::Quiet);
    EXPECT_EQ(alone.core.legsAboveRecord.size(), 1u);
    // The leg's reading is said, as a note, and the verdict is the kernels'.
    EXPECT_EQ(WarningKinds(alone), std::vector<std::string>{"probe_above_record"});
    const Report within = report(0.2 * 1.04, 30);
    EXPECT_EQ(within.core.verdict, CoreVerdict::Shared);
    EXPECT_TRUE(within.core.legsAboveRecord.empty());
}

}  // namespace

namespace {

// An invocation's line holds what its report says: each kernel's figure,
// interval and floor with the runs below and within it, each probe leg's
// floor, the verdict and the slowed runs.
TEST(ProcessorRecord, AnInvocationsLineIsItsReport) {
    StatsOptions options;
    options.pinCpu = 1;
    const Report report = Analyze(options, FixedRuns(), FixedProfile());
    const HistoryEntry entry = EntryOf(report, Identity(), "2026-12-14T10:00:00Z");
    EXPECT_EQ(entry.time, "2026-12-14T10:00:00Z");
    EXPECT_EQ(entry.cpu, 1u);
    ASSERT_EQ(entry.routines.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        const RoutineResult& kernel = report.routines[k];
        const HistoryFigure& f = entry.routines[k];
        EXPECT_EQ(f.name, kernel.name);
        ASSERT_TRUE(f.figure && kernel.cycles);
        EXPECT_EQ(*f.figure, kernel.cycles->median);
        EXPECT_EQ(f.low, kernel.cycles->interval.low);
        EXPECT_EQ(f.high, kernel.cycles->interval.high);
        EXPECT_EQ(f.floor, kernel.judged.floor->low);
        EXPECT_EQ(f.within, static_cast<int>(kernel.judged.counted.size()));
        EXPECT_EQ(f.below, kernel.judged.tooFast);
    }
    ASSERT_EQ(entry.legs.size(), report.core.legs.size());
    for (std::size_t leg = 0; leg < entry.legs.size(); ++leg) {
        EXPECT_EQ(entry.legs[leg].name, report.core.legs[leg].name);
        ASSERT_TRUE(entry.legs[leg].figure);
        EXPECT_EQ(*entry.legs[leg].figure, report.core.legs[leg].quietProbe);
    }
    EXPECT_EQ(entry.verdict, CoreVerdictName(report.core.verdict));
    EXPECT_EQ(entry.slowedRuns, report.core.sharedRuns);
    EXPECT_EQ(entry.clockStableRuns, report.core.clockStableRuns);
    // And a line reads back as it was written.
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("test64-line-" + std::to_string(std::random_device{}()))).string();
    ASSERT_EQ(AppendHistory(folder, entry, kThresholds).problem, "");
    ProcessorHistory history;
    std::string error;
    ASSERT_TRUE(ReadHistory(HistoryFile(folder, Identity()), Identity(), kThresholds, history, error)) << error;
    std::filesystem::remove_all(folder);
    ASSERT_EQ(history.entries.size(), 1u);
    EXPECT_EQ(history.entries[0].routines[1].figure, entry.routines[1].figure);
    EXPECT_EQ(history.entries[0].routines[1].below, entry.routines[1].below);
    EXPECT_EQ(history.entries[0].legs[2].figure, entry.legs[2].figure);
    EXPECT_EQ(history.entries[0].identity.Key(), Identity().Key());
}

}  // namespace
