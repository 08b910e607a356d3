// A table as lines of cells between separators (CSV with ',', TSV with a
// tab): one header line, then a line per row, the last column the row's
// caveats, so that each row stands alone; each line ends in CR LF.
#pragma once

#include <string>

#include "output/common/table.h"

// A cell that holds the separator, a quote or a line break is quoted, its
// quotes doubled; a number stays a number; a text that a spreadsheet would
// run as a formula (=, +, -, @ first) is put behind a '.
std::string DelimitedText(const Table& table, char separator);
