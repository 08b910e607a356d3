// A processor's history as JSON: a line of its history file, the record a
// run's document carries, and `history --json`.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "model/history.h"

// One invocation, as one line of the history file holds it.
nlohmann::json HistoryEntryJson(const HistoryEntry& entry);

// The record a figure was judged against; null for none.
nlohmann::json RecordJson(const std::optional<ProcessorRecord>& record);

// `history --json`: the processor, its record, the invocations.
std::string HistoryJsonText(const ProcessorHistory& history);
