// test64-stats history's command line.
#pragma once

#include <string>
#include <vector>

#include "cli/parsed_options.h"

// The arguments after "history".
ParsedOptions ParseHistoryOptions(const std::vector<std::string>& arguments);
