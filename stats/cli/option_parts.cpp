#include "cli/option_parts.h"

#include "cli/help_text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <unordered_set>

#include "analysis/fail_conditions.h"
#include "engine/cpu_list.h"
#include "model/utc_time.h"
#include "output/common/display_text.h"
#include "output/formats.h"
#include "version.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ProcessorNumber(const std::string& text, unsigned& cpu) {
    std::string error;
    const std::optional<std::vector<unsigned>> cpus =
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })
            ? ParseCpusOption(text, error)
            : std::nullopt;
    if (!cpus || cpus->size() != 1) return false;
    cpu = cpus->front();
    return true;
}

std::vector<std::string> SplitNames(const std::string& text) {
    std::vector<std::string> names;
    // Without this return the last push would give one empty name for an empty text.
    if (text.empty()) return names;
    std::size_t start = 0;
    for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        names.push_back(text.substr(start, comma - start));
    // The piece after the last comma, or the whole text when there is none; n commas thus give n +
    // 1 names.
    names.push_back(text.substr(start));
    return names;
}

extern const CLI::Validator kCount;
const CLI::Validator kCount(
    [](std::string& text) -> std::string {
        if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit)) return "not a number: '" + text + "'";
        // "007" has its first other digit at 2 and becomes "7". "000" has none, so the limit
        // size() - 1 = 2 applies and one "0" stays. The empty text, for which size() - 1 would
        // wrap, was refused just above.
        text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
        return "";
    },
    "", "decimal integer");

extern const CLI::Validator kDecimal;
const CLI::Validator kDecimal(
    [](std::string& text) -> std::string {
        // The first test asks for a digit somewhere, which refuses "" and "."; ".5" and "5." pass.
        const bool digits = std::any_of(text.begin(), text.end(), IsDigit) &&
                            std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(c) || c == '.'; }) &&
                            std::count(text.begin(), text.end(), '.') <= 1;
        return digits ? "" : "not a number: '" + text + "'";
    },
    "", "decimal number");

extern const CLI::Validator kFolderName;
const CLI::Validator kFolderName(
    [](std::string& text) -> std::string { return text.empty() ? "an empty name names no folder" : ""; }, "",
    "folder");

extern const CLI::Validator kUtcTime;
const CLI::Validator kUtcTime(
    [](std::string& text) -> std::string {
        const std::optional<std::string> prefix = TimePrefix(text);
        if (!prefix) return "not a date or a date and time (UTC: 2026-12-14, 2026-12-14T17:00): '" + text + "'";
        text = *prefix;
        return "";
    },
    "", "time");

CLI::Option* AddHistoryFolderOption(CLI::App& app, std::optional<std::string>& folder, const std::string& help) {
    return app.add_option("--history", folder, help)->type_name("DIR")->check(kFolderName);
}

CLI::Option* EachOccurrence(CLI::Option* option) {
    return option->expected(1)->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

std::optional<std::pair<std::string, std::string>> LabelNamed(const std::string& text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals > 100) return std::nullopt;
    const std::string key = text.substr(0, equals);
    const bool plain = std::all_of(key.begin(), key.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
    if (!plain) return std::nullopt;
    return std::pair{key, text.substr(equals + 1)};
}

CLI::Option* AddLabelOption(CLI::App& app, std::vector<std::string>& labels, const std::string& help) {
    return EachOccurrence(app.add_option("--meta", labels, help))
        ->type_name("KEY=VALUE")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                return LabelNamed(text) ? "" : "not KEY=VALUE with a KEY of letters, digits and ._-: '" + text + "'";
            },
            "", "label"));
}

void ScriptChoices::Add(CLI::App& app) {
    EachOccurrence(app.add_option("--fail-on", failOn,
                   "Exit with status 3, and why on stderr, when the result meets a condition: slower (a routine "
                   "slower than the reference, by the verdict's rule), slower:PCT (by more than PCT%), busy (the "
                   "core was busy throughout) or missing (a routine without a figure); several with commas"))
        ->type_name("CONDITION[,...]")
        ->group("Scripts")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                std::string error;
                if (text.empty()) return "no condition given (slower, slower:PCT, busy or missing)";
                for (const std::string& name : SplitNames(text))
                    if (!FailConditionNamed(name, error)) return error;
                return "";
            },
            "", "conditions"));
    EachOccurrence(app.add_option("--output", outputs,
                                  "Also write the result in FORMAT to FILE, replaced whole (json=run.json, "
                                  "html=run.html); repeatable; stdout keeps --format's"))
        ->type_name("FORMAT=FILE")
        ->group("Scripts")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                const std::size_t equals = text.find('=');
                if (equals == std::string::npos || equals + 1 == text.size())
                    return "not FORMAT=FILE: '" + text + "'";
                if (!FindFormat(text.substr(0, equals)))
                    return "unknown format '" + text.substr(0, equals) + "' in '" + text + "'";
                return "";
            },
            "", "output"));
}

std::string ScriptChoices::Apply(std::vector<FailCondition>& conditions, std::vector<OutputFile>& files) const {
    std::string error;
    for (const std::string& text : failOn)
        for (const std::string& name : SplitNames(text))
            if (const std::optional<FailCondition> condition = FailConditionNamed(name, error))
                conditions.push_back(*condition);
    // Two results into one file: only the last would be there.
    std::unordered_set<std::string> paths;
    for (const std::string& text : outputs) {
        const std::size_t equals = text.find('=');
        files.push_back({FormatNamed(text.substr(0, equals)), text.substr(equals + 1)});
        if (!paths.insert(std::filesystem::path(files.back().path).lexically_normal().string()).second)
            return "--output names " + Printable(files.back().path) + " twice";
    }
    return "";
}

CLI::Option* AddFormatOption(CLI::App& app, std::string& format, const std::string& row) {
    std::vector<std::string> names;
    std::string help = "Write the results as ";
    for (const FormatEntry& entry : kFormats) {
        if (!names.empty()) help += &entry == std::end(kFormats) - 1 ? " or " : ", ";
        names.push_back(entry.name);
        const std::string what = entry.format == OutputFormat::Csv ? "a header line and a row per " + row : entry.what;
        help += entry.name + (what.empty() ? "" : " (" + what + ")");
    }
    return app.add_option("--format", format, help + "; --json is --format json")
        ->type_name("FORMAT")
        ->check(CLI::IsMember(names));
}

void AddFormatChoice(CLI::App& app, FormatChoice& choice, const std::string& row) {
    choice.format = AddFormatOption(app, choice.name, row);
    app.add_flag("--json", choice.json, "Write one JSON document to stdout instead of text")->excludes(choice.format);
}

OutputFormat FormatChoice::Chosen(OutputFormat fallback) const {
    if (json) return OutputFormat::Json;
    // The count, not the name's text, tells whether --format was given; the pointer is null until
    // AddFormatChoice has run.
    return format && format->count() > 0 ? FormatNamed(name) : fallback;
}

OutputFormat FormatNamed(const std::string& name) {
    const FormatEntry* entry = FindFormat(name);
    return entry ? entry->format : OutputFormat::Text;
}

// CLI11 2.1 names unexpected arguments last first; they are named here in
// the order given instead. It also keeps the "--" that ends the options
// among them, though it has done its work: the arguments after it were
// taken as they are.
namespace {

// How many single-character edits turn a into b.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The nearest of the names to a word typed, two edits away at most, or "".
std::string Nearest(const std::string& typed, const std::vector<std::string>& names) {
    std::string best;
    std::size_t distance = 3;
    for (const std::string& name : names)
        if (const std::size_t d = EditDistance(typed, name); d < distance) distance = d, best = name;
    return best;
}

// What to say of the first unexpected word: the option or subcommand it
// is likely a typo of, and the subcommands there are for a word that is
// none of them.
std::string Hint(const CLI::App& app, const std::string& first, const std::vector<std::string>& subcommands,
                 bool leading) {
    if (first.rfind("--", 0) == 0) {
        std::vector<std::string> options;
        for (const CLI::Option* option : app.get_options())
            for (const std::string& name : option->get_lnames()) options.push_back("--" + name);
        const std::string nearest = Nearest(first.substr(0, first.find('=')), options);
        return nearest.empty() ? "" : " (did you mean " + nearest + "?)";
    }
    if (!leading || subcommands.empty() || first.rfind('-', 0) == 0) return "";
    const std::string nearest = Nearest(first, subcommands);
    std::string names;
    for (const std::string& name : subcommands) names += (names.empty() ? "" : ", ") + name;
    return nearest.empty() ? " (the subcommands are " + names + ")"
                           : " (did you mean " + nearest + "? the subcommands are " + names + ")";
}

// The arguments the parser left, named in the order they were typed.
void RejectExtras(const CLI::App& app, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& subcommands) {
    std::vector<std::string> left = app.remaining();
    if (const auto separator = std::find(left.begin(), left.end(), "--"); separator != left.end()) left.erase(separator);
    if (left.empty()) return;
    std::vector<std::string> extras;
    for (const std::string& argument : arguments)
        if (const auto at = std::find(left.begin(), left.end(), argument); at != left.end()) {
            extras.push_back(argument);
            left.erase(at);
        }
    extras.insert(extras.end(), left.begin(), left.end());
    std::string named;
    for (const std::string& extra : extras) named += (named.empty() ? "" : " ") + extra;
    const bool leading = !arguments.empty() && arguments.front() == extras.front();
    throw CLI::ExtrasError(std::string(extras.size() > 1 ? "the following arguments were not expected: "
                                                         : "the following argument was not expected: ") +
                               named + Hint(app, extras.front(), subcommands, leading),
                           CLI::ExitCodes::ExtrasError);
}

}  // namespace

bool Parsed(CLI::App& app, const std::vector<std::string>& arguments, const char* program, ParsedOptions& parsed,
            const std::vector<std::string>& subcommands) {
    std::vector<const char*> argv = {program};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    // Every unexpected word is named here, in the order typed.
    app.allow_extras();
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
        RejectExtras(app, arguments, subcommands);
    } catch (const CLI::CallForHelp&) {
        parsed.out = HelpWrapped(app.help());
        parsed.exitStatus = 0;
        return false;
    } catch (const CLI::CallForVersion&) {
        parsed.out = "test64-stats " TEST64_VERSION "\n";
        parsed.exitStatus = 0;
        return false;
    } catch (const CLI::ParseError& error) {
        // In lower case, as every other error of this program.
        std::string why = error.what();
        if (!why.empty() && std::isupper(static_cast<unsigned char>(why[0])) &&
            (why.size() < 2 || !std::isupper(static_cast<unsigned char>(why[1]))))
            why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
        parsed.err = "test64-stats: " + Printable(why) + " (see --help)\n";
        parsed.exitStatus = kUsageError;
        return false;
    }
    return true;
}
