// A processor's history as JSON: a line of its history file and the record
// a run's document carries. The history file's reader and the formats
// both read and write these shapes.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "model/history.h"

// What identifies the processor.
nlohmann::json IdentityJson(const ProcessorIdentity& identity);

// Where and by what a result came, and its labels: with its time for a
// document; a history line's time is its own.
nlohmann::json MetadataJson(const RunMetadata& metadata, bool withTime = true);

// One invocation, as one line of the history file holds it.
nlohmann::json HistoryEntryJson(const HistoryEntry& entry);

// The record a figure was judged against; null for none.
nlohmann::json RecordJson(const std::optional<ProcessorRecord>& record);
