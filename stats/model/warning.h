// What a user should read beside the figures: a warning when a figure is
// in doubt or missing, a note when the figures stand and this is only
// worth knowing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct Warning {
    // What it is of: a fixed word for programs reading the JSON (WarningKindName).
    enum class Kind {
        HighVariation,
        SiblingBusy,
        Steal,
        CpuPressure,
        Preempted,
        OneProcessor,
        NoQuietProcessor,
        ClockWander,
        ClockUnstable,
        BusyThroughout,
        ProbeAboveRecord,
        SharedCore,
        NoFigure,
        SmallSample,
        Drift,
        Hypervisor,
        History,   // the history's: kept, unread, skipped lines
        Record,    // the record's doubts
        Baseline,  // what a shown run was compared with
    };
    enum class Level { Note, Warning };
    Kind kind;
    std::string message;  // one line: what happened and what to do
    Level level = Level::Warning;
};

// "high_variation", "history": the kind's word in the JSON; and the kind
// a word names, or none.
const char* WarningKindName(Warning::Kind kind);
std::optional<Warning::Kind> WarningKindNamed(std::string_view name);

// "note", "warning".
const char* WarningLevelName(Warning::Level level);
