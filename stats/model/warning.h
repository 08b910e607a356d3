// What a user should read beside the figures: a warning when a figure is
// in doubt or missing, a note when the figures stand and this is only
// worth knowing.
#pragma once

#include <string>

struct Warning {
    enum class Level { Note, Warning };
    std::string kind;     // a fixed word, for programs reading the JSON
    std::string message;  // one line: what happened and what to do
    Level level = Level::Warning;
};

// "note", "warning".
const char* WarningLevelName(Warning::Level level);
