// --help for the terminal it is read on.
#pragma once

#include <string>

// The help within the terminal's width (StdoutColumns): its paragraphs of
// prose flowed together and wrapped, an option's description wrapped under
// where it starts, a subcommand's usage under its first option.
std::string HelpWrapped(const std::string& help);
