// How wide the text on stdout may be.
#pragma once

#include <cstddef>

// COLUMNS' width when it holds one, as a shell or a script sets it; else
// the terminal's; else kFileColumns, for a file or a pipe.
std::size_t StdoutColumns();
