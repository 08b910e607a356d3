/*
 * Turns the program's arguments into settings, or into a reason to stop. CLI11 writes most values
 * straight into the result through references, so the struct's defaults hold for whatever the user
 * leaves out. Help and parse errors come back as text with an exit status; nothing is printed and
 * the process is not ended here.
 */
#include "options.h"

#include <CLI/CLI.hpp>

namespace {

constexpr int kMaxRuns = 1'000'000;  // bounds the memory the samples take
constexpr int kUsageError = 2;

}  // namespace

ParsedOptions ParseStatsOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    StatsOptions& options = parsed.options;
    unsigned pin = 0;

    CLI::App app{
        "Times the short and the long modular-multiplication kernel many times and reports\n"
        "statistics of time-stamp-counter ticks per product, with estimated core cycles.",
        "test64-stats"};
    app.add_option("--warmup", options.warmup, "Runs of each kernel before counting")
        ->check(CLI::Range(0, kMaxRuns))
        ->capture_default_str();
    app.add_option("--runs", options.runs, "Counted runs of each kernel, short and long alternating")
        ->check(CLI::Range(1, kMaxRuns))
        ->capture_default_str();
    CLI::Option* pinOption = app.add_option("--pin", pin, "Pin the thread to this processor (default: not pinned)");
    app.add_flag("--profile", options.profile, "Print the whole processor and machine profile");
    app.add_flag("--json", options.json, "Write one JSON document to stdout instead of text");
    app.add_flag("--histogram", options.histogram, "Draw the per-run figures as a histogram");

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    // CLI11 reports --help by throwing as well. CallForHelp derives from ParseError, so its
    // handler must come first, or --help would end with status 2.
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        parsed.out = app.help();
        parsed.exitStatus = 0;
        return parsed;
    } catch (const CLI::ParseError& error) {
        parsed.err = std::string("test64-stats: ") + error.what() + "\nRun with --help for the options.\n";
        parsed.exitStatus = kUsageError;
        return parsed;
    }
    // A pin of 0 may be the initial value or --pin 0; only the option's count tells them apart.
    if (pinOption->count() > 0) options.pinCpu = pin;
    return parsed;
}
