#include "cli/help_text.h"

#include <algorithm>
#include <vector>

#include "cli/stdout_columns.h"
#include "output/common/display_text.h"

// Lines that start at the margin, one after another, are a paragraph of
// prose; an option's description starts at CLI11's column of 30; any
// other line goes on under its own indent.
std::string HelpWrapped(const std::string& help) {
    constexpr std::size_t kDescriptionColumn = 30;
    std::vector<std::string> lines;
    bool prose = false;
    for (std::size_t start = 0; start <= help.size();) {
        const std::size_t end = std::min(help.find('\n', start), help.size());
        const std::string line = help.substr(start, end - start);
        const bool margin = !line.empty() && line[0] != ' ';
        if (margin && prose && !lines.back().ends_with(':'))
            lines.back() += " " + line;
        else
            lines.push_back(line);
        prose = margin;
        start = end + 1;
    }
    SetTextColumns(StdoutColumns());
    std::string wrapped;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t lead = std::min(line.find_first_not_of(' '), line.size());
        const bool option = line.size() > kDescriptionColumn &&
                            (line.compare(0, 3, "  -") == 0 || lead >= kDescriptionColumn) &&
                            line[kDescriptionColumn - 1] == ' ';
        // A subcommand's usage goes on under its first option.
        const std::size_t usage =
            line.starts_with("test64-stats ") ? std::min(line.find(' ', 13) + 1, kDescriptionColumn) : 0;
        wrapped += Wrapped(line, std::string(option ? kDescriptionColumn : usage > 0 ? usage : lead, ' '));
        if (i + 1 < lines.size()) wrapped += "\n";
    }
    SetTextColumns(kFileColumns);
    return wrapped;
}

