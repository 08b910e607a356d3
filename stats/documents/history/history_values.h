// The values of a history line, each checked against its bounds as it is
// read: absent (or null, as the writer puts what it lacks) gives none;
// present and out of bounds, or of another type, makes the line damaged.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/history.h"
#include "model/metadata.h"

// A routine's name, a methods row's with its operands, fits in this, and
// so does a label's key.
inline constexpr std::size_t kMaxNameBytes = 100;
// A command line's words, or labels, of one invocation at most.
inline constexpr std::size_t kMaxMetadataItems = 1000;
// How far past now a line's time may lie, for a clock that is off: a day.
inline constexpr std::int64_t kClockMarginSeconds = 24 * 60 * 60;

// A figure of a record, as a history's carried line and a saved
// document's record hold it: a name, its quiet figure and the spread of
// the invocations that agreed on it within bounds, a band from 0 to 1, how
// many agreed (two at least), since when, and a methods row's build; a
// probe leg's is marked so. None where any of it is not so.
std::optional<RecordFigure> RecordFigureOf(const nlohmann::json& item);

class LineReader {
public:
    bool Damaged() const { return damaged_; }

    // A number at key within [low, high], whole when asked.
    std::optional<double> Number(const nlohmann::json& object, const char* key, double low, double high,
                                 bool integral = false);
    // A count of runs.
    int Count(const nlohmann::json& object, const char* key);
    std::string Text(const nlohmann::json& object, const char* key);
    // A name: some text, not too long to show.
    std::string Name(const nlohmann::json& object);
    // A time as the history writes it.
    std::string Time(const nlohmann::json& object, const char* key);
    // The figures under key, each within [low, high] with its interval
    // around it.
    std::vector<HistoryFigure> Figures(const nlohmann::json& object, const char* key, double low, double high);
    // Where the invocation ran and its labels, within their bounds.
    RunMetadata Metadata(const nlohmann::json& line);

private:
    bool damaged_ = false;
};
