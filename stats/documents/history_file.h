// A processor's history on disk: a file per processor (its identity's key),
// a JSON object a line, one line per invocation, appended under a lock so
// that concurrent invocations lose no line, and bounded: past
// kMaxHistoryBytes its older half goes, its record carried on in a line of
// its own. A damaged line is skipped with a word, and kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/history.h"
#include "model/thresholds.h"

// Some 4,000 invocations at a kilobyte a line.
constexpr std::uintmax_t kMaxHistoryBytes = std::uintmax_t{4} << 20;

// The environment variable that, set to anything but "" or "0", keeps no
// history.
inline constexpr const char* kNoHistoryVariable = "TEST64_STATS_NO_HISTORY";

// Where the histories are kept: the folder chosen (--history DIR), else
// test64-stats under the user's state folder; "" when none is kept
// (--no-history; kNoHistoryVariable, unless a folder is chosen; no state
// folder), with why in `why`.
std::string HistoryFolder(const std::optional<std::string>& chosen, bool off, std::string& why);

// The file of this processor's history in the folder.
std::string HistoryFile(const std::string& folder, const ProcessorIdentity& identity);

// A processor's history as the file holds it: its invocations, the record
// they make with any record carried over, and the lines skipped (an
// invocation of another processor among them). The processor is the one
// given, or without one the file's first invocation's. A file that is not
// there is an empty history. False, with error set, when it cannot be read.
bool ReadHistory(const std::string& path, const std::optional<ProcessorIdentity>& identity,
                 const Thresholds& thresholds, ProcessorHistory& history, std::string& error);

// Adds the invocation to its processor's history in the folder (made if
// need be); "" when it is kept, else why not. A file past its bound keeps
// its newer half after the record of all its lines, by the thresholds.
std::string AppendHistory(const std::string& folder, const HistoryEntry& entry, const Thresholds& thresholds);

// The processors whose histories the folder holds: their files, in order.
std::vector<std::string> HistoryFiles(const std::string& folder);
