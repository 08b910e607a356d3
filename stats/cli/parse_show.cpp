#include "cli/parse_show.h"

#include "cli/option_parts.h"

ParsedOptions ParseShowOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    ShowOptions& options = parsed.request.emplace<ShowOptions>();
    CLI::App app{
        "Renders a saved --json document of a run or a sweep (schema 7 on) as its invocation did, without\n"
        "measuring: its runs are judged again by this program's rules, against the record it carries,\n"
        "and compared with a baseline only when one is given here.",
        "test64-stats show"};
    app.allow_windows_style_options(false);
    app.add_option("FILE", options.file, "A --json document of a run or a sweep")->required();
    app.add_option("--baseline", options.baselinePath,
                   "Compare the run with this saved document, as --baseline does; without it the comparison the "
                   "document holds is named in a note, and no file its command line names is opened")
        ->option_text("FILE");
    FormatChoice format;
    AddFormatChoice(app, format);
    if (!Parsed(app, arguments, "test64-stats show", parsed)) return parsed;
    options.format = format.Chosen(options.format);
    return parsed;
}
