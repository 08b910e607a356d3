// Where the runs ran, in the --json documents: a run's placement, a
// sweep's readings before its first runs, and what the system saw of the
// core.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <span>

#include "model/activity.h"
#include "model/placement.h"

// Each processor read: its number, each leg by name, its slowest leg and
// how far above, and whether it read quiet.
nlohmann::json ReadingsJson(std::span<const CandidateReading> readings);

// The placement; null for none (a run pinned by --pin, or a sweep's).
nlohmann::json PlacementJson(const std::optional<Placement>& placement);

// What the system saw of the core during the runs.
nlohmann::json ActivityJson(const ActivityDuring& activity);
