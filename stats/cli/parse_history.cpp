#include "cli/parse_history.h"

#include "cli/option_parts.h"

ParsedOptions ParseHistoryOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    HistoryOptions& options = parsed.history.emplace();
    CLI::App app{
        "Shows this processor's record and the invocations that made it, without measuring: for each, when\n"
        "it ran, how many of its runs other work slowed and by how much, the core's verdict and the figures.\n"
        "The record is the lowest figure of each kernel and probe leg that two invocations agree on.",
        "test64-stats history"};
    app.allow_windows_style_options(false);
    app.add_option("--since", options.since, "Only the invocations from TIME on (UTC: 2026-12-14, 2026-12-14T17:00)")
        ->type_name("TIME")
        ->transform(kUtcTime);
    CLI::Option* processor =
        app.add_option("--processor", options.processor,
                       "Another processor's history in the folder, by its key (or the key's start)")
            ->type_name("KEY");
    app.add_option("--cpu", options.cpu,
                   "This processor's history as runs pinned to CPU keep it, with that processor's microcode and "
                   "kind of core (default: the one this command runs on)")
        ->type_name("CPU")
        ->transform(kCount)
        ->excludes(processor);
    AddHistoryFolderOption(app, options.historyFolder, "The folder of the histories (default as for a run)");
    app.add_flag("--forget", options.forget,
                 "Start the record afresh: later invocations make a new one; the earlier ones stay in the "
                 "file, and are shown");
    FormatChoice format;
    AddFormatChoice(app, format);
    if (!Parsed(app, arguments, "test64-stats history", parsed)) return parsed;
    options.format = format.Chosen(options.format);
    return parsed;
}
