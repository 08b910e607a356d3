// A history file's lines as the record and the history read them: each
// line checked against the bounds of what it may hold (a damaged one is
// skipped and counted), and one processor's lines picked out of them: its
// invocations, each once, those after the record was last started afresh,
// and the record a rotation carried on, where it stands.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/history.h"

// One line that counts: an invocation, a carried record, or a forgetting.
struct HistoryLine {
    enum class Kind { Invocation, Carried, Forgotten } kind = Kind::Invocation;
    std::size_t index = 0, number = 0;  // among the lines that hold text; in the file, from 1
    std::string key;                    // the processor's it is
    HistoryEntry entry;                 // an invocation's
    std::vector<RecordFigure> carried;  // a carried record's
    std::string time;                   // a forgetting's
};

struct HistoryLines {
    std::vector<HistoryLine> lines;      // those that count, in order
    std::vector<std::string_view> text;  // every line that holds text, in order, within the file's text
    std::vector<std::size_t> numbers;    // each one's number in the file
    std::vector<std::size_t> damaged;    // by index into text
};

// The lines of a file's text, which must outlive them.
HistoryLines ParseHistoryLines(std::string_view whole);

// One processor's lines of a file.
struct ProcessorLines {
    std::vector<HistoryEntry> shown;                            // its invocations, each once, in order
    std::vector<std::pair<std::size_t, HistoryEntry>> counted;  // by index: those after the last forgetting
    std::vector<RecordFigure> carried;                          // the record carried on, where it stands
    std::set<std::size_t> repeats;                              // indexes of lines of an invocation seen before
    SkippedLines skipped;
    std::string forgotten;  // when the record was last started afresh
};

// The lines of the processor of that key. A carried record stands only as
// the file's first line, before any forgetting, and with an invocation
// after it.
ProcessorLines LinesOf(const HistoryLines& file, const std::string& key);

// The invocations counted, those before the index given.
std::vector<HistoryEntry> CountedBefore(const std::vector<std::pair<std::size_t, HistoryEntry>>& counted,
                                        std::size_t before = SIZE_MAX);
