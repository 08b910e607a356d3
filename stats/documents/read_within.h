// A saved document's text, read within a bound: a device that never ends
// or a file larger than the bound is refused without reading it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The whole text of a regular file or a pipe of at most limit bytes; on
// failure, error says why in a few words ("larger than 512 MiB: ...", the
// system's own words), and nothing is returned.
std::optional<std::string> ReadWithin(const std::string& path, std::uintmax_t limit, std::string& error);
