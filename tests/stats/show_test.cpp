// show: a saved document of a run or a sweep renders, in every format, as
// its invocation's result did, its runs analysed again; what show cannot
// read is refused with why.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include "analysis/compare_results.h"
#include "analysis/processor_record.h"
#include "cli/parse_options.h"
#include "cli/saved_result.h"
#include "cli/shown_report.h"
#include "documents/saved/saved_run.h"
#include "output/formats.h"
#include "stats/document_checks.h"
#include "stats/fixtures.h"

namespace {

// The methods' rows div, shoup and barrett, the last cut short when asked,
// with the units' costs their bounds come from.
MethodsMeasured Rows(bool cutShort = false) {
    MethodsMeasured measured;
    measured.rows = {MethodRunOf("div", 10, 22), MethodRunOf("shoup", 4, 11), MethodRunOf("barrett", 4, 11, 3)};
    for (const auto& [unit, cycles] : {std::pair{Unit::Alu, 0.2}, {Unit::Imul, 0.33}, {Unit::Mulx, 0.66},
                                       {Unit::Div, 12.5}, {Unit::Instruction, 0.21}})
        measured.unitCosts[static_cast<std::size_t>(unit)] = cycles;
    if (cutShort) {
        measured.rows[2].cutShort = true;
        measured.stopSignal = SIGINT;
    }
    return measured;
}

// The live report of these runs under the command line, as a run makes it:
// analysed, then the history's words after the analysis's.
Report Live(const std::vector<std::string>& commandLine, const Measurements& runs, const MethodsMeasured* methods,
            const ProcessorRecord* record = nullptr) {
    const StatsOptions options = *ParseStatsOptions(commandLine).As<StatsOptions>();
    Report report = Analyze(options, runs, FixedProfile(), methods, nullptr, record);
    report.metadata = {"2026-12-20T10:00:00Z", "example-host", "1.0.0", commandLine, {{"commit", "abc123"}}};
    if (record)
        report.warnings.push_back({Warning::Kind::History,
                                   "the history h: 1 damaged line (line 2): skipped, and kept in the "
                                   "file",
                                   Warning::Level::Note});
    return report;
}

template <typename Result>
void ExpectSameInEveryFormat(const Result& shown, const Result& live) {
    for (const FormatEntry& entry : kFormats)
        EXPECT_EQ(Render(entry.format, shown), Render(entry.format, live)) << entry.name;
    EXPECT_EQ(FormatWarnings(shown), FormatWarnings(live));
}

TEST(Show, ASavedRunRendersInEveryFormatAsItsInvocationDid) {
    Measurements cut = FixedRuns();
    for (RoutineSamples& kernel : cut.kernels) kernel.runs.resize(17);
    cut.stopSignal = SIGINT;
    const MethodsMeasured rows = Rows(), cutRows = Rows(true);
    // A divider's runs spread 1.5%: its floor is found in its own band.
    MethodsMeasured dividerSpread;
    dividerSpread.rows = {MethodRunOf("div", 10, 22, 60, 0.0025)};
    HistoryEntry line;
    line.time = "2026-12-19T10:00:00Z";
    for (const auto& [name, figure] : {std::pair{"short", 6.004}, std::pair{"long", 6.1}}) {
        HistoryFigure& f = line.routines.emplace_back();
        f.name = name;
        f.figure = figure;
    }
    const ProcessorRecord record = RecordOf({line, line}, kThresholds);
    struct Case {
        const char* what;
        std::vector<std::string> commandLine;
        const Measurements* runs;
        const MethodsMeasured* methods;
        const ProcessorRecord* record;
    };
    const Measurements fixed = FixedRuns();
    Measurements moved = FixedRuns();
    moved.placement = Placement{PlacementBasis::Record,
                                {{2, {{"add", 0.26}, {"imul", 0.34}}, 0.27, "add", false},
                                 {5, {{"add", 0.205}, {"imul", 0.336}}, 0.001, "imul", true}},
                                5,
                                {{5, 3, 202, 0.21}}};
    Measurements alone = FixedRuns();
    alone.placement = Placement{PlacementBasis::OnlyOne, {}, 4, {}};
    const Case cases[] = {
        {"a run", {}, &fixed, nullptr, nullptr},
        {"pinned, with its histogram and profile",
         {"--pin", "1", "--histogram", "--profile"},
         &fixed,
         nullptr,
         nullptr},
        {"with --precision", {"--precision", "0.5"}, &fixed, nullptr, nullptr},
        {"judged by a record, with the history's words", {"--history", "h"}, &fixed, nullptr, &record},
        {"with the methods' rows", {"--methods"}, &fixed, &rows, nullptr},
        {"with a divider's row spread as a divider's runs spread", {"--methods=div"}, &fixed, &dividerSpread, nullptr},
        {"cut short in the kernels' runs", {}, &cut, nullptr, nullptr},
        {"on a processor it chose, and moved off", {}, &moved, nullptr, nullptr},
        {"on the one processor allowed", {}, &alone, nullptr, nullptr},
        {"cut short in the methods' runs", {"--methods=div,shoup,barrett"}, &fixed, &cutRows, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Report live = Live(c.commandLine, *c.runs, c.methods, c.record);
        std::string error;
        const std::optional<SavedDocument> saved = ParseSavedRun(Render(OutputFormat::Json, live), error);
        ASSERT_TRUE(saved && saved->run) << error;
        const std::optional<Report> shown = ShownReport(*saved->run, {}, error);
        ASSERT_TRUE(shown) << error;
        ExpectSameInEveryFormat(*shown, live);
    }
}

// A methods row's runs are per product as the document ran them: its own
// products_per_iteration, which another build or variant may differ from.
TEST(Show, AMethodsRowIsReadWithTheProductsItsDocumentRan) {
    const MethodsMeasured rows = Rows();
    const Report live = Live({"--methods"}, FixedRuns(), &rows);
    const nlohmann::json document = nlohmann::json::parse(Render(OutputFormat::Json, live));
    const auto shoup = [](nlohmann::json& d) -> nlohmann::json& {
        for (nlohmann::json& row : d["methods"])
            if (row["name"] == "shoup") return row;
        throw std::logic_error("no shoup row");
    };
    const auto shownWith = [&](auto edit, std::string& error) -> std::optional<Report> {
        nlohmann::json copy = document;
        edit(shoup(copy));
        const std::optional<SavedDocument> saved = ParseSavedRun(copy.dump(), error);
        if (!saved || !saved->run) return std::nullopt;
        return ShownReport(*saved->run, {}, error);
    };
    const auto shoupCycles = [](const Report& report) {
        for (const RoutineResult& row : report.routines)
            if (row.name == "shoup") return row.cycles->median;
        return 0.0;
    };
    std::string error;
    // Its 7 products an iteration read as 1: each run's ticks are 7 times
    // a product's.
    const std::optional<Report> one = shownWith([](nlohmann::json& row) { row["products_per_iteration"] = 1; }, error);
    ASSERT_TRUE(one) << error;
    EXPECT_NEAR(shoupCycles(*one), 7 * shoupCycles(live), 1e-9);
    const std::pair<std::function<void(nlohmann::json&)>, const char*> refused[] = {
        {[](nlohmann::json& row) { row["products_per_iteration"] = 0; }, "products_per_iteration or lanes out of"},
        {[](nlohmann::json& row) { row["lanes"] = 33; }, "products_per_iteration or lanes out of"},
        {[](nlohmann::json& row) { row["variant"] = "sse9"; }, "a variant of shoup this program does not know"},
    };
    for (const auto& [edit, why] : refused) {
        EXPECT_FALSE(shownWith(edit, error)) << why;
        EXPECT_NE(error.find(why), std::string::npos) << error;
    }
    nlohmann::json negative = document;
    negative["unit_cycles"]["div"] = -1;
    EXPECT_FALSE(ParseSavedRun(negative.dump(), error));
    EXPECT_NE(error.find("unit_cycles.div out of 0 to 1e6"), std::string::npos) << error;
}

// A sweep of two processors, SMT siblings of one core: whole, and with the
// second cut short and two more not reached.
TEST(Show, ASavedSweepRendersInEveryFormatAsItsInvocationDid) {
    for (const bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted ? "interrupted" : "whole");
        std::vector<ProcessorRun> measured;
        for (unsigned cpu : {0u, 1u}) {
            StatsOptions options = *ParseStatsOptions({"--cpus", "all", "--histogram"}).As<StatsOptions>();
            options.pinCpu = cpu;
            Measurements runs = FixedRuns();
            runs.activity.siblings = {cpu ^ 1u};
            if (interrupted && cpu == 1) {
                for (RoutineSamples& kernel : runs.kernels) kernel.runs.resize(17);
                runs.stopSignal = SIGINT;
            }
            Report report = Analyze(options, runs, FixedProfile());
            report.metadata.commandLine = {"--cpus", "all", "--histogram"};
            measured.push_back(ProcessorResult(cpu, "not hybrid", std::move(report)));
        }
        const std::vector<unsigned> notReached = interrupted ? std::vector<unsigned>{2, 3} : std::vector<unsigned>{};
        Sweep live = AnalyzeSweep(std::move(measured), notReached, interrupted ? SIGINT : 0);
        live.readAtStart = {{0, {{"add", 0.205}}, 0, "add", true}, {1, {{"add", 0.26}}, 0.27, "add", false}};
        std::string error;
        const std::optional<SavedDocument> saved = ParseSavedRun(Render(OutputFormat::Json, live), error);
        ASSERT_TRUE(saved && !saved->run) << error;
        const std::optional<Sweep> shown = ShownSweep(*saved, {}, error);
        ASSERT_TRUE(shown) << error;
        ExpectSameInEveryFormat(*shown, live);
    }
}

// The profile comes back as the document gives it, the cache descriptors
// (which FixedProfile leaves at 0) among it.
TEST(Show, TheProfileComesBackWhole) {
    SystemProfile profile = FixedProfile();
    for (std::uint32_t i = 0; i < 4; ++i) profile.CacheDescriptors[i] = 0x10203040u + i;
    const StatsOptions options = *ParseStatsOptions({"--profile"}).As<StatsOptions>();
    Report live = Analyze(options, FixedRuns(), profile);
    live.metadata.commandLine = {"--profile"};
    std::string error;
    const std::optional<SavedDocument> saved = ParseSavedRun(Render(OutputFormat::Json, live), error);
    ASSERT_TRUE(saved && saved->run) << error;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(saved->run->profile->CacheDescriptors[i], 0x10203040u + i);
    const std::optional<Report> shown = ShownReport(*saved->run, {}, error);
    ASSERT_TRUE(shown) << error;
    ExpectSameInEveryFormat(*shown, live);
}

// A run compared with a baseline: shown alone, it names that comparison in
// a note and opens no file; with the baseline given, it renders as it ran;
// with another file given, it says the baseline is not the one it had.
TEST(Show, ComparesOnlyWithTheBaselineTheUserNames) {
    const std::vector<std::string> commandLine = {"--baseline", "/etc/shadow"};
    Measurements slower = FixedRuns();
    for (RoutineSamples& kernel : slower.kernels)
        for (auto& run : kernel.runs) run.ticks = run.ticks * 103 / 100;
    const auto compared = [&](const Measurements& runs) {
        ComparedResult result = AsCompared(Analyze({}, runs, FixedProfile()));
        result.Name("/etc/shadow");
        return result;
    };
    const ComparedResult same = compared(FixedRuns()), other = compared(slower);
    StatsOptions options = *ParseStatsOptions(commandLine).As<StatsOptions>();
    Report live = Analyze(options, FixedRuns(), FixedProfile(), nullptr, &same);
    live.metadata.commandLine = commandLine;
    std::string error;
    const std::optional<SavedDocument> saved = ParseSavedRun(Render(OutputFormat::Json, live), error);
    ASSERT_TRUE(saved && saved->run) << error;

    const std::optional<Report> alone = ShownReport(*saved->run, {}, error);
    ASSERT_TRUE(alone) << error;
    EXPECT_FALSE(alone->comparison);
    EXPECT_NE(FormatWarnings(*alone).find("compared with /etc/shadow when it ran (long no change, short no change)"),
              std::string::npos)
        << FormatWarnings(*alone);

    const std::optional<Report> again = ShownReport(*saved->run, {"/etc/shadow", &same}, error);
    ASSERT_TRUE(again) << error;
    ExpectSameInEveryFormat(*again, live);

    const std::optional<Report> changed = ShownReport(*saved->run, {"/etc/shadow", &other}, error);
    ASSERT_TRUE(changed) << error;
    const std::string warnings = FormatWarnings(*changed);
    EXPECT_NE(warnings.find("the baseline /etc/shadow is not the one the run was compared with: "), std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("short's median was"), std::string::npos) << warnings;
}

// What show cannot read, with why: no JSON, another kind of document, one
// too old to hold its runs, a method this program has not, a run that is
// no count of ticks.
TEST(Show, WhatIsNoRunsDocumentIsRefusedWithWhy) {
    const Report live = Live({"--methods"}, FixedRuns(), nullptr);
    const nlohmann::json document = nlohmann::json::parse(Render(OutputFormat::Json, live));
    const auto edited = [&](auto edit) {
        nlohmann::json copy = document;
        edit(copy);
        return copy.dump();
    };
    const std::pair<std::string, const char*> cases[] = {
        {"not json", "not a JSON document"},
        {"[1]", "not a JSON object"},
        {edited([](auto& d) { d["schema_version"] = 6; }), "a schema_version that show does not take (7 to"},
        {edited([](auto& d) { d.erase("metadata"); }), "no metadata"},
        {edited([](auto& d) { d["kernels"]["short"]["runs"]["ticks"][0] = -5; }),
         "ticks holds -5, out of its bounds (1.0 to 1000000000000.0)"},
        {edited([](auto& d) { d["kernels"]["long"]["runs"]["clock_after"].erase(0); }), "clock_after is not one a run"},
        {edited([](auto& d) { d["kernels"]["long"]["runs"]["clock_before"][3] = 1e300; }),
         "clock_before holds 1e+300, out of its bounds (0.01 to 100.0)"},
        {edited([](auto& d) { d["kernels"]["long"]["runs"]["probe_ticks"]["add"][1] = -1; }),
         "probe_ticks.add holds -1, out of its bounds"},
        {edited([](auto& d) {
             d["kernels"]["long"]["runs"]["probe_ticks"] = {1, 2};
         }),
         "probe_ticks is not the probe legs' columns"},
        {edited([](auto& d) { d["kernels"]["long"]["runs"]["ticks"] = {"1"}; }), "ticks is not a list of numbers"},
        {edited([](auto& d) { d["kernels"]["long"].erase("runs"); }), "no runs"},
        {edited([](auto& d) { d["kernels"] = nlohmann::json::object(); }), "no kernels' runs"},
        {edited([](auto& d) {
             for (auto& [key, value] : d["kernels"]["long"]["runs"].items())
                 value = value.is_array() ? nlohmann::json::array() : nlohmann::json::object();
         }),
         "no runs of the long kernel"},
        {edited([](auto& d) {
             d["methods"] = {{{"name", "nothing"}, {"operands", "random, 50-bit m"}, {"supported", true}}};
         }),
         "a method this program does not know"},
        {edited([](auto& d) { d["clock"]["tsc_hz_estimate"] = 1e308; }), "clock.tsc_hz_estimate out of its bounds"},
        {edited([](auto& d) { d["cpus"] = nlohmann::json::array(); }), "a sweep of no processors"},
        {edited([](auto& d) {
             d["placement"] = {{"judged_against", "nothing"}};
         }),
         "the placement's basis is none"},
        {edited([](auto& d) {
             d["placement"] = {{"judged_against", "record"}, {"chosen", -1}, {"read", {}}, {"moves", {}}};
         }),
         "chosen is no processor"},
        {edited([](auto& d) {
             d["placement"] = {{"judged_against", "record"},
                               {"chosen", 1},
                               {"read", {{{"cpu", 1}, {"legs", {{"add", 1e300}}}}}},
                               {"moves", {}}};
         }),
         "add is out of its bounds"},
        {edited([](auto& d) {
             d["placement"] = {
                 {"judged_against", "record"}, {"chosen", 1}, {"read", nlohmann::json::array()}, {"moves", 3}};
         }),
         "the moves are no list"},
        {R"({"schema_version": 9, "a": 1, "a": 2})", "a given twice: not a test64-stats --json document"},
        {std::string(33, '[') + std::string(33, ']'), "nested more than 32 deep"},
    };
    for (const auto& [text, why] : cases) {
        std::string error;
        EXPECT_FALSE(ParseSavedRun(text, error)) << why;
        EXPECT_NE(error.find(why), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        // Nothing of what could not be read is quoted back.
        EXPECT_EQ(error.find("nothing"), std::string::npos) << error;
    }
    // Nested as deep as may be, a document is read on to what it holds.
    std::string error;
    ParseSavedRun(std::string(32, '[') + std::string(32, ']'), error);
    EXPECT_EQ(error.find("nested"), std::string::npos) << error;
    // A kernel the document lacks (one added since it was written) is left
    // out; the rest shows.
    const std::optional<SavedDocument> shortOnly =
        ParseSavedRun(edited([](auto& d) { d["kernels"].erase("long"); }), error);
    ASSERT_TRUE(shortOnly && shortOnly->run) << error;
    const std::optional<Report> shown = ShownReport(*shortOnly->run, {}, error);
    ASSERT_TRUE(shown) << error;
    ASSERT_EQ(shown->routines.size(), 1u);
    EXPECT_EQ(shown->routines[0].name, "short");
    for (const FormatEntry& entry : kFormats) EXPECT_NE(Render(entry.format, *shown).find("short"), std::string::npos);
    // compare reads it alike.
    const std::optional<ComparedResult> whole = ParseSavedResult(document.dump(), kThresholds, error);
    const std::optional<ComparedResult> part =
        ParseSavedResult(edited([](auto& d) { d["kernels"].erase("long"); }), kThresholds, error);
    ASSERT_TRUE(whole && part) << error;
    ExpectLongNotMeasured(CompareResults({*whole, *part}));
    // A command line that is none of this program's runs.
    std::optional<SavedDocument> saved =
        ParseSavedRun(edited([](auto& d) { d["metadata"]["command_line"] = {"--bogus"}; }), error);
    ASSERT_TRUE(saved && saved->run) << error;
    EXPECT_FALSE(ShownReport(*saved->run, {}, error));
    EXPECT_EQ(error, "its command line is no run of this program's");
}

}  // namespace
