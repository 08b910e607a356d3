// A quiet core called quiet, a gate that fails no good run, and one
// interval per figure: real documents of a quiet Zen 5 guest, and the
// rules on small runs made to show each fault.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/compare_results.h"
#include "analysis/fail_conditions.h"
#include "analysis/processor_record.h"
#include "cli/saved_result.h"
#include "cli/shown_report.h"
#include "documents/saved/saved_run.h"
#include "output/formats.h"
#include "stats/fixtures.h"

namespace {

std::string QuietPath(const std::string& name) { return std::string(TEST64_QUIET_NEIGHBOUR_DIR) + "/" + name + ".json"; }

// An invocation of the example processor whose kernels stood at these
// figures.
HistoryEntry Invocation(const std::string& time, double shortFigure, double longFigure) {
    HistoryEntry entry;
    entry.time = time;
    entry.identity = ExampleIdentity();
    for (const auto& [name, figure] : {std::pair{"short", shortFigure}, std::pair{"long", longFigure}}) {
        HistoryFigure& f = entry.routines.emplace_back();
        f.name = name;
        f.figure = figure, f.low = figure * 0.999, f.high = figure * 1.001;
    }
    return entry;
}

std::string QuietDocument(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "run%02d", n);
    return QuietPath(name);
}

// The sixteen documents of a quiet core (tests/stats/data/zen5-quiet-neighbour),
// which their writer called "shared" or "busy throughout", and its two
// documents of the methods: read by compare and by show, none is busy
// throughout, at least 14 of the sixteen are quiet (07 ran just after a
// busy spell, 12 through a short one), and every row has one figure and
// one interval in both, or the same reason for none.
TEST(QuietCore, TheQuietDocumentsAreQuietAndShowAndCompareGiveOneAnswer) {
    std::vector<std::string> documents = {QuietPath("methods-run3"), QuietPath("methods-run4")};
    for (int n = 1; n <= 16; ++n) documents.push_back(QuietDocument(n));
    int quiet = 0, rows = 0;
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        std::string error;
        const std::optional<ComparedResult> compared = LoadSavedResult(document, kThresholds, error);
        ASSERT_TRUE(compared) << error;
        EXPECT_FALSE(compared->busyThroughout);
        const std::optional<SavedDocument> saved = ReadSavedRun(document, error);
        ASSERT_TRUE(saved && saved->run) << error;
        const std::optional<Report> shown = ShownReport(*saved->run, {}, error);
        ASSERT_TRUE(shown) << error;
        EXPECT_NE(shown->core.verdict, CoreVerdict::BusyThroughout);
        quiet += shown->core.verdict == CoreVerdict::Quiet;
        const ResultsComparison comparison = CompareResults({*compared});
        for (const RoutineResult& row : shown->routines) {
            if (!row.methodOnly.supported || row.state == RoutineState::NotReached) continue;
            SCOPED_TRACE(row.RowName());
            ++rows;
            ASSERT_TRUE(comparison.Routine(row.RowName()));
            const ComparedCell& cell = comparison.Routine(row.RowName())->cells[0];
            ASSERT_EQ(cell.cycles.has_value(), row.cycles.has_value()) << cell.missing;
            EXPECT_EQ(cell.missing, row.judged.noFigure);
            if (!row.cycles) continue;
            EXPECT_DOUBLE_EQ(cell.cycles->median, row.cycles->median);
            EXPECT_DOUBLE_EQ(cell.cycles->interval.low, row.cycles->interval.low);
            EXPECT_DOUBLE_EQ(cell.cycles->interval.high, row.cycles->interval.high);
            EXPECT_EQ(cell.cycles->count, row.cycles->count);
            // The record's span is no interval of the figure.
            EXPECT_EQ(row.recordNote.find('['), std::string::npos) << row.recordNote;
        }
    }
    EXPECT_GE(quiet, 14);
    EXPECT_GE(rows, 2 * 16 + 2 * 18);  // both kernels and, in the methods documents, every row too
}

// Two documents the writer called "shared" (11) and "busy throughout"
// (12), both figures right and no change between them: --fail-on busy and
// --fail-on missing are not met.
TEST(QuietCore, TheGateFailsNoRightPairOfAQuietCore) {
    std::vector<ComparedResult> results;
    for (int n : {11, 12, 13}) {
        std::string error;
        const std::optional<ComparedResult> result = LoadSavedResult(QuietDocument(n), kThresholds, error);
        ASSERT_TRUE(result) << error;
        results.push_back(*result);
    }
    const ResultsComparison comparison = CompareResults(results);
    std::string error;
    const std::vector<FailCondition> conditions = {*FailConditionNamed("busy", error),
                                                   *FailConditionNamed("missing", error)};
    EXPECT_EQ(MetConditions(conditions, comparison), std::vector<std::string>{});
}

// A quiet --methods document in which its writer gave the divider's row on
// the largest moduli no figure: its runs spread as its operands make them,
// and beside quiet kernels that is the row's own shape, not a slowed one.
TEST(QuietCore, EveryMethodsRowOfAQuietCoreStandsTheDividersIncluded) {
    for (const char* name : {"methods-run3", "methods-run4"}) {
        SCOPED_TRACE(name);
        std::string error;
        const std::optional<ComparedResult> result = LoadSavedResult(QuietPath(name), kThresholds, error);
        ASSERT_TRUE(result) << error;
        EXPECT_FALSE(result->busyThroughout);
        for (const RoutineCycles& row : result->routines) EXPECT_FALSE(row.cycles.empty()) << row.name << ": " << row.missing;
        const RoutineCycles* div = result->Routine("div (random, largest m)");
        ASSERT_TRUE(div);
        const Summary figure = FigureSummary(div->cycles, kThresholds.figureSpread);
        EXPECT_NEAR(figure.median, 13.1, 0.1);
    }
}

// A record 5% high (two invocations agreed during a busy spell): a quiet
// run's figure stands on its own runs, with its own interval, and says it
// lies below the record instead of "as on record".
TEST(QuietCore, AQuietFigureBelowARecordSetHighStandsOnItsOwn) {
    Measurements m = KernelMeasurements();
    for (int run = 0; run < 200; ++run) {
        AddRun(m.kernels[0], 6.0 + 0.001 * (run % 5), 1.4, 1.4);
        AddRun(m.kernels[1], 6.08 + 0.001 * (run % 5), 1.4, 1.4);
    }
    const ProcessorRecord high =
        RecordOf({Invocation("2026-12-14T10:00:00Z", 6.30, 6.38), Invocation("2026-12-14T10:01:00Z", 6.31, 6.39)}, kThresholds);
    const Report report = Analyze(StatsOptions{}, m, FixedProfile(), nullptr, nullptr, &high);
    const Report alone = Analyze(StatsOptions{}, m, FixedProfile());
    for (std::size_t k = 0; k < 2; ++k) {
        const RoutineResult& kernel = report.routines[k];
        SCOPED_TRACE(kernel.name);
        ASSERT_TRUE(kernel.cycles);
        EXPECT_EQ(kernel.recordNote.find("as on record"), std::string::npos) << kernel.recordNote;
        EXPECT_NE(kernel.recordNote.find("% below the record "), std::string::npos) << kernel.recordNote;
        EXPECT_DOUBLE_EQ(kernel.cycles->interval.low, alone.routines[k].cycles->interval.low);
        EXPECT_DOUBLE_EQ(kernel.cycles->interval.high, alone.routines[k].cycles->interval.high);
    }
    EXPECT_EQ(report.core.verdict, CoreVerdict::Quiet);
    // A figure it confirms is "as on record".
    const ProcessorRecord right =
        RecordOf({Invocation("2026-12-14T10:00:00Z", 6.002, 6.082), Invocation("2026-12-14T10:01:00Z", 6.002, 6.082)}, kThresholds);
    const Report confirmed = Analyze(StatsOptions{}, m, FixedProfile(), nullptr, nullptr, &right);
    EXPECT_EQ(confirmed.routines[0].recordNote.rfind("as on record: 6.002", 0), 0u) << confirmed.routines[0].recordNote;
}

}  // namespace
