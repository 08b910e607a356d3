// show: a saved document of a run or a sweep renders, in every format, as
// its invocation's result did, its runs analysed again; what show cannot
// read is refused with why.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "analysis/processor_record.h"
#include "cli/parse_options.h"
#include "cli/shown_report.h"
#include "documents/saved_run.h"
#include "output/formats.h"
#include "stats/fixtures.h"

namespace {

// The methods' rows div, shoup and barrett, the last cut short when asked.
MethodsMeasured Rows(bool cutShort = false) {
    MethodsMeasured measured;
    measured.rows = {MethodRunOf("div", 10, 22), MethodRunOf("shoup", 4, 11), MethodRunOf("barrett", 4, 11, 3)};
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
    const StatsOptions options = ParseStatsOptions(commandLine).options;
    Report report = Analyze(options, runs, FixedProfile(), kThresholds, methods, nullptr, record);
    report.metadata = {"2026-12-20T10:00:00Z", "example-host", "1.0.0", commandLine, {{"commit", "abc123"}}};
    if (record)
        report.warnings.push_back({"history",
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
        {"cut short in the kernels' runs", {}, &cut, nullptr, nullptr},
        {"cut short in the methods' runs", {"--methods=div,shoup,barrett"}, &fixed, &cutRows, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Report live = Live(c.commandLine, *c.runs, c.methods, c.record);
        std::string error;
        const std::optional<SavedDocument> saved = ParseSavedRun(Render(OutputFormat::Json, live), error);
        ASSERT_TRUE(saved && saved->run) << error;
        const std::optional<Report> shown = ShownReport(*saved->run, kThresholds, error);
        ASSERT_TRUE(shown) << error;
        ExpectSameInEveryFormat(*shown, live);
    }
}

// A sweep of two processors, SMT siblings of one core: whole, and with the
// second cut short and two more not reached.
TEST(Show, ASavedSweepRendersInEveryFormatAsItsInvocationDid) {
    for (const bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted ? "interrupted" : "whole");
        std::vector<ProcessorRun> measured;
        for (unsigned cpu : {0u, 1u}) {
            StatsOptions options = ParseStatsOptions({"--cpus", "all", "--histogram"}).options;
            options.pinCpu = cpu;
            Measurements runs = FixedRuns();
            runs.activity.siblings = {cpu ^ 1u};
            if (interrupted && cpu == 1) {
                for (RoutineSamples& kernel : runs.kernels) kernel.runs.resize(17);
                runs.stopSignal = SIGINT;
            }
            Report report = Analyze(options, runs, FixedProfile(), kThresholds);
            report.metadata.commandLine = {"--cpus", "all", "--histogram"};
            measured.push_back(ProcessorResult(cpu, "not hybrid", std::move(report)));
        }
        const std::vector<unsigned> notReached = interrupted ? std::vector<unsigned>{2, 3} : std::vector<unsigned>{};
        const Sweep live = AnalyzeSweep(std::move(measured), notReached, interrupted ? SIGINT : 0, kThresholds);
        std::string error;
        const std::optional<SavedDocument> saved = ParseSavedRun(Render(OutputFormat::Json, live), error);
        ASSERT_TRUE(saved && !saved->run) << error;
        const std::optional<Sweep> shown = ShownSweep(*saved, kThresholds, error);
        ASSERT_TRUE(shown) << error;
        ExpectSameInEveryFormat(*shown, live);
    }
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
        {edited([](auto& d) { d["schema_version"] = 6; }), "schema_version 6: show takes documents of schema 7"},
        {edited([](auto& d) { d.erase("metadata"); }), "no metadata"},
        {edited([](auto& d) { d["kernels"]["short"]["run_ticks"][0] = -5; }), "run 0 is not a count of ticks"},
        {edited([](auto& d) { d["kernels"]["long"]["run_clock_after"].erase(0); }), "run_clock_after is not one a run"},
        {edited([](auto& d) { d["kernels"] = nlohmann::json::object(); }), "no kernels' runs"},
        {edited([](auto& d) {
             d["methods"] = {{{"name", "nothing"}, {"operands", "random, 50-bit m"}, {"supported", true}}};
         }),
         "no method 'nothing'"},
    };
    for (const auto& [text, why] : cases) {
        std::string error;
        EXPECT_FALSE(ParseSavedRun(text, error)) << why;
        EXPECT_NE(error.find(why), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    // A kernel the document lacks (one added since it was written) is left
    // out; the rest shows.
    std::string error;
    const std::optional<SavedDocument> shortOnly =
        ParseSavedRun(edited([](auto& d) { d["kernels"].erase("long"); }), error);
    ASSERT_TRUE(shortOnly && shortOnly->run) << error;
    const std::optional<Report> shown = ShownReport(*shortOnly->run, kThresholds, error);
    ASSERT_TRUE(shown) << error;
    ASSERT_EQ(shown->routines.size(), 1u);
    EXPECT_EQ(shown->routines[0].name, "short");
    for (const FormatEntry& entry : kFormats) EXPECT_NE(Render(entry.format, *shown).find("short"), std::string::npos);
    // A command line that is none of this program's runs.
    std::optional<SavedDocument> saved =
        ParseSavedRun(edited([](auto& d) { d["metadata"]["command_line"] = {"--bogus"}; }), error);
    ASSERT_TRUE(saved && saved->run) << error;
    EXPECT_FALSE(ShownReport(*saved->run, kThresholds, error));
    EXPECT_EQ(error, "its command line is no run of this program's");
}

}  // namespace
