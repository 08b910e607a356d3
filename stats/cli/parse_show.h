// test64-stats show's command line.
#pragma once

#include <string>
#include <vector>

#include "cli/parsed_options.h"

// The arguments after "show".
ParsedOptions ParseShowOptions(const std::vector<std::string>& arguments);
