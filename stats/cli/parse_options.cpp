#include "cli/parse_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <unordered_set>

#include "cli/option_parts.h"
#include "cli/parse_compare.h"
#include "cli/parse_history.h"
#include "cli/parse_show.h"
#include "documents/history/history_file.h"
#include "documents/history/history_values.h"
#include "method.h"
#include "model/text_format.h"
#include "version.h"

namespace {

constexpr char kDescription[] =
    "Times the short and the long modular-multiplication kernel many times and reports\n"
    "statistics of their cost per product, in core cycles and in time-stamp-counter ticks.\n"
    "\n"
    "Which figure to quote: core cycles per product to compare processors and code, since\n"
    "they hold still while the clock changes (each run is converted with the clock measured\n"
    "just before and just after it); ticks per product for wall time, since the\n"
    "time-stamp counter runs at a fixed rate. Quote the median with its interval;\n"
    "the min is a lower bound, not a typical figure.\n"
    "\n"
    "Core: quiet or shared. When another thread (a busy hyperthread sibling, another\n"
    "guest's on a VM) shares the core, the runs it slows lie above the kernel's quiet\n"
    "floor, the lowest dense band of its runs, and are left out: the cycle figures\n"
    "stand on the floor's runs, or there is none, with why. A probe beside each run\n"
    "(ADDs, IMULs, x87 FMULs, PMULUDQs) checks the floor. On a shared core, run\n"
    "again later; without --pin, the runs go to the processor the probe reads\n"
    "quietest, and move when its core turns busy throughout.\n";

// The values the command line gives that become the request only once
// parsed, and each option, to ask whether it was given.
struct CommandLine {
    ScriptChoices scripts;
    std::vector<std::string> labels;
    double precision = 0;
    std::string pin;
    bool json = false;
    std::string baseline, methods, format, cpus;
    // The app owns the options; these pointers are good only while it lives. Apply follows them
    // without a null check, so the functions that set them must all have run before it.
    CLI::Option *precisionGiven = nullptr, *baselineGiven = nullptr, *pinGiven = nullptr, *formatGiven = nullptr,
                *histogramGiven = nullptr, *cpusGiven = nullptr, *methodsGiven = nullptr;
};

// A count of runs from fewest to kMaxRuns, its default shown.
CLI::Option* AddRunCount(CLI::App& app, const std::string& name, int& count, const std::string& help, int fewest) {
    // kCount has to work before the range check and the conversion: "010" becomes "10", is held
    // against the limits as ten and is stored as ten. The range's own description is emptied
    // because the help text already names the limits. The default shown is what count holds at
    // this moment, so it must be set before the call.
    return app.add_option(name, count, help + " (" + std::to_string(fewest) + " to " + std::to_string(kMaxRuns) + ")")
        ->group("Runs")
        ->type_name("N")
        ->transform(kCount)
        ->check(CLI::Range(fewest, kMaxRuns).description(""))
        ->capture_default_str();
}

// A decimal number from low to high.
CLI::Option* AddDecimal(CLI::App& app, const std::string& name, double& value, const std::string& type,
                        const std::string& help, double low, double high) {
    // kDecimal comes before the range, which by itself would take a form such as "1e3"; the
    // digits-only check refuses it first.
    return app.add_option(name, value, help)
        ->group("Runs")
        ->type_name(type)
        ->check(kDecimal)
        ->check(CLI::Range(low, high).description(""));
}

// How many runs, and for how long: --warmup, --runs or --precision, and
// --max-seconds.
void AddRunOptions(CLI::App& app, StatsOptions& options, CommandLine& line) {
    AddRunCount(app, "--warmup", options.warmup, "Runs of each kernel before counting", 0);
    CLI::Option* runs = AddRunCount(app, "--runs", options.runsToCount,
                                    "Runs of each kernel that count (clock stable, quiet core), short and long "
                                    "alternating; runs left out are made up for within --max-seconds",
                                    1);
    line.precisionGiven = AddDecimal(app, "--precision", line.precision, "PCT",
                                     "Add runs until the interval of each kernel's median cycles is within "
                                     "PCT% of it (0.001 to 100), and of each --methods row's; instead of --runs",
                                     0.001, 100)
                              ->excludes(runs);
    AddDecimal(app, "--max-seconds", options.maxSeconds, "S",
               "Stop adding runs after this many seconds all the same: with --precision, however precise; "
               "otherwise, once --runs runs have run, however many counted (up to 86400); the kernels "
               "and, with --precision, each --methods row have this time each",
               0.001, 86400)
        ->capture_default_str();
}

// Where the runs run: --pin or --cpus.
void AddProcessorOptions(CLI::App& app, CommandLine& line) {
    line.pinGiven =
        app.add_option("--pin", line.pin,
                       "Pin the thread to this processor, or auto: to the one that reads quietest "
                       "before the runs, moving when its core turns busy (default: auto)")
            ->group("Processors")
            ->type_name("CPU|auto")
            ->check(CLI::Validator(
                [](std::string& text) -> std::string {
                    unsigned cpu = 0;
                    return text == "auto" || ProcessorNumber(text, cpu) ? "" : "not a processor: '" + text + "'";
                },
                "", "processor or auto"));
    line.cpusGiven =
        app.add_option("--cpus", line.cpus,
                       "Measure pinned to each of these processors in turn: all, or a list such as 0,2,4-7; one "
                       "row each, with its core type and siblings")
            ->group("Processors")
            ->type_name("LIST")
            ->excludes(line.pinGiven)
            ->check(CLI::Validator(
                [](std::string& text) -> std::string {
                    std::string error;
                    return text == "all" || ParseCpusOption(text, error) ? "" : error;
                },
                "", "processor list"));
}

// "x87,div,...": every method, in the table's order.
std::string MethodNames() {
    std::string names;
    // The comma goes before each name but the first, so none is left at the end.
    for (const Method& method : Methods()) names += (names.empty() ? "" : ",") + std::string(method.name);
    return names;
}

// What the kernels are set beside: --methods and --baseline.
void AddRoutineOptions(CLI::App& app, CommandLine& line) {
    line.methodsGiven =
        app.add_option("--methods", line.methods,
                       "Also time other ways to compute a*b mod m, side by side with the kernels: all, or "
                       "those named (" +
                           MethodNames() + ")")
            ->group("Comparisons")
            ->type_name("[=all|NAME,...]")
            ->expected(0, 1)
            ->check(CLI::Validator(
                [](std::string& text) -> std::string {
                    for (const std::string& name : SplitNames(text)) {
                        if (name.empty())
                            return text.back() == ',' ? "a name is missing after ','" : "unknown method ''";
                        // The names to choose from, so that a misspelt one is
                        // mended without a look at --help.
                        if (name != "all" && FindMethod(name) == nullptr)
                            return "unknown method '" + name + "' (all, or any of " + MethodNames() + ")";
                    }
                    return "";
                },
                "", "method names"));
    line.baselineGiven = app.add_option("--baseline", line.baseline,
                                        "Compare each kernel's cycles with those of an earlier --json document")
                             ->group("Comparisons")
                             ->type_name("FILE");
}

// Where this processor's history is kept, or that it is not.
void AddHistoryOptions(CLI::App& app, StatsOptions& options) {
    CLI::Option* off = app.add_flag("--no-history", options.noHistory,
                                    "Keep no history of this invocation, nor judge it by the record (so does " +
                                        std::string(kNoHistoryVariable) + "=1)")
                           ->group("History");
    AddHistoryFolderOption(app, options.historyFolder,
                           "Keep the processor's history in DIR (default: $XDG_STATE_HOME/test64-stats, or\n"
                           "~/.local/state/test64-stats; on Windows %LOCALAPPDATA%\\test64-stats)")
        ->group("History")
        ->excludes(off);
}

// What is written: --json or --format, --profile, --histogram.
void AddOutputOptions(CLI::App& app, StatsOptions& options, CommandLine& line) {
    CLI::Option* json =
        app.add_flag("--json", line.json, "Write one JSON document to stdout instead of text")->group("Output");
    line.formatGiven = AddFormatOption(app, line.format)->group("Output")->excludes(json);
    app.add_flag("--profile", options.profile, "Print the whole processor and machine profile")->group("Output");
    app.add_flag("--quiet", options.quiet,
                 "No notes and no progress line on stderr: only warnings (a figure in doubt or withheld) and errors")
        ->group("Output");
    line.histogramGiven =
        app.add_flag("--histogram", options.histogram, "Draw the per-run cycles as a histogram (text only)")
            ->group("Output")
            ->excludes(json);
}

// "--runs=" is "--runs" with an empty value, as "--runs ''" is: CLI11
// would take it for a missing one.
std::vector<std::string> WithEmptyValuesSplit(const std::vector<std::string>& arguments) {
    std::vector<std::string> split;
    for (const std::string& argument : arguments) {
        // Only an argument whose first "=" is also its last character is split: "--runs=" becomes
        // "--runs" and "", while "--label=a=" stays whole. The length test leaves "--=" alone, as
        // it has no name before the sign.
        if (argument.size() > 3 && argument.rfind("--", 0) == 0 && argument.back() == '=' &&
            argument.find('=') == argument.size() - 1) {
            split.push_back(argument.substr(0, argument.size() - 1));
            split.emplace_back();
        } else {
            split.push_back(argument);
        }
    }
    return split;
}

// The request from what the command line gave; why not, or "".
std::string Apply(const CommandLine& line, StatsOptions& options) {
    if (line.json) options.format = OutputFormat::Json;
    if (line.formatGiven->count() > 0) options.format = FormatNamed(line.format);
    if (line.histogramGiven->count() > 0 && options.format != OutputFormat::Text)
        return "--histogram draws in text only, not with --format " + line.format;
    if (line.cpusGiven->count() > 0) {
        std::string error;
        options.allCpus = line.cpus == "all";
        if (!options.allCpus) options.cpus = *ParseCpusOption(line.cpus, error);
    }
    if (line.precisionGiven->count() > 0) options.precisionPercent = line.precision;
    if (line.baselineGiven->count() > 0) options.baselinePath = line.baseline;
    unsigned cpu = 0;
    if (line.pinGiven->count() > 0 && line.pin != "auto" && ProcessorNumber(line.pin, cpu)) options.pinCpu = cpu;
    options.pinAuto = !options.pinCpu && line.cpusGiven->count() == 0;
    if (std::string error = line.scripts.Apply(options.failOn, options.outputs); !error.empty()) return error;
    std::unordered_set<std::string> keys;
    for (const std::string& text : line.labels) {
        const std::pair<std::string, std::string> label = *LabelNamed(text);
        if (!keys.insert(label.first).second) return "--meta " + label.first + " is given twice";
        options.labels.push_back(label);
    }
    const bool slower = std::any_of(options.failOn.begin(), options.failOn.end(), [](const FailCondition& c) {
        return c.kind == FailCondition::Kind::Slower;
    });
    if (slower && !options.baselinePath) return "--fail-on slower compares with a reference: give --baseline FILE";
    if (line.methodsGiven->count() > 0) {
        options.compareMethods = true;
        options.methods = SplitNames(line.methods);
        // "all" among the names: every method, as with no name.
        if (std::find(options.methods.begin(), options.methods.end(), "all") != options.methods.end())
            options.methods.clear();
    }
    return "";
}

}  // namespace

ParsedOptions ParseStatsOptions(const std::vector<std::string>& arguments) {
    if (!arguments.empty() && arguments.front() == "compare")
        return ParseCompareOptions(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    if (!arguments.empty() && arguments.front() == "history")
        return ParseHistoryOptions(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    if (!arguments.empty() && arguments.front() == "show")
        return ParseShowOptions(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    ParsedOptions parsed;
    CLI::App app{kDescription, "test64-stats"};
    app.allow_windows_style_options(false);
    app.footer(
        "test64-stats compare [--label LABEL... | --label-by KEY] [--format FORMAT] [--fail-on CONDITION]\n"
        "                     [--output FORMAT=FILE]... FILE...\n"
        "  compares saved --json documents without measuring: a column per file, ratios to the first\n"
        "  (see test64-stats compare --help)\n"
        "test64-stats show [--format FORMAT] FILE\n"
        "  renders a saved --json document as its run did, its runs judged again, without measuring\n"
        "test64-stats history [--since TIME] [--processor KEY | --cpu CPU] [--history DIR] [--forget]\n"
        "                     [--format FORMAT]\n"
        "  this processor's record and its invocations: how often and how much other work slowed its core\n"
        "  (see test64-stats history --help)");
    app.set_version_flag("--version", "test64-stats " TEST64_VERSION, "Print the version and exit");
    CommandLine line;
    StatsOptions& options = std::get<StatsOptions>(parsed.request);
    AddRunOptions(app, options, line);
    AddProcessorOptions(app, line);
    AddRoutineOptions(app, line);
    AddOutputOptions(app, options, line);
    AddHistoryOptions(app, options);
    line.scripts.Add(app);
    AddLabelOption(app, line.labels,
                   "Label the result KEY=VALUE (a commit, a branch, a runner): its document and its history line "
                   "carry it; repeatable")
        ->group("Scripts");
    app.allow_extras();
    // The command line goes into the run's history line, which holds so
    // many words at most (and so many labels: each takes a word or two).
    if (arguments.size() > kMaxMetadataItems) {
        parsed.err = Format("test64-stats: %zu words on the command line: a run keeps %zu at most (see --help)\n",
                            arguments.size(), kMaxMetadataItems);
        parsed.exitStatus = kUsageError;
        return parsed;
    }
    if (!Parsed(app, WithEmptyValuesSplit(arguments), "test64-stats", parsed, {"compare", "history", "show"}))
        return parsed;
    if (const std::string error = Apply(line, options); !error.empty()) {
        parsed.err = "test64-stats: " + error + " (see --help)\n";
        parsed.exitStatus = kUsageError;
    }
    return parsed;
}
