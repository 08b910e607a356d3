// A table for a terminal: its columns aligned within the text's width.
#pragma once

#include <string>

#include "output/common/table.h"

// The table with its columns aligned, each cell made printable, numbers to
// the right, and its notes after it, wrapped. A table wider than
// TextColumns() first loses its picture columns, then is folded into
// parts one under another, each part as many columns as fit after the key
// columns (the first column when none is a key): no figure is lost. A
// later part leaves out the rows whose cells in it are all blank.
std::string AlignedText(const Table& table);
