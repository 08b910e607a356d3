#include "cli/stdout_columns.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/system.h"
#include "output/common/display_text.h"

std::size_t StdoutColumns() {
    if (const char* columns = std::getenv("COLUMNS")) {
        std::size_t value = 0;
        const char* end = columns + std::strlen(columns);
        const auto [last, error] = std::from_chars(columns, end, value);
        if (error == std::errc() && last == end && value > 0) return value;
    }
    if (IsTerminal(stdout)) return static_cast<std::size_t>(TerminalColumns(stdout));
    return kFileColumns;
}
