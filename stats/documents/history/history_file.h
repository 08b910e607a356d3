// A processor's history on disk: a file per processor (its identity's key),
// a JSON object a line, one line per invocation, appended under a lock so
// that concurrent invocations lose no line, and bounded: past
// kMaxHistoryBytes its older half goes, the record those lines made
// carried on in a line of its own. Every value is checked against its
// bounds; a line that breaks one is damaged, skipped with a word, and kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/state_files.h"
#include "model/history.h"
#include "model/thresholds.h"

// Some 4,000 invocations at a kilobyte a line.
constexpr std::uintmax_t kMaxHistoryBytes = std::uintmax_t{4} << 20;
// The most of a history file that is read: twice its bound, which a file
// this program keeps never reaches, and which a device or a stray large
// file soon does.
constexpr std::uintmax_t kMaxHistoryReadBytes = 2 * kMaxHistoryBytes;

// The environment variable that, set to anything but "" or "0", keeps no
// history.
inline constexpr const char* kNoHistoryVariable = "TEST64_STATS_NO_HISTORY";

// Where the histories are kept, or why none is: the folder chosen
// (--history DIR), else test64-stats under the user's state folder; none
// with --no-history, with kNoHistoryVariable unless a folder is chosen, or
// without a state folder.
struct HistoryPlace {
    enum class Without { Nothing, AskedNot, Environment, NoStateFolder };
    std::string folder;  // "" when none is kept
    Without without = Without::Nothing;
    std::string why;  // for none, in a user's words
};
HistoryPlace HistoryFolder(const std::optional<std::string>& chosen, bool off);

// The file of this processor's history in the folder.
std::string HistoryFile(const std::string& folder, const ProcessorIdentity& identity);

// The file in the folder of the processor whose key is, or begins with,
// key; "" with why when no file or more than one has such a key.
std::string HistoryFileWithKey(const std::string& folder, const std::string& key, std::string& why);

// A processor's history as the file holds it: its invocations (each once),
// the record they make with any record carried over, and the lines skipped
// (an invocation of another processor among them). The processor is the
// one given, or without one the one whose key the file's name gives. A
// file that is not there is an empty history. False, with error set, when
// it cannot be read: not a regular file, a symbolic link, larger than
// kMaxHistoryReadBytes.
bool ReadHistory(const std::string& path, const std::optional<ProcessorIdentity>& identity,
                 const Thresholds& thresholds, ProcessorHistory& history, std::string& error);

// Adds the invocation to its processor's history in the folder (made if
// need be); whether it is kept, and what went wrong. A file past its bound
// keeps its newer half after the record of the older one, by the
// thresholds.
Appended AppendHistory(const std::string& folder, const HistoryEntry& entry, const Thresholds& thresholds);

// Starts the record of the processor of that key afresh at `time` (UTC),
// in its history file at path: a line that says so, after which the record
// counts only later invocations; the earlier ones stay in the file, and
// are shown. Whether it is kept.
Appended ForgetRecord(const std::string& path, const std::string& key, const std::string& time,
                      const Thresholds& thresholds);

// The key that the name of a history file gives ("" for another name).
std::string KeyOfHistoryFile(const std::string& path);

// The processors whose histories the folder holds: their files, in order.
std::vector<std::string> HistoryFiles(const std::string& folder);
