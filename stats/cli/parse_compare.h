// test64-stats compare's command line: the files, their labels and the
// format.
#pragma once

#include <string>
#include <vector>

#include "cli/parsed_options.h"

// Parses the arguments after "compare".
ParsedOptions ParseCompareOptions(const std::vector<std::string>& arguments);
