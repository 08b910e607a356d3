// Figures on record: the methods' rows judged by their record as the
// kernels are, a record that confirms a floor (and lets an invocation stop
// as soon as every figure stands on it), and runs at the record that form
// no floor of their own. On real documents of a Zen 5 guest with a busy
// neighbour, and on runs of a known cost.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/processor_record.h"
#include "analysis/history_entry.h"
#include "analysis/run_fates.h"
#include "analysis/runs_judge.h"
#include "analysis/statistics.h"
#include "cli/saved_result.h"
#include "engine/measure.h"
#include "model/history_json.h"
#include "stats/fixtures.h"

namespace {

std::string Unpacked(const std::string& name) {
    std::ifstream file(std::string(TEST64_BUSY_NEIGHBOUR_DIR) + "/" + name + ".json", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A document read as compare reads it, judged by the record given in place
// of its own.
ComparedResult JudgedBy(const std::string& text, const ProcessorRecord& record) {
    nlohmann::json document = nlohmann::json::parse(text);
    document["record"] = RecordJson(record);
    std::string error;
    const std::optional<ComparedResult> result = ParseSavedResult(document.dump(), kThresholds, error);
    EXPECT_TRUE(result) << error;
    return result ? *result : ComparedResult{};
}

// The result as a history line: each routine's figure that stood.
HistoryEntry LineOf(const ComparedResult& result, int minute) {
    HistoryEntry entry;
    entry.time = "2026-12-20T10:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) + ":00Z";
    entry.identity = ExampleIdentity();
    entry.methodsBuild = MethodsBuild();
    for (const RoutineCycles& routine : result.routines) {
        HistoryFigure& f = entry.routines.emplace_back();
        f.name = routine.name;
        if (routine.cycles.empty()) continue;
        const Summary s = FigureSummary(routine.cycles, kThresholds.figureSpread);
        f.figure = s.median;
        f.low = s.interval.low;
        f.high = s.interval.high;
    }
    return entry;
}

double MedianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return Percentile(values, 0.5);
}

constexpr const char* kMethodsDocuments[] = {"methods-run1", "methods-run2", "methods-run7", "methods-run8"};

// What a document's writer said of each row: its figure, where it gave one.
std::map<std::string, double> WrittenFigures(const std::string& text) {
    std::map<std::string, double> figures;
    const nlohmann::json document = nlohmann::json::parse(text);
    for (const nlohmann::json& row : document.at("methods"))
        if (row.at("throughput_cycles_per_product").is_object())
            figures[row.at("name").get<std::string>() + " (" + row.at("operands").get<std::string>() + ")"] =
                row.at("throughput_cycles_per_product").at("median").get<double>();
    return figures;
}

// The four --methods documents of the Zen 5 guest, replayed into a history
// in the order they were made: the two quiet ones put every row on record,
// and against it every row of the two busy ones that is more than 1% off
// its quiet figure gives none, though their writer gave at least six such.
// Read as they were written, with the kernels' record alone, the busy
// ones' rows give none either: no record of theirs confirms them.
TEST(MethodsOnRecord, TheBusyNeighbourDocumentsReplayedIntoAHistoryWithholdEveryWrongRow) {
    std::vector<HistoryEntry> entries;
    std::map<std::string, std::vector<double>> quiet;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kMethodsDocuments[i]);
        const std::string text = Unpacked(kMethodsDocuments[i]);
        const ComparedResult result = JudgedBy(text, RecordOf(entries, kThresholds));
        entries.push_back(LineOf(result, i));
        if (i < 2) {
            for (const RoutineCycles& routine : result.routines)
                if (!routine.cycles.empty()) quiet[routine.name].push_back(MedianOf(routine.cycles));
            continue;
        }
        int wrongWhenWritten = 0;
        const std::map<std::string, double> written = WrittenFigures(text);
        std::string error;
        const std::optional<ComparedResult> asWritten = ParseSavedResult(text, kThresholds, error);
        ASSERT_TRUE(asWritten) << error;
        for (const RoutineCycles& row : result.routines) {
            const auto figures = quiet.find(row.name);
            if (figures == quiet.end() || FindKernel(row.name)) continue;
            const double quietFigure = MedianOf(figures->second);
            if (!row.cycles.empty()) {
                EXPECT_LE(std::abs(MedianOf(row.cycles) / quietFigure - 1), 0.01)
                    << row.name << " stood at " << MedianOf(row.cycles) << ", its quiet figure " << quietFigure;
            }
            const auto said = written.find(row.name);
            wrongWhenWritten += said != written.end() && std::abs(said->second / quietFigure - 1) > 0.01;
            EXPECT_TRUE(asWritten->Routine(row.name)->cycles.empty()) << row.name;
        }
        EXPECT_GE(wrongWhenWritten, 6);
    }
    EXPECT_TRUE(RecordOf(entries, kThresholds).Figure("montgomery (random, 50-bit m)"));
}

// A record forged low in a document (a hand-edited file) withholds that row
// alone: every other row stands as it did.
TEST(MethodsOnRecord, ARowWhoseRecordIsForgedLowWithholdsOnlyThatRow) {
    std::vector<HistoryEntry> entries;
    for (int i = 0; i < 2; ++i)
        entries.push_back(LineOf(JudgedBy(Unpacked(kMethodsDocuments[i]), ProcessorRecord{}), i));
    ProcessorRecord record = RecordOf(entries, kThresholds);
    const std::string text = Unpacked(kMethodsDocuments[0]);
    const ComparedResult honest = JudgedBy(text, record);
    const std::string forged = "barrett (random, 50-bit m)";
    for (RecordFigure& f : record.figures)
        if (f.name == forged) f.quiet = f.spreadLow = f.spreadHigh = f.quiet * 0.9;
    const ComparedResult judged = JudgedBy(text, record);
    int standing = 0;
    for (const RoutineCycles& row : honest.routines) {
        const RoutineCycles* same = judged.Routine(row.name);
        ASSERT_TRUE(same);
        if (row.name == forged) {
            EXPECT_FALSE(row.cycles.empty());
            EXPECT_TRUE(same->cycles.empty());
            EXPECT_NE(same->missing.find("above this processor's quiet record"), std::string::npos) << same->missing;
        } else {
            EXPECT_EQ(same->cycles, row.cycles) << row.name;
            standing += !row.cycles.empty();
        }
    }
    EXPECT_GE(standing, 15);
}

// A saved document whose probe's legs read far above the record it carries
// was busy throughout, though its kernels' floors stand: its rows without a
// record give no figure; the same document under a record of its kernels
// alone keeps them.
TEST(MethodsOnRecord, ASavedDocumentsProbeAboveItsRecordWithholdsTheRowsWithoutOne) {
    const std::string text = Unpacked(kMethodsDocuments[0]);
    const nlohmann::json document = nlohmann::json::parse(text);
    const double add = document.at("core").at("probe_legs").at(0).at("quiet_cycles_per_op").get<double>();
    ProcessorRecord record;
    for (const char* kernel : {"short", "long"}) {
        const double median = document.at("kernels").at(kernel).at("estimated_cycles_per_product").at("median");
        record.figures.push_back({kernel, median * 0.999, 0.01, median * 0.999, median * 1.001, 5,
                                  "2026-12-20T10:00:00Z", "", false});
    }
    const ComparedResult kernelsOnly = JudgedBy(text, record);
    record.figures.push_back({"add", add / 1.2, 0.05, add / 1.2, add / 1.2, 5, "2026-12-20T10:00:00Z", "", true});
    const ComparedResult busy = JudgedBy(text, record);
    EXPECT_TRUE(busy.busyThroughout);
    EXPECT_FALSE(kernelsOnly.busyThroughout);
    const RoutineCycles* shoup = busy.Routine("shoup (random, 50-bit m)");
    ASSERT_TRUE(shoup);
    EXPECT_TRUE(shoup->cycles.empty());
    EXPECT_EQ(shoup->missing, kBusyWithoutRecord);
    EXPECT_FALSE(kernelsOnly.Routine("shoup (random, 50-bit m)")->cycles.empty());
    EXPECT_FALSE(busy.Routine("short")->cycles.empty());
}

// On a core busy throughout (the probe's ADD leg 10% above its record, a
// third of the kernels' runs slowed), a row stands on its record when it
// matches it, and gives no figure without one or above it; the speed
// relative to div stands only where both rows do.
TEST(MethodsOnRecord, OnACoreBusyThroughoutARowStandsOnlyOnItsRecord) {
    Measurements m = KernelMeasurements();
    for (int run = 0; run < 90; ++run) {
        const double slowed = run % 3 == 0 ? 1.1 : 1;
        AddRun(m.kernels[0], (6.0 + 0.001 * (run % 3)) * slowed, 1.7, 1.7, kQuietProbe * 1.1);
        AddRun(m.kernels[1], (6.08 + 0.001 * (run % 3)) * slowed, 1.7, 1.7, kQuietProbe * 1.1);
    }
    std::vector<HistoryEntry> entries;
    for (int i = 0; i < 2; ++i) {
        HistoryEntry& entry = entries.emplace_back();
        entry.time = "2026-12-20T10:0" + std::to_string(i) + ":00Z";
        entry.methodsBuild = MethodsBuild();
        for (const auto& [name, figure] : {std::pair{"short", 6.001}, std::pair{"long", 6.081},
                                           std::pair{"div (random, 50-bit m)", 10.008},
                                           std::pair{"barrett (random, 50-bit m)", 4.3}}) {
            HistoryFigure& f = entry.routines.emplace_back();
            f.name = name;
            f.figure = figure;
        }
        HistoryFigure& add = entry.legs.emplace_back();
        add.name = "add";
        add.figure = kQuietProbe;
    }
    const ProcessorRecord record = RecordOf(entries, kThresholds);
    StatsOptions options;
    options.compareMethods = true;
    MethodsMeasured methods;
    methods.rows = {MethodRunOf("div", 10.0, 22.0, 60), MethodRunOf("shoup", 4.0, 11.0, 60),
                    MethodRunOf("barrett", 4.6, 11.0, 60)};
    const Report report = Analyze(options, m, FixedProfile(), &methods, nullptr, &record);
    ASSERT_EQ(report.core.verdict, CoreVerdict::BusyThroughout);
    const RoutineResult& div = Row(report, "div (random, 50-bit m)");
    ASSERT_TRUE(div.cycles);
    // Within the record's band, it stands, but 0.5% above it (its floor in
    // the divider's wider band) is no figure "as on record".
    EXPECT_EQ(div.recordNote.rfind("0.5% above the record 10.008", 0), 0u) << div.recordNote;
    EXPECT_EQ(div.relativeToDiv, 1.0);
    const RoutineResult& shoup = Row(report, "shoup (random, 50-bit m)");
    EXPECT_FALSE(shoup.cycles);
    EXPECT_EQ(shoup.judged.noFigure, kBusyWithoutRecord);
    EXPECT_FALSE(shoup.relativeToDiv);
    const RoutineResult& barrett = Row(report, "barrett (random, 50-bit m)");
    EXPECT_FALSE(barrett.cycles);
    EXPECT_NE(barrett.judged.noFigure.find("above this processor's quiet record 4.300"), std::string::npos)
        << barrett.judged.noFigure;
    // The rows' lines keep their figures for the next record.
    const HistoryEntry line = EntryOf(report, ExampleIdentity(), "2026-12-20T11:00:00Z");
    EXPECT_EQ(line.methodsBuild, MethodsBuild());
    ASSERT_EQ(line.routines.size(), 5u);
    EXPECT_EQ(line.routines[2].name, "div (random, 50-bit m)");
    EXPECT_TRUE(line.routines[2].figure);
    EXPECT_FALSE(line.routines[3].figure);
    // A row cut short, or one this processor cannot run, has no word on the
    // processor; nor has a probe leg without a floor.
    Report partial = report;
    partial.routines[2].state = RoutineState::CutShort;
    partial.routines[3].methodOnly.supported = false;
    partial.core.legs[1].quietProbe = 0;
    const HistoryEntry partialLine = EntryOf(partial, ExampleIdentity(), "2026-12-20T11:00:00Z");
    ASSERT_EQ(partialLine.routines.size(), 3u);
    EXPECT_EQ(partialLine.routines[2].name, "barrett (random, 50-bit m)");
    EXPECT_TRUE(partialLine.legs[0].figure);
    EXPECT_FALSE(partialLine.legs[1].figure);
}

// A record of the short kernel at 6.000, five invocations from 6.000 to
// 6.004.
RecordFigure ShortRecord() { return {"short", 6.0, 0.004, 6.0, 6.004, 5, "2026-12-20T10:00:00Z", "", false}; }

// Runs of one cost, the probe quiet, with a given share slowed by 3%.
std::vector<Observed> Runs(int n, double cycles, int slowedEvery = 0) {
    std::vector<Observed> runs;
    for (int run = 0; run < n; ++run) {
        const double jitter = 1 + 0.0003 * ((run * 37) % 10) / 10;
        runs.push_back({cycles * jitter * (slowedEvery && run % slowedEvery ? 1.03 : 1), true, true});
    }
    return runs;
}

// What the record decides of runs whose own floor says little: a ramp
// whose lowest window lies at the record stands on it; runs that reach the
// record but form no floor stand on it when enough of them do, and more
// than twice as many as lie below; a floor off the record is not
// confirmed, and one above its band gives none.
TEST(KernelsOnRecord, TheRecordDecidesWhereTheRunsGiveNoBandOfTheirOwn) {
    const RecordFigure record = ShortRecord();
    // A ramp from the record: its lowest 5% spread over 0.2%, more runs
    // just above them, the rest slowed.
    std::vector<Observed> ramp;
    for (int run = 0; run < 24; ++run) ramp.push_back({5.996 + 0.014 * run / 23, true, true});
    for (int run = 0; run < 60; ++run) ramp.push_back({6.021 + 0.019 * run / 59, true, true});
    for (int run = 0; run < 316; ++run) ramp.push_back({6.2, true, true});
    EXPECT_EQ(
        CountObserved(kThresholds.shortBand, ramp, kThresholds).noFigure.rfind("slowed throughout: the runs rise", 0),
        0u);
    const JudgedRuns onRamp = CountObserved(kThresholds.shortBand, ramp, kThresholds, &record);
    EXPECT_EQ(onRamp.noFigure, "");
    EXPECT_TRUE(onRamp.onRecord);
    // A core busy but for moments: 30 runs of 2000 at the record, no 5%.
    std::vector<Observed> moments = Runs(1970, 6.0 * 1.04);
    for (int run = 0; run < 30; ++run) moments.push_back({6.001 + 0.0001 * (run % 5), true, true});
    EXPECT_NE(CountObserved(kThresholds.shortBand, moments, kThresholds).noFigure, "");
    const JudgedRuns atRecord = CountObserved(kThresholds.shortBand, moments, kThresholds, &record);
    EXPECT_EQ(atRecord.noFigure, "");
    EXPECT_TRUE(atRecord.onRecord);
    EXPECT_EQ(atRecord.counted.size(), 30u);
    // As few at the record as recordLeastRuns stand; one fewer, or as many
    // below them (runs that read their clock wrong scatter below as
    // above), give no figure.
    std::vector<Observed> least(moments.begin(), moments.end() - 10);
    EXPECT_EQ(CountObserved(kThresholds.shortBand, least, kThresholds, &record).noFigure, "");
    std::vector<Observed> few(moments.begin(), moments.end() - 11);
    EXPECT_NE(CountObserved(kThresholds.shortBand, few, kThresholds, &record).noFigure, "");
    std::vector<Observed> misread = moments;
    for (int run = 0; run < 15; ++run) misread.push_back({5.9 - 0.01 * run, true, true});
    EXPECT_NE(CountObserved(kThresholds.shortBand, misread, kThresholds, &record).noFigure, "");
    // A floor of its own: at the record it is confirmed; within its band
    // but off the record's spread it stands unconfirmed; above it, none.
    EXPECT_TRUE(CountObserved(kThresholds.shortBand, Runs(400, 6.002), kThresholds, &record).onRecord);
    const JudgedRuns offSpread = CountObserved(kThresholds.shortBand, Runs(400, 6.015), kThresholds, &record);
    EXPECT_EQ(offSpread.noFigure, "");
    EXPECT_FALSE(offSpread.onRecord);
    EXPECT_NE(CountObserved(kThresholds.shortBand, Runs(400, 6.18), kThresholds, &record).noFigure, "");
    // Without a record nothing is on record.
    EXPECT_FALSE(CountObserved(kThresholds.shortBand, Runs(400, 6.002), kThresholds).onRecord);
}

// The kernels' runs until enough, the first rounds slowed 3%, under the
// least span given: with a record, the runs stop as soon as both figures
// stand on it, never while the slowed runs are all there are; a first
// invocation, with no record, waits out the least span as it always did.
TEST(KernelsOnRecord, AnInvocationStopsOnceItsRecordConfirmsEveryFigure) {
    const auto run = [](const ProcessorRecord* record, int slowedRounds, double minSeconds) {
        Measurements m = KernelMeasurements();
        int added = 0;
        const auto runBlock = [&](int rounds) {
            for (int round = 0; round < rounds; ++round, ++added) {
                const double slowed = added < slowedRounds ? 1.03 : 1;
                const double jitter = 1 + 0.0002 * ((added * 37) % 10) / 10;
                AddRun(m.kernels[0], 6.0 * jitter * slowed, 1.4, 1.4);
                AddRun(m.kernels[1], 6.08 * jitter * slowed, 1.4, 1.4);
            }
        };
        StatsOptions options;
        options.maxSeconds = 60;
        return RunBlocks(options, {&m.kernels[0], &m.kernels[1]}, runBlock, KernelsJudge(record), {}, nullptr,
                         minSeconds);
    };
    ProcessorRecord record;
    record.figures = {ShortRecord(), {"long", 6.08, 0.01, 6.08, 6.09, 5, "2026-12-20T10:00:00Z", "", false}};
    const Progress confirmed = run(&record, 300, 60);
    EXPECT_TRUE(confirmed.allOnRecord);
    EXPECT_EQ(confirmed.onRecord, (std::vector<std::string>{"short", "long"}));
    EXPECT_GT(confirmed.runs, 300);   // not while only slowed runs had run
    EXPECT_LT(confirmed.runs, 600);   // and soon after the quiet ones came
    EXPECT_LT(confirmed.seconds, 30);
    // The same runs, a first invocation: the least span holds them on.
    const Progress first = run(nullptr, 300, 0.3);
    EXPECT_FALSE(first.allOnRecord);
    EXPECT_GE(first.seconds, 0.3);
    // A record of one kernel alone: the other's figure is not confirmed,
    // and the least span holds the runs on as well.
    ProcessorRecord shortOnly;
    shortOnly.figures = {ShortRecord()};
    const Progress half = run(&shortOnly, 0, 0.3);
    EXPECT_EQ(half.onRecord, (std::vector<std::string>{"short"}));
    EXPECT_FALSE(half.allOnRecord);
    EXPECT_GE(half.seconds, 0.3);
    // Both figures on record, but the probe's ADD leg reads a third above
    // its record's ceiling: the runs go on, the core may be busy.
    ProcessorRecord legAbove = record;
    legAbove.figures.push_back({"add", 0.15, 0.05, 0.15, 0.15, 5, "2026-12-20T10:00:00Z", "", true});
    const Progress probeHigh = run(&legAbove, 0, 0.3);
    EXPECT_TRUE(probeHigh.onRecord.empty());
    EXPECT_FALSE(probeHigh.allOnRecord);
    EXPECT_GE(probeHigh.seconds, 0.3);
}

}  // namespace

namespace {

// A methods row whose runs rise from their lowest as a ramp's do: beside
// kernels that ran as a quiet core's, that is the shape its operands give
// it, and it stands; beside kernels that other work slowed (a third of
// their runs 10%), it is a slowed row, and gives none.
TEST(MethodsOnRecord, ARowsShapeIsItsOwnBesideQuietKernels) {
    MethodRun ramp = MethodRunOf("shoup", 4.0, 11.0, 0);
    for (int run = 0; run < 200; ++run) {
        AddRun(ramp.throughput, 4.0 * (1 + 0.2 * std::sqrt(run / 200.0)), 1.7, 1.7);
        AddRun(ramp.latency, 11.0 + 0.001 * run, 1.7, 1.7);
    }
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "quiet");
        Measurements m = KernelMeasurements();
        for (int run = 0; run < 90; ++run) {
            const double slowed = shared && run % 3 == 0 ? 1.1 : 1;
            AddRun(m.kernels[0], (6.0 + 0.001 * (run % 3)) * slowed, 1.7, 1.7);
            AddRun(m.kernels[1], (6.08 + 0.001 * (run % 3)) * slowed, 1.7, 1.7);
        }
        const Report report = AnalyzeWithMethods(m, {ramp});
        EXPECT_EQ(report.core.verdict, shared ? CoreVerdict::Shared : CoreVerdict::Quiet);
        const RoutineResult& row = Row(report, "shoup (random, 50-bit m)");
        EXPECT_EQ(!row.cycles, shared) << row.judged.noFigure;
    }
}

}  // namespace
