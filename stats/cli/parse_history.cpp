#include "cli/parse_history.h"

#include "cli/option_parts.h"

namespace {

// --processor KEY or --cpu CPU: whose history.
void AddProcessorChoice(CLI::App& app, HistoryOptions& options) {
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
}

constexpr const char* kFolderHelp = "The folder of the histories (default as for a run)";

// history list: the processors of the folder.
ParsedOptions ParseList(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    HistoryOptions& options = parsed.request.emplace<HistoryOptions>();
    options.action = HistoryOptions::Action::List;
    CLI::App app{"Lists the processors whose histories the folder holds: each one's key, brand, how many\n"
                 "invocations from when to when, on which hosts, and its record.",
                 "test64-stats history list"};
    app.allow_windows_style_options(false);
    AddHistoryFolderOption(app, options.historyFolder, kFolderHelp);
    FormatChoice format;
    AddFormatChoice(app, format, "processor");
    if (!Parsed(app, arguments, "test64-stats history list", parsed)) return parsed;
    options.format = format.Chosen(options.format);
    return parsed;
}

// history import FILE...: other histories into this folder's.
ParsedOptions ParseImport(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    HistoryOptions& options = parsed.request.emplace<HistoryOptions>();
    options.action = HistoryOptions::Action::Import;
    CLI::App app{"Merges other histories (another host's, a backup, an export) into this folder's: each\n"
                 "invocation into its own processor's file, each once, with its host and labels, before the\n"
                 "first of the folder's own lines that is later. Identities never mix, a line seen before is\n"
                 "not added again, and another folder's forgetting is not taken into a history that has lines.",
                 "test64-stats history import"};
    app.allow_windows_style_options(false);
    app.add_option("FILE", options.files, "History files (history-KEY.jsonl, or an export)")->required();
    AddHistoryFolderOption(app, options.historyFolder, kFolderHelp);
    app.allow_extras();
    if (!Parsed(app, arguments, "test64-stats history import", parsed)) return parsed;
    return parsed;
}

// history export: one processor's lines, to take along.
ParsedOptions ParseExport(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    HistoryOptions& options = parsed.request.emplace<HistoryOptions>();
    options.action = HistoryOptions::Action::Export;
    CLI::App app{"Writes this processor's history lines (or another's, by --processor) to stdout, as they\n"
                 "stand, for history import elsewhere.",
                 "test64-stats history export"};
    app.allow_windows_style_options(false);
    AddProcessorChoice(app, options);
    AddHistoryFolderOption(app, options.historyFolder, kFolderHelp);
    if (!Parsed(app, arguments, "test64-stats history export", parsed)) return parsed;
    return parsed;
}

}  // namespace

ParsedOptions ParseHistoryOptions(const std::vector<std::string>& arguments) {
    const std::vector<std::string> rest(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
    if (!arguments.empty() && arguments.front() == "list") return ParseList(rest);
    if (!arguments.empty() && arguments.front() == "import") return ParseImport(rest);
    if (!arguments.empty() && arguments.front() == "export") return ParseExport(rest);
    ParsedOptions parsed;
    HistoryOptions& options = parsed.request.emplace<HistoryOptions>();
    CLI::App app{
        "Shows this processor's record and the invocations that made it, without measuring: for each, when\n"
        "it ran, how many of its runs other work slowed and by how much, the core's verdict and the figures.\n"
        "The record is the lowest figure of each kernel and probe leg that two invocations agree on.",
        "test64-stats history"};
    app.allow_windows_style_options(false);
    app.footer(
        "test64-stats history list [--history DIR] [--format FORMAT]\n"
        "  the processors whose histories the folder holds\n"
        "test64-stats history import [--history DIR] FILE...\n"
        "  merges other histories into the folder's\n"
        "test64-stats history export [--processor KEY | --cpu CPU] [--history DIR]\n"
        "  one processor's lines, to import elsewhere");
    CLI::Option* since =
        app.add_option("--since", options.since, "Only the invocations from TIME on (UTC: 2026-12-14, 2026-12-14T17:00)")
            ->type_name("TIME")
            ->transform(kUtcTime);
    AddProcessorChoice(app, options);
    AddHistoryFolderOption(app, options.historyFolder, kFolderHelp);
    std::vector<std::string> labels;
    CLI::Option* label = AddLabelOption(app, labels, "Only the invocations labelled KEY=VALUE (--meta)")
                             ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    // The record starts afresh whole: a forgetting picks no invocations.
    app.add_flag("--forget", options.forget,
                 "Start the record afresh: later invocations make a new one; the earlier ones stay in the "
                 "file, and are shown")
        ->excludes(since)
        ->excludes(label);
    FormatChoice format;
    AddFormatChoice(app, format, "invocation");
    if (!Parsed(app, arguments, "test64-stats history", parsed, {"list", "import", "export"})) return parsed;
    options.format = format.Chosen(options.format);
    if (!labels.empty()) options.label = LabelNamed(labels.front());
    return parsed;
}
