// Lists of processors as Linux writes them and as --cpus takes them:
// "0-3,8".
#pragma once

#include <optional>
#include <string>
#include <vector>

// "0-3,8" -> 0 1 2 3 8 (a line feed may follow); nothing for a malformed
// list: an empty item, a sign, a reversed range, a number past 65535.
std::vector<unsigned> ParseCpuList(const std::string& text);

// --cpus' list: "0,2,4-7" -> 0 2 4 5 6 7, in the order given, each once;
// none, with a reason in error, for anything else (an empty item, a
// reversed range, a number past 65535).
std::optional<std::vector<unsigned>> ParseCpusOption(const std::string& text, std::string& error);
