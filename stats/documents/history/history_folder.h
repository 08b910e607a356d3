// A folder of histories as a whole: the processors it holds, histories
// that travel from one folder into another without mixing identities or
// counting an invocation twice, and one processor's lines to take along.
#pragma once

#include <string>
#include <vector>

#include "model/history.h"
#include "model/thresholds.h"

// Each processor's history in the folder, in the order of their files.
HistoryListing ListHistories(const std::string& folder, const Thresholds& thresholds);

// What an import did.
struct Imported {
    std::size_t invocations = 0;      // lines new to the folder
    std::size_t already = 0;          // lines of invocations it held already
    std::size_t processors = 0;       // files written
    std::size_t skipped = 0;          // lines that are no invocation of any processor, or a carried record not taken
    std::size_t forgettingsLeft = 0;  // another folder's forgettings, not taken into a history that has lines
    // Invocations whose figures disagree with the record of the folder's
    // own, not taken: how many, and the first few, each "FILE line N (why)".
    static constexpr std::size_t kNamed = 5;
    std::size_t disagreed = 0;
    std::vector<std::string> disagreeing;
    std::string error;      // why it stopped, or ""
    bool badInput = false;  // it stopped at a file to import that could not be read
};

// Merges the histories in the files into the folder's: each invocation
// into its own processor's file, each once (by its id), with its host and
// labels as they are; the file's own lines keep their order, and each new
// line goes before the first of them that is later. Into a processor's
// file that has no lines yet, its export comes whole: its carried record
// (which stands for the invocations its file let go) and its forgettings;
// into one that has, neither is taken, nor an invocation whose figures lie
// outside the record its own invocations set (beyond its band below it,
// or above its ceiling).
Imported ImportHistories(const std::string& folder, const std::vector<std::string>& files);

// What an import into the folder did, in words: a line for each kind of
// line it took or left.
std::string ImportedText(const Imported& imported, const std::string& folder);

// The lines of the processor of that key in its history file at path, as
// they stand, one a line; false, with why, when it cannot be read.
bool ExportHistory(const std::string& path, const std::string& key, std::string& lines, std::string& error);
