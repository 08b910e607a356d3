// test64-stats' command line, parsed into the request (model/options.h):
// a run's options, or a command's (compare, history, show), by its parser.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/parsed_options.h"
#include "engine/cpu_list.h"
#include "model/options.h"

// Parses the arguments after the program's name. An unknown or malformed
// option gives exit status 2 and a message; --help gives 0 and the usage.
ParsedOptions ParseStatsOptions(const std::vector<std::string>& arguments);
