// What test64-stats' two command lines (a run's and compare's) share: the
// number checks, the format option, and the parser's run with its help,
// version and errors.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "cli/parsed_options.h"
#include "model/options.h"

// "a,b,,c," -> a b "" c "": every name between commas, empty ones kept.
std::vector<std::string> SplitNames(const std::string& text);

// --pin's processor: a decimal number up to 65535, as --cpus takes them;
// false for anything else.
bool ProcessorNumber(const std::string& text, unsigned& cpu);

// Decimal digits only: no sign, no base prefix, no exponent. Leading zeros
// are dropped (a transform, so that the change sticks), since CLI11 would
// read "010" as octal.
extern const CLI::Validator kCount;

// Decimal digits with at most one decimal point.
extern const CLI::Validator kDecimal;

// A folder's name: not empty, which would name none.
extern const CLI::Validator kFolderName;

// A time to filter by (TimePrefix): a date, or a date and a time of day,
// UTC; it becomes the prefix of the history's times it stands for.
extern const CLI::Validator kUtcTime;

// --history DIR: where the processors' histories are kept.
CLI::Option* AddHistoryFolderOption(CLI::App& app, std::optional<std::string>& folder, const std::string& help);

// --fail-on CONDITION[,...] and --output FORMAT=FILE, which a run, a sweep
// and compare take alike: the texts given, turned into the request once
// parsed.
struct ScriptChoices {
    std::vector<std::string> failOn, outputs;

    // Adds both options; the choices must outlive the parse.
    void Add(CLI::App& app);
    // The conditions and the files asked for; why not, or "" (a file named
    // twice).
    std::string Apply(std::vector<FailCondition>& conditions, std::vector<OutputFile>& files) const;
};

// An option that takes one value each time it is given, so that "--label
// a --label b a.json" leaves the file to the positional arguments.
CLI::Option* EachOccurrence(CLI::Option* option);

// A label KEY=VALUE (--meta): a key of letters, digits and ._-, at most
// 100 bytes, and any value; the pair, or none.
std::optional<std::pair<std::string, std::string>> LabelNamed(const std::string& text);

// --meta KEY=VALUE: a label the result carries (repeatable, or once).
CLI::Option* AddLabelOption(CLI::App& app, std::vector<std::string>& labels, const std::string& help);

// --format FORMAT, one of the formats' names.
// row: what a CSV line is of ("routine", "invocation", "processor").
CLI::Option* AddFormatOption(CLI::App& app, std::string& format, const std::string& row = "routine");
OutputFormat FormatNamed(const std::string& name);

// A sub-command's --format FORMAT or --json, which exclude each other.
struct FormatChoice {
    std::string name;
    bool json = false;
    CLI::Option* format = nullptr;

    // The format chosen, once the command line is parsed; fallback if none.
    OutputFormat Chosen(OutputFormat fallback) const;
};
// Adds both options; the choice must outlive the parse.
void AddFormatChoice(CLI::App& app, FormatChoice& choice, const std::string& row = "routine");

// Runs the parser, turning help, version and errors into what to print;
// false when the program should stop there. Unexpected arguments are
// named in the order given, the first with the option or subcommand it is
// likely a typo of, and a leading word that is none with the subcommands
// there are.
bool Parsed(CLI::App& app, const std::vector<std::string>& arguments, const char* program, ParsedOptions& parsed,
            const std::vector<std::string>& subcommands = {});
