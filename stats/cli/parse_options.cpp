#include "cli/parse_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "engine/core_activity.h"
#include "method.h"
#include "output/display_text.h"
#include "version.h"

namespace {

constexpr int kUsageError = 2;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "a,b,,c," -> a b "" c "": every name between commas, empty ones kept.
std::vector<std::string> SplitNames(const std::string& text) {
    std::vector<std::string> names;
    if (text.empty()) return names;
    std::size_t start = 0;
    for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        names.push_back(text.substr(start, comma - start));
    names.push_back(text.substr(start));
    return names;
}

// Decimal digits only: no sign, no base prefix, no exponent. Leading zeros
// are dropped here (a transform, so that the change sticks), since CLI11
// would read "010" as octal.
const CLI::Validator kCount(
    [](std::string& text) -> std::string {
        if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit)) return "not a number: '" + text + "'";
        text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
        return "";
    },
    "", "decimal integer");

// Decimal digits with at most one decimal point.
const CLI::Validator kDecimal(
    [](std::string& text) -> std::string {
        const bool digits = std::any_of(text.begin(), text.end(), IsDigit) &&
                            std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(c) || c == '.'; }) &&
                            std::count(text.begin(), text.end(), '.') <= 1;
        return digits ? "" : "not a number: '" + text + "'";
    },
    "", "decimal number");

constexpr char kDescription[] =
    "Times the short and the long modular-multiplication kernel many times and reports\n"
    "statistics of their cost per product, in core cycles and in time-stamp-counter ticks.\n"
    "\n"
    "Which figure to quote: core cycles per product to compare processors and code, since\n"
    "they hold still while the clock changes (each run is converted with the clock measured\n"
    "just before and just after it); ticks per product for wall time, since the\n"
    "time-stamp counter runs at a fixed rate. Quote the median with its 95% interval;\n"
    "the min is a lower bound, not a typical figure.\n"
    "\n"
    "Core: quiet or shared. A probe beside each run (ADDs, IMULs, x87 FMULs, PMULUDQs)\n"
    "slows when another thread (a busy hyperthread sibling, another guest's on a VM)\n"
    "shares the core; runs with a leg over 2% above its quiet figure are left out of\n"
    "the cycle figures, which stand on the quiet runs while there are --runs of them.\n"
    "On a shared core, run again later, pin the thread to another core (--pin), or\n"
    "compare only runs marked quiet.\n";

const char* const kFormatNames[] = {"text", "json", "markdown", "csv", "html"};

CLI::Option* AddFormatOption(CLI::App& app, std::string& format) {
    return app
        .add_option("--format", format,
                    "Write the results as text, json, markdown (a GitHub table) or csv (a header line and a row "
                    "per routine) or html (one page of charts and tables that needs no network); --json is "
                    "--format json")
        ->type_name("FORMAT")
        ->check(CLI::IsMember(std::vector<std::string>(std::begin(kFormatNames), std::end(kFormatNames))));
}

OutputFormat FormatNamed(const std::string& name) {
    if (name == "json") return OutputFormat::Json;
    if (name == "markdown") return OutputFormat::Markdown;
    if (name == "html") return OutputFormat::Html;
    return name == "csv" ? OutputFormat::Csv : OutputFormat::Text;
}

// CLI11 2.1 names unexpected arguments last first; they are named here in
// the order given instead. It also keeps the "--" that ends the options
// among them, though it has done its work: the arguments after it were
// taken as they are.
void RejectExtras(const CLI::App& app) {
    std::vector<std::string> extras = app.remaining();
    if (const auto separator = std::find(extras.begin(), extras.end(), "--"); separator != extras.end())
        extras.erase(separator);
    if (extras.empty()) return;
    std::string named;
    for (const std::string& extra : extras) named += (named.empty() ? "" : " ") + extra;
    throw CLI::ExtrasError(std::string(extras.size() > 1 ? "The following arguments were not expected: "
                                                         : "The following argument was not expected: ") +
                               named,
                           CLI::ExitCodes::ExtrasError);
}

// Runs the parser, turning help, version and errors into what to print;
// false when the program should stop there.
bool Parsed(CLI::App& app, const std::vector<std::string>& arguments, const char* program, ParsedOptions& parsed) {
    std::vector<const char*> argv = {program};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
        RejectExtras(app);
    } catch (const CLI::CallForHelp&) {
        parsed.out = app.help();
        parsed.exitStatus = 0;
        return false;
    } catch (const CLI::CallForVersion&) {
        parsed.out = "test64-stats " TEST64_VERSION "\n";
        parsed.exitStatus = 0;
        return false;
    } catch (const CLI::ParseError& error) {
        parsed.err = "test64-stats: " + Printable(error.what()) + " (see --help)\n";
        parsed.exitStatus = kUsageError;
        return false;
    }
    return true;
}

ParsedOptions ParseCompareOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    StatsOptions& options = parsed.options;
    options.compareFiles = true;
    CLI::App app{
        "Compares saved test64-stats --json documents, without measuring: a row per routine, a column per\n"
        "file, each cell the median core cycles per product with its 95% interval, and every file after\n"
        "the first against the first (ratio, interval, verdict) by the rules of --baseline.",
        "test64-stats compare"};
    // Options begin with "-" on every system: on Windows CLI11 would read a
    // file such as /data/a.json as an option "/data".
    app.allow_windows_style_options(false);
    app.add_option("FILE", options.files, "--json documents; the first is the reference")->required();
    // One value an occurrence, so that "--label a --label b a.json b.json"
    // leaves the files to FILE.
    app.add_option("--label", options.labels, "A label for each file, in order (default: the files' names)")
        ->type_name("LABEL")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    std::string format;
    CLI::Option* formatOption = AddFormatOption(app, format);
    bool json = false;
    app.add_flag("--json", json, "Write one JSON document to stdout instead of text")->excludes(formatOption);
    app.allow_extras();
    if (!Parsed(app, arguments, "test64-stats compare", parsed)) return parsed;
    if (json) options.format = OutputFormat::Json;
    if (formatOption->count() > 0) options.format = FormatNamed(format);
    if (!options.labels.empty() && options.labels.size() != options.files.size()) {
        parsed.err = "test64-stats: compare: " + std::to_string(options.labels.size()) + " labels for " +
                     std::to_string(options.files.size()) + " files; give one --label a file, or none\n";
        parsed.exitStatus = kUsageError;
    }
    return parsed;
}

}  // namespace

ParsedOptions ParseStatsOptions(const std::vector<std::string>& arguments) {
    if (!arguments.empty() && arguments.front() == "compare")
        return ParseCompareOptions(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    ParsedOptions parsed;
    StatsOptions& options = parsed.options;
    unsigned pin = 0;
    double precision = 0;
    std::string baseline;
    std::string methods;

    CLI::App app{kDescription, "test64-stats"};
    app.allow_windows_style_options(false);
    app.footer(
        "test64-stats compare [--label LABEL]... [--format FORMAT] FILE...\n"
        "  compares saved --json documents without measuring: a column per file, ratios to the first\n"
        "  (see test64-stats compare --help)");
    app.set_version_flag("--version", "test64-stats " TEST64_VERSION, "Print the version and exit");
    const std::string maxRuns = std::to_string(kMaxRuns);
    app.add_option("--warmup", options.warmup, "Runs of each kernel before counting (0 to " + maxRuns + ")")
        ->type_name("N")
        ->transform(kCount)
        ->check(CLI::Range(0, kMaxRuns).description(""))
        ->capture_default_str();
    CLI::Option* runsOption =
        app.add_option("--runs", options.runs,
                       "Runs of each kernel that count (clock stable, quiet core), short and long alternating; "
                       "runs left out are made up for within --max-seconds (1 to " +
                           maxRuns + ")")
            ->type_name("N")
            ->transform(kCount)
            ->check(CLI::Range(1, kMaxRuns).description(""))
            ->capture_default_str();
    CLI::Option* precisionOption =
        app.add_option("--precision", precision,
                       "Add runs until the 95% interval of each kernel's median cycles is within PCT% "
                       "of it (0.001 to 100), and of each --methods row's; instead of --runs")
            ->type_name("PCT")
            ->check(kDecimal)
            ->check(CLI::Range(0.001, 100.0).description(""))
            ->excludes(runsOption);
    app.add_option("--max-seconds", options.maxSeconds,
                   "Stop adding runs after this many seconds all the same: with --precision, however precise; "
                   "otherwise, once --runs runs have run, however many counted (up to 86400); the kernels "
                   "and, with --precision, each --methods row have this time each")
        ->type_name("S")
        ->check(kDecimal)
        ->check(CLI::Range(0.001, 86400.0).description(""))
        ->capture_default_str();
    CLI::Option* baselineOption =
        app.add_option("--baseline", baseline, "Compare each kernel's cycles with those of an earlier --json document")
            ->type_name("FILE");
    CLI::Option* pinOption = app.add_option("--pin", pin, "Pin the thread to this processor (default: not pinned)")
                                 ->type_name("CPU")
                                 ->transform(kCount);
    app.add_flag("--profile", options.profile, "Print the whole processor and machine profile");
    bool json = false;
    CLI::Option* jsonOption = app.add_flag("--json", json, "Write one JSON document to stdout instead of text");
    std::string format;
    CLI::Option* formatOption = AddFormatOption(app, format)->excludes(jsonOption);
    CLI::Option* histogramOption =
        app.add_flag("--histogram", options.histogram, "Draw the per-run cycles as a histogram (text only)")
            ->excludes(jsonOption);
    std::string cpus;
    CLI::Option* cpusOption =
        app.add_option("--cpus", cpus,
                       "Measure pinned to each of these processors in turn: all, or a list such as 0,2,4-7; one "
                       "row each, with its core type and siblings")
            ->type_name("LIST")
            ->excludes(pinOption)
            ->check(CLI::Validator(
                [](std::string& text) -> std::string {
                    std::string error;
                    return text == "all" || ParseCpusOption(text, error) ? "" : error;
                },
                "", "processor list"));
    CLI::Option* methodsOption =
        app.add_option("--methods", methods,
                       "Also time other ways to compute a*b mod m, side by side with the kernels: all, or "
                       "those named (x87,div,int128,barrett,montgomery,shoup,fma,ifma)")
            ->type_name("[NAME,...]")
            ->expected(0, 1)
            ->check(CLI::Validator(
                [](std::string& text) -> std::string {
                    for (const std::string& name : SplitNames(text)) {
                        if (name.empty())
                            return text.back() == ',' ? "a name is missing after ','" : "unknown method ''";
                        if (name != "all" && FindMethod(name) == nullptr) return "unknown method '" + name + "'";
                    }
                    return "";
                },
                "", "method names"));

    app.allow_extras();

    // "--runs=" is "--runs" with an empty value, as "--runs ''" is: CLI11
    // would take it for a missing one.
    std::vector<std::string> split;
    for (const std::string& argument : arguments) {
        if (argument.size() > 3 && argument.rfind("--", 0) == 0 && argument.back() == '=' &&
            argument.find('=') == argument.size() - 1) {
            split.push_back(argument.substr(0, argument.size() - 1));
            split.emplace_back();
        } else {
            split.push_back(argument);
        }
    }
    if (!Parsed(app, split, "test64-stats", parsed)) return parsed;
    if (json) options.format = OutputFormat::Json;
    if (formatOption->count() > 0) options.format = FormatNamed(format);
    if (histogramOption->count() > 0 && options.format != OutputFormat::Text) {
        parsed.err = "test64-stats: --histogram draws in text only, not with --format " + format + " (see --help)\n";
        parsed.exitStatus = kUsageError;
        return parsed;
    }
    if (cpusOption->count() > 0) {
        std::string error;
        options.allCpus = cpus == "all";
        if (!options.allCpus) options.cpus = *ParseCpusOption(cpus, error);
    }
    if (precisionOption->count() > 0) options.precisionPercent = precision;
    if (baselineOption->count() > 0) options.baselinePath = baseline;
    if (pinOption->count() > 0) options.pinCpu = pin;
    if (methodsOption->count() > 0) {
        options.compareMethods = true;
        options.methods = SplitNames(methods);
        // "all" among the names: every method, as with no name.
        if (std::find(options.methods.begin(), options.methods.end(), "all") != options.methods.end())
            options.methods.clear();
    }
    return parsed;
}
