// The formats' pieces: tables, the histogram, the profile's display and
// the JSON document of a real run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/compare_results.h"
#include "analysis/statistics.h"
#include "model/utc_time.h"
#include "output/common/delimited_text.h"
#include "output/common/display_text.h"
#include "output/common/plot_axis.h"
#include "output/common/report_words.h"
#include "output/common/svg_plot.h"
#include "output/common/table.h"
#include "output/common/text_table.h"
#include "output/formats.h"
#include "output/run/text_histogram.h"
#include "stats/document_checks.h"
#include "stats/fixtures.h"
#include "x87_state.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Report, HistogramShowsClustersAndOutliers) {
    std::vector<double> figures(20, 5.0);
    figures.push_back(9.0);  // a slow first run, say
    const std::vector<std::string> rows = Lines(HistogramText(HistogramOf(figures), 5.0, 10));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_NE(rows[0].find("    20 |##########  <- median"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("     0 |"), std::string::npos) << rows[1];
    EXPECT_EQ(rows[1].find('#'), std::string::npos) << rows[1];
    EXPECT_NE(rows[3].find("     1 |#"), std::string::npos) << rows[3];

    const std::vector<std::string> flat = Lines(HistogramText(HistogramOf(std::vector<double>(3, 2.5)), 2.5, 10));
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_NE(flat[0].find("     3 |##########  <- median"), std::string::npos) << flat[0];

    // Past the 1st and 99th percentiles, a wild run widens nothing: it is
    // counted in the end bin, and as beyond the span.
    std::vector<double> many;
    for (int i = 0; i < 199; ++i) many.push_back(6 + 0.001 * (i % 10));
    many.push_back(60);
    const Histogram h = HistogramOf(many);
    ASSERT_EQ(h.counts.size(), 14u);  // the square root of 200
    EXPECT_DOUBLE_EQ(h.low, 6);
    EXPECT_NEAR(h.From(h.counts.size()), 6.009, 1e-9);
    EXPECT_EQ(h.beyond, 1);
    EXPECT_EQ(std::accumulate(h.counts.begin(), h.counts.end(), 0), 200);
    EXPECT_NE(HistogramText(h, 6.004).find("(1 of them lie beyond these bins and are in the end ones)"),
              std::string::npos);
    // Bins 0.00064 wide: each label differs from the next.
    std::vector<std::string> labels;
    for (const std::string& row : Lines(HistogramText(h, 6.004))) {
        if (row.find('|') == std::string::npos) continue;
        labels.push_back(row.substr(0, 12));
        if (labels.size() > 1) {
            EXPECT_NE(labels.back(), labels[labels.size() - 2]);
        }
    }
    EXPECT_EQ(labels.size(), h.counts.size());
    EXPECT_EQ(labels.front(), "      6.0000");
}

TEST(StatsJson, DocumentOfARealRunParsesAndIsConsistent) {
    StatsOptions options;
    options.runsToCount = 7;
    options.warmup = 1;
    const std::uint16_t controlWord = X87ControlWord();
    const Measurements measured = Measure(options, {});
    // Left in the kernels' truncating mode, printf would truncate figures.
    EXPECT_EQ(X87ControlWord(), controlWord);
    const std::string text = Render(OutputFormat::Json, Analyze(options, measured, GlobalProfile));
    ExpectConsistentDocument(nlohmann::json::parse(text), 7);
}

// Texts from CPUID and the system are bytes, not UTF-8: a brand such as
// an emulator's "Caf\xe9 CPU" or a Windows CSD version in an ANSI code page.
TEST(StatsJson, InvalidUtf8InTheProfileIsReplacedNotFatal) {
    SystemProfile profile;
    std::snprintf(profile.BrandText, sizeof profile.BrandText, "%s", "Caf\xe9 CPU");
    std::snprintf(profile.VersionInfo.szCSDVersion, sizeof profile.VersionInfo.szCSDVersion, "%s",
                  "Service Pack \xb2 \xc3");  // a stray byte, a lead byte cut short
    Measurements measured = KernelMeasurements();
    for (int run = 0; run < 3; ++run) {
        AddRun(measured.kernels[0], 6, 1.4, 1.4);
        AddRun(measured.kernels[1], 6, 1.4, 1.4);
    }
    const StatsOptions options;
    std::string text;
    ASSERT_NO_THROW(text = Render(OutputFormat::Json, Analyze(options, measured, profile)));
    const nlohmann::json document = nlohmann::json::parse(text);
    EXPECT_EQ(document.at("profile").at("brand"), "Caf\xef\xbf\xbd CPU");
    EXPECT_EQ(document.at("profile").at("os_version").at("csd"), "Service Pack \xef\xbf\xbd \xef\xbf\xbd");
}

// The cells of one CSV line (RFC 4180: quoted cells, doubled quotes).
std::vector<std::string> CsvCells(const std::string& line) {
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            cells.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

// The pipes of a Markdown line that separate cells: those not escaped.
int CellSeparators(const std::string& line) {
    int separators = 0, backslashes = 0;
    for (char c : line) {
        if (c == '|' && backslashes % 2 == 0) ++separators;
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    return separators;
}

// Names that come from files (labels, routines, brands) cannot break a
// table, run as a spreadsheet formula, colour a terminal or carry invalid
// UTF-8 into any format.
TEST(Tables, HostileNamesStayTextInEveryFormat) {
    const std::string hostile[] = {
        "=HYPERLINK(\"http://x\",\"y\")",
        "say \"hi\"",
        "over\xc0\xaflong",
        "+1+2",
        "-2+3",
        "@SUM(A1)",
        "p\\|x",
        "ev|il\\|x",
        "\x1b[31mred\x1b[0m",
        "caf\xe9 \xc3",
        "line\nbreak",
        "comma, \"quote\"",
        "<img src=x onerror=alert(1)>",
        "</title><script>alert('x')</script>",
        "</table><!--",
    };
    for (const std::string& name : hostile) {
        SCOPED_TRACE(Printable(name));
        ResultsComparison comparison;
        comparison.results = {{name, name, true, false, {}}, {"b.json", "x", true, false, {}}};
        comparison.routines.push_back({name,
                                       {ComparedCell{std::nullopt, "no run", std::nullopt},
                                        ComparedCell{std::nullopt, "not measured", std::nullopt}}});
        for (const FormatEntry& entry : kFormats) {
            const OutputFormat format = entry.format;
            const std::string out = Render(format, comparison);
            EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
            // The JSON library's own check of UTF-8: dumping invalid text throws.
            EXPECT_NO_THROW(nlohmann::json(out).dump()) << Printable(out);
        }
        // In the page and in Markdown (which renders HTML), as text only: no
        // element or attribute of its making.
        const std::string page = Render(OutputFormat::Html, comparison);
        for (const char* element : {"<img", "<script", "<!--", "alert('x')"})
            EXPECT_EQ(page.find(element), std::string::npos) << element;
        for (const char* element : {"<img", "<script", "<!--", "</table"})
            EXPECT_EQ(Render(OutputFormat::Markdown, comparison).find(element), std::string::npos) << element;
        EXPECT_EQ(page.find("onerror=alert(1)>"), std::string::npos);
        std::istringstream csv(Render(OutputFormat::Csv, comparison));
        std::string line;
        std::getline(csv, line);
        const std::size_t columns = CsvCells(line).size();
        while (std::getline(csv, line)) {
            ASSERT_EQ(line.back(), '\r');
            line.pop_back();
            const std::vector<std::string> cells = CsvCells(line);
            EXPECT_EQ(cells.size(), columns) << line;
            for (const std::string& cell : {cells[0], cells[1], cells[2]})
                EXPECT_TRUE(cell.empty() || std::string("=+-@").find(cell[0]) == std::string::npos) << cell;
        }
        // A quote makes a quoted cell, with a comma or without (RFC 4180).
        if (name.find('"') != std::string::npos && name[0] != '=') {
            std::string doubled;
            for (char c : Printable(name)) doubled += c == '"' ? "\"\"" : std::string(1, c);
            EXPECT_NE(Render(OutputFormat::Csv, comparison).find('"' + doubled + '"'), std::string::npos);
        }
        std::istringstream markdown(Render(OutputFormat::Markdown, comparison));
        for (int row = 0; row < 3 && std::getline(markdown, line); ++row)
            EXPECT_EQ(CellSeparators(line), 4) << line;  // three columns
        const nlohmann::json document = nlohmann::json::parse(Render(OutputFormat::Json, comparison));
        EXPECT_EQ(document.at("files")[0].at("label"), ValidUtf8(name));
    }
    // Characters that turn the text around them or hide, and DEL: escaped
    // in every format made for reading (JSON keeps the text as data).
    const struct {
        std::string character, escaped;
    } invisible[] = {
        {"\u202e", "\\u202e"}, {"\u202a", "\\u202a"}, {"\u2066", "\\u2066"}, {"\u2069", "\\u2069"},
        {"\u200b", "\\u200b"}, {"\u200f", "\\u200f"}, {"\ufeff", "\\ufeff"}, {"\u0085", "\\u0085"},
        {"\x7f", "\\x7f"},     {"\u009b", "\\u009b"},  // the 8-bit terminal control introducer
    };
    for (const auto& [character, escaped] : invisible) {
        SCOPED_TRACE(escaped);
        const std::string name = "old" + character + " label";
        ResultsComparison comparison;
        comparison.results = {{name, "x", true, false, {}}, {"b.json", "x", true, false, {}}};
        comparison.routines.push_back({"short",
                                       {ComparedCell{std::nullopt, "no run in " + name + "'s file", std::nullopt},
                                        ComparedCell{std::nullopt, "not measured", std::nullopt}}});
        for (const FormatEntry& entry : kFormats) {
            // JSON escapes what it holds its own way.
            if (entry.format == OutputFormat::Json) continue;
            const OutputFormat format = entry.format;
            const std::string out = Render(format, comparison);
            EXPECT_EQ(out.find(character), std::string::npos) << Printable(out);
            // Markdown doubles the backslash, which then shows as one.
            EXPECT_NE(out.find(escaped + " label"), std::string::npos) << out;
        }
    }

    // A name that is a number is no formula: it stays as it is.
    ResultsComparison numeric;
    numeric.results = {{"a.json", "x", true, false, {}}};
    numeric.routines.push_back({"-1.5", {ComparedCell{std::nullopt, "no run", std::nullopt}}});
    EXPECT_NE(Render(OutputFormat::Csv, numeric).find("\r\n-1.5,a.json,"), std::string::npos);
    {}
}

}  // namespace

namespace {

// A page of any number of runs stays light: runs that would land on one
// another share dots, and the page says so. The runs here are as hard as
// runs get: spread evenly over the whole axis, of every fate.
TEST(HtmlPage, RunsShareDotsSoThatAnyNumberOfRunsStaysLight) {
    for (const int runs : {1000, 100'000}) {
        SCOPED_TRACE(runs);
        Measurements m = KernelMeasurements();
        std::mt19937_64 random(runs);
        std::uniform_real_distribution<double> spread(0, 1);
        for (int run = 0; run < runs; ++run) {
            const double clock = run % 97 == 0 ? 1.5 : 1.4;  // some clock-unstable
            for (RoutineSamples& kernel : m.kernels)
                AddRun(kernel, run % 3 ? 6 + 0.004 * spread(random) : 6.1 + 3 * spread(random), 1.4, clock,
                       kQuietProbe * (1 + 0.3 * spread(random)));
        }
        const Report report = Analyze(StatsOptions{}, m, FixedProfile());
        const std::string page = Render(OutputFormat::Html, report);
        EXPECT_LT(page.size(), 1'500'000u);
        std::size_t dots = 0;
        for (std::size_t at = page.find("<circle"); at != std::string::npos; at = page.find("<circle", at + 1)) ++dots;
        EXPECT_LE(dots, 4u * 1500 + 100);  // two charts of runs for each kernel; the rest marks a few figures
        const bool shared = page.find(std::to_string(runs) + " runs drawn as ") != std::string::npos;
        EXPECT_EQ(shared, runs > 1500) << page.substr(0, 2000);
        // Every fate that has runs still has dots.
        for (const char* fate : {"mark counted", "mark clock-unstable", "mark above-the-floor"})
            EXPECT_NE(page.find(fate), std::string::npos) << fate;
    }
}

}  // namespace

namespace {

// Labels are the user's, of any length: tables and charts show their
// first bytes, and the whole label comes once, where its result is named.
TEST(HtmlPage, LongLabelsAreShownWholeOnceAndShortEverywhereElse) {
    const std::string a(100'000, 'a'), b = "b" + std::string(99'999, 'b');
    ResultsComparison comparison;
    comparison.results = {{a, "x", true, false, {}}, {b, "x", true, false, {}}};
    for (const char* routine : {"short", "long"})
        comparison.routines.push_back({routine,
                                       {ComparedCell{std::nullopt, "no run", std::nullopt},
                                        ComparedCell{std::nullopt, "not measured", std::nullopt}}});
    const auto times = [](const std::string& text, const std::string& part) {
        std::size_t count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
        return count;
    };
    const struct {
        OutputFormat format;
        std::size_t most;
    } cases[] = {{OutputFormat::Text, 300'000}, {OutputFormat::Html, 1'000'000}, {OutputFormat::Markdown, 300'000}};
    for (const auto& [format, most] : cases) {
        const std::string out = Render(format, comparison);
        EXPECT_LT(out.size(), most);
        EXPECT_EQ(times(out, a), 1u);
        EXPECT_EQ(times(out, b), 1u);
        EXPECT_GE(times(out, ShortLabel(a)), 1u);
    }
    EXPECT_EQ(ShortLabel("short.json"), "short.json");
    EXPECT_EQ(ShortLabel(std::string(39, 'x') + "\xc3\xa9z"), std::string(39, 'x') + "...");  // not inside the é
    // Nor after a joiner, which binds the next emoji to the one before.
    const std::string family = "\U0001F468\u200d\U0001F469\u200d\U0001F467";
    EXPECT_EQ(ShortLabel(std::string(33, 'x') + family), std::string(33, 'x') + "\U0001F468...");
}

// Two labels of bytes that are not UTF-8 (Latin-1, say) stay apart in every
// format: their bytes show as \xNN, cut at a whole character.
TEST(Tables, LabelsOfInvalidBytesStayApart) {
    ComparedResult a, b;
    a.Name(std::string(50, '\xb5'));
    b.Name(std::string(50, '\xb0'));
    for (ComparedResult* result : {&a, &b}) {
        result->processor = "x";
        result->core = CoreState{0.2};
        result->routines = {{"short", std::vector<double>(10, 6.0), ""}};
    }
    const ResultsComparison c = CompareResults({a, b});
    EXPECT_NE(ShortLabel(c.results[0].label), ShortLabel(c.results[1].label));
    std::string tenBytes;
    for (int i = 0; i < 10; ++i) tenBytes += "\\xb5";
    EXPECT_EQ(ShortLabel(c.results[0].label), tenBytes + "...");
    for (const FormatEntry& entry : kFormats) {
        const OutputFormat format = entry.format;
        SCOPED_TRACE(static_cast<int>(format));
        const std::string out = Render(format, c);
        EXPECT_NE(out.find("xb5"), std::string::npos);
        EXPECT_NE(out.find("xb0"), std::string::npos);
        EXPECT_EQ(out.find("\xef\xbf\xbd"), std::string::npos);  // no U+FFFD
    }
}

}  // namespace

namespace {

// An axis that ends on a tick labels that tick, though the steps' sum
// lands a rounding error past it (three times 0.05 is over 0.15).
TEST(HtmlPage, AnAxisEndingOnATickLabelsIt) {
    SvgPlot plot("axis", 300, 100, PlotAxis::Linear(0, 0.15, "x"), PlotAxis::Linear(0, 1, "y"));
    const std::string svg = plot.Svg("axis");
    for (const char* label : {">0.00<", ">0.10<", ">0.15<"}) EXPECT_NE(svg.find(label), std::string::npos) << label;
}

// The histogram spans the 1st to the 99th percentile of the counted runs;
// its caption counts the runs beyond on both sides.
TEST(HtmlPage, TheHistogramsCaptionCountsTheRunsBeyondEitherEnd) {
    Measurements m = KernelMeasurements();
    for (int run = 0; run < 200; ++run)
        for (RoutineSamples& kernel : m.kernels) AddRun(kernel, 6 + 0.00005 * run, 1.4, 1.4);
    const std::string page = Render(OutputFormat::Html, Analyze(StatsOptions{}, m, FixedProfile()));
    EXPECT_NE(page.find("2 counted runs lie beyond the axis and are in its end bars"), std::string::npos);
}

// Each bar says which runs it holds: all of them alone, else the ends
// open and the middle from one edge to the next.
TEST(HtmlPage, EachHistogramBarSaysWhichRunsItHolds) {
    const Report report = Analyze(StatsOptions{}, FixedRuns(), FixedProfile());
    const auto page = [&](std::vector<int> counts) {
        Report shown = report;
        shown.routines[0].kernelOnly.histogram = {6.0, 0.5, std::move(counts), 0};
        return Render(OutputFormat::Html, shown);
    };
    EXPECT_NE(page({7}).find("7 runs in all"), std::string::npos);
    const std::string two = page({3, 4});
    EXPECT_NE(two.find("3 runs up to 6.500"), std::string::npos);
    EXPECT_NE(two.find("4 runs from 6.500 and above"), std::string::npos);
    EXPECT_EQ(two.find("in all"), std::string::npos);
    EXPECT_NE(page({1, 2, 3}).find("2 runs from 6.500 to 7.000"), std::string::npos);
}

}  // namespace

// A time axis ticks seconds, minutes or days as its span asks, and labels
// each tick as a time of that grain; no span is too short for a tick.
TEST(PlotAxis, ATimeAxisTicksItsSpanAtItsGrain) {
    const double at = static_cast<double>(*UtcSeconds("2027-01-02T05:27:50Z"));
    const struct {
        double span;
        const char* firstLabel;
    } cases[] = {{3, "05:27:50"}, {3600, "01-02 05:30"}, {7 * 86400, "2027-01-02"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.span);
        const PlotAxis axis = PlotAxis::Time(at, at + c.span, "time");
        const std::vector<double> ticks = Ticks(axis);
        ASSERT_GE(ticks.size(), 2u);
        EXPECT_LE(ticks.size(), 7u);
        EXPECT_EQ(TickLabel(axis, ticks.front()), c.firstLabel);
    }
}

// One writer for every separator: a cell is quoted where it holds the
// separator or a quote, and only there; numbers stay numbers, and a text a
// spreadsheet would run is put behind a '.
TEST(DelimitedText, QuotesByItsSeparator) {
    Table table;
    table.columns = {{"name"}, {"figure", true}};
    table.rows = {{{"a, b", "-1.5"}, "x\ty"}, {{"=cmd()", "6.000"}, "say \"so\""}};
    EXPECT_EQ(DelimitedText(table, ','),
              "name,figure,notes\r\n\"a, b\",-1.5,x\\ty\r\n'=cmd(),6.000,\"say \"\"so\"\"\"\r\n");
    EXPECT_EQ(DelimitedText(table, '\t'),
              "name\tfigure\tnotes\r\na, b\t-1.5\tx\\ty\r\n'=cmd()\t6.000\t\"say \"\"so\"\"\"\r\n");
}

// A table as wide as a terminal lets it be: whole where it fits; else
// without its bar, then folded into parts that repeat its key columns, a
// later part without the rows it has nothing for. Every figure stays.
TEST(TextTable, FoldsToTheTerminalsWidthAndKeepsEveryFigure) {
    Table table;
    table.columns = {{"name", false, true}, {"first"}, {"second", true}, {"third", true}, {"", false, false, true}};
    table.rows = {{{"alpha", "1111111111", "2222222222", "3333333333", "##########"}, "a note on alpha that wraps"},
                  {{"beta", "4444444444", "", "", "#"}, ""}};
    table.notes = {"one note for the whole table"};
    const struct {
        std::size_t columns;
        const char* text;
    } cases[] = {
        {200,
         "  name   first           second       third\n"
         "  alpha  1111111111  2222222222  3333333333  ##########\n"
         "    (a note on alpha that wraps)\n"
         "  beta   4444444444                          #\n"
         "  note: one note for the whole table\n"},
        {45,
         "  name   first           second       third\n"
         "  alpha  1111111111  2222222222  3333333333\n"
         "    (a note on alpha that wraps)\n"
         "  beta   4444444444\n"
         "  note: one note for the whole table\n"},
        {40,
         "  name   first           second\n"
         "  alpha  1111111111  2222222222\n"
         "    (a note on alpha that wraps)\n"
         "  beta   4444444444\n"
         "\n"
         "  name        third\n"
         "  alpha  3333333333\n"
         "  note: one note for the whole table\n"},
    };
    for (const auto& c : cases) {
        SetTextColumns(c.columns);
        EXPECT_EQ(AlignedText(table), c.text) << c.columns;
    }
    SetTextColumns(kFileColumns);
}

// Where a result came from and what --fail-on found, each in one line:
// the labels by key, as a saved document gives them back, and a word of
// the command line quoted as a shell would take it back.
TEST(ResultWords, ProvenanceAndGateSayEachPartOnce) {
    RunMetadata metadata;
    EXPECT_EQ(ProvenanceText(metadata), "");
    metadata.time = "2026-12-14T17:20:05Z";
    EXPECT_EQ(ProvenanceText(metadata), "Ran 2026-12-14T17:20:05Z");
    metadata.host = "ci-runner-1";
    metadata.version = "1.0.0";
    metadata.commandLine = {"--pin", "1", "--meta", "note=it's a b", "--label", ""};
    metadata.labels = {{"z", "last"}, {"a.b", "2"}, {"a", "1"}};
    EXPECT_EQ(ProvenanceText(metadata),
              "Ran 2026-12-14T17:20:05Z on ci-runner-1 by test64-stats 1.0.0, as test64-stats --pin 1 --meta "
              "'note=it'\\''s a b' --label '' (labels: a=1 a.b=2 z=last)");
    EXPECT_EQ(GateText({{"slower:5", "busy"}, {}}), "--fail-on slower:5 busy: passed, none met");
    EXPECT_EQ(GateText({{"busy"}, {"busy: the core was busy throughout", "busy: b.json: the core was busy throughout"}}),
              "--fail-on busy: failed: busy: the core was busy throughout; busy: b.json: the core was busy throughout");
}
