#include "cli/parse_compare.h"

#include "cli/option_parts.h"

ParsedOptions ParseCompareOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    CompareOptions& options = parsed.request.emplace<CompareOptions>();
    CLI::App app{
        "Compares saved test64-stats --json documents, without measuring: a row per routine, a column per\n"
        "file, each cell the median core cycles per product with its interval, and every file after\n"
        "the first against the first (ratio, interval, verdict) by the rules of --baseline.",
        "test64-stats compare"};
    // Options begin with "-" on every system: on Windows CLI11 would read a
    // file such as /data/a.json as an option "/data".
    app.allow_windows_style_options(false);
    app.add_option("FILE", options.files, "--json documents; the first is the reference")->required();
    CLI::Option* label =
        EachOccurrence(
            app.add_option("--label", options.labels, "A label for each file, in order (default: the files' names)"))
            ->type_name("LABEL");
    app.add_option("--label-by", options.labelBy,
                   "Name each file by its --meta label of KEY (commit, branch), or its name where it has none")
        ->type_name("KEY")
        ->excludes(label);
    FormatChoice format;
    AddFormatChoice(app, format);
    ScriptChoices scripts;
    scripts.Add(app);
    app.allow_extras();
    if (!Parsed(app, arguments, "test64-stats compare", parsed)) return parsed;
    options.format = format.Chosen(options.format);
    if (const std::string error = scripts.Apply(options.failOn, options.outputs); !error.empty()) {
        parsed.err = "test64-stats: compare: " + error + " (see --help)\n";
        parsed.exitStatus = kUsageError;
    } else if (!options.labels.empty() && options.labels.size() != options.files.size()) {
        parsed.err = "test64-stats: compare: " + std::to_string(options.labels.size()) + " labels for " +
                     std::to_string(options.files.size()) + " files; give one --label a file, or none\n";
        parsed.exitStatus = kUsageError;
    }
    return parsed;
}
