// test64-stats' command line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/help_text.h"
#include "cli/option_parts.h"
#include "cli/parse_options.h"
#include "cli/progress.h"
#include "cli/stdout_columns.h"
#include "engine/method_runs.h"
#include "engine/system.h"
#include "output/common/display_text.h"
#include "output/formats.h"

namespace {

// The program chooses the processor unless --pin names one or --cpus
// sweeps them.
TEST(StatsOptions, PinAutoUnlessAProcessorIsNamed) {
    struct Case {
        std::vector<std::string> arguments;
        bool pinAuto;
        std::optional<unsigned> pin;
    };
    for (const Case& c :
         {Case{{"--pin", "auto"}, true, std::nullopt}, Case{{"--pin", "3"}, false, 3u}, Case{{"--pin", "0"}, false, 0u},
          Case{{"--cpus", "all"}, false, std::nullopt}, Case{{"--cpus", "1,2"}, false, std::nullopt}}) {
        SCOPED_TRACE(c.arguments.back());
        const ParsedOptions parsed = ParseStatsOptions(c.arguments);
        ASSERT_FALSE(parsed.exitStatus) << parsed.err;
        EXPECT_EQ(parsed.As<StatsOptions>()->pinAuto, c.pinAuto);
        EXPECT_EQ(parsed.As<StatsOptions>()->pinCpu, c.pin);
    }
    EXPECT_EQ(ParseStatsOptions({"--pin", "auto", "--cpus", "all"}).exitStatus, 2);
}

TEST(StatsOptions, DefaultsWithoutArguments) {
    const ParsedOptions defaults = ParseStatsOptions({});
    ASSERT_FALSE(defaults.exitStatus);
    EXPECT_EQ(defaults.As<StatsOptions>()->runsToCount, 101);
    EXPECT_EQ(defaults.As<StatsOptions>()->warmup, 5);
    EXPECT_FALSE(defaults.As<StatsOptions>()->pinCpu);
    EXPECT_TRUE(defaults.As<StatsOptions>()->pinAuto);
    EXPECT_FALSE(defaults.As<StatsOptions>()->precisionPercent);
    EXPECT_EQ(defaults.As<StatsOptions>()->maxSeconds, 10);
    EXPECT_FALSE(defaults.As<StatsOptions>()->baselinePath);
    EXPECT_FALSE(defaults.As<StatsOptions>()->format != OutputFormat::Text || defaults.As<StatsOptions>()->histogram ||
                 defaults.As<StatsOptions>()->profile);
}

// Every option string either gives the values it says or is refused with
// status 2 and a message that quotes what was wrong.
TEST(StatsOptions, TableOfArgumentsStatusesAndValues) {
    struct Case {
        std::vector<std::string> arguments;
        int status;               // 0: parsed, no exit
        const char* errContains;  // for status 2
        int runs = 101, warmup = 5;
        std::optional<unsigned> pin = std::nullopt;
        std::optional<double> precision = std::nullopt;
        double maxSeconds = 10;
    };
    // A history line keeps 1,000 words of a command line at most.
    const auto labels = [](int words) {
        std::vector<std::string> line;
        for (int i = 0; i < words; ++i) line.push_back("--meta=k" + std::to_string(i) + "=v");
        return line;
    };
    const Case cases[] = {
        {labels(1000), 0, ""},
        {labels(1001), 2, "1001 words on the command line: a run keeps 1000 at most"},
        {{"--output", "json=a", "--output", "csv=./a"}, 2, "--output names ./a twice"},
        {{"--runs", "11", "--warmup", "0", "--pin", "1"}, 0, "", 11, 0, 1u},
        {{"--runs=12", "--warmup=3"}, 0, "", 12, 3},
        {{"--runs", "010"}, 0, "", 10},  // decimal, not octal
        {{"--runs", "08"}, 0, "", 8},
        {{"--pin", "0"}, 0, "", 101, 5, 0u},
        {{"--precision", "0.5"}, 0, "", 101, 5, std::nullopt, 0.5},
        {{"--precision", "2", "--max-seconds", "3.5"}, 0, "", 101, 5, std::nullopt, 2.0, 3.5},
        {{"--max-seconds", "5"}, 0, "", 101, 5, std::nullopt, std::nullopt, 5.0},
        {{"--max-seconds", "86400"}, 0, "", 101, 5, std::nullopt, std::nullopt, 86400.0},  // a day, as --help says
        {{"--max-seconds", "86401"}, 2, "--max-seconds"},
        {{"--runs", "0x10"}, 2, "not a number: '0x10'"},
        {{"--runs", "2.5"}, 2, "not a number: '2.5'"},
        {{"--runs", ""}, 2, "not a number: ''"},
        {{"--runs="}, 2, "not a number: ''"},  // the same as an empty value, not a missing one
        {{"--warmup="}, 2, "not a number: ''"},
        {{"--runs", "\x1b[31m5"}, 2, "not a number: '\\e[31m5'"},  // control characters shown escaped
        {{"--runs", "abc"}, 2, "not a number: 'abc'"},
        {{"--runs", "+5"}, 2, "not a number: '+5'"},
        {{"--runs", "1e3"}, 2, "not a number: '1e3'"},
        {{"--pin", ""}, 2, "not a processor: ''"},
        {{"--pin", "x"}, 2, "not a processor: 'x'"},
        {{"--pin", "65536"}, 2, "not a processor: '65536'"},
        {{"--pin", "1-3"}, 2, "not a processor: '1-3'"},
        {{"--pin", "3-3"}, 2, "not a processor: '3-3'"},  // a list of one is still a list
        {{"--runs", "0"}, 2, "--runs"},
        {{"--runs", "2000000"}, 2, "--runs"},
        {{"--runs", "99999999999999999999"}, 2, "--runs"},
        {{"--precision", "0"}, 2, "--precision"},
        {{"--precision", "-1"}, 2, "--precision"},
        {{"--precision", "nan"}, 2, "not a number: 'nan'"},
        {{"--precision", "1", "--runs", "5"}, 2, "--runs"},
        {{"--json", "--histogram"}, 2, "--histogram"},
        {{"--bogus"}, 2, "--bogus"},
        {{"stray"}, 2, "stray"},
        {{"--runs"}, 2, "--runs"},
        {{"--json=maybe"}, 2, "--json"},
        {{"-r", "3"}, 2, "-r 3"},  // quoted in the order given
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments) shown += "[" + argument + "]";
        SCOPED_TRACE(shown);
        const ParsedOptions parsed = ParseStatsOptions(c.arguments);
        EXPECT_EQ(parsed.out, "");
        if (c.status != 0) {
            EXPECT_EQ(parsed.exitStatus, c.status);
            EXPECT_EQ(parsed.err.rfind("test64-stats: ", 0), 0u) << parsed.err;
            EXPECT_NE(parsed.err.find(c.errContains), std::string::npos) << parsed.err;
            EXPECT_NE(parsed.err.find("--help"), std::string::npos) << parsed.err;
            continue;
        }
        ASSERT_FALSE(parsed.exitStatus) << parsed.err;
        EXPECT_EQ(parsed.As<StatsOptions>()->runsToCount, c.runs);
        EXPECT_EQ(parsed.As<StatsOptions>()->warmup, c.warmup);
        EXPECT_EQ(parsed.As<StatsOptions>()->pinCpu, c.pin);
        EXPECT_EQ(parsed.As<StatsOptions>()->precisionPercent, c.precision);
        EXPECT_EQ(parsed.As<StatsOptions>()->maxSeconds, c.maxSeconds);
    }
}

// A word the parser did not expect is named as typed, with the option or
// subcommand it is likely a typo of, in lower case as every error.
TEST(StatsOptions, ATypoIsNamedWithWhatItIsLikelyToBe) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--run", "5"}, "the following arguments were not expected: --run 5 (did you mean --runs?)"},
        {{"--runs=5", "--warmpu=1"}, "the following argument was not expected: --warmpu=1 (did you mean --warmup?)"},
        {{"history", "--sinc", "2026"}, "were not expected: --sinc 2026 (did you mean --since?)"},
        {{"compar", "a.json"}, "compar a.json (did you mean compare? the subcommands are compare, history, show)"},
        {{"histroy"}, "histroy (did you mean history? the subcommands are compare, history, show)"},
        {{"zzz"}, "zzz (the subcommands are compare, history, show)"},
        {{"tory"}, "tory (the subcommands are compare, history, show)"},  // 3 edits from history
        {{"history", "lst"}, "lst (did you mean list? the subcommands are list, import, export)"},
        {{"show", "a.json", "--formt", "json"}, "--formt json (did you mean --format?)"},
        {{"compare", "--lable", "x", "a.json"}, "(did you mean --label?)"},
        {{"--runs", "5", "--bogus"}, "not expected: --bogus (see --help)"},
    };
    for (const auto& [arguments, said] : cases) {
        const ParsedOptions parsed = ParseStatsOptions(arguments);
        EXPECT_EQ(parsed.exitStatus, 2) << said;
        EXPECT_NE(parsed.err.find(said), std::string::npos) << parsed.err;
        EXPECT_EQ(parsed.err.rfind("test64-stats: the following argument", 0), 0u) << parsed.err;
    }
}

TEST(StatsOptions, MethodsTakesAllOrTheNamedOnes) {
    const ParsedOptions all = ParseStatsOptions({"--methods", "--json"});
    ASSERT_FALSE(all.exitStatus) << all.err;
    EXPECT_TRUE(all.As<StatsOptions>()->compareMethods && all.As<StatsOptions>()->format == OutputFormat::Json);
    EXPECT_TRUE(all.As<StatsOptions>()->methods.empty());
    EXPECT_FALSE(ParseStatsOptions({}).As<StatsOptions>()->compareMethods);

    for (const char* everything : {"all", "div,all"}) {
        const ParsedOptions parsed = ParseStatsOptions({"--methods", everything});
        ASSERT_FALSE(parsed.exitStatus) << parsed.err;
        EXPECT_EQ(SelectedMethods(*parsed.As<StatsOptions>()).size(), Methods().size()) << everything;
    }

    const ParsedOptions some = ParseStatsOptions({"--methods", "shoup,div"});
    ASSERT_FALSE(some.exitStatus) << some.err;
    EXPECT_EQ(some.As<StatsOptions>()->methods, (std::vector<std::string>{"shoup", "div"}));
    // In the table's order, whatever the order named.
    std::vector<std::string> selected;
    for (const Method* method : SelectedMethods(*some.As<StatsOptions>())) selected.push_back(method->name);
    EXPECT_EQ(selected, (std::vector<std::string>{"div", "shoup"}));

    for (const auto& [arguments, problem] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--methods", "foo"}, "unknown method 'foo'"},
             {{"--methods", "barret"},
              "unknown method 'barret' (all, or any of x87,div,int128,barrett,montgomery,shoup,fma,ifma)"},
             {{"--methods", "div,,shoup"}, "unknown method ''"},
             {{"--methods", "div,"}, "a name is missing after ','"},
             {{"--methods", "short"}, "unknown method 'short'"}}) {
        const ParsedOptions parsed = ParseStatsOptions(arguments);
        EXPECT_EQ(parsed.exitStatus, 2) << arguments[1];
        EXPECT_NE(parsed.err.find(problem), std::string::npos) << parsed.err;
    }
}

TEST(StatsOptions, FlagsAndBaselineAreTaken) {
    const ParsedOptions parsed = ParseStatsOptions({"--profile", "--histogram", "--baseline", "old.json"});
    ASSERT_FALSE(parsed.exitStatus) << parsed.err;
    EXPECT_TRUE(parsed.As<StatsOptions>()->profile && parsed.As<StatsOptions>()->histogram &&
                parsed.As<StatsOptions>()->format == OutputFormat::Text);
    EXPECT_EQ(parsed.As<StatsOptions>()->baselinePath, "old.json");
    EXPECT_TRUE(ParseStatsOptions({"--json", "--profile"}).As<StatsOptions>()->format == OutputFormat::Json);
}

// The help as one flow of words: it is wrapped to the terminal's width.
static std::string Flowed(const std::string& text) {
    std::string flowed;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') {
            flowed += text[i];
            continue;
        }
        while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
        flowed += ' ';
    }
    return flowed;
}

TEST(StatsOptions, HelpPrintsTheOptionsAndWhichFigureToQuote) {
    const ParsedOptions parsed = ParseStatsOptions({"--help"});
    EXPECT_EQ(parsed.exitStatus, 0);
    const std::string out = Flowed(parsed.out);
    for (const char* option : {"--runs", "--warmup", "--precision", "--max-seconds", "--baseline", "--pin", "--json",
                               "--histogram", "--profile", "cycles per product to compare",
                               "ticks per product for wall time", "Core: quiet or shared", "run again later"})
        EXPECT_NE(out.find(option), std::string::npos) << option;
    EXPECT_EQ(parsed.err, "");
}

TEST(OutputOptions, TheFormatsHelpNamesEachFormatFromTheTable) {
    const std::string out = Flowed(ParseStatsOptions({"--help"}).out);
    EXPECT_NE(out.find("Write the results as text, json, markdown (a GitHub table), csv (a header line and a row per "
                       "routine) or html (one page of charts and tables that needs no network); --json is --format "
                       "json"),
              std::string::npos)
        << out;
    for (const FormatEntry& entry : kFormats) EXPECT_EQ(FormatNamed(entry.name), entry.format) << entry.name;
}

// The progress line: counted runs against their target, never past it,
// and the time left (up to the budget while runs still have to count, then
// to the least span); each routine's reach under --precision, whatever the
// number of routines; and why runs are left out.
TEST(Progress, TheLineSaysHowFarEachRoutineHasGot) {
    StatsOptions options;
    options.runsToCount = 101;
    options.maxSeconds = 10;
    Progress progress;
    progress.runs = 60;
    progress.counted = 40;
    progress.seconds = 0.34;
    progress.minSeconds = 1.5;
    EXPECT_EQ(ProgressText(options, progress), "test64-stats: 40 of 101 runs counted, 0.3 s, at most 9.7 s to go");
    progress.counted = 101;  // the target met: from now on the least span is what is left
    progress.seconds = 0.8;
    EXPECT_EQ(ProgressText(options, progress), "test64-stats: 101 of 101 runs counted, 0.8 s, 0.7 s to go");
    progress.runs = 357;
    progress.counted = 357;
    EXPECT_EQ(ProgressText(options, progress), "test64-stats: 101 of 101 runs counted, 0.8 s, 0.7 s to go");
    options.maxSeconds = 1;  // a budget below the least span ends the runs first
    EXPECT_EQ(ProgressText(options, progress), "test64-stats: 101 of 101 runs counted, 0.8 s, 0.2 s to go");
    progress.seconds = 0.93;  // 0.07 s left shows as a tenth; less than half a tenth, as nothing
    EXPECT_EQ(ProgressText(options, progress), "test64-stats: 101 of 101 runs counted, 0.9 s, 0.1 s to go");
    progress.seconds = 0.97;
    EXPECT_EQ(ProgressText(options, progress), "test64-stats: 101 of 101 runs counted, 1.0 s");
    progress.seconds = 1.2;
    EXPECT_EQ(ProgressText(options, progress), "test64-stats: 101 of 101 runs counted, 1.2 s");
    options.maxSeconds = 10;
    progress.runs = 60;
    progress.counted = 40;
    progress.seconds = 0.34;
    progress.leftOut = 0.25;
    progress.mostlyShared = true;
    EXPECT_EQ(ProgressText(options, progress),
              "test64-stats: 40 of 101 runs counted, 0.3 s, at most 9.7 s to go; core shared: 25% of runs left out");
    progress.onRecord = {"short", "long"};  // why it is slow, before why it will stop soon
    EXPECT_EQ(ProgressText(options, progress),
              "test64-stats: 40 of 101 runs counted, 0.3 s, at most 9.7 s to go; core shared: 25% of runs left out; "
              "short and long as on record");
    progress.onRecord.clear();
    options.precisionPercent = 0.1;
    progress.leftOut = 0;
    progress.precision = {0.0012, 0.0005, 0.002};
    EXPECT_EQ(ProgressText(options, progress),
              "test64-stats: 60 runs, 0.3 s, at most 9.7 s to go; median within +/-0.12% and +/-0.050% and +/-0.20% "
              "(target 0.10%)");
}

// A line too long for the terminal (80 columns where stderr is no
// terminal) keeps its whole parts, up to the last "; " or ", " that fits.
TEST(Progress, ALongLineKeepsItsWholeParts) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"test64-stats: 40 of 101 runs counted, 0.3 s, at most 9.7 s to go; core shared: 25% of runs left out",
         "test64-stats: 40 of 101 runs counted, 0.3 s, at most 9.7 s to go"},
        {"test64-stats: methods: montgomery (random, largest m), 12 of 18, about 3.1 s to go, and more words",
         "test64-stats: methods: montgomery (random, largest m), 12 of 18"},
        {std::string(90, 'x'), std::string(77, 'x')},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        ShowLine(c.text);
        const std::string written = testing::internal::GetCapturedStderr();
        std::string expected = c.shown;
        expected.resize(77, ' ');
        EXPECT_EQ(written.substr(written.find_last_of('\r') + 1), expected);
    }
    ClearProgress();
}

// The line is rewritten at most ten times a second, and at once when a new
// series of runs starts its clock again.
TEST(Progress, TheLineIsRewrittenTenTimesASecondAtMost) {
    StatsOptions options;
    options.runsToCount = 101;
    testing::internal::CaptureStderr();
    // The times are handed in, so the test never waits. 0.55 comes 0.05 s after the line shown at
    // 0.50 and is skipped; 0.61 is 0.11 s after it and is shown. 0.02 is earlier than 0.61, which
    // marks a new series, and 0.08 follows it too soon.
    const std::pair<int, double> blocks[] = {{1, 0.50}, {2, 0.55}, {3, 0.61}, {4, 0.02}, {5, 0.08}};
    for (const auto& [counted, seconds] : blocks) {
        // A new object on each pass means that the time of the last line shown has to be
        // remembered outside Progress.
        Progress progress;
        progress.counted = counted;
        progress.seconds = seconds;
        ShowProgress(options, progress);
    }
    // Called before the capture ends, so that whatever it writes stays out of the test's own
    // output.
    ClearProgress();
    const std::string shown = testing::internal::GetCapturedStderr();
    for (const char* line : {"1 of 101", "3 of 101", "4 of 101"})
        EXPECT_NE(shown.find(line), std::string::npos) << line;
    for (const char* line : {"2 of 101", "5 of 101"}) EXPECT_EQ(shown.find(line), std::string::npos) << line;
}

TEST(OutputOptions, FormatAndJsonAndCompare) {
    EXPECT_EQ(ParseStatsOptions({"--format", "markdown"}).As<StatsOptions>()->format, OutputFormat::Markdown);
    EXPECT_EQ(ParseStatsOptions({"--format", "csv"}).As<StatsOptions>()->format, OutputFormat::Csv);
    EXPECT_EQ(ParseStatsOptions({"--json"}).As<StatsOptions>()->format, OutputFormat::Json);
    EXPECT_EQ(ParseStatsOptions({"--format", "xml"}).exitStatus, 2);
    EXPECT_EQ(ParseStatsOptions({"--json", "--format", "csv"}).exitStatus, 2);
    EXPECT_EQ(ParseStatsOptions({"--histogram", "--format", "csv"}).exitStatus, 2);

    // Every order the manual and --help give, and "--" before a file named
    // like an option.
    const std::vector<std::vector<std::string>> orders = {
        {"compare", "a.json", "b.json", "--label", "A", "--label", "B"},
        {"compare", "--label", "A", "--label", "B", "a.json", "b.json"},
        {"compare", "--label=A", "--label=B", "a.json", "b.json"},
        {"compare", "--label", "A", "a.json", "--label", "B", "b.json"},
        {"compare", "--format", "csv", "--label", "A", "--label", "B", "a.json", "b.json"},
        {"compare", "--label", "A", "--label", "B", "--", "a.json", "b.json"},
    };
    for (const std::vector<std::string>& order : orders) {
        const ParsedOptions compare = ParseStatsOptions(order);
        ASSERT_FALSE(compare.exitStatus) << compare.err;
        ASSERT_TRUE(compare.As<CompareOptions>());
        EXPECT_EQ(compare.As<CompareOptions>()->files, (std::vector<std::string>{"a.json", "b.json"})) << order[1];
        EXPECT_EQ(compare.As<CompareOptions>()->labels, (std::vector<std::string>{"A", "B"})) << order[1];
    }
    EXPECT_EQ(ParseStatsOptions({"compare", "--", "-odd.json"}).As<CompareOptions>()->files,
              std::vector<std::string>{"-odd.json"});
    EXPECT_EQ(ParseStatsOptions({"compare"}).exitStatus, 2);
    EXPECT_EQ(ParseStatsOptions({"compare", "a.json", "--runs", "5"}).exitStatus, 2);
    const ParsedOptions labels = ParseStatsOptions({"compare", "a.json", "b.json", "--label", "A"});
    EXPECT_EQ(labels.exitStatus, 2);
    EXPECT_NE(labels.err.find("1 labels for 2 files"), std::string::npos) << labels.err;
}

TEST(CpuList, TakesNumbersAndRangesOnce) {
    std::string error;
    EXPECT_EQ(ParseCpusOption("0,2,4-7", error), (std::vector<unsigned>{0, 2, 4, 5, 6, 7}));
    EXPECT_EQ(ParseCpusOption("3,1,3,0-1", error), (std::vector<unsigned>{3, 1, 0}));
    for (const char* bad :
         {"", ",", "1,", ",1", "1,,2", "3-1", "-1", "+1", "1-", "a", "65536", "0-70000", "1 ", "0x1"}) {
        EXPECT_FALSE(ParseCpusOption(bad, error)) << bad;
        EXPECT_NE(error.find("not a list of processors"), std::string::npos) << bad;
    }
    // Linear in the list's length: three copies of every processor number
    // parse at once (a quadratic dedupe took seconds).
    const std::string all = "0-65535";
    EXPECT_EQ(ParseCpusOption(all + "," + all + "," + all, error)->size(), 65536u);
    EXPECT_TRUE(ParseStatsOptions({"--cpus", "all"}).As<StatsOptions>()->allCpus);
    EXPECT_EQ(ParseStatsOptions({"--cpus", "1-2"}).As<StatsOptions>()->cpus, (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(ParseStatsOptions({"--cpus", "1", "--pin", "1"}).exitStatus, 2);
    EXPECT_EQ(ParseStatsOptions({"--cpus", "x"}).exitStatus, 2);
}

}  // namespace

namespace {

// history's times and folders: a date, or a date and a time, else status 2;
// and an empty folder names none, for a run as for history.
TEST(HistoryOptions, TimesAndFoldersAreRefusedUnlessTheyNameOne) {
    struct Case {
        std::vector<std::string> arguments;
        const char* since;        // the prefix taken; "" for a refusal with status 2
        const char* errContains;  // for a refusal
    };
    const Case cases[] = {
        {{"history", "--since", "2026"}, "2026", ""},
        {{"history", "--since", "2026-12"}, "2026-12", ""},
        {{"history", "--since", "2026-12-14"}, "2026-12-14", ""},
        {{"history", "--since", "2026-12-14T17:00"}, "2026-12-14T17:00", ""},
        {{"history", "--since", "2026-12-14 17:00:05Z"}, "2026-12-14T17:00:05", ""},
        {{"history", "--since", "2024-02-29"}, "2024-02-29", ""},
        {{"history", "--since", "yesterday"}, "", "not a date or a date and time"},
        {{"history", "--since", "2026-13-45"}, "", "'2026-13-45'"},
        {{"history", "--since", "2026-02-29"}, "", "'2026-02-29'"},
        {{"history", "--since", "12/14/2026"}, "", "'12/14/2026'"},
        {{"history", "--since", "-1"}, "", "--since"},
        {{"history", "--since", "2026-12-14T24:00"}, "", "'2026-12-14T24:00'"},
        {{"history", "--since", "2026-12-14T23:59:59"}, "2026-12-14T23:59:59", ""},
        {{"history", "--since", "2026-12-14T17:60"}, "", "'2026-12-14T17:60'"},
        {{"history", "--since", "2026-12-14T17:00:60"}, "", "'2026-12-14T17:00:60'"},
        {{"history", "--since", "2026-12-14T17"}, "", "'2026-12-14T17'"},
        {{"history", "--since", ""}, "", "--since"},
        {{"history", "--history", ""}, "", "an empty name names no folder"},
        {{"--history", ""}, "", "an empty name names no folder"},
        {{"history", "--cpu", "1", "--processor", "abc"}, "", "--processor"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments) shown += "[" + argument + "]";
        SCOPED_TRACE(shown);
        const ParsedOptions parsed = ParseStatsOptions(c.arguments);
        if (!*c.since) {
            EXPECT_EQ(parsed.exitStatus, 2);
            EXPECT_NE(parsed.err.find(c.errContains), std::string::npos) << parsed.err;
            continue;
        }
        ASSERT_FALSE(parsed.exitStatus) << parsed.err;
        ASSERT_TRUE(parsed.As<HistoryOptions>() && parsed.As<HistoryOptions>()->since);
        EXPECT_EQ(*parsed.As<HistoryOptions>()->since, c.since);
    }
}

}  // namespace

#ifndef _WIN32
// COLUMNS, when it holds a width, says how wide stdout's text is; else the
// terminal does, and without one the text is as wide as a file's. (Windows
// has no setenv; the rule is the same there.)
TEST(StdoutColumns, ComeFromColumnsThenTheTerminal) {
    const char* saved = std::getenv("COLUMNS");
    const std::string kept = saved ? saved : "";
    const std::size_t fallback = IsTerminal(stdout) ? static_cast<std::size_t>(TerminalColumns(stdout)) : kFileColumns;
    const struct {
        const char* value;
        std::size_t columns;
    } cases[] = {{"80", 80}, {"132", 132}, {"", fallback}, {"wide", fallback}, {"80x", fallback}, {"0", fallback},
                 {"-5", fallback}};
    for (const auto& c : cases) {
        setenv("COLUMNS", c.value, 1);
        EXPECT_EQ(StdoutColumns(), c.columns) << c.value;
    }
    // --help at those widths: no line wider but for one word, its prose
    // flowed into lines that use the width.
    for (const char* columns : {"60", "80", "100"}) {
        setenv("COLUMNS", columns, 1);
        const std::string help = ParseStatsOptions({"--help"}).out;
        std::istringstream lines(help);
        std::size_t widest = 0;
        for (std::string line; std::getline(lines, line);) {
            widest = std::max(widest, line.size());
            if (line.find(' ', line.find_first_not_of(' ')) != std::string::npos) {
                EXPECT_LE(line.size(), std::stoul(columns)) << line;
            }
        }
        EXPECT_GT(widest + 10, std::stoul(columns)) << help;
        EXPECT_NE(help.find("\nWhich figure to quote: core cycles per product to"),
                  std::string::npos)
            << help;
    }
    // The rules one by one, on a help of each kind of line, 40 wide.
    setenv("COLUMNS", "40", 1);
    EXPECT_EQ(HelpWrapped("A paragraph of prose\n"
                          "that was broken where its writer liked.\n"
                          "\n"
                          "Runs:\n"
                          "  --runs N=101                Runs of each kernel that count, short and long\n"
                          "  --precision PCT Excludes: --runs\n"
                          "                              Add runs until the interval is narrow\n"
                          "test64-stats compare [--label LABEL...] [--format FORMAT] FILE...\n"
                          "  compares saved documents without measuring"),
              "A paragraph of prose that was broken\n"
              "where its writer liked.\n"
              "\n"
              "Runs:\n"
              "  --runs N=101                Runs of\n"
              "                              each\n"
              "                              kernel\n"
              "                              that\n"
              "                              count,\n"
              "                              short and\n"
              "                              long\n"
              "  --precision PCT Excludes: --runs\n"
              "                              Add runs\n"
              "                              until the\n"
              "                              interval\n"
              "                              is narrow\n"
              "test64-stats compare [--label LABEL...]\n"
              "                     [--format FORMAT]\n"
              "                     FILE...\n"
              "  compares saved documents without\n"
              "  measuring");
    unsetenv("COLUMNS");
    EXPECT_EQ(StdoutColumns(), fallback);
    if (saved) setenv("COLUMNS", kept.c_str(), 1);
}
#endif
